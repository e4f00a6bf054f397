#include <gtest/gtest.h>

#include <filesystem>

#include "temp_dir.h"
#include "core/upload/folder_upload.h"

namespace quarrow::testing {
namespace {

using namespace quarrow::upload;
namespace fs = std::filesystem;

// A row per folder and file, folders before what they hold, files in name
// order; what the service cannot take carries its refusal from the start; a
// link to a folder above is not followed, so the walk ends.
TEST(FolderRows, ATreeBecomesRowsInItsOrder) {
  TempDir dir;
  const fs::path root = dir.path() / "树";
  fs::create_directories(root / "b" / "深");
  fs::create_directories(root / "a");
  write_file(root / "z.txt", "z");
  write_file(root / "m.txt", "");
  write_file(root / "b" / "深" / "x.pdf", "x");
  fs::create_directory_symlink(root, root / "b" / "up");

  std::vector<Text> skipped;
  const std::vector<UploadTask> rows = upload_tasks_for_folder(dir.text() + "树/"_t, "7", 2, &skipped);
  const Text base = dir.text();
  const std::vector<UploadTask> expected = {
      {"3", "树/"_t, "", "等待上传"_t, base, "7", "树"_t},
      {"4", "m.txt", "0 B", "文件尺寸超出范围(0)"_t, base + "树/"_t, "7", "树"_t},
      {"5", "z.txt", "1 B", "等待上传"_t, base + "树/"_t, "7", "树"_t},
      {"6", "a/", "", "等待上传"_t, base + "树/"_t, "7", "树/a"_t},
      {"7", "b/", "", "等待上传"_t, base + "树/"_t, "7", "树/b"_t},
      {"8", "深/"_t, "", "等待上传"_t, base + "树/b/"_t, "7", "树/b/深"_t},
      {"9", "x.pdf", "1 B", "等待上传"_t, base + "树/b/深/"_t, "7", "树/b/深"_t},
  };
  EXPECT_EQ(rows, expected);
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_NE(skipped[0].find("up"), Text::npos);

  // Files and folders together, as a drop brings them.
  const std::vector<UploadTask> mixed =
      upload_tasks_for_paths(base + "树/z.txt\r\n"_t + base + "树/a"_t + "\r\n", "-1", 0);
  ASSERT_EQ(mixed.size(), 2u);
  EXPECT_EQ(mixed[0][kNameColumn], "z.txt");
  EXPECT_EQ(mixed[1][kNameColumn], "a/");
  EXPECT_TRUE(is_folder_row(mixed[1]));
  EXPECT_FALSE(is_folder_row(mixed[0]));
}

// Deeper than 64 levels below the folder added: said, and left out.
TEST(FolderRows, DepthIsBounded) {
  TempDir dir;
  fs::path at = dir.path() / "top";
  for (int i = 0; i < kMaxLocalDepth + 2; ++i) at /= "d";
  fs::create_directories(at);
  std::vector<Text> skipped;
  const std::vector<UploadTask> rows = upload_tasks_for_folder(dir.text() + "top", "-1", 0, &skipped);
  EXPECT_EQ(rows.size(), static_cast<size_t>(kMaxLocalDepth + 1)) << "the folder and 64 levels below it";
  EXPECT_EQ(skipped.size(), 1u);
}

}  // namespace
}  // namespace quarrow::testing
