// Which local file a task writes, and how a partial file is known as the
// task's own: a small hidden record beside it, ".NAME.quarrow", names the
// task's link and the file's expected size while the file is incomplete.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/download/byte_ranges.h"
#include "core/text/text.h"

namespace quarrow::download {

// A name from the network made safe as one file name inside the save folder:
// "/" and "\" become "_", control characters (C0, C1 and the bidirectional
// ones) go, "." and ".." become "_", a name of blanks only becomes "未命名", and
// very long names are shortened (keeping the extension). "" stays "".
Text safe_file_name(const Text& name);

struct PartialRecord {
  Text link;                   // the task's share link, or its direct URL
  int64_t expected_size = -1;  // -1 while unknown
  // The validators of the answer the file was started from ("" none): a
  // resume checks the server still has that file.
  std::string etag;
  std::string last_modified;
  // The ranges already in the file, and on the disk, when it is fetched in
  // several pieces at once; empty: the file holds the bytes from 0 up to its
  // size. A transfer in pieces that has none yet writes the one range 0-0.
  std::vector<ByteRange> done;
  // More of them: ranges written to the file that may still be only in the
  // kernel's cache. They count while the machine has not restarted since
  // (`boot`, filled in by write_record): a program killed finds them again,
  // a power loss may have taken them.
  std::vector<ByteRange> written = {};
  std::string boot = {};
};

// The ranges a partial file of `file_size` bytes holds by its record.
std::vector<ByteRange> ranges_in_file(const PartialRecord& record, int64_t file_size);

// ".NAME.quarrow" in the target's folder.
Text record_path(const Text& target_path);
std::optional<PartialRecord> read_record(const Text& target_path);
// Write-then-rename. Refuses (false) to replace a file that is not a record.
bool write_record(const Text& target_path, const PartialRecord& record);
// Removes the temporaries of records that a program killed between writing
// and renaming one left in `folder` (".NAME.quarrow.PID-N.tmp" of a process
// that no longer runs). choose_target does it for the folder it looks in.
void remove_stale_record_temporaries(const Text& folder);
void remove_record(const Text& target_path);

namespace detail {
// Runs between writing a record's temporary and renaming it (tests).
extern std::function<void()> before_record_rename;
}

// The file a task writes.
struct Target {
  Text name;  // the file name used: the wanted one, or "NAME (1).EXT", "NAME (2).EXT"…
  Text path;  // folder + name
  bool own_partial = false;    // the file exists and its record names this task's link
  int64_t partial_size = 0;    // its size then
  int64_t expected_size = -1;  // from its record
  PartialRecord record;        // its record, when own_partial
};

// The first of NAME, "NAME (1).EXT", "NAME (2).EXT"… in `folder` that is free
// or holds this task's own partial file (stale temporaries of the folder go
// first). A name counts as taken by any file
// (or folder) whose record does not name `key`, and by any record spot taken
// by something other than a record. `name` should already be safe.
Target choose_target(const Text& folder, const Text& name, const Text& key);

// The files among NAME, "NAME (1).EXT"… in `folder` before `target` (what
// choose_target gave) that a finished download may have left: regular files
// without a record beside them, with their sizes.
struct LocalFile {
  Text path;
  int64_t size = 0;
};
std::vector<LocalFile> finished_files(const Text& folder, const Text& name, const Target& target);

}  // namespace quarrow::download
