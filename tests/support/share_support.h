// Shared pieces of the share-import tests: one account per emulator that owns
// every shared file and folder, and helpers for links and the request log.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "core/disk/disk_ops.h"
#include "core/download/direct_link.h"
#include "core/share/share_texts.h"
#include "download_support.h"
#include "e2e_fixture.h"
#include "core/text/codepage.h"

namespace quarrow::testing {

class ShareTest : public E2eTest {
 protected:
  static const std::string& account() {
    static std::string name, server_seen;
    const std::string server_id = disk_url() + "#" + std::to_string(server().pid());
    if (server_seen != server_id) {
      new_user("share", &name);
      server_seen = server_id;
    }
    return name;
  }

  static test::FileInfo share_file(const std::string& name, const std::string& bytes,
                                   const std::string& password = {}, int64_t folder = -1) {
    test::FileInfo f = server().create_file(account(), name, bytes, folder);
    if (!password.empty()) f = server().set_file_password(f.id, true, password);
    return f;
  }

  // Share links and URLs as the user pastes them (UTF-8).
  static std::string link_of(const test::FileInfo& f) { return share_url() + "/" + f.key; }
  static std::string link_of(const test::FolderInfo& f) { return share_url() + "/" + f.key; }

  // The file's direct URL as the share host hands it out.
  static std::string direct_of(const test::FileInfo& f, const std::string& password = {}) {
    Text name, size, error;
    Text url = download::resolve_direct_link(gbk(link_of(f)), gbk(password), name, size, error);
    EXPECT_FALSE(url.empty()) << u8(error);
    return u8(url);
  }

  // The share texts the program itself makes of a file or folder of the
  // logged-in account (log_in_new_user): the disk's "分享文件" text, the
  // password dialog's, the runner's copy of a dead link, "复制文件外链"'s.
  static std::vector<std::string> own_share_texts(int64_t id, bool folder) {
    const Text id_text = Text::number(id);
    util::JsonDoc answer;
    const bool answered = answer.parse(folder ? disk::get_folder_info(id_text) : disk::get_file_share_info(id_text));
    const share::ShareInfo info = share::read_share_info(answer, answered, folder, 1);
    EXPECT_FALSE(info.failure.has_value()) << u8(info.failure.value_or(""));
    const Text shown = folder ? share::folder_share_text(info.url, info.on, info.password)
                              : share::file_share_text(info.url, info.on, info.password);
    const std::string url = u8(info.url), password = info.on ? u8(info.password) : "";
    std::vector<std::string> texts = {u8(shown)};
    if (!password.empty()) {
      texts.push_back("外链:" + url + "\n密码:" + password);
      texts.push_back("链接:" + url + "\r\n密码:" + password);
      texts.push_back(url + "密码:" + password);
    } else {
      texts.push_back(url);
    }
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    return texts;
  }

  static std::vector<test::LoggedRequest> share_requests(const std::string& prefix) {
    std::vector<test::LoggedRequest> out;
    for (auto& r : server().request_log(test::Host::share))
      if (r.target.rfind(prefix, 0) == 0) out.push_back(std::move(r));
    return out;
  }

  static std::string u8(const Text& text) { return util::gbk_to_utf8(text); }
  static Text gbk(const std::string& utf8) { return util::utf8_to_gbk_whole(utf8); }
};

}  // namespace quarrow::testing
