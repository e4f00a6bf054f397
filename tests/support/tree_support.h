// Folder trees compared whole: a local one, and one of the emulator's disk.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "download_support.h"
#include "server_fixture.h"

namespace quarrow::testing {

// Every file (with the sha256 of its bytes) and folder ("/" at the end, an
// empty hash) below a local folder, by its path below it.
inline std::map<std::string, std::string> local_tree(const std::filesystem::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    const std::string below = std::filesystem::relative(e.path(), root).string();
    if (e.is_directory()) tree[below + "/"] = "";
    else tree[below] = sha256_file(e.path());
  }
  return tree;
}

// The same of the disk below a folder of the account, by the bytes the emulator stores.
inline std::map<std::string, std::string> disk_tree(test::Emulator& server, const std::string& account,
                                                    int64_t folder) {
  std::map<std::string, std::string> tree;
  const auto folders = server.folders();
  const auto files = server.files();
  std::function<void(int64_t, const std::string&)> walk = [&](int64_t id, const std::string& below) {
    for (const auto& f : files)
      if (f.owner == account && f.folder == id && !f.deleted) tree[below + f.name] = sha256_file(f.path);
    for (const auto& f : folders)
      if (f.owner == account && f.parent == id && !f.deleted) {
        tree[below + f.name + "/"] = "";
        walk(f.id, below + f.name + "/");
      }
  };
  walk(folder, "");
  return tree;
}

}  // namespace quarrow::testing
