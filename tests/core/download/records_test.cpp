// Task rows, tab captions, safe names, partial-file records and the choice of
// the target name. No server needed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "core/download/partial_file.h"
#include "core/download/task_records.h"
#include "download_support.h"
#include "core/text/codepage.h"

namespace quarrow::testing {
namespace {

using namespace download;

TEST(SafeFileName, NeverLeavesTheFolder) {
  const Text long_base = Text::filled(300, 'x');
  std::string long_chinese;
  for (int i = 0; i < 120; ++i) long_chinese += "中";
  struct Case {
    Text name;
    Text expected;
  };
  const Case cases[] = {
      {"report.pdf", "report.pdf"},
      {"中文 名.txt"_t, "中文 名.txt"_t},
      {"../../etc/passwd", ".._.._etc_passwd"},
      {"/abs/path.txt", "_abs_path.txt"},
      {"a\\b\\..\\c", "a_b_.._c"},
      {"..", "_"},
      {".", "_"},
      {"...", "..."},
      {".hidden", ".hidden"},
      {"tab\there\r\nnul" + Text::filled(1, '\0') + "del\x7f.txt", "tabherenuldel.txt"},
      {"c1" + util::utf8_to_gbk_whole("\xC2\x85") + "x", "c1x"},
      // 乗 ends in the byte of "\" in GBK: it is a character, not a separator.
      {util::utf8_to_gbk_whole("乗.txt"), util::utf8_to_gbk_whole("乗.txt")},
      {"", ""},
      {long_base + ".tar.gz", Text::filled(197, 'x') + ".gz"},
      // Bidirectional controls go: "redline\u202Egpj.exe" would show as a ".jpg".
      {util::utf8_to_gbk_whole("\x1b[31mredline\u202Egpj.exe"), "[31mredlinegpj.exe"},
      {util::utf8_to_gbk_whole("a\u202Ab\u202Bc\u202Cd\u202De\u2066f\u2067g\u2068h\u2069i.txt"), "abcdefghi.txt"},
      {util::utf8_to_gbk_whole("keep\u2029\u206A\u2010.txt"), util::utf8_to_gbk_whole("keep\u2029\u206A\u2010.txt")},
      // Blanks only: a name no one can see.
      {"   ", "未命名"_t},
      {util::utf8_to_gbk_whole(" \u3000\u00A0\u2003\u200B"), "未命名"_t},
      {util::utf8_to_gbk_whole("\u202E \t"), "未命名"_t},
      {" a ", " a "},
      {util::utf8_to_gbk_whole("\u202E"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(util::gbk_to_utf8(c.name));
    EXPECT_EQ(safe_file_name(c.name), c.expected);
  }
  // A long Chinese name is cut between characters and fits the limit.
  const std::string cut = util::gbk_to_utf8(safe_file_name(util::utf8_to_gbk_whole(long_chinese + ".mp4")));
  EXPECT_LE(cut.size(), 200u);
  EXPECT_EQ(cut.substr(cut.size() - 4), ".mp4");
  EXPECT_EQ((cut.size() - 4) % 3, 0u) << "no character split";
}

TEST(TaskRecords, TabCaptionsFollowTheCounts) {
  EXPECT_EQ(tab_caption_texts(0, 0).download, "下载列表0"_t);
  EXPECT_EQ(tab_caption_texts(0, 0).completed, "下载完成0"_t);
  EXPECT_EQ(tab_caption_texts(3, 12).download, "下载列表3"_t);
  EXPECT_EQ(tab_caption_texts(3, 12).completed, "下载完成12"_t);
}

class TargetTest : public ::testing::Test {
 protected:
  Text folder() const { return dir_.text(); }
  std::filesystem::path at(const std::string& name) const { return dir_ / name; }
  void partial(const std::string& name, const std::string& bytes, const Text& link, int64_t expected) {
    write_file(at(name), bytes);
    ASSERT_TRUE(write_record(folder() + util::from_local_path(name), {link, expected}));
  }
  TempDir dir_;
};

TEST_F(TargetTest, RecordRoundTripAndRefusals) {
  const Text target = folder() + "中文.bin"_t;
  EXPECT_EQ(record_path(target), folder() + ".中文.bin.quarrow"_t);
  EXPECT_FALSE(read_record(target));
  ASSERT_TRUE(write_record(target, {"https://s/i1?x=中"_t, 4294967396LL}));
  auto record = read_record(target);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->link, "https://s/i1?x=中"_t);
  EXPECT_EQ(record->expected_size, 4294967396LL);
  remove_record(target);
  EXPECT_FALSE(std::filesystem::exists(at(".中文.bin.quarrow")));

  // A file that merely has a record's name is neither read as one, replaced, nor removed.
  const std::string foreign = "my notes\n";
  write_file(at(".notes.txt.quarrow"), foreign);
  EXPECT_FALSE(read_record(folder() + "notes.txt"));
  EXPECT_FALSE(write_record(folder() + "notes.txt", {"https://s/i2", 5}));
  remove_record(folder() + "notes.txt");
  // No temporary is left behind by writing records.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
    EXPECT_EQ(entry.path().extension(), ".quarrow") << entry.path();
  EXPECT_EQ(sha256_file(at(".notes.txt.quarrow")), sha256_of(foreign));
}

TEST_F(TargetTest, TakenNamesGetTheNextFreeNumber) {
  const Text link = "https://s/iMine";
  const std::string user_bytes = "the user's own file";
  write_file(at("taken.pdf"), user_bytes);                         // no record: the user's
  write_file(at("two.pdf"), "x");
  write_file(at("two (1).pdf"), "y");
  partial("mine.pdf", "12345", link, 100);                         // this task's partial
  partial("other.pdf", "12", "https://s/iOther", 100);             // another task's partial
  ASSERT_TRUE(write_record(folder() + "gone.pdf", {"https://s/iOther", 7}));  // its file was removed
  write_file(at(".spot.pdf.quarrow"), "not a record");             // the record's place is taken
  std::filesystem::create_directory(at("folder.pdf"));
  std::filesystem::create_symlink(at("nowhere"), at("link.pdf"));  // dangling
  write_file(at("README"), "x");
  write_file(at(".bashrc"), "x");
  write_file(at("a.tar.gz"), "x");

  struct Case {
    Text wanted;
    Text name;
    bool own;
    int64_t size;
  };
  const Case cases[] = {
      {"free.pdf", "free.pdf", false, 0},
      {"taken.pdf", "taken (1).pdf", false, 0},
      {"two.pdf", "two (2).pdf", false, 0},
      {"mine.pdf", "mine.pdf", true, 5},
      {"other.pdf", "other (1).pdf", false, 0},
      {"gone.pdf", "gone.pdf", false, 0},
      {"spot.pdf", "spot (1).pdf", false, 0},
      {"folder.pdf", "folder (1).pdf", false, 0},
      {"link.pdf", "link (1).pdf", false, 0},
      {"README", "README (1)", false, 0},
      {".bashrc", ".bashrc (1)", false, 0},
      {"a.tar.gz", "a.tar (1).gz", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wanted);
    Target t = choose_target(folder(), c.wanted, link);
    EXPECT_EQ(t.name, c.name);
    EXPECT_EQ(t.path, folder() + c.name);
    EXPECT_EQ(t.own_partial, c.own);
    if (c.own) {
      EXPECT_EQ(t.partial_size, c.size);
      EXPECT_EQ(t.expected_size, 100);
    }
  }
  // A folder given without its slash works the same.
  EXPECT_EQ(choose_target(as_text(dir_.path().string()), "taken.pdf", link).path, folder() + "taken (1).pdf");
  EXPECT_EQ(sha256_file(at("taken.pdf")), sha256_of(user_bytes));
}

}  // namespace
}  // namespace quarrow::testing
