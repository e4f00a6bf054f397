// The share host: single-file share pages, their frame pages, the form
// endpoint, the redirect to the direct file, the direct file itself, and the
// folder share pages with their listing endpoint.
#include <algorithm>
#include <ctime>

#include "app.h"
#include "direct_file.h"
#include "form.h"
#include "json.h"
#include "pages.h"
#include "share_tokens.h"

namespace qs {

namespace {

// Every unknown key, bad token or deleted item gets this same 404 page.
HttpResponse missing() { return HttpResponse::html(404, share_missing_page()); }

// folder_page hands out this value as k together with t. The listing recomputes it from the fid
// and t it receives, and any other k is answered with zt 4.
std::string folder_k(const App& app, const std::string& fid, const std::string& t) {
  return app.mac("k:" + fid + ":" + t);
}

HttpResponse file_page(App& app, const std::string& key) {
  auto f = app.store.file_by_key(key);
  if (!f || f->deleted) return missing();
  // A password-protected file (onof) gets a page with a "sign" token directly. Otherwise it gets
  // an "fn" token, which /fn turns into a "sign" token.
  if (f->onof) return HttpResponse::html(200, share_password_page(*f, share_token(app, "sign", f->key)));
  return HttpResponse::html(200, share_file_page(*f, share_token(app, "fn", f->key)));
}

HttpResponse frame_page(App& app, const HttpRequest& req) {
  auto f = file_of_token(app, "fn", req.query);
  if (!f) return missing();
  return HttpResponse::html(200, share_frame_page(share_token(app, "sign", f->key)));
}

HttpResponse form_endpoint(App& app, const HttpRequest& req) {
  // Fields come from both the query string and the body.
  Form form(req.query);
  form.add(req.body);
  auto fail = [](std::string_view inf) {
    JsonWriter w;
    // Failures keep the success shape, with zt 0, an empty dom, and the reason in inf.
    w.begin_object().key("zt").num(0).key("dom").str("").key("url").num(0).key("inf").str(inf).end_object();
    return HttpResponse::json(w.text());
  };
  if (form.get("action") != "downprocess") return fail("参数错误");
  auto f = file_of_token(app, "sign", form.get("sign"));
  if (!f) return fail("来晚啦...文件取消分享了");
  if (f->onof && form.get("p") != f->pwd) return fail("密码不正确");
  JsonWriter w;
  // dom and url together point at /file/<token> on this host. That route redirects to the direct
  // file.
  w.begin_object()
      .key("zt").num(1)
      .key("dom").str(app.share_base)
      .key("url").str(share_token(app, "file", f->key))
      .key("inf").str(f->name)
      .end_object();
  return HttpResponse::json(w.text());
}

HttpResponse folder_page(App& app, const std::string& key) {
  auto f = app.store.folder_by_key(key);
  if (!f || f->deleted) return missing();
  auto owner = app.store.account(f->owner);
  const std::string t = std::to_string(time(nullptr));
  // t is the current Unix time as decimal text.
  const std::string k = folder_k(app, std::to_string(f->id), t);
  // When the owner account is not found, the page gets uid 0.
  return HttpResponse::html(200, share_folder_page(*f, owner ? owner->uid : 0, t, k, app.store.files_in(f->owner, f->id)));
}

HttpResponse folder_listing(App& app, const HttpRequest& req) {
  Form form(req.query);
  form.add(req.body);
  auto answer = [](int zt, std::string_view info) {
    JsonWriter w;
    w.begin_object().key("zt").num(zt).key("info").str(info).end_object();
    return HttpResponse::json(w.text());
  };
  int64_t fid = 0;
  std::optional<Folder> folder;
  // An fid that does not parse, or is not found, ends with zt 0.
  if (parse_int(form.get("fid"), fid)) folder = app.store.folder(fid);
  if (!folder || folder->deleted) return answer(0, "文件夹不存在");
  if (form.get("k") != folder_k(app, std::to_string(folder->id), form.get("t"))) return answer(4, "请刷新，重试");
  if (folder->onof && form.get("pwd") != folder->pwd) return answer(3, "密码不正确");
  int64_t pg = 1;
  // A missing, malformed or below-1 pg falls back to page 1.
  if (!parse_int(form.get("pg"), pg) || pg < 1) pg = 1;
  // Read atomically on each request. A configured size of 0 is treated as 1.
  const uint64_t size = std::max<size_t>(1, app.share_page_size.load());
  const uint64_t first = page_start(pg, size);
  const FilePage files = app.store.files_page(folder->owner, folder->id, first, size);
  JsonWriter w;
  w.begin_object();
  // A page past the last file answers zt 2 with an empty text array.
  if (files.files.empty()) {
    w.key("zt").num(2).key("info").str("没有了").key("text").begin_array().end_array().end_object();
    return HttpResponse::json(w.text());
  }
  w.key("zt").num(1).key("info").str("成功").key("text").begin_array();
  for (const StoredFile& f : files.files) {
    // The icon is the lower-cased extension after the last dot, or "file" when there is none:
    // "Report.PDF" gives "pdf".
    size_t dot = f.name.rfind('.');
    w.begin_object()
        .key("icon").str(dot == std::string::npos ? "file" : lower_ascii(f.name.substr(dot + 1)))
        .key("id").str(f.key)
        .key("name_all").str(f.name)
        .key("size").str(size_text(f.size))
        .key("time").str(date_text(f.created))
        .end_object();
  }
  w.end_array().end_object();
  return HttpResponse::json(w.text());
}

// The Location a "location" rule asks for: its value with {base}, {token}
// and {name} (the file's name, raw UTF-8) put in.
std::string location(const App& app, const std::string& shape, const std::string& token, const StoredFile& f) {
  std::string out = shape;
  // Placeholders are replaced in order {base}, {token}, {name}. Each search resumes after the
  // inserted text, so a value is not rescanned for its own word. A later word is still replaced
  // inside an earlier value. Example: "{base}/dl/{token}" becomes share_base + "/dl/" + token.
  for (const auto& [word, value] : {std::pair<std::string, std::string>{"{base}", app.share_base},
                                    {"{token}", token}, {"{name}", f.name}}) {
    for (size_t at = 0; (at = out.find(word, at)) != std::string::npos; at += value.size())
      out.replace(at, word.size(), value);
  }
  return out;
}

}  // namespace

// Exact paths are checked first, then the /file/ and /dl/ prefixes, then one-segment keys by their
// first letter.
HttpResponse handle_share(App& app, const HttpRequest& req) {
  const std::string& path = req.path;
  if (path == "/fn") return frame_page(app, req);
  if (path == "/ajaxm.php") return form_endpoint(app, req);
  if (path == "/folderlist.php") return folder_listing(app, req);
  if (path.rfind("/file/", 0) == 0) {
    auto f = file_of_token(app, "file", path.substr(6));
    if (!f) return missing();
    // A fresh "dl" token is recorded as handed out before either redirect below.
    const std::string token = share_token(app, "dl", f->key);
    app.direct_links.handed_out(token);
    // When the faults table yields a shape for this path on the share host, that shape replaces
    // the usual Location.
    if (auto shape = app.faults.take("location", Host::share, path))
      return HttpResponse::redirect(location(app, *shape, token, *f));
    return HttpResponse::redirect(app.share_base + "/dl/" + token);
  }
  if (path.rfind("/dl/", 0) == 0) return direct_file(app, req, path.substr(4));
  if (path == "/") return HttpResponse::html(200, share_missing_page());
  // "/iabc" goes to the file page and "/bxyz" to the folder page. "/iabc/x", or a key starting
  // with another letter, gets 404.
  std::string key = path.substr(1);
  if (!key.empty() && key.find('/') == std::string::npos) {
    if (key[0] == 'i') return file_page(app, key);
    if (key[0] == 'b') return folder_page(app, key);
  }
  return missing();
}

}  // namespace qs
