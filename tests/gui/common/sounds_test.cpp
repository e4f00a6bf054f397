/*
 * Checks each built-in sound's WAV header against the channel count, sample rate, bit depth and
 * data size expected for it, then plays one sound. Each resource is read whole through QFile. Two
 * lambdas decode the little-endian header fields, and the RIFF size is checked against the file's
 * length.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "gui/common/sounds.h"
#include "text_testing.h"

namespace quarrow::testing {
namespace {

// The clips compiled into the program have the forms the program promises.
TEST(Sounds, ClipsHaveTheirForms) {
  struct Case {
    gui::Sound sound;
    int channels, rate, bits;
    uint32_t data_bytes;
  };
  const Case cases[] = {
      {gui::Sound::kListing, 2, 44100, 16, 11296},   {gui::Sound::kCompletion, 1, 22050, 8, 24593},
      {gui::Sound::kDelete, 1, 22050, 16, 22772},    {gui::Sound::kNotify, 1, 8000, 16, 25496},
      {gui::Sound::kUploadDone, 2, 22050, 16, 50000},
  };
  // Little-endian: bytes 0x44 0xAC give 0xAC44, which is 44100. Casting through uint8_t keeps
  // bytes above 0x7F from sign-extending.
  auto u16 = [](const QByteArray& b, int at) { return static_cast<int>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8)); };
  auto u32 = [](const QByteArray& b, int at) {
    uint32_t v = 0;
    // Walks from the highest byte down, shifting each into place: b3<<24 | b2<<16 | b1<<8 | b0.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
    return v;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(gui::sound_resource(c.sound).toStdString());
    QFile file(gui::sound_resource(c.sound));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray wav = file.readAll();
    // 44 bytes cover the header fields read below, up to offset 43. A failed ASSERT ends the whole
    // test, not just this case.
    ASSERT_GE(wav.size(), 44);
    EXPECT_EQ(wav.left(4), "RIFF");
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(u16(wav, 20), 1) << "PCM";
    EXPECT_EQ(u16(wav, 22), c.channels);
    EXPECT_EQ(static_cast<int>(u32(wav, 24)), c.rate);
    EXPECT_EQ(u16(wav, 34), c.bits);
    // Expects the data chunk right after a 16-byte fmt chunk, at offset 36; a file with other
    // chunks between them fails here.
    EXPECT_EQ(wav.mid(36, 4), "data");
    EXPECT_EQ(u32(wav, 40), c.data_bytes);
    EXPECT_GE(static_cast<uint32_t>(wav.size()), 44 + c.data_bytes);
    // Trailing bytes after the data are allowed, but they must fall inside the RIFF size, which
    // equals the file length minus 8 for "RIFF" and the size field.
    EXPECT_EQ(u32(wav, 4), static_cast<uint32_t>(wav.size()) - 8);
  }
  gui::play_sound(gui::Sound::kListing);  // silent here, and never blocks
}

}  // namespace
}  // namespace quarrow::testing
