// The test-only admin API (see README.md): state set-up and read-back, the
// request log, fault rules and counters.
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "app.h"
#include "content.h"
#include "form.h"
#include "json.h"

namespace qs {

namespace {

// Encodes in standard base64 with '=' padding: each three input bytes become four characters, and
// a trailing one or two bytes become two or three characters plus padding, so 4 input bytes give 8
// characters and an empty input gives an empty string.
std::string base64(std::string_view in) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Writing the bound as i + 2 < size avoids unsigned underflow on short inputs; the loop leaves i
  // at the start of a tail of 0 to 2 bytes.
  for (; i + 2 < in.size(); i += 3) {
    // Each byte goes through unsigned char first, so bytes above 0x7F are not sign-extended into
    // the upper bits of v.
    uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(in[i])) << 16 |
                 static_cast<uint32_t>(static_cast<unsigned char>(in[i + 1])) << 8 |
                 static_cast<unsigned char>(in[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // The missing low byte or bytes of the tail stay zero in v, so the last real character only
  // carries bits that come from the input.
  if (i < in.size()) {
    uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(in[i])) << 16;
    if (i + 1 < in.size()) v |= static_cast<uint32_t>(static_cast<unsigned char>(in[i + 1])) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    // With one tail byte the third character is padding too, giving "xx=="; with two tail bytes it
    // carries the low four bits of the second byte, giving "xxx=".
    out += i + 1 < in.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Every admin failure is a JSON object whose only key is error; the status is set after
// HttpResponse::json has built the body.
HttpResponse error(int status, std::string_view message) {
  JsonWriter w;
  w.begin_object().key("error").str(message).end_object();
  HttpResponse r = HttpResponse::json(w.text());
  r.status = status;
  return r;
}

// A share key is 2 to 64 ASCII letters or digits and starts with the given prefix; with prefix
// 'b', "b7x" passes, "b" is too short, "c7" has the wrong prefix and "b-1" has a byte that is not
// alphanumeric.
bool valid_key(const std::string& key, char prefix) {
  return key.size() >= 2 && key.size() <= 64 && key[0] == prefix &&
         std::all_of(key.begin(), key.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
         });
}

// The booleans onof and deleted are written as the numbers 1 and 0, not as JSON true and false.
void write_folder(JsonWriter& w, const Folder& f) {
  w.begin_object()
      .key("id").num(f.id)
      .key("owner").str(f.owner)
      .key("parent").num(f.parent)
      .key("name").str(f.name)
      .key("des").str(f.des)
      .key("pwd").str(f.pwd)
      .key("onof").num(f.onof ? 1 : 0)
      .key("key").str(f.key)
      .key("deleted").num(f.deleted ? 1 : 0)
      .end_object();
}

// Adds the on-disk path from the store and the generation to the stored fields; the unsigned size
// and generation are cast to int64_t for JsonWriter::num.
void write_file(JsonWriter& w, const App& app, const StoredFile& f) {
  w.begin_object()
      .key("id").num(f.id)
      .key("owner").str(f.owner)
      .key("folder").num(f.folder)
      .key("name").str(f.name)
      .key("des").str(f.des)
      .key("pwd").str(f.pwd)
      .key("onof").num(f.onof ? 1 : 0)
      .key("key").str(f.key)
      .key("size").num(static_cast<int64_t>(f.size))
      .key("deleted").num(f.deleted ? 1 : 0)
      .key("path").str(app.store.file_path(f.id))
      .key("generation").num(static_cast<int64_t>(f.generation))
      .key("modified").num(f.modified)
      .end_object();
}

// Applies the optional share fields common to folders and files.
template <typename T>
std::string apply_fields(const Form& form, T& item, char key_prefix) {
  // Only fields present in the form are touched, so an update keeps the other stored values. The
  // first refused field returns its reason, and fields set before it stay set on item. An empty
  // string means every given field was applied.
  if (auto v = form.find("name")) {
    if (v->empty()) return "empty name";
    item.name = *v;
  }
  if (auto v = form.find("des")) item.des = *v;
  if (auto v = form.find("pwd")) item.pwd = *v;
  // onof becomes true only for the exact value "1"; any other value that is present, such as
  // "true", clears it.
  if (auto v = form.find("onof")) item.onof = *v == "1";
  if (auto v = form.find("key")) {
    if (!valid_key(*v, key_prefix)) return "bad key";
    item.key = *v;
  }
  return {};
}

// The fields are gathered on a probe because store.create_folder takes only name, description and
// key; pwd and onof are set on the new folder afterwards and saved with update_folder.
HttpResponse create_folder(App& app, const Form& form) {
  int64_t parent = kRootFolder;
  // An absent parent means the root folder; a parent that is present but not an integer is refused
  // with 400.
  if (auto v = form.find("parent"); v && !parse_int(*v, parent)) return error(400, "bad parent");
  const std::string owner = form.get("account");
  if (!app.store.account(owner)) return error(404, "no such account");
  Folder probe;
  // The placeholder name lets apply_fields run when name is absent. A present empty name is
  // refused inside apply_fields, and an absent one by the check after it.
  probe.name = "x";
  if (auto err = apply_fields(form, probe, 'b'); !err.empty()) return error(400, err);
  if (form.get("name").empty()) return error(400, "empty name");
  // The key is checked before the folder is created, so a taken key leaves no folder behind.
  if (!probe.key.empty() && app.store.key_taken(probe.key)) return error(409, "key taken");
  auto f = app.store.create_folder(owner, parent, probe.name, probe.des, probe.key);
  if (!f) return error(404, "no such parent folder");
  f->pwd = probe.pwd;
  f->onof = probe.onof;
  app.store.update_folder(*f);
  JsonWriter w;
  write_folder(w, *f);
  return HttpResponse::json(w.text());
}

// A missing or non-numeric id is answered the same as an unknown one. A false from
// store.update_folder is answered as 409 "key taken".
HttpResponse update_folder(App& app, const Form& form) {
  int64_t id = 0;
  std::optional<Folder> f;
  if (parse_int(form.get("id"), id)) f = app.store.folder(id);
  if (!f) return error(404, "no such folder");
  if (auto err = apply_fields(form, *f, 'b'); !err.empty()) return error(400, err);
  if (!app.store.update_folder(*f)) return error(409, "key taken");
  JsonWriter w;
  write_folder(w, *f);
  return HttpResponse::json(w.text());
}

// A file's bytes as an admin request gives them: the request body, or
// generated content with size=N [pattern=dense|sparse].
struct Content {
  std::string error;  // why the parameters are refused
  // The byte count that is recorded as the file's size. It is known before anything is written.
  uint64_t size = 0;
  // Writes the bytes to the given path and fills *error on failure. It is left empty when error is
  // set.
  std::function<bool(const std::string& path, std::string* error)> write;
};

// The result carries only the reason, with size 0 and no writer.
Content refused(std::string why) {
  Content c;
  c.error = std::move(why);
  return c;
}

// A size parameter, even size=0, takes priority over the request body. An absent pattern means
// dense, and "size=-1" or "pattern=other" is refused before any writer exists.
Content content_of(const Form& form, const HttpRequest& req) {
  Content c;
  if (auto size = form.find("size")) {
    int64_t n = 0;
    if (!parse_int(*size, n) || n < 0) return refused("bad size");
    const std::string pattern = form.get("pattern");
    if (!pattern.empty() && pattern != "dense" && pattern != "sparse") return refused("bad pattern");
    Pattern p = pattern == "sparse" ? Pattern::sparse : Pattern::dense;
    c.size = static_cast<uint64_t>(n);
    // n and p are captured by value, so this writer does not depend on the form.
    c.write = [p, n](const std::string& path, std::string* error) {
      return write_generated(path, static_cast<uint64_t>(n), p, error);
    };
  } else {
    c.size = req.body.size();
    // The request is captured by reference, so this writer may only run while req is alive;
    // create_file and replace_file both call it within the same request.
    c.write = [&req](const std::string& path, std::string* error) { return write_bytes(path, req.body, error); };
  }
  return c;
}

// Parameters come only from the query, because the body may hold the file's bytes. Every check
// runs before anything is written: account, folder, name, share fields, key, content and folder
// usability. A refused request therefore stores nothing.
HttpResponse create_file(App& app, const HttpRequest& req) {
  Form form(req.query);
  StoredFile meta;
  meta.owner = form.get("account");
  if (!app.store.account(meta.owner)) return error(404, "no such account");
  if (auto v = form.find("folder"); v && !parse_int(*v, meta.folder)) return error(400, "bad folder");
  // apply_fields accepts an absent name, so the name is required here.
  if (form.get("name").empty()) return error(400, "empty name");
  if (auto err = apply_fields(form, meta, 'i'); !err.empty()) return error(400, err);
  if (!meta.key.empty() && app.store.key_taken(meta.key)) return error(409, "key taken");
  const Content content = content_of(form, req);
  if (!content.error.empty()) return error(400, content.error);
  meta.size = content.size;
  if (!app.store.folder_usable(meta.owner, meta.folder)) return error(404, "no such folder");
  std::string write_error;
  // add_file chooses the path. The writer fills write_error, so a failed answer carries the
  // write's own reason, or a generic reason when the write gave none.
  auto f = app.add_file(meta, [&](const std::string& path) { return content.write(path, &write_error); });
  if (!f) return error(500, write_error.empty() ? "cannot store the file" : write_error);
  JsonWriter w;
  write_file(w, app, *f);
  return HttpResponse::json(w.text());
}

// Many files in one change, for folders of tens of thousands of entries,
// made at the same second; their bytes are written when first read.
HttpResponse create_files(App& app, const Form& form) {
  // count must be between 1 and 1,000,000. size and spread default to 0 when absent, and negative
  // values are refused. For count=3, the answer holds count 3 and the ids of the first and last
  // files returned by register_batch.
  FileBatch batch;
  batch.owner = form.get("account");
  if (!app.store.account(batch.owner)) return error(404, "no such account");
  if (auto v = form.find("folder"); v && !parse_int(*v, batch.folder)) return error(400, "bad folder");
  batch.name = form.get("name");
  if (batch.name.empty()) return error(400, "empty name");
  int64_t count = 0, size = 0, spread = 0;
  if (!parse_int(form.get("count"), count) || count < 1 || count > 1000000) return error(400, "bad count");
  if (auto v = form.find("size"); v && (!parse_int(*v, size) || size < 0)) return error(400, "bad size");
  if (auto v = form.find("spread"); v && (!parse_int(*v, spread) || spread < 0)) return error(400, "bad spread");
  batch.count = static_cast<size_t>(count);
  batch.size = static_cast<uint64_t>(size);
  batch.spread = static_cast<uint64_t>(spread);
  if (!app.store.folder_usable(batch.owner, batch.folder)) return error(404, "no such folder");
  const std::vector<StoredFile> made = app.store.register_batch(batch);
  JsonWriter w;
  w.begin_object().key("count").num(static_cast<int64_t>(made.size()));
  w.key("first_id").num(made.front().id).key("last_id").num(made.back().id).end_object();
  return HttpResponse::json(w.text());
}

// New bytes for a file that keeps its id, name, share key and links.
HttpResponse replace_file(App& app, const HttpRequest& req) {
  // The counter is shared by the whole process, so two replaces of the same file never use the
  // same aside name; for id 7 they write to its path with ".new1" and ".new2" appended.
  static std::atomic<uint64_t> counter{0};
  Form form(req.query);
  int64_t id = 0;
  if (!parse_int(form.get("id"), id) || !app.store.file(id)) return error(404, "no such file");
  const Content content = content_of(form, req);
  if (!content.error.empty()) return error(400, content.error);
  // Written aside and renamed in, so no answer ever sees half the new bytes.
  const std::string aside = app.store.file_path(id) + ".new" + std::to_string(++counter);
  std::string write_error;
  std::optional<StoredFile> f;
  // replace_content is tried only after a complete write. If either step fails, f stays empty and
  // the aside file is removed below.
  if (content.write(aside, &write_error)) f = app.store.replace_content(id, aside, content.size);
  if (!f) {
    ::unlink(aside.c_str());
    return error(500, write_error.empty() ? "cannot store the file" : write_error);
  }
  JsonWriter w;
  write_file(w, app, *f);
  return HttpResponse::json(w.text());
}

// Same flow as update_folder, with the file prefix 'i' for keys; a false from store.update_file is
// answered as 409.
HttpResponse update_file(App& app, const Form& form) {
  int64_t id = 0;
  std::optional<StoredFile> f;
  if (parse_int(form.get("id"), id)) f = app.store.file(id);
  if (!f) return error(404, "no such file");
  if (auto err = apply_fields(form, *f, 'i'); !err.empty()) return error(400, err);
  if (!app.store.update_file(*f)) return error(409, "key taken");
  JsonWriter w;
  write_file(w, app, *f);
  return HttpResponse::json(w.text());
}

// Reads one Snapshot and writes its accounts, sessions, folders and files in that order. Passwords
// and session tokens appear exactly as stored.
HttpResponse state(App& app) {
  Snapshot s = app.store.snapshot();
  JsonWriter w;
  w.begin_object().key("accounts").begin_array();
  for (const auto& a : s.accounts)
    w.begin_object().key("uid").num(a.uid).key("name").str(a.name).key("password").str(a.password).end_object();
  w.end_array().key("sessions").begin_array();
  for (const auto& x : s.sessions) w.begin_object().key("token").str(x.token).key("account").str(x.account).end_object();
  w.end_array().key("folders").begin_array();
  for (const auto& f : s.folders) write_folder(w, f);
  w.end_array().key("files").begin_array();
  for (const auto& f : s.files) write_file(w, app, f);
  w.end_array().end_object();
  return HttpResponse::json(w.text());
}

// An absent or empty host means no filter and returns all entries; "disk" or "share" selects one
// host, and any other value is refused with 400.
HttpResponse request_log(App& app, const Form& form) {
  std::optional<Host> host;
  const std::string h = form.get("host");
  if (h == "disk") host = Host::disk;
  else if (h == "share") host = Host::share;
  else if (!h.empty()) return error(400, "bad host");
  JsonWriter w;
  w.begin_object().key("entries").begin_array();
  for (const auto& e : app.log.entries(host)) {
    // The logged body is base64-encoded so that binary bytes survive in the JSON string; body_size
    // is written from its own field next to it.
    w.begin_object()
        .key("seq").num(static_cast<int64_t>(e.seq))
        .key("time_ms").num(e.time_ms)
        .key("host").str(host_name(e.host))
        .key("connection").num(static_cast<int64_t>(e.connection))
        .key("method").str(e.method)
        .key("target").str(e.target)
        .key("version").str(e.version)
        .key("headers").begin_array();
    for (const auto& line : e.header_lines) w.str(line);
    w.end_array()
        .key("body_b64").str(base64(e.body))
        .key("body_size").num(static_cast<int64_t>(e.body_size))
        .end_object();
  }
  w.end_array().end_object();
  return HttpResponse::json(w.text());
}

// host defaults to "any" only when it is absent; a present empty host is refused. times is
// optional, but if given it must be at least 1; otherwise remaining keeps FaultRule's default. The
// answer is the id that faults.add returns.
HttpResponse add_fault(App& app, const Form& form) {
  FaultRule r;
  r.kind = form.get("kind");
  if (!Faults::known_kind(r.kind)) return error(400, "unknown fault kind");
  r.host = form.find("host").value_or("any");
  if (r.host != "any" && r.host != "disk" && r.host != "share") return error(400, "bad host");
  r.value = form.get("value");
  r.path = form.get("path");
  if (auto t = form.find("times"); t && (!parse_int(*t, r.remaining) || r.remaining < 1)) return error(400, "bad times");
  JsonWriter w;
  w.begin_object().key("id").num(app.faults.add(r)).end_object();
  return HttpResponse::json(w.text());
}

// A server that is not present counts as 0. file_bytes_sent is the sum over both servers.
HttpResponse stats(App& app) {
  uint64_t disk_conn = app.disk_server ? app.disk_server->connections_accepted() : 0;
  uint64_t share_conn = app.share_server ? app.share_server->connections_accepted() : 0;
  uint64_t bytes = (app.disk_server ? app.disk_server->file_bytes_sent() : 0) +
                   (app.share_server ? app.share_server->file_bytes_sent() : 0);
  JsonWriter w;
  w.begin_object()
      .key("disk_connections").num(static_cast<int64_t>(disk_conn))
      .key("share_connections").num(static_cast<int64_t>(share_conn))
      .key("disk_requests").num(static_cast<int64_t>(app.disk_requests.load()))
      .key("share_requests").num(static_cast<int64_t>(app.share_requests.load()))
      .key("file_bytes_sent").num(static_cast<int64_t>(bytes))
      .key("file_bytes").begin_object();
  // JSON object keys must be strings, so file ids and connection numbers are written as decimal
  // text, for example "12": 4096.
  for (const auto& [id, n] : app.transfers.bytes_by_file()) w.key(std::to_string(id)).num(static_cast<int64_t>(n));
  w.end_object().key("connection_bytes").begin_object();
  for (const auto& [c, n] : app.transfers.bytes_by_connection())
    w.key(std::to_string(c)).num(static_cast<int64_t>(n));
  w.end_object()
      .key("active_transfers").num(static_cast<int64_t>(app.transfers.active()))
      .end_object();
  return HttpResponse::json(w.text());
}

// The shared success body for routes that have nothing else to report.
HttpResponse ok() { return HttpResponse::json("{\"ok\":1}"); }

}  // namespace

HttpResponse handle_admin(App& app, const HttpRequest& req) {
  if (req.peer_ip != "127.0.0.1") return error(403, "admin API is reachable from 127.0.0.1 only");
  const std::string& p = req.path;
  if (p == "/files" && req.method == "POST") return create_file(app, req);
  if (p == "/files/replace" && req.method == "POST") return replace_file(app, req);
  Form form(req.query);
  // The body's fields are added to the query's, so the other routes take parameters from either
  // place.
  form.add(req.body);
  // health, state, log, stats and the GET faults listing answer before the method check; every
  // route after it requires POST.
  if (p == "/health") return ok();
  if (p == "/state") return state(app);
  if (p == "/log") return request_log(app, form);
  if (p == "/stats") return stats(app);
  if (p == "/faults" && req.method == "GET") {
    JsonWriter w;
    w.begin_object().key("faults").begin_array();
    for (const auto& r : app.faults.list())
      w.begin_object().key("id").num(r.id).key("host").str(r.host).key("kind").str(r.kind).key("value").str(r.value)
          .key("path").str(r.path).key("remaining").num(r.remaining).end_object();
    w.end_array().end_object();
    return HttpResponse::json(w.text());
  }
  if (req.method != "POST") return error(405, "use POST");
  if (p == "/accounts") {
    const std::string name = form.get("name");
    if (name.empty()) return error(400, "empty name");
    // An absent password is passed on as an empty string. An empty result from create_account is
    // answered as 409 "account exists".
    auto a = app.store.create_account(name, form.get("password"));
    if (!a) return error(409, "account exists");
    JsonWriter w;
    w.begin_object().key("uid").num(a->uid).key("name").str(a->name).end_object();
    return HttpResponse::json(w.text());
  }
  if (p == "/folders") return create_folder(app, form);
  if (p == "/files/bulk") return create_files(app, form);
  if (p == "/folders/update") return update_folder(app, form);
  if (p == "/files/update") return update_file(app, form);
  if (p == "/sessions") {
    auto a = app.store.account(form.get("account"));
    if (!a) return error(404, "no such account");
    // The cookie value puts the session cookie and the uid cookie together in one string that can
    // be sent back as a Cookie header.
    std::string tok = app.store.create_session(a->name);
    JsonWriter w;
    w.begin_object().key("token").str(tok)
        .key("cookie").str(std::string(kSessionCookie) + "=" + tok + "; " + kUidCookie + "=" + std::to_string(a->uid))
        .end_object();
    return HttpResponse::json(w.text());
  }
  if (p == "/sessions/expire") {
    JsonWriter w;
    w.begin_object().key("expired").num(app.store.end_sessions_of(form.get("account"))).end_object();
    return HttpResponse::json(w.text());
  }
  if (p == "/log/clear") {
    app.log.clear();
    return ok();
  }
  if (p == "/faults") return add_fault(app, form);
  if (p == "/faults/clear") {
    app.faults.clear();
    return ok();
  }
  // Zeroes the counters that /stats reads: the connection and byte counters of each server that is
  // present, the two request counters, and the transfer byte maps.
  if (p == "/stats/reset") {
    if (app.disk_server) app.disk_server->reset_counters();
    if (app.share_server) app.share_server->reset_counters();
    app.disk_requests = 0;
    app.share_requests = 0;
    app.transfers.reset_bytes();
    return ok();
  }
  if (p == "/direct-links/expire") {
    app.direct_links.expire_all();
    return ok();
  }
  // Each setting is optional and takes effect as soon as it passes its check, so a later bad value
  // returns 400 after the earlier ones have applied; "page_size=50&send_buffer=-1" sets page_size
  // and then refuses.
  if (p == "/config") {
    int64_t v = 0;
    if (auto s = form.find("page_size")) {
      if (!parse_int(*s, v) || v < 1 || v > 10000) return error(400, "bad page_size");
      app.page_size = static_cast<size_t>(v);
    }
    if (auto s = form.find("direct_link_lifetime_ms")) {
      if (!parse_int(*s, v) || v < 0) return error(400, "bad direct_link_lifetime_ms");
      app.direct_links.set_lifetime(std::chrono::milliseconds(v));
    }
    if (auto s = form.find("send_buffer")) {
      // The upper bound is 64 << 20, which is 64 MiB. The new size is applied to each server that
      // is present.
      if (!parse_int(*s, v) || v < 0 || v > (64 << 20)) return error(400, "bad send_buffer");
      for (HttpServer* server : {app.disk_server, app.share_server})
        if (server) server->set_send_buffer(static_cast<int>(v));
    }
    if (auto s = form.find("share_page_size")) {
      if (!parse_int(*s, v) || v < 1 || v > 10000) return error(400, "bad share_page_size");
      app.share_page_size = static_cast<size_t>(v);
    }
    return ok();
  }
  return error(404, "no such admin endpoint");
}

}  // namespace qs
