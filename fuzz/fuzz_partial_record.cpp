#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/download/partial_file.h"

using quarrow::Text;
namespace download = quarrow::download;

// Any bytes in a record's place read without failing; a record that reads is
// written back and reads the same.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = [] {
    char pattern[] = "/tmp/fuzz-record-XXXXXX";
    return std::string(::mkdtemp(pattern)) + "/";
  }();
  const Text target = Text::from_bytes(folder + "f.bin");
  {
    std::ofstream out(folder + ".f.bin.quarrow", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const auto record = download::read_record(target);
  if (!record) return 0;
  if (!download::write_record(target, *record)) std::abort();
  const auto again = download::read_record(target);
  if (!again || again->link != record->link || again->expected_size != record->expected_size ||
      again->done != record->done)
    std::abort();
  // Written ranges stay only with the boot that wrote them, and count only then.
  if (!again->written.empty() && (again->written != record->written || again->boot != record->boot)) std::abort();
  const int64_t file_size = record->expected_size > 0 ? record->expected_size : 1 << 20;
  for (const download::ByteRange& r : download::ranges_in_file(*again, file_size))
    if (r.first < 0 || r.end > file_size || r.end <= r.first) std::abort();
  return 0;
}
