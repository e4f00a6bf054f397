/*
 * Ties a download target to its task through a small hidden record beside it, and picks which
 * local name a task writes. safe_file_name cleans a network name. choose_target then walks NAME,
 * "NAME (1).EXT", "NAME (2).EXT"… and takes the first spot that is free or that holds a regular
 * file whose record names the same key. finished_files walks the same names up to that target. A
 * record is text: the magic line, "key=value" lines, and "link=" last. write_record writes a
 * temporary named by process id and counter, then renames it over the record.
 * remove_stale_record_temporaries deletes temporaries whose writer process is gone.
 */
#include "core/download/partial_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>

#include "core/text/codepage.h"
#include "core/text/file_ops.h"
#include "core/text/file_types.h"

namespace quarrow::download {

namespace detail {
// Empty unless a test sets it; write_record calls it only after the temporary is fully written and
// closed.
std::function<void()> before_record_rename;
}

namespace {

// Room left under the usual 255-byte limit for ".", " (9999)" and ".quarrow".
constexpr size_t kMaxNameBytes = 200;
// An extension longer than this, dot included, is shortened along with the rest of the name
// instead of being kept whole.
constexpr size_t kMaxKeptExtension = 32;
constexpr char kMagic[] = "quarrow partial download\n";
// read_small_file fails on anything larger, so a large file at a record's path never counts as a
// record.
constexpr size_t kMaxRecordBytes = 64 * 1024;
constexpr char kRecordSuffix[] = ".quarrow";
constexpr char kTempSuffix[] = ".tmp";

// Cuts UTF-8 text to at most `limit` bytes without splitting a character.
std::string cut_utf8(const std::string& s, size_t limit) {
  // When s[limit] is a continuation byte (10xxxxxx), the character before it would be split, so
  // the cut steps back to that character's lead byte. For example, with "aé" (61 C3 A9) and limit
  // 2, s[2] is A9, so the cut moves to 1 and the result is "a".
  if (s.size() <= limit) return s;
  size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  return s.substr(0, cut);
}

// The dot of the extension, or npos; a leading dot starts a hidden name, not an extension.
size_t extension_dot(const Text& name) {
  Text ext = util::file_extension(name);
  if (ext.empty() || ext.size() >= name.size()) return Text::npos;
  // The extension's dot sits at name.size() - ext.size(): for "photo.jpg" with ".jpg" that is 9 -
  // 4 = 5.
  return name.size() - ext.size();
}

Text numbered_name(const Text& name, int n) {
  size_t dot = extension_dot(name);
  Text suffix = " (" + Text::number(n) + ")";
  // "photo.jpg" with n = 1 gives "photo (1).jpg"; "README" with n = 3 gives "README (3)".
  return dot == Text::npos ? name + suffix : name.substr(0, dot) + suffix + name.substr(dot);
}

bool read_small_file(const std::string& path, std::string& out) {
  // O_NOFOLLOW makes a symbolic link at the path fail to open, so nothing is read through a link.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  char buffer[4096];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // Once the total would pass kMaxRecordBytes, the read stops and the call returns false,
    // leaving only what was appended so far in `out`.
    if (n < 0 || out.size() + static_cast<size_t>(n) > kMaxRecordBytes) ok = false;
    if (n <= 0 || !ok) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return ok;
}

bool write_all(int fd, const std::string& data) {
  for (size_t done = 0; done < data.size();) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as failure, so the loop cannot spin forever.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Anything at the path, a dangling symbolic link included (writing through one
// would create a file somewhere else).
bool occupied(const Text& path) {
  struct stat st {};
  return ::lstat(util::local_path(path).c_str(), &st) == 0;
}

bool regular_file(const Text& path) {
  struct stat st {};
  return ::lstat(util::local_path(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Spaces of every width and nothing else: a name no one can see or type.
bool blanks_only(const std::string& utf8) {
  // The sequences start with different lead bytes, so at most one of them matches at any position.
  static const char* const kBlanks[] = {" ", "\xC2\xA0", "\xE3\x80\x80", "\xE2\x80\x8B", "\xEF\xBB\xBF"};
  for (size_t i = 0; i < utf8.size();) {
    size_t matched = 0;
    for (const char* blank : kBlanks)
      if (utf8.compare(i, std::strlen(blank), blank) == 0) matched = std::strlen(blank);
    // U+2000 to U+200A, the typographic spaces.
    if (!matched && utf8.compare(i, 2, "\xE2\x80") == 0 && i + 2 < utf8.size() &&
        static_cast<unsigned char>(utf8[i + 2]) <= 0x8A)
      matched = 3;
    // Any character that is not a blank ends the check. An empty string returns true, which is why
    // the caller tests for emptiness first.
    if (!matched) return false;
    i += matched;
  }
  return true;
}

}  // namespace

Text safe_file_name(const Text& name) {
  // The byte checks below work on UTF-8 sequences, so the name is converted first and converted
  // back at the end.
  const std::string in = util::gbk_to_utf8(name);
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    // C0 controls, tab and newline among them, and DEL are dropped outright.
    if (c < 0x20 || c == 0x7F) continue;
    // C1 controls, U+0080 to U+009F.
    if (c == 0xC2 && i + 1 < in.size() && static_cast<unsigned char>(in[i + 1]) <= 0x9F) {
      ++i;
      continue;
    }
    // Bidirectional embeddings, overrides and isolates, U+202A to U+202E and
    // U+2066 to U+2069: "x\u202Egpj.exe" would show as "xexe.jpg".
    if (c == 0xE2 && i + 2 < in.size()) {
      const unsigned char b1 = static_cast<unsigned char>(in[i + 1]), b2 = static_cast<unsigned char>(in[i + 2]);
      if ((b1 == 0x80 && b2 >= 0xAA && b2 <= 0xAE) || (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9)) {
        i += 2;
        continue;
      }
    }
    // Both slash kinds become "_", so the result stays a single path component.
    out += (c == '/' || c == '\\') ? '_' : static_cast<char>(c);
  }
  // After the removals, "." or ".." would name the folder itself or its parent.
  if (out == "." || out == "..") out = "_";
  if (!out.empty() && blanks_only(out)) return "未命名"_t;
  if (out.size() > kMaxNameBytes) {
    size_t dot = out.rfind('.');
    // The extension is kept only when it has a dot that is not the first byte and it is at most
    // kMaxKeptExtension bytes long.
    std::string ext = (dot != std::string::npos && dot > 0 && out.size() - dot <= kMaxKeptExtension)
                          ? out.substr(dot) : std::string();
    // The stem gets whatever room the extension leaves. For example, a 250-byte name ending in
    // ".mp4" keeps a 196-byte stem and comes to 200 bytes in all.
    out = cut_utf8(out.substr(0, out.size() - ext.size()), kMaxNameBytes - ext.size()) + ext;
  }
  return util::utf8_to_gbk_whole(out);
}

namespace {

// Changes at every start of the machine; "" where there is none to read.
const std::string& current_boot() {
  // The boot id is read once per process. When it cannot be read, the empty id means written
  // ranges are never written or trusted.
  static const std::string boot = [] {
    std::string id;
    if (!read_small_file("/proc/sys/kernel/random/boot_id", id)) return std::string();
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    return id;
  }();
  return boot;
}

}  // namespace

std::vector<ByteRange> ranges_in_file(const PartialRecord& record, int64_t file_size) {
  const bool same_boot = !record.boot.empty() && record.boot == current_boot();
  // The `written` ranges are used only when the record's boot is known and matches this boot;
  // otherwise the synced `done` ranges are used.
  const std::vector<ByteRange>& ranges = same_boot && !record.written.empty() ? record.written : record.done;
  // Neither list means a single-connection record: the file's bytes from 0 to its size count. A
  // size of 500 gives {0,500}, and a size of 0 gives nothing.
  if (ranges.empty()) return file_size > 0 ? std::vector<ByteRange>{{0, file_size}} : std::vector<ByteRange>{};
  return clipped(ranges, file_size);
}

Text record_path(const Text& target_path) {
  // The record's name is the target's file name with a dot before it and ".quarrow" after it, in
  // the same folder.
  return util::folder_of_path(target_path) + "." + util::file_name_of_path(target_path) + kRecordSuffix;
}

namespace {

// "0-100,200-300".
std::string ranges_text(const std::vector<ByteRange>& ranges) {
  std::string out;
  // An empty list gives "", and write_record leaves such lists out.
  for (const ByteRange& r : ranges) out += (out.empty() ? "" : ",") + std::to_string(r.first) + "-" + std::to_string(r.end);
  return out;
}

std::optional<std::vector<ByteRange>> parse_ranges(std::string_view text) {
  std::vector<ByteRange> out;
  while (!text.empty()) {
    size_t comma = text.find(',');
    std::string_view piece = text.substr(0, comma);
    size_t dash = piece.find('-');
    // Each piece must contain "first-end"; a piece without a dash makes the whole list invalid.
    if (dash == std::string_view::npos) return std::nullopt;
    ByteRange r;
    auto [a_end, a_ec] = std::from_chars(piece.data(), piece.data() + dash, r.first);
    auto [b_end, b_ec] = std::from_chars(piece.data() + dash + 1, piece.data() + piece.size(), r.end);
    // Both numbers must fill their side of the dash exactly. A leading "-", a sign or any trailing
    // byte makes from_chars stop short or fail.
    if (a_ec != std::errc() || b_ec != std::errc() || a_end != piece.data() + dash ||
        b_end != piece.data() + piece.size() || r.first < 0 || r.end < r.first)
      return std::nullopt;
    out.push_back(r);
    // Empty text yields an engaged, empty list.
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  return out;
}

// A header value kept on one line of the record.
std::string one_line(std::string_view value) {
  std::string out(value);
  // A CR or LF inside a value would start a new line, which would then be read as another key,
  // even "link=".
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

}  // namespace

// The record: the magic line, then "key=value" lines; "link=" comes last and
// takes the rest. Records of the single-connection release hold size and link only.
std::optional<PartialRecord> read_record(const Text& target_path) {
  std::string data;
  // A record that is missing, unreadable, a link or over 64 KiB reads as none.
  if (!read_small_file(util::local_path(record_path(target_path)), data)) return std::nullopt;
  const std::string magic = kMagic;
  if (data.compare(0, magic.size(), magic) != 0) return std::nullopt;
  PartialRecord record;
  bool sized = false;
  for (size_t at = magic.size(); at < data.size();) {
    // Keys before "link=" may come in any order, but "size" must come before the link.
    if (data.compare(at, 5, "link=") == 0) {
      std::string link = data.substr(at + 5);
      // The link is the rest of the data, so only its final newline is removed. A record cut short
      // before that newline is rejected.
      if (!sized || link.empty() || link.back() != '\n') return std::nullopt;
      link.pop_back();
      // The test runs once every line is read, so a "boot" line counts wherever it stood before
      // the link.
      if (record.boot.empty()) record.written.clear();  // of no known boot: not to be trusted
      record.link = util::utf8_to_gbk_whole(link);
      return record;
    }
    const size_t end = data.find('\n', at);
    if (end == std::string::npos) return std::nullopt;
    const std::string_view line(data.data() + at, end - at);
    at = end + 1;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    const std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "size") {
      auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), record.expected_size);
      // The size must be a whole number of -1 or more; -1 means unknown.
      if (ec != std::errc() || p != value.data() + value.size() || record.expected_size < -1) return std::nullopt;
      sized = true;
    } else if (key == "etag") {
      record.etag = std::string(value);
    } else if (key == "modified") {
      record.last_modified = std::string(value);
    } else if (key == "done" || key == "written") {
      std::optional<std::vector<ByteRange>> ranges = parse_ranges(value);
      if (!ranges) return std::nullopt;
      (key == "done" ? record.done : record.written) = std::move(*ranges);
    } else if (key == "boot") {
      record.boot = std::string(value);
    }  // keys of a later release are passed over
  }
  // Data that ends without a "link=" line is a cut-short record.
  return std::nullopt;
}

bool write_record(const Text& target_path, const PartialRecord& record) {
  const Text path = record_path(target_path);
  // A missing path is fine; an existing one must parse as a record before it is replaced.
  if (occupied(path) && !read_record(target_path)) return false;
  const std::string local = util::local_path(path);
  std::string data = std::string(kMagic) + "size=" + std::to_string(record.expected_size) + "\n";
  if (!record.etag.empty()) data += "etag=" + one_line(record.etag) + "\n";
  if (!record.last_modified.empty()) data += "modified=" + one_line(record.last_modified) + "\n";
  if (!record.done.empty()) data += "done=" + ranges_text(record.done) + "\n";
  // Ranges of another boot's cache are not there any more.
  const bool this_boot = record.boot.empty() || record.boot == current_boot();
  if (!record.written.empty() && this_boot && !current_boot().empty())
    data += "written=" + ranges_text(record.written) + "\nboot=" + current_boot() + "\n";
  // The link goes last because read_record takes everything after "link=" as the link.
  data += "link=" + util::gbk_to_utf8(record.link) + "\n";
  // Shared by all calls and threads in the process, so no two temporaries of this process share a
  // name; the process id keeps processes apart.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    // O_EXCL: never clobber a file that happens to have the temporary's name.
    std::string temp = local + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + kTempSuffix;
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    // Only a name clash moves on to the next counter; after 100 clashes the write gives up.
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return false;
    bool ok = write_all(fd, data);
    // A failing close also fails the write, since the data may not have reached the file.
    ok = ::close(fd) == 0 && ok;
    if (ok && detail::before_record_rename) detail::before_record_rename();
    // rename replaces the record in one step, so a reader sees either the old record or the new
    // one, never a half-written one.
    if (ok && ::rename(temp.c_str(), local.c_str()) == 0) return true;
    ::unlink(temp.c_str());
    return false;
  }
  return false;
}

namespace {

// The writer's process id when `name` is a record's temporary
// (".NAME.quarrow.PID-N.tmp"), else 0.
pid_t temporary_owner(std::string_view name) {
  const std::string_view tail = kTempSuffix;
  // For example, ".a.zip.quarrow.1234-7.tmp" loses ".tmp", its last dot then splits off "1234-7",
  // and the text before that dot ends in ".quarrow", so the result is 1234.
  if (name.size() < 2 || name.front() != '.' || !name.ends_with(tail)) return 0;
  name.remove_suffix(tail.size());
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || !name.substr(0, dot).ends_with(kRecordSuffix)) return 0;
  const std::string_view numbers = name.substr(dot + 1);
  const size_t dash = numbers.find('-');
  // Digits are required on both sides of the dash, and only digits apart from it.
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == numbers.size()) return 0;
  for (size_t i = 0; i < numbers.size(); ++i)
    if (i != dash && (numbers[i] < '0' || numbers[i] > '9')) return 0;
  pid_t pid = 0;
  auto [end, ec] = std::from_chars(numbers.data(), numbers.data() + dash, pid);
  // A process id too large for pid_t makes from_chars fail, giving 0.
  return ec == std::errc() && end == numbers.data() + dash ? pid : 0;
}

}  // namespace

void remove_stale_record_temporaries(const Text& folder) {
  const std::string dir_path = util::local_path(util::with_trailing_slash(folder));
  DIR* dir = ::opendir(dir_path.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t owner = temporary_owner(entry->d_name);
    // A writer that still runs (this program among them) is using its temporary.
    if (owner <= 0 || owner == ::getpid() || ::kill(owner, 0) == 0 || errno != ESRCH) continue;
    const std::string path = dir_path + entry->d_name;
    struct stat st {};
    // lstat keeps links and folders of that name from being removed.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
  }
  ::closedir(dir);
}

void remove_record(const Text& target_path) {
  // Removes the file at the record path only when it parses as a record.
  if (read_record(target_path)) util::remove_local_file(record_path(target_path));
}

Target choose_target(const Text& folder, const Text& name, const Text& key) {
  const Text base = util::with_trailing_slash(folder);
  remove_stale_record_temporaries(base);
  const std::string wanted_key = util::gbk_to_utf8(key);
  for (int n = 0; n < 10000; ++n) {
    Target t;
    t.name = n == 0 ? name : numbered_name(name, n);
    t.path = base + t.name;
    std::optional<PartialRecord> record = read_record(t.path);
    // A non-record at the record path blocks this name, whether or not the target itself exists.
    if (!record && occupied(record_path(t.path))) continue;  // something else lives there
    // A leftover record for a missing file is overwritten later, since it parses as a record.
    if (!occupied(t.path)) return t;  // free; a record left without its file is replaced
    // The key and the record's link are compared in their UTF-8 forms. A folder or link at the
    // target path never counts as this task's partial file.
    if (!record || util::gbk_to_utf8(record->link) != wanted_key || !regular_file(t.path)) continue;
    t.own_partial = true;
    t.partial_size = util::file_size(t.path);
    t.expected_size = record->expected_size;
    t.record = *record;
    return t;
  }
  // When all 10000 names are taken, the Target comes back with an empty name and path.
  return {};
}

std::vector<LocalFile> finished_files(const Text& folder, const Text& name, const Target& target) {
  const Text base = util::with_trailing_slash(folder);
  std::vector<LocalFile> out;
  for (int n = 0; n < 10000; ++n) {
    const Text path = base + (n == 0 ? name : numbered_name(name, n));
    // For example, with target "a (2).zip", the loop checks "a.zip" and "a (1).zip". An empty
    // target path matches none, so all 10000 names are checked.
    if (path == target.path) break;
    if (regular_file(path) && !occupied(record_path(path))) out.push_back({path, util::file_size(path)});
  }
  return out;
}

}  // namespace quarrow::download
