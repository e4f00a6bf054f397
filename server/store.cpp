/*
 * Keeps accounts, sessions, folders and files in memory vectors guarded by one mutex. Methods
 * ending in _locked expect that mutex to be held already. open() loads state.txt once. After that,
 * every change rewrites the whole file through save_locked, so the file on disk follows each
 * successful write. keys_ holds every share key in use so new keys never collide. folder_index_
 * caches each folder's file positions; methods that change a folder's files drop its entry.
 */
#include "store.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "content.h"
#include "form.h"

namespace qs {

namespace {

// kAlnum feeds share keys; kHexDigits feeds the secret and session tokens.
const char kAlnum[] = "abcdefghijklmnopqrstuvwxyz0123456789";
const char kHexDigits[] = "0123456789abcdef";

// Percent-escapes only '%', tab, CR and LF, so a field can never split a record or a line. For
// example, "a\tb" is stored as "a%09b", and escaping '%' itself keeps decoding unambiguous.
std::string esc(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

// Fields were escaped by esc(), which never writes '+', so url_decode is exact.
std::string unesc(const std::string& s) { return url_decode(s); }

// On the last field find returns npos, so substr takes the rest of the line. For example,
// "A\t5\tx" gives {"A","5","x"}. An empty line gives one empty field, so f[0] always exists.
std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    out.push_back(unesc(line.substr(start, tab - start)));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return out;
}

// Text that does not parse becomes 0 rather than an error.
int64_t to_i64(const std::string& s) {
  int64_t v = 0;
  return parse_int(s, v) ? v : 0;
}

int64_t now() { return static_cast<int64_t>(time(nullptr)); }

// A folder that already exists counts as success.
bool make_dir(const std::string& path) { return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }

}  // namespace

bool Store::open(const std::string& dir, std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  dir_ = dir;
  if (!make_dir(dir_) || !make_dir(dir_ + "/files")) {
    if (error) *error = "cannot create " + dir_ + ": " + std::strerror(errno);
    return false;
  }
  // The secret is made only when the loaded state had no K record. The save that follows writes
  // it, so later opens reuse the same secret.
  if (!load_locked(error)) return false;
  if (secret_.empty()) secret_ = random_text_locked(32, kHexDigits);
  save_locked();
  return true;
}

std::string Store::secret() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return secret_;
}

// A missing file means an empty store. Lines of unknown kind, and records with too few fields, are
// skipped without error. Every loaded key goes into keys_ so new keys avoid it.
bool Store::load_locked(std::string* error) {
  std::ifstream in(dir_ + "/state.txt", std::ios::binary);
  if (!in) return true;  // a new data folder
  std::string line;
  while (std::getline(in, line)) {
    auto f = split_tabs(line);
    const std::string& kind = f[0];
    if (kind == "K" && f.size() >= 2) {
      secret_ = f[1];
    } else if (kind == "N" && f.size() >= 3) {
      next_id_ = to_i64(f[1]);
      next_uid_ = to_i64(f[2]);
    } else if (kind == "A" && f.size() >= 5) {
      accounts_.push_back({to_i64(f[1]), f[2], f[3], to_i64(f[4])});
    } else if (kind == "T" && f.size() >= 4) {
      sessions_.push_back({f[1], f[2], to_i64(f[3])});
    } else if (kind == "D" && f.size() >= 11) {
      Folder d;
      d.id = to_i64(f[1]);
      d.owner = f[2];
      d.parent = to_i64(f[3]);
      d.name = f[4];
      d.des = f[5];
      d.pwd = f[6];
      d.onof = f[7] == "1";
      d.key = f[8];
      d.deleted = f[9] == "1";
      d.created = to_i64(f[10]);
      keys_.insert(d.key);
      folders_.push_back(d);
    } else if (kind == "F" && f.size() >= 12) {
      StoredFile s;
      s.id = to_i64(f[1]);
      s.owner = f[2];
      s.folder = to_i64(f[3]);
      s.name = f[4];
      s.des = f[5];
      s.pwd = f[6];
      s.onof = f[7] == "1";
      s.key = f[8];
      s.size = static_cast<uint64_t>(to_i64(f[9]));
      s.deleted = f[10] == "1";
      s.created = to_i64(f[11]);
      // A record of 12 or 13 fields gets generation 1 and modified equal to created. bytes_pending
      // needs a 15th field equal to "1".
      s.generation = f.size() >= 14 ? static_cast<uint64_t>(to_i64(f[12])) : 1;
      s.modified = f.size() >= 14 ? to_i64(f[13]) : s.created;
      s.bytes_pending = f.size() >= 15 && f[14] == "1";
      keys_.insert(s.key);
      files_.push_back(s);
    }
  }
  // Only bad() counts as failure; the eof and fail bits set by the final getline are the normal
  // end.
  if (in.bad()) {
    if (error) *error = "cannot read " + dir_ + "/state.txt";
    return false;
  }
  return true;
}

// Records are written in the order K, N, A, T, D, F. Numbers go out unescaped because they hold no
// tab, newline or '%'.
void Store::save_locked() {
  std::ostringstream out;
  out << "K\t" << esc(secret_) << "\n";
  out << "N\t" << next_id_ << "\t" << next_uid_ << "\n";
  for (const auto& a : accounts_) out << "A\t" << a.uid << "\t" << esc(a.name) << "\t" << esc(a.password) << "\t" << a.created << "\n";
  for (const auto& s : sessions_) out << "T\t" << esc(s.token) << "\t" << esc(s.account) << "\t" << s.created << "\n";
  for (const auto& d : folders_)
    out << "D\t" << d.id << "\t" << esc(d.owner) << "\t" << d.parent << "\t" << esc(d.name) << "\t" << esc(d.des) << "\t"
        << esc(d.pwd) << "\t" << (d.onof ? 1 : 0) << "\t" << esc(d.key) << "\t" << (d.deleted ? 1 : 0) << "\t"
        << d.created << "\n";
  for (const auto& f : files_)
    out << "F\t" << f.id << "\t" << esc(f.owner) << "\t" << f.folder << "\t" << esc(f.name) << "\t" << esc(f.des) << "\t"
        << esc(f.pwd) << "\t" << (f.onof ? 1 : 0) << "\t" << esc(f.key) << "\t" << f.size << "\t" << (f.deleted ? 1 : 0)
        << "\t" << f.created << "\t" << f.generation << "\t" << f.modified << "\t" << (f.bytes_pending ? 1 : 0)
        << "\n";
  // Written aside and renamed, so a crash never leaves half a state file.
  const std::string tmp = dir_ + "/state.txt.tmp";
  {
    std::ofstream file(tmp, std::ios::binary | std::ios::trunc);
    file << out.str();
    // On a failed write it returns before the rename, so state.txt keeps its previous contents.
    if (!file) return;
  }
  std::rename(tmp.c_str(), (dir_ + "/state.txt").c_str());
}

// rng_ is shared state, hence the lock requirement. Each character is alphabet[rng_() % len].
std::string Store::random_text_locked(size_t n, const char* alphabet) {
  size_t len = std::strlen(alphabet);
  std::string out;
  for (size_t i = 0; i < n; ++i) out += alphabet[rng_() % len];
  return out;
}

bool Store::key_taken_locked(const std::string& key) const { return keys_.count(key) > 0; }

bool Store::key_taken(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return key_taken_locked(key);
}

// Each key is the prefix followed by seven characters from kAlnum, for example 'b' plus seven
// gives eight in all. It draws again until keys_ does not hold the key.
std::string Store::new_key_locked(char prefix) {
  for (;;) {
    std::string key = prefix + random_text_locked(7, kAlnum);
    if (!key_taken_locked(key)) return key;
  }
}

// A duplicate name yields nothing. The uid comes from next_uid_, which the save persists so uids
// stay unique across restarts.
std::optional<Account> Store::create_account(const std::string& name, const std::string& password) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& a : accounts_)
    if (a.name == name) return std::nullopt;
  Account a{next_uid_++, name, password, now()};
  accounts_.push_back(a);
  save_locked();
  return a;
}

std::optional<Account> Store::account(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& a : accounts_)
    if (a.name == name) return a;
  return std::nullopt;
}

std::string Store::create_session(const std::string& account) {
  std::lock_guard<std::mutex> lock(mutex_);
  Session s{random_text_locked(32, kHexDigits), account, now()};
  sessions_.push_back(s);
  save_locked();
  return s.token;
}

std::optional<std::string> Store::session_account(const std::string& token) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& s : sessions_)
    if (s.token == token) return s.account;
  return std::nullopt;
}

bool Store::end_session(const std::string& token) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto n = std::erase_if(sessions_, [&](const Session& s) { return s.token == token; });
  if (n) save_locked();
  return n > 0;
}

int Store::end_sessions_of(const std::string& account) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An empty account matches every session.
  auto n = std::erase_if(sessions_, [&](const Session& s) { return account.empty() || s.account == account; });
  if (n) save_locked();
  return static_cast<int>(n);
}

bool Store::folder_usable(const std::string& owner, int64_t id) const {
  // The root needs no state, so it is answered before locking.
  if (id == kRootFolder) return true;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& d : folders_)
    if (d.id == id) return !d.deleted && d.owner == owner;
  return false;
}

std::optional<Folder> Store::create_folder(const std::string& owner, int64_t parent, const std::string& name,
                                           const std::string& des, const std::string& key) {
  // folder_usable takes the mutex itself, so it is called before this method locks; std::mutex is
  // not recursive. A key the caller supplies must be unused; an empty one gets a fresh 'b' key.
  if (!folder_usable(owner, parent)) return std::nullopt;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!key.empty() && key_taken_locked(key)) return std::nullopt;
  Folder d;
  d.id = next_id_++;
  d.owner = owner;
  d.parent = parent;
  d.name = name;
  d.des = des;
  d.key = key.empty() ? new_key_locked('b') : key;
  d.created = now();
  keys_.insert(d.key);
  folders_.push_back(d);
  save_locked();
  return d;
}

std::optional<Folder> Store::folder(int64_t id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& d : folders_)
    if (d.id == id) return d;
  return std::nullopt;
}

std::optional<Folder> Store::folder_by_key(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& d : folders_)
    if (d.key == key) return d;
  return std::nullopt;
}

// Replaces the whole record. When the key changes, the new one must be free and the old one is
// released from keys_.
bool Store::update_folder(const Folder& f) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& d : folders_) {
    if (d.id != f.id) continue;
    if (f.key != d.key) {
      if (key_taken_locked(f.key)) return false;
      keys_.erase(d.key);
      keys_.insert(f.key);
    }
    d = f;
    save_locked();
    return true;
  }
  return false;
}

bool Store::delete_folder(int64_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  bool found = false;
  for (const auto& d : folders_)
    if (d.id == id && !d.deleted) found = true;
  if (!found) return false;
  // Marks the folder and its live descendants with an explicit stack, along with every file in
  // each marked folder. For example, deleting 5 with child 7 and grandchild 9 pops 5 and pushes 7,
  // then pops 7 and pushes 9, then pops 9.
  std::vector<int64_t> pending{id};
  while (!pending.empty()) {
    int64_t cur = pending.back();
    pending.pop_back();
    for (auto& d : folders_) {
      if (d.id == cur) d.deleted = true;
      else if (d.parent == cur && !d.deleted) pending.push_back(d.id);
    }
    for (auto& f : files_)
      if (f.folder == cur) f.deleted = true;
  }
  // Many folders' file lists may have changed, so the whole cache is dropped.
  folder_index_.clear();
  save_locked();
  return true;
}

std::vector<Folder> Store::subfolders(const std::string& owner, int64_t parent) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Folder> out;
  for (const auto& d : folders_)
    if (!d.deleted && d.owner == owner && d.parent == parent) out.push_back(d);
  return out;
}

// Folders, files and reserved ids share one counter. Saving at once means a reserved id is not
// handed out again after a restart, even if no file is ever registered with it.
int64_t Store::reserve_id() {
  std::lock_guard<std::mutex> lock(mutex_);
  int64_t id = next_id_++;
  save_locked();
  return id;
}

// No lock: dir_ is set only by open.
std::string Store::file_path(int64_t id) const { return dir_ + "/files/" + std::to_string(id); }

// f.id is taken as given, as from reserve_id. Zero created or modified times are filled in.
std::optional<StoredFile> Store::register_file(StoredFile f) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (f.key.empty()) f.key = new_key_locked('i');
  else if (key_taken_locked(f.key)) return std::nullopt;
  if (f.created == 0) f.created = now();
  if (f.modified == 0) f.modified = f.created;
  keys_.insert(f.key);
  drop_index_locked(f.owner, f.folder);
  files_.push_back(f);
  save_locked();
  return f;
}

std::optional<StoredFile> Store::file(int64_t id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& f : files_)
    if (f.id == id) return f;
  return std::nullopt;
}

std::optional<StoredFile> Store::file_by_key(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& f : files_)
    if (f.key == key) return f;
  return std::nullopt;
}

bool Store::update_file(const StoredFile& f) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& s : files_) {
    if (s.id != f.id) continue;
    if (f.key != s.key) {
      if (key_taken_locked(f.key)) return false;
      keys_.erase(s.key);
      keys_.insert(f.key);
    }
    // Both the old and new owner and folder lose their cached listing, so moving a file refreshes
    // both.
    drop_index_locked(s.owner, s.folder);
    drop_index_locked(f.owner, f.folder);
    s = f;
    save_locked();
    return true;
  }
  return false;
}

std::optional<StoredFile> Store::replace_content(int64_t id, const std::string& new_bytes, uint64_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& f : files_) {
    if (f.id != id) continue;
    // rename() leaves open descriptors on the old bytes, so bodies being sent finish unchanged.
    if (std::rename(new_bytes.c_str(), file_path(id).c_str()) != 0) return std::nullopt;
    f.size = size;
    f.bytes_pending = false;
    ++f.generation;
    // At least a second later than before, so Last-Modified always tells the contents apart.
    f.modified = std::max(now(), f.modified + 1);
    save_locked();
    return f;
  }
  return std::nullopt;
}

// The file is opened under the lock, so the entry and descriptor match. If the bytes were never
// written and bytes_pending is set, the sparse pattern of f.size bytes is written to the path and
// opened again. The record itself is left as is, and later reads find the bytes on disk.
std::optional<OpenedFile> Store::open_content(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& f : files_) {
    if (f.key != key || f.deleted) continue;
    const std::string path = file_path(f.id);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && f.bytes_pending && write_generated(path, f.size, Pattern::sparse, nullptr))
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    return OpenedFile{f, fd};
  }
  return std::nullopt;
}

// Only a live file counts, so deleting it a second time returns false.
bool Store::delete_file(int64_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& f : files_) {
    if (f.id == id && !f.deleted) {
      f.deleted = true;
      drop_index_locked(f.owner, f.folder);
      save_locked();
      return true;
    }
  }
  return false;
}

// try_emplace reports whether the entry is new; an existing entry is the cached answer, even an
// empty one. Stored positions stay valid because files_ only grows at its end and nothing is
// erased from it. Sorting by id is needed because files_ is in registration order and
// register_file takes caller-chosen ids. The reference is used only while the caller still holds
// the lock.
const std::vector<size_t>& Store::folder_index_locked(const std::string& owner, int64_t folder) const {
  auto [it, made] = folder_index_.try_emplace({owner, folder});
  if (!made) return it->second;
  std::vector<size_t>& index = it->second;
  for (size_t i = 0; i < files_.size(); ++i) {
    const StoredFile& f = files_[i];
    if (!f.deleted && f.folder == folder && f.owner == owner) index.push_back(i);
  }
  std::sort(index.begin(), index.end(), [this](size_t a, size_t b) { return files_[a].id < files_[b].id; });
  return index;
}

std::vector<StoredFile> Store::files_in(const std::string& owner, int64_t folder) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<StoredFile> out;
  for (size_t i : folder_index_locked(owner, folder)) out.push_back(files_[i]);
  return out;
}

FilePage Store::files_page(const std::string& owner, int64_t folder, size_t first, size_t count) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::vector<size_t>& index = folder_index_locked(owner, folder);
  FilePage page;
  page.total = index.size();
  // Writing the bound as i - first < count avoids overflow in first + count. For example, with 25
  // files, first 20 and count 10, the page holds positions 20 to 24 and total is 25. A first past
  // the end gives an empty page.
  for (size_t i = first; i < index.size() && i - first < count; ++i) page.files.push_back(files_[index[i]]);
  return page;
}

std::vector<StoredFile> Store::register_batch(const FileBatch& batch) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<StoredFile> made;
  made.reserve(batch.count);
  const int64_t created = now();
  // Ids are consecutive and all files share one creation time. Every "{n}" in the name is
  // replaced; the digits written never contain "{n}", so the loop ends.
  for (size_t n = 1; n <= batch.count; ++n) {
    StoredFile f;
    f.id = next_id_++;
    f.owner = batch.owner;
    f.folder = batch.folder;
    f.name = batch.name;
    for (size_t at; (at = f.name.find("{n}")) != std::string::npos;) f.name.replace(at, 3, std::to_string(n));
    // A scattered size, the same for the same n in every run.
    f.size = batch.size + (batch.spread ? (n * 2654435761ull) % batch.spread : 0);
    f.key = new_key_locked('i');
    keys_.insert(f.key);
    f.created = f.modified = created;
    // No bytes are written now; open_content writes them on first read. One save covers the whole
    // batch.
    f.bytes_pending = true;
    made.push_back(std::move(f));
  }
  drop_index_locked(batch.owner, batch.folder);
  files_.insert(files_.end(), made.begin(), made.end());
  save_locked();
  return made;
}

// All four vectors are copied under one lock, so they agree with each other.
Snapshot Store::snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return {accounts_, sessions_, folders_, files_};
}

}  // namespace qs
