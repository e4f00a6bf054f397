/*
 * End-to-end tests of a single upload request against the E2eTest service, plus unit tests of the
 * naming, MIME type, date and file-time rules that build the form. Each e2e case clears the
 * request log and uploads one file. It then checks the logged POST byte for byte against
 * expected_form and the header lines, and checks that the service stored the same content under
 * the sent name. The cookie set with state::set_cookie_text is the session the requests carry.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "e2e_fixture.h"
#include "wait.h"
#include "core/net/endpoints.h"
#include "core/upload/upload_request.h"
#include "upload_support.h"
#include "core/text/json_doc.h"

namespace quarrow::testing {
namespace {

using upload::upload_file;

// Used both as the form's type field and as the file part's Content-Type when a name has no listed
// type.
constexpr char kOctet[] = "application/octet-stream";
// These are the date texts js_date_text yields for the write times march1 and march9, in
// JavaScript Date form with a fixed GMT+0800 zone.
constexpr char kMarch1[] = "Sun Mar 01 2020 14:05:09 GMT+0800 (中国标准时间)";
constexpr char kMarch9[] = "Mon Mar 09 2020 09:05:09 GMT+0800 (中国标准时间)";

class UploadRequestTest : public E2eTest {};

// The whole request as it reached the service, for the names of the naming and
// type rules, and the file as the service stored it.
TEST_F(UploadRequestTest, TheFormByteForByte) {
  std::string account;
  std::string cookie = new_user("up", &account);
  state::set_cookie_text(as_text(cookie));
  const std::string folder = std::to_string(server().create_folder(account, "收件").id);
  // Bytes that look like the form's own lines pass untouched (the whole
  // delimiter line would end the part early at the service: the boundary is fixed).
  const std::string tricky = std::string("a\0b\r\n--\r\n------WebKitFormBoundary\r\n\r\n\xff", 38);
  // 3 << 20 gives a 3 MiB body of 3145728 bytes.
  const std::string large = test::generated_bytes(test::Pattern::dense, 0, 3 << 20);

  struct Case {
    std::string local_name, sent_name, field_type, part_type;
    LocalTime written;
    std::string date, folder_id, content;
  };
  const LocalTime march1{2020, 3, 1, 14, 5, 9}, march9{2020, 3, 9, 9, 5, 9};
  // A listed extension keeps the name as it is. Others get .ke appended, and a name with no
  // extension gets .*.ke. field_type fills the form field and part_type the part header, and the
  // two differ for .e.
  const Case cases[] = {
      {"report.pdf", "report.pdf", "application/pdf", "application/pdf", march1, kMarch1, "-1", "%PDF-1.4"},
      {"photo.JPG", "photo.JPG.ke", kOctet, kOctet, march9, kMarch9, folder, tricky},
      {"README", "README.*.ke", kOctet, kOctet, march1, kMarch1, "-1", "read me\n"},
      {"a.DOC", "a.DOC", "application/msword", "application/msword", march9, kMarch9, folder, "doc"},
      {"tool.e", "tool.e", "image/e", kOctet, march1, kMarch1, "-1", "e"},
      {"book.epub", "book.epub", "application/epub+zip", "application/epub+zip", march9, kMarch9, "-1", large},
      {"a.", "a..ke", kOctet, kOctet, march1, kMarch1, folder, "dot"},
      {"测试.txt", "测试.txt", "text/plain", "text/plain", march9, kMarch9, "-1", "中文内容"},
      {"say \"hi\".txt", "say \"hi\".txt", "text/plain", "text/plain", march1, kMarch1, "-1", "quoted"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.local_name);
    server().clear_request_log();
    const auto path = dir / c.local_name;
    write_file(path, c.content);
    // The first time is the access time and the second the write time, which is the one the form's
    // date comes from.
    set_file_times(path, {2021, 1, 1, 0, 0, 0}, c.written);

    // Name and folder id are passed as GBK text.
    const Text answer =
        upload_file(dir.text() + util::utf8_to_gbk_whole(c.local_name), util::utf8_to_gbk_whole(c.folder_id));

    auto uploads = upload_requests(server());
    ASSERT_EQ(uploads.size(), 1u);
    const test::LoggedRequest& r = uploads[0];
    EXPECT_EQ(r.method, "POST");
    // The announced length equals the bytes that arrived, so the body was not cut short.
    EXPECT_EQ(r.body_size, r.body.size());
    EXPECT_TRUE(r.body == expected_form(c.folder_id, c.sent_name, c.field_type, c.part_type, c.date, c.content))
        << "sent " << r.body.size() << " bytes:\n" << r.body.substr(0, 1200);
    // These are the request's own header lines in order, with the boundary fixed.
    EXPECT_EQ(own_header_lines(r),
              (std::vector<std::string>{
                  "Content-Type: multipart/form-data; boundary=----WebKitFormBoundaryeGCDJwoQEiqYHenN",
                  net::kDiskHostHeader, "Accept: */*", "Referer: " + disk_url() + "/fileup.php",
                  "Accept-Language: zh-cn", "Cookie: " + cookie}));

    util::JsonDoc doc;
    ASSERT_TRUE(doc.parse(answer)) << answer;
    EXPECT_EQ(doc.get_text("info"), "上传成功"_t);
    auto stored = find_file(server(), account, c.sent_name);
    ASSERT_TRUE(stored);
    EXPECT_EQ(std::to_string(stored->folder), c.folder_id);
    EXPECT_TRUE(read_file(stored->path) == c.content);
  }
  EXPECT_EQ(state::cookie_text(), as_text(cookie)) << "the answer's cookies go into a copy";
}

// Line breaks in a name cannot end the part's header: they go as %0D and %0A
// in the filename, and the service sees the name whole (and refuses it).
TEST_F(UploadRequestTest, LineBreaksInANameStayInsideTheFilename) {
  log_in_new_user("up");
  TempDir dir;
  write_file(dir / "two\r\nlines.txt", "x");
  const Text answer = upload_file(dir.text() + "two\r\nlines.txt", "-1");
  auto uploads = upload_requests(server());
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_NE(uploads[0].body.find("; filename=\"two%0D%0Alines.txt\"\r\nContent-Type: text/plain\r\n"),
            std::string::npos);
  util::JsonDoc doc;
  ASSERT_TRUE(doc.parse(answer)) << answer;
  EXPECT_EQ(doc.get_text("info"), "文件名不合法"_t);
}

// The size in the form is the size when the file was opened, and exactly that
// many bytes follow it; a file that cannot be read goes out empty.
TEST_F(UploadRequestTest, SendsTheAnnouncedSizeOrNothing) {
  log_in_new_user("up");
  TempDir dir;
  // Files of /proc read longer than the size they report (0); those of /sys
  // read shorter (the size is a page).
  const std::string proc_file = "/proc/self/status", sys_file = "/sys/devices/system/cpu/online";
  struct stat st {};
  // The sys case runs only where the file both stats and reads shorter than the size it reports.
  const bool have_sys = ::stat(sys_file.c_str(), &st) == 0 && read_file(sys_file).size() < size_t(st.st_size);

  struct Case {
    std::string path;
    bool sent;  // a complete request reached the service
    std::string size_field;
  };
  // The proc file reports size 0, so the form says 0 and no content follows even though reading
  // would yield more. The missing file also goes out as size 0 with an empty part.
  std::vector<Case> cases = {
      {proc_file, true, "0"},
      {(dir / "missing.txt").string(), true, "0"},
  };
  if (have_sys) cases.push_back({sys_file, false, ""});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    server().clear_request_log();
    const size_t files_before = server().files().size();
    const Text answer = upload_file(util::from_local_path(c.path), "-1");
    auto uploads = upload_requests(server());
    // For the file that reads short, the request is never completed: the answer is empty and the
    // service stores nothing.
    if (!c.sent) {
      EXPECT_EQ(answer, "");
      for (const auto& r : uploads) EXPECT_LT(r.body.size(), 1000u) << "cut short, never completed";
      EXPECT_EQ(server().files().size(), files_before);
      continue;
    }
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(form_field(uploads[0].body, "size"), c.size_field);
    // After the part headers come zero content bytes, then the CRLF before the closing delimiter.
    const std::string end = "\r\n\r\n\r\n------WebKitFormBoundaryeGCDJwoQEiqYHenN--";
    EXPECT_EQ(uploads[0].body.substr(uploads[0].body.size() - end.size()), end) << "an empty file part";
  }
  if (!have_sys) GTEST_SKIP() << "no file here reads shorter than its size";
}

TEST_F(UploadRequestTest, TheLargestFileTheQueueTakesGoesThrough) {
  std::string account;
  state::set_cookie_text(as_text(new_user("up", &account)));
  TempDir dir;
  write_file(dir / "limit.iso", "");
  // resize_file makes a sparse file of exactly 104857600 bytes, the queue's upper bound.
  std::filesystem::resize_file(dir / "limit.iso", 104857600);
  util::JsonDoc doc;
  ASSERT_TRUE(doc.parse(upload_file(dir.text() + "limit.iso", "-1")));
  EXPECT_EQ(doc.get_text("zt"), "1") << doc.get_text("info");
  auto uploads = upload_requests(server());
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(form_field(uploads[0].body, "size"), "104857600");
  EXPECT_EQ(find_file(server(), account, "limit.iso")->size, 104857600u);
}

TEST_F(UploadRequestTest, ACancelEndsTheTransfer) {
  log_in_new_user("up");
  TempDir dir;
  write_file(dir / "slow.txt", "x");
  // The server holds the answer 30 s: only the cancel ends the request sooner.
  server().add_fault({"latency", "30000", "disk", "/fileup.php", 1});
  std::atomic<bool> cancel{false};
  std::thread stopper([&] {
    // The cancel is raised only once the request shows in the log, so it hits a transfer already
    // in flight.
    test::wait_until([&] { return !upload_requests(server()).empty(); });
    cancel = true;
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(upload_file(dir.text() + "slow.txt", "-1", "", &cancel), "");
  stopper.join();
  // Ending well under the 30 s hold shows the cancel, not the answer, ended the call.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
}

TEST(UploadRules, NamesAndTypes) {
  struct Case {
    const char* name;
    const char* sent;
    const char* field;
    const char* part;
  };
  // A name already ending in .ke, matched regardless of case, is not wrapped again, and a listed
  // type such as .Exe keeps its name.
  const Case cases[] = {
      {"A.KE", "A.KE", kOctet, kOctet},
      {"archive.tar.gz", "archive.tar.gz.ke", "", ""},  // the table gives nothing for an unlisted extension
      {"setup.Exe", "setup.Exe", "application/x-msdownload", "application/x-msdownload"},
      {"my file.tar gz", "my file.tar gz.*.ke", kOctet, kOctet},  // a space after the dot: no extension
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(upload::upload_name(as_text(c.name)), as_text(c.sent));
    EXPECT_EQ(upload::field_mime_type(as_text(c.name)), as_text(c.field));
    EXPECT_EQ(upload::part_mime_type(as_text(c.name)), as_text(c.part));
  }
}

TEST(UploadRules, DateTexts) {
  struct Case {
    upload::DateTime time;
    const char* text;
  };
  const Case cases[] = {
      {{1970, 1, 1, 0, 0, 0}, "Thu Jan 01 1970 00:00:00 GMT+0800 (中国标准时间)"},
      {{1999, 12, 31, 23, 59, 59}, "Fri Dec 31 1999 23:59:59 GMT+0800 (中国标准时间)"},
      {{2000, 2, 29, 10, 9, 10}, "Tue Feb 29 2000 10:09:10 GMT+0800 (中国标准时间)"},
      {{1900, 3, 1, 7, 0, 0}, "Thu Mar 01 1900 07:00:00 GMT+0800 (中国标准时间)"},
      {{2024, 6, 15, 12, 30, 0}, "Sat Jun 15 2024 12:30:00 GMT+0800 (中国标准时间)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The weekday is checked across 1900, the leap day of 2000 and 2024. Since the zone name is
    // non-ASCII, the expected text is compared in GBK.
    EXPECT_EQ(upload::js_date_text(c.time), util::utf8_to_gbk_whole(c.text));
  }
}

TEST(UploadRules, FileTimes) {
  TempDir dir;
  write_file(dir / "f.txt", "x");
  set_file_times(dir / "f.txt", {2020, 3, 2, 0, 0, 0}, {2020, 3, 1, 14, 5, 9});
  upload::FileTimes times;
  ASSERT_TRUE(upload::file_times(dir.text() + "f.txt", times));
  // The format is year-month-day and time; 14:05:09 appears in full.
  EXPECT_EQ(times.written, "2020-03-01 14:05:09");
  EXPECT_EQ(times.accessed, "2020-03-02 ") << "midnight drops the time";
  // Only the length of the created time is checked, as 19 characters.
  EXPECT_EQ(times.created.size(), 19u);

  upload::FileTimes untouched{"c", "a", "w"};
  // A failed call leaves the struct as it was.
  EXPECT_FALSE(upload::file_times(dir.text() + "missing", untouched));
  EXPECT_EQ(untouched.written, "w");
}

}  // namespace
}  // namespace quarrow::testing
