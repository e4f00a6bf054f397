// A folder's file pages cost the same however many files it holds: the
// emulator indexes a folder once per change instead of gathering and sorting
// it for every page, so tests at scale measure the program, not the emulator.
#include <algorithm>
#include <chrono>

#include "server_fixture.h"

namespace quarrow::test {
namespace {

struct Walk {
  size_t entries = 0;
  std::string first, last;  // names of the first and the last entry
  double seconds = 0;
};

// The name of the first or the last entry of a page.
std::string name_at(const std::string& page, bool last) {
  const std::string marker = "\"name_all\":\"";
  const size_t at = last ? page.rfind(marker) : page.find(marker);
  if (at == std::string::npos) return {};
  const size_t start = at + marker.size();
  return page.substr(start, page.find('"', start) - start);
}

// Every page of the folder's file list, up to the end-of-list answer. The
// pages are read by their markers: parsing them would cost the test more than
// the emulator.
Walk list_every_page(const std::string& disk_url, const std::string& cookie, int64_t folder) {
  Walk walk;
  const auto start = std::chrono::steady_clock::now();
  for (int pg = 1;; ++pg) {
    const std::string page = http_post(disk_url + "/doupload.php",
                                       "task=5&folder_id=" + std::to_string(folder) + "&pg=" + std::to_string(pg), cookie)
                                 .body;
    size_t entries = 0;
    for (size_t at = page.find("\"name_all\""); at != std::string::npos; at = page.find("\"name_all\"", at + 1))
      ++entries;
    if (entries == 0) {
      EXPECT_NE(page.find("\"zt\":2"), std::string::npos) << "page " << pg << ": " << page.substr(0, 200);
      break;
    }
    if (walk.first.empty()) walk.first = name_at(page, false);
    walk.last = name_at(page, true);
    walk.entries += entries;
  }
  walk.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return walk;
}

TEST(FolderIndex, ListingAFolderTakesTimeInProportionToItsFiles) {
  Emulator server;
  server.create_account("big", "secret123");
  const std::string cookie = server.create_session("big");
  server.set_page_size(1000);
  const FolderInfo small = server.create_folder("big", "small");
  const FolderInfo large = server.create_folder("big", "large");
  server.create_files("big", "f{n}.dat", 10000, small.id);
  server.create_files("big", "f{n}.dat", 100000, large.id, 1000, 1 << 20);

  // The better of two walks each, so that a moment of load elsewhere counts less.
  Walk small_walk, large_walk;
  double small_s = 1e9, large_s = 1e9;
  for (int round = 0; round < 2; ++round) {
    small_walk = list_every_page(server.disk_url(), cookie, small.id);
    large_walk = list_every_page(server.disk_url(), cookie, large.id);
    small_s = std::min(small_s, small_walk.seconds);
    large_s = std::min(large_s, large_walk.seconds);
  }
  EXPECT_EQ(small_walk.entries, 10000u);
  EXPECT_EQ(large_walk.entries, 100000u);
  EXPECT_EQ(large_walk.first, "f1.dat");
  EXPECT_EQ(large_walk.last, "f100000.dat");
  // Ten times the files, ten times the pages (10 and 100): linear is a ratio
  // near 10; a folder gathered and sorted for every page makes it near 100.
  const double ratio = large_s / small_s;
  EXPECT_LT(ratio, 30) << "10,000 files: " << small_s << " s, 100,000 files: " << large_s << " s";
}

// The index follows every change of the folder's files.
TEST(FolderIndex, PagesFollowEveryChange) {
  Emulator server;
  server.create_account("changes", "secret123");
  const std::string cookie = server.create_session("changes");
  server.set_page_size(10);
  const FolderInfo folder = server.create_folder("changes", "F");
  const int64_t first = server.create_files("changes", "f{n}.dat", 25, folder.id);
  ASSERT_EQ(list_every_page(server.disk_url(), cookie, folder.id).entries, 25u);

  const FileInfo added = server.create_file("changes", "added.txt", "x", folder.id);
  Walk walk = list_every_page(server.disk_url(), cookie, folder.id);
  EXPECT_EQ(walk.entries, 26u);
  EXPECT_EQ(walk.last, "added.txt");

  HttpReply deleted = http_post(server.disk_url() + "/doupload.php", "task=6&file_id=" + std::to_string(first), cookie);
  EXPECT_NE(deleted.body.find("\"zt\":1"), std::string::npos) << deleted.body;
  walk = list_every_page(server.disk_url(), cookie, folder.id);
  EXPECT_EQ(walk.entries, 25u);
  EXPECT_EQ(walk.first, "f2.dat");

  server.update_file(added.id, Changes{.name = "renamed.txt"});
  EXPECT_EQ(list_every_page(server.disk_url(), cookie, folder.id).last, "renamed.txt");

  HttpReply gone = http_post(server.disk_url() + "/doupload.php", "task=3&folder_id=" + std::to_string(folder.id), cookie);
  EXPECT_NE(gone.body.find("\"zt\":1"), std::string::npos) << gone.body;
  auto page = JsonValue::parse(http_post(server.disk_url() + "/doupload.php",
                                        "task=5&folder_id=" + std::to_string(folder.id) + "&pg=1", cookie)
                                  .body);
  ASSERT_TRUE(page);
  EXPECT_EQ((*page)["info"].str(), "文件夹不存在");
}

}  // namespace
}  // namespace quarrow::test
