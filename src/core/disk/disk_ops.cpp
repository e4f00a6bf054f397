/*
 * Wraps each disk operation as one form POST: task() starts the form with its task number, and
 * task_request sends it to /doupload.php with the disk host header and a cookie. The answer comes
 * back converted from UTF-8 to GBK. edit_folder and set_folder_password fill a missing field from
 * a get_folder_info request first, passing the same cookie pointer to both requests. The last two
 * functions only build page addresses on the disk host and send nothing.
 */
#include "core/disk/disk_ops.h"

#include "core/net/endpoints.h"
#include "core/net/web_request.h"
#include "core/state/login_state.h"
#include "core/text/codepage.h"
#include "core/text/json_doc.h"

namespace quarrow::disk {
namespace {

net::FormBody task(int number) { return net::FormBody().field("task", Text::number(number)); }

}  // namespace

Text task_request(const net::FormBody& form, Text* cookie, Text* set_cookies) {
  Text own_cookie;
  // A null or empty cookie is replaced by a local copy of the login cookie that lives only for
  // this call, so the caller's pointer is never written through in that case.
  if (!cookie || cookie->empty()) {
    own_cookie = state::cookie_text();
    cookie = &own_cookie;
  }
  Text headers = net::kDiskHostHeader;
  net::WebRequestOptions options;
  options.method = 1;
  options.body = form.text();
  options.cookie = cookie;
  options.cookies_out = set_cookies;
  options.headers = &headers;
  // Every answer is converted from UTF-8 to GBK before the caller sees it, whatever the task.
  return util::utf8_to_gbk(net::web_request(net::disk_host() + "/doupload.php", options));
}

Text create_folder(const Text& parent_id, const Text& name, const Text& description, Text* cookie) {
  return task_request(
      task(2).field("parent_id", parent_id).field("folder_name", name).field("folder_description", description),
      cookie);
}

Text delete_folder(const Text& folder_id, Text* cookie) {
  return task_request(task(3).field("folder_id", folder_id), cookie);
}

Text edit_folder(const Text& folder_id, std::optional<Text> name, std::optional<Text> description, Text* cookie) {
  // The folder is looked up only when a value is missing. Both fields are always sent, so a
  // missing one goes out as get_folder_info reported it; given a name only, the description comes
  // from info.des.
  if (!name || !description) {
    util::JsonDoc info;
    info.parse(get_folder_info(folder_id, cookie));
    if (!name) name = info.get_text("info.name");
    if (!description) description = info.get_text("info.des");
  }
  return task_request(
      task(4).field("folder_id", folder_id).field("folder_name", *name).field("folder_description", *description),
      cookie);
}

Text delete_file(const Text& file_id, Text* cookie) { return task_request(task(6).field("file_id", file_id), cookie); }

Text set_file_description(const Text& file_id, const Text& description, Text* cookie) {
  return task_request(task(11).field("file_id", file_id).field("desc", description), cookie);
}

Text get_file_info(const Text& file_id, Text* cookie) {
  return task_request(task(12).field("file_id", file_id), cookie);
}

Text set_folder_password(const Text& folder_id, std::optional<Text> on_off, std::optional<Text> password,
                         Text* cookie) {
  // As in edit_folder, info.onof and info.pwd supply whichever of the switch and password was not
  // given, so both always go out together as shows and shownames.
  if (!on_off || !password) {
    util::JsonDoc info;
    info.parse(get_folder_info(folder_id, cookie));
    if (!on_off) on_off = info.get_text("info.onof");
    if (!password) password = info.get_text("info.pwd");
  }
  return task_request(task(16).field("folder_id", folder_id).field("shows", *on_off).field("shownames", *password),
                      cookie);
}

Text get_folder_info(const Text& folder_id, Text* cookie) {
  return task_request(task(18).field("folder_id", folder_id), cookie);
}

Text get_file_share_info(const Text& file_id, Text* cookie) {
  return task_request(task(22).field("file_id", file_id), cookie);
}

Text set_file_password(const Text& file_id, const Text& on_off, const Text& password, Text* cookie) {
  return task_request(task(23).field("file_id", file_id).field("shows", on_off).field("shownames", password),
                      cookie);
}

Text profile_page_url() { return net::disk_host() + "/mydisk.php?item=profile&action=mypower"; }
Text recycle_page_url() { return net::disk_host() + "/mydisk.php?item=recycle&action=files"; }

}  // namespace quarrow::disk
