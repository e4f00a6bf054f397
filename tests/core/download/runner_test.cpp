// download_runner over in-memory rows against the emulator: several rows,
// dead links, outages, failures, stop and resume, and files it must not touch.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <utility>

#include "core/state/download_state.h"
#include "core/state/settings.h"
#include "core/download/partial_file.h"
#include "core/download/ranged_download.h"
#include "core/download/runner.h"
#include "core/download/task_records.h"
#include "download_support.h"
#include "recorded_run.h"
#include "wait.h"
#include "core/net/endpoints.h"
#include "core/config/run_dir.h"
#include "core/text/codepage.h"
#include "core/text/size_text.h"

namespace quarrow::testing {
namespace {

using namespace download;

// The setting "分段下载" for the length of a test.
class ConnectionsSetting {
 public:
  // Sets the global `connections` setting for one scope. The destructor always sets it back to 1,
  // not to the value found. Copying is deleted so the reset happens once.
  explicit ConnectionsSetting(int n) { state::settings().connections = n; }
  ~ConnectionsSetting() { state::settings().connections = 1; }
  ConnectionsSetting(const ConnectionsSetting&) = delete;
  ConnectionsSetting& operator=(const ConnectionsSetting&) = delete;
};

// Each test builds rows in a `RecordedRun` and runs the runner to its end through `run()`. It then
// checks the outcome, the recorded display, the folder and the server log.
class RunnerTest : public DownloadTest {
 protected:
  void SetUp() override {
    DownloadTest::SetUp();
    // `busy` is cleared before each test, and `run()` expects it back at 0 when a run ends.
    state::download_state().busy = 0;
  }

  // A share row with number 0 and the size text "等待计算", saved into `dir_`. Numbers are given
  // afresh when rows reach the completed list.
  TaskRow row(const Text& name, const Shared& s, const Text& password = {}) {
    return new_download_task(0, name, "等待计算"_t, s.link, password, dir_.text());
  }

  // `begin_download_run` must succeed before `download_runner`. The runner runs on its own thread,
  // and `join` makes `run()` wait for its outcome, after which no run may be active.
  RunOutcome run(RecordedRun& rows) {
    EXPECT_TRUE(begin_download_run(rows.queue, rows.status));
    RunOutcome out;
    std::thread worker([&] { out = download_runner(rows.queue, rows.status, rows); });
    worker.join();
    EXPECT_FALSE(download_run_active());
    EXPECT_EQ(state::download_state().busy, 0);
    return out;
  }

  static bool contains(const std::vector<Text>& texts, const Text& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
};

TEST_F(RunnerTest, ThreeRowsOneDeadLink) {
  Shared a = share_generated("a.bin", 300000);
  Shared b = share_bytes("b.txt", "second file", "k9");
  const Text dead = dead_link();
  // The middle row's link is dead. The runner goes on to the third row, so two files complete and
  // one dead link is counted.
  RecordedRun rows({row("a.bin", a), new_download_task(1, "dead.bin", "1 KB", dead, "pw", dir_.text()),
                       new_download_task(2, "b.txt", "11 B", b.link, "k9", dir_.text())});
  RunOutcome out = run(rows);

  EXPECT_EQ(out.completed, 2);
  EXPECT_EQ(out.dead_links, 1);
  EXPECT_FALSE(out.stopped);
  auto shown = rows.snapshot();
  ASSERT_EQ(shown.messages.size(), 1u);
  // The message carries the link, the password and the failure reason. The clipboard gets the link
  // and password alone.
  EXPECT_EQ(shown.messages[0], "下载文件失败，下载地址已失效！\r\n链接:"_t + dead +
                                   "\r\n密码:pw\r\n下载地址已复制，请手动打开网页粘贴下载地址进行查看!\r\n"_t +
                                   "获取失败：获取二级跳转链接为空！"_t);
  EXPECT_EQ(shown.clipboard, "链接:"_t + dead + "\r\n密码:pw"_t);
  EXPECT_EQ(shown.status[0], "下载完成"_t);
  // The first status part ends with the run's end text, while the second keeps the last file's
  // name.
  EXPECT_EQ(shown.status[1], "b.txt") << "the last file's name stays";
  EXPECT_EQ(shown.sounds, 2);
  // The running flag changes exactly twice: on at the start and off at the end.
  EXPECT_EQ(shown.running_changes, (std::vector<bool>{true, false}));
  EXPECT_TRUE(contains(shown.status_history, "正在下载"_t));

  EXPECT_TRUE(rows.downloads().empty());
  auto done = rows.completed();
  ASSERT_EQ(done.size(), 2u);
  // The newest completed row goes on top, and numbers count from 1 down the list, so "b.txt" is 1
  // and "a.bin" is 2.
  EXPECT_EQ(done[0][kNameColumn], "b.txt") << "the newer row on top";
  EXPECT_EQ(done[1][kNameColumn], "a.bin");
  EXPECT_EQ(done[0][kNumberColumn], "1");
  EXPECT_EQ(done[1][kNumberColumn], "2");
  EXPECT_EQ(done[1][kSizeColumn], util::size_text(300000));
  EXPECT_EQ(done[1][kProgressColumn], "100%");
  EXPECT_EQ(done[0][kPasswordColumn], "k9");
  // The captions follow from the two counts, 0 rows left and 2 completed.
  auto captions = tab_caption_texts(static_cast<int>(rows.downloads().size()), static_cast<int>(done.size()));
  EXPECT_EQ(captions.download, "下载列表0"_t);
  EXPECT_EQ(captions.completed, "下载完成2"_t);
  EXPECT_FALSE(std::filesystem::exists(dir_ / ".a.bin.quarrow")) << "the record goes with completion";
  EXPECT_EQ(sha256_file(dir_ / "a.bin"), a.sha256);
  EXPECT_EQ(sha256_file(dir_ / "b.txt"), b.sha256);
}

// A row appended while the run is under way is still taken in the same run and completes with the
// first.
TEST_F(RunnerTest, RowsAddedDuringTheRunAreDownloadedInIt) {
  Shared first = share_bytes("first.txt", "first");
  Shared later = share_bytes("later.txt", "added while the first ran");
  RecordedRun rows({row("first.txt", first)});
  bool added = false;
  // The flag limits the append to one, since the status callback can see "first.txt" more than
  // once.
  rows.on_status([&](int part, const Text& text) {
    if (part == 1 && text == "first.txt" && !added) {
      added = true;
      rows.append_download(row("later.txt", later));
    }
  });
  RunOutcome out = run(rows);
  EXPECT_EQ(out.completed, 2);
  auto done = rows.completed();
  ASSERT_EQ(done.size(), 2u);
  // The row added later finished last, so it is on top.
  EXPECT_EQ(done[0][kNameColumn], "later.txt");
  EXPECT_EQ(rows.snapshot().status[0], "下载完成"_t);
  EXPECT_EQ(sha256_file(dir_ / "first.txt"), first.sha256);
  EXPECT_EQ(sha256_file(dir_ / "later.txt"), later.sha256);
}

// "下载完成" only for a run that got as far as a transfer; one of dead links
// alone ends "已停止", and a row added while its message is up waits for the
// next start.
TEST_F(RunnerTest, TheEndTextOfARun) {
  // Each case lists the rows from the top, whether to add a row during the first dead link's
  // message, the end text, the completions and the rows left.
  struct Case {
    const char* name;
    std::vector<bool> alive;  // the rows from the top: a good share or a dead link
    bool add_during_message;
    const char* end_text;
    int completed;
    size_t left;
  };
  // After dead links alone the run ends with "已停止", and a row added during the message stays for
  // the next start (1 left). With a file before the dead link, the added row is downloaded too,
  // giving 2 completed and 0 left.
  const Case cases[] = {
      {"one dead link", {false}, false, "已停止", 0, 0},
      {"two dead links", {false, false}, false, "已停止", 0, 0},
      {"a dead link, then a file", {false, true}, false, "下载完成", 1, 0},
      {"a file, then a dead link", {true, false}, false, "下载完成", 1, 0},
      {"a dead link, a row added meanwhile", {false}, true, "已停止", 0, 1},
      {"a file and a dead link, a row added meanwhile", {true, false}, true, "下载完成", 2, 0},
  };
  // `n` runs across all cases, so file names never repeat in the shared folder and on the server.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TaskRow> start;
    for (bool alive : c.alive) {
      const std::string name = "f" + std::to_string(n++) + ".txt";
      if (alive) start.push_back(row(as_text(name), share_bytes(name, "bytes of " + name)));
      else start.push_back(new_download_task(0, as_text(name), "1 B", dead_link(), "", dir_.text()));
    }
    RecordedRun rows(start);
    if (c.add_during_message) {
      // Appends a row while the first dead link's message is up.
      const std::string name = "later" + std::to_string(n++) + ".txt";
      const Shared later = share_bytes(name, "added while the message was up");
      // `std::exchange` returns false only the first time, so only the first question appends a
      // row. Each question is answered so the run can go on.
      rows.on_question = [&rows, this, name, later, added = false](const auto& question) mutable {
        if (!std::exchange(added, true)) rows.append_download(row(as_text(name), later));
        question->answer();
      };
    }
    RunOutcome out = run(rows);
    EXPECT_EQ(out.completed, c.completed);
    // The end text is compared in GBK, the form the status holds.
    EXPECT_EQ(rows.snapshot().status[0], util::utf8_to_gbk(c.end_text));
    EXPECT_EQ(rows.downloads().size(), c.left);
  }
}

// 6 MiB = 6291456 bytes. The stop comes on the first progress shown, leaving a partial file and
// its record.
TEST_F(RunnerTest, StopThenResumeAfterARestart) {
  const uint64_t size = 6 << 20;
  Shared s = share_generated("movie.mp4", size);
  RecordedRun rows({row("movie.mp4", s)});
  rows.on_status([&](int part, const Text&) {
    if (part == 2) stop_download_run(rows.queue);  // on the first progress shown
  });
  RunOutcome out = run(rows);
  EXPECT_TRUE(out.stopped);
  EXPECT_EQ(out.completed, 0);
  EXPECT_EQ(rows.snapshot().status[0], "已停止"_t);
  auto kept = rows.downloads();
  ASSERT_EQ(kept.size(), 1u);
  // The stopped row already shows the real size and a progress text other than the waiting one.
  EXPECT_EQ(kept[0][kSizeColumn], "6 MB");
  EXPECT_NE(kept[0][kProgressColumn], "等待下载"_t);
  const uint64_t partial = std::filesystem::file_size(dir_ / "movie.mp4");
  ASSERT_GT(partial, 0u);
  ASSERT_LT(partial, size);
  // The record keeps the link and the expected size. They let the next run recognise the partial
  // as its own.
  auto record = read_record(dir_.text() + "movie.mp4");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->link, s.link);
  EXPECT_EQ(record->expected_size, static_cast<int64_t>(size));

  // A new program with the saved row: it resumes onto its own partial file.
  server().clear_request_log();
  server().settled_stats();  // the bodies still under way end first
  server().reset_stats();
  // A new `RecordedRun` holding only the saved row plays the next program start.
  RecordedRun restored({kept[0]});
  out = run(restored);
  EXPECT_EQ(out.completed, 1);
  auto files = share_requests("/dl/");
  ASSERT_EQ(files.size(), 1u);
  // One request asks from the partial's length, and only size - partial bytes cross the wire.
  EXPECT_EQ(files[0].header("Range").value_or(""), "bytes=" + std::to_string(partial) + "-");
  EXPECT_EQ(server().settled_stats().file_bytes_sent, size - partial);
  // Completion removes the record, leaving only the finished file.
  EXPECT_FALSE(read_record(dir_.text() + "movie.mp4"));
  EXPECT_EQ(sha256_file(dir_ / "movie.mp4"), s.sha256);
}

// The dead link's message waits for the user; a stop (the window going, a
// log-out) gives the wait up at once and the row stays for the next run.
TEST_F(RunnerTest, AStopWhileTheMessageIsUpEndsTheWaitAndKeepsTheRow) {
  // The only row is a dead link, so the runner's sole wait is the message.
  RecordedRun rows({new_download_task(0, "dead.bin", "1 KB", dead_link(), "pw", dir_.text())});
  std::shared_ptr<UserQuestion> asked;
  std::atomic<bool> shown{false};
  rows.on_question = [&](const std::shared_ptr<UserQuestion>& question) {
    // The question is kept but never answered, so only the stop can end the runner's wait.
    asked = question;  // never answered
    shown = true;
  };
  ASSERT_TRUE(begin_download_run(rows.queue, rows.status));
  RunOutcome out;
  std::thread worker([&] { out = download_runner(rows.queue, rows.status, rows); });
  // Stopping only after the message is shown makes sure the stop meets the wait itself.
  ASSERT_TRUE(test::wait_until([&] { return shown.load(); }));
  // `stop_download_run` returns true here because a run is active.
  EXPECT_TRUE(stop_download_run(rows.queue));
  worker.join();
  EXPECT_TRUE(out.stopped);
  // An abandoned message does not count as a dead link, and the row stays for the next run.
  EXPECT_EQ(out.dead_links, 0);
  ASSERT_EQ(rows.downloads().size(), 1u) << "the row survives";
  EXPECT_EQ(rows.downloads()[0][kNameColumn], "dead.bin");
  EXPECT_EQ(rows.snapshot().status[0], "已停止"_t);
  EXPECT_FALSE(download_run_active());
}

// The share page is delayed 20 s for one request. A run that ends within 10 s of the stop shows
// the page request was cut off.
TEST_F(RunnerTest, StopWhileResolvingEndsTheRunBeforeTheTransfer) {
  Shared s = share_bytes("slow.txt", "slow page");
  // The page would take 20 s: only a cancelled request ends the run sooner.
  server().add_fault({"latency", "20000", "share", "/" + s.file.key, 1});
  RecordedRun rows({row("slow.txt", s)});
  ASSERT_TRUE(begin_download_run(rows.queue, rows.status));
  RunOutcome out;
  std::thread worker([&] { out = download_runner(rows.queue, rows.status, rows); });
  // Waiting for the page request in the log makes sure the stop comes while the link is being
  // resolved.
  ASSERT_TRUE(test::wait_until([&] { return !share_requests("/" + s.file.key).empty(); }));
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_TRUE(stop_download_run(rows.queue));
  worker.join();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(10)) << "the page request ends at once";
  EXPECT_TRUE(out.stopped);
  EXPECT_EQ(rows.downloads().size(), 1u);
  // No /dl/ request, no message and no file: the run ended before any transfer.
  EXPECT_TRUE(share_requests("/dl/").empty());
  EXPECT_TRUE(rows.snapshot().messages.empty());
  EXPECT_EQ(sha256_file(dir_ / "slow.txt"), "") << "no file";
}

// A partial with a matching record but 5000 wrong bytes. With resume off it must be fetched whole,
// or the hash would not match.
TEST_F(RunnerTest, ResumeSwitchedOffStartsTheOwnPartialAgain) {
  Shared s = share_generated("part.bin", 200000);
  write_file(dir_ / "part.bin", std::string(5000, 'x'));  // wrong bytes: only a fresh start repairs them
  ASSERT_TRUE(write_record(dir_.text() + "part.bin", {s.link, 200000}));
  RecordedRun rows({row("part.bin", s)});
  rows.set_resume_enabled(false);
  EXPECT_EQ(run(rows).completed, 1);
  auto files = share_requests("/dl/");
  ASSERT_EQ(files.size(), 1u);
  // No Range header at all, so the wrong bytes are overwritten from the start.
  EXPECT_FALSE(files[0].header("Range"));
  EXPECT_EQ(rows.completed()[0][kNameColumn], "part.bin");
  EXPECT_EQ(sha256_file(dir_ / "part.bin"), s.sha256);
}

// A file of the record's size with its record needs no body bytes. It still completes with its
// size and "100%", and the record is removed.
TEST_F(RunnerTest, CompleteFileWithItsRecordNeedsNoBytes) {
  Shared s = share_generated("done.bin", 70000);
  write_file(dir_ / "done.bin", test::generated_bytes(test::Pattern::dense, 0, 70000));
  ASSERT_TRUE(write_record(dir_.text() + "done.bin", {s.link, 70000}));
  RecordedRun rows({row("done.bin", s)});
  EXPECT_EQ(run(rows).completed, 1);
  EXPECT_EQ(server().settled_stats().file_bytes_sent, 0u);
  auto done = rows.completed();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0][kSizeColumn], util::size_text(70000));
  EXPECT_EQ(done[0][kProgressColumn], "100%");
  EXPECT_FALSE(read_record(dir_.text() + "done.bin"));
  EXPECT_EQ(sha256_file(dir_ / "done.bin"), s.sha256);
}

// The user's "report.pdf" has no record, so the first task writes "report (1).pdf". The second
// task finds that finished file whole and skips it rather than making "report (2).pdf".
TEST_F(RunnerTest, FilesItDidNotStartAreNeverTouched) {
  Shared s = share_bytes("report.pdf", "the shared report");
  const std::string mine = "the user's own report";
  write_file(dir_ / "report.pdf", mine);
  // The same share queued twice: the second finds the first one's finished
  // file, whole, and skips it.
  RecordedRun rows({row("report.pdf", s), row("report.pdf", s)});
  RunOutcome out = run(rows);
  EXPECT_EQ(out.completed, 1);
  EXPECT_EQ(out.skipped, std::vector<Text>{"report (1).pdf"});
  EXPECT_TRUE(contains(rows.snapshot().status_history, "report (1).pdf 已存在，跳过"_t));
  auto done = rows.completed();
  // The skipped task also gets a completed row, with "已存在，跳过" as its progress.
  ASSERT_EQ(done.size(), 2u) << "every task has its row in the history, the skipped one too";
  EXPECT_EQ(done[0][kNameColumn], "report (1).pdf") << "the file it found there";
  EXPECT_EQ(done[0][kProgressColumn], "已存在，跳过"_t);
  EXPECT_EQ(done[1][kNameColumn], "report (1).pdf") << "the name used";
  EXPECT_TRUE(rows.downloads().empty());
  EXPECT_EQ(sha256_file(dir_ / "report.pdf"), sha256_of(mine));
  EXPECT_EQ(sha256_file(dir_ / "report (1).pdf"), s.sha256);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "report (2).pdf"));
}

// A run again over files that arrived: a file of the task's name (or a
// numbered one) with no record and the server's size exactly is skipped, after
// a one-byte question for that size; any other stays untouched and the
// download takes the next free name.
TEST_F(RunnerTest, FilesThatArrivedAreSkipped) {
  // 300000 bytes per share. Each case puts one file of the task's name in the emptied folder and
  // checks whether the run skips it.
  const uint64_t size = 300000;
  struct Case {
    const char* name;
    std::string there;   // the file in the folder
    bool skipped;
    bool asked;          // the server was asked for the size
  };
  const std::string whole = test::generated_bytes(test::Pattern::dense, 0, size);
  // An exact byte count is skipped after one "bytes=0-0" request. A file 1000 bytes shorter is
  // also asked about, but then downloaded to " (1)", making 2 requests. A 1-byte file is not asked
  // about and gets 1 request.
  const Case cases[] = {
      {"the file whole", whole, true, true},
      {"the size shown, another byte count", whole.substr(0, size - 1000), false, true},
      {"far from the size shown", "x", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty folder, so files of earlier cases play no part.
    std::filesystem::remove_all(dir_.path());
    std::filesystem::create_directories(dir_.path());
    Shared s = share_generated(std::string(c.name) + ".bin", size);
    const std::string name = std::string(c.name) + ".bin";
    write_file(dir_ / name, c.there);
    server().clear_request_log();
    server().reset_stats();
    RecordedRun rows({row(Text::from_utf8(name), s)});
    const RunOutcome out = run(rows);
    EXPECT_EQ(out.completed, c.skipped ? 0 : 1);
    EXPECT_EQ(out.skipped.size(), c.skipped ? 1u : 0u);
    auto files = share_requests("/dl/");
    // Requests are sorted by their sequence, so `files[0]` is the first one made.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.seq < b.seq; });
    ASSERT_FALSE(files.empty());
    EXPECT_EQ(files[0].header("Range").value_or("") == "bytes=0-0", c.asked);
    EXPECT_EQ(files.size(), c.skipped ? 1u : c.asked ? 2u : 1u);
    // A skip costs at most the single byte of the size question. A download costs at most the file
    // plus that byte.
    EXPECT_LE(server().stats().file_bytes_sent, c.skipped ? 1u : size + 1);
    ASSERT_EQ(rows.completed().size(), 1u);
    EXPECT_EQ(rows.completed()[0][kProgressColumn], c.skipped ? "已存在，跳过"_t : "100%");
    // The file found there is never changed, whether it was skipped or not.
    EXPECT_EQ(sha256_file(dir_ / name), sha256_of(c.there)) << "never touched";
    const auto numbered = dir_ / (std::string(c.name) + " (1).bin");
    EXPECT_EQ(std::filesystem::exists(numbered), !c.skipped);
    if (!c.skipped) {
      EXPECT_EQ(sha256_file(numbered), s.sha256);
    }
  }
}

// The service's name has backslashes and the first row has slashes. The second row's empty name
// takes the service's name, and both become one name with '_' for every separator.
TEST_F(RunnerTest, NamesFromTheNetworkStayInTheFolder) {
  Shared s = share_bytes("..\\..\\evil.txt", "named by the service");
  RecordedRun rows({row("../../row.txt", s), row("", s)});
  EXPECT_EQ(run(rows).completed, 2);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".._.._evil.txt", ".._.._row.txt"}));
  // Nothing is written beside the test folder.
  EXPECT_FALSE(std::filesystem::exists(dir_.path().parent_path() / "row.txt"));
  EXPECT_EQ(sha256_file(dir_ / ".._.._evil.txt"), s.sha256);
}

// Names that would disguise the file lose their bidirectional controls, and a
// name of blanks only is saved as "未命名", whether the row or the service names it.
TEST_F(RunnerTest, SavedNamesLoseWhatDisguisesThem) {
  // The disguised name reaches the runner once through the row and once through the service. The
  // empty row name takes the service's isolate-wrapped name, and blanks alone become "未命名".
  const Text disguised = util::utf8_to_gbk_whole("\x1b[31mredline\u202Egpj.exe");
  Shared s = share_bytes("\x1b[31mredline\u202Egpj.exe", "not a picture");
  Shared isolated = share_bytes("\u2066other\u2069.txt", "named by the service");
  Shared blank = share_bytes("\u3000 ", "blank name");
  RecordedRun rows({row(disguised, s), row("", isolated), row(util::utf8_to_gbk_whole("\u3000 "), blank)});
  EXPECT_EQ(run(rows).completed, 3);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  // The bidirectional controls are gone from both names, and the blank name is saved as "未命名".
  EXPECT_EQ(names, (std::vector<std::string>{"[31mredlinegpj.exe", "other.txt", "未命名"}));
  EXPECT_EQ(sha256_file(dir_ / "[31mredlinegpj.exe"), s.sha256);
  EXPECT_EQ(sha256_file(dir_ / "other.txt"), isolated.sha256);
  EXPECT_EQ(sha256_file(dir_ / "未命名"), blank.sha256);
}

TEST_F(RunnerTest, AFailedTransferKeepsItsRowAndTheRunGoesOn) {
  Shared a = share_generated("a.bin", 400000);
  Shared b = share_bytes("b.txt", "next in line");
  const Text direct = direct_url(a);
  // The path under the share URL is turned into UTF-8, so it matches the paths in the request log
  // and the fault.
  const std::string a_path = util::gbk_to_utf8(direct.substr(share_url().size()));
  // With no count given, every transfer of "a.bin" is cut at 100000 bytes.
  server().add_fault({"cut", "100000", "share", a_path});  // every time
  server().clear_request_log();
  RecordedRun rows({row("a.bin", a), row("b.txt", b)});
  RunOutcome out = run(rows);

  // The failure line is the row's name, "下载失败：" and the transfer's failure text.
  const Text failure_text = "a.bin 下载失败："_t + failure::read_error();
  EXPECT_EQ(out.failures, std::vector<Text>{failure_text});
  EXPECT_EQ(out.completed, 1);
  // One request for "a.bin": a failed row is not tried again in the same run, and the run goes on
  // to "b.txt".
  EXPECT_EQ(share_requests(a_path).size(), 1u) << "not tried again in the same run";
  EXPECT_TRUE(contains(rows.snapshot().status_history, failure_text));
  auto kept = rows.downloads();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0][kNameColumn], "a.bin");
  // The 100000 bytes that arrived stay with their record, so the next run can resume them.
  EXPECT_EQ(std::filesystem::file_size(dir_ / "a.bin"), 100000u);
  EXPECT_TRUE(read_record(dir_.text() + "a.bin"));

  // The next run resumes it.
  server().clear_faults();
  server().clear_request_log();
  // The same rows run again with the fault cleared. "a.bin" resumes from 100000, and the completed
  // list now holds both files.
  out = run(rows);
  EXPECT_EQ(out.completed, 1);
  EXPECT_EQ(share_requests(a_path).at(0).header("Range").value_or(""), "bytes=100000-");
  EXPECT_EQ(rows.completed().size(), 2u);
  EXPECT_EQ(sha256_file(dir_ / "a.bin"), a.sha256);
  EXPECT_EQ(sha256_file(dir_ / "b.txt"), b.sha256);
}

// The share host is set to a closed port, so the first row's link cannot be reached.
TEST_F(RunnerTest, AnOutageNeverEmptiesTheQueue) {
  const Text offline = "http://127.0.0.1:" + Text::number(closed_port());
  net::set_endpoints(as_text(disk_url()), offline);
  Shared later = share_bytes("later.txt", "x");
  RecordedRun rows({new_download_task(0, "a.txt", "1 B", offline + "/iabc", "", dir_.text()), row("later.txt", later)});
  RunOutcome out = run(rows);
  // An unreachable server is neither a dead link nor a failure. Both rows stay, no message or
  // clipboard text appears, and the status says the server cannot be reached.
  EXPECT_TRUE(out.unreachable);
  EXPECT_EQ(out.dead_links, 0);
  EXPECT_EQ(rows.downloads().size(), 2u);
  auto shown = rows.snapshot();
  EXPECT_TRUE(shown.messages.empty());
  EXPECT_EQ(shown.status[0], "已停止"_t);
  EXPECT_EQ(shown.status[1], "无法连接服务器，请检查网络后重试。"_t);
  EXPECT_EQ(shown.clipboard, "");
  // The folder stays empty: the run stopped before the second row.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
  EXPECT_EQ(sha256_file(dir_ / "later.txt"), "") << "the run stopped at the first row";
}

// A task with an empty link, password and folder, and a direct URL. Queued twice, the second finds
// the first one's file and is skipped.
TEST_F(RunnerTest, DirectUrlTasksAndTheDefaultFolder) {
  Shared s = share_bytes("d.bin", "direct bytes");
  const Text direct = direct_url(s);
  server().clear_request_log();
  TaskRow task = new_download_task(0, "d.bin", "未知"_t, "", "", "", direct);
  RecordedRun rows({task, task});
  const RunOutcome out = run(rows);
  EXPECT_EQ(out.completed, 1);
  EXPECT_EQ(out.skipped, std::vector<Text>{"d.bin"}) << "the second finds the first one's file";
  // Every request to the share host is a /dl/ transfer, so a direct URL is fetched without
  // resolving a page.
  for (const auto& r : server().request_log(test::Host::share))
    EXPECT_EQ(r.target.rfind("/dl/", 0), 0u) << "no resolution: " << r.target;
  auto done = rows.completed();
  ASSERT_EQ(done.size(), 2u) << "a direct URL is never in column 4, so both get a row";
  const Text folder = config::default_download_dir();
  EXPECT_EQ(done[0][kFolderColumn], folder);
  EXPECT_EQ(done[0][kNameColumn], "d.bin");
  EXPECT_EQ(done[0][kProgressColumn], "已存在，跳过"_t);
  // The empty folder became `config::default_download_dir()`. The file is checked there, and no
  // numbered copy exists.
  const std::filesystem::path local = util::local_path(folder);
  EXPECT_EQ(sha256_file(local / "d.bin"), s.sha256);
  EXPECT_FALSE(std::filesystem::exists(local / "d (1).bin"));
}

// A partial file left by one connection, resumed with the setting at four:
// its bytes count as one range from the start, the rest is shared out.
TEST_F(RunnerTest, ASingleStreamPartialResumesInPieces) {
  // 6 MiB shared, of which the first 2 MiB are on disk with a record that lists no done ranges.
  const uint64_t size = 6 << 20, have = 2 << 20;
  Shared s = share_generated("old.bin", size);
  write_file(dir_ / "old.bin", test::generated_bytes(test::Pattern::dense, 0, have));
  ASSERT_TRUE(write_record(dir_.text() + "old.bin", {s.link, static_cast<int64_t>(size), {}, {}, {}}));
  ConnectionsSetting four(4);
  server().clear_request_log();
  server().settled_stats();  // the bodies still under way end first
  server().reset_stats();
  RecordedRun rows({row("old.bin", s)});
  EXPECT_EQ(run(rows).completed, 1);
  auto files = share_requests("/dl/");
  ASSERT_GE(files.size(), 2u);
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.seq < b.seq; });
  // The first request asks for the 1 MiB block right after the partial: "bytes=2097152-3145727".
  EXPECT_EQ(files[0].header("Range").value_or(""), "bytes=" + std::to_string(have) + "-" + std::to_string(have + (1 << 20) - 1));
  // 6 MiB - 2 MiB = 4194304 bytes cross the wire, so the single-stream bytes are kept as one range
  // from 0.
  EXPECT_EQ(server().settled_stats().file_bytes_sent, size - have) << "the partial bytes are kept";
  EXPECT_EQ(rows.completed()[0][kProgressColumn], "100%");
  EXPECT_FALSE(read_record(dir_.text() + "old.bin"));
  EXPECT_EQ(sha256_file(dir_ / "old.bin"), s.sha256);
}

// A stop while the first block of a transfer in pieces is still coming (the
// other connections held up by the server): every connection ends at once,
// the file holds exactly the bytes from its start, and one connection later
// asks for the rest from the file's size.
TEST_F(RunnerTest, AStopWithinTheFirstBlockResumesExactlyOnOneConnection) {
  // 4 MiB shared. The first /dl/ request goes at once, later ones wait 20 s, and every body is
  // slowed by the rate fault.
  const uint64_t size = 4 << 20;
  const int delay_ms = 20000;
  Shared s = share_generated("early.bin", size);
  server().add_fault({"latency", "0", "share", "/dl/", 1});
  server().add_fault({"latency", std::to_string(delay_ms), "share", "/dl/"});
  server().add_fault({"rate", "256000", "share", "/dl/"});
  RecordedRun rows({row("early.bin", s)});
  rows.on_status([&](int part, const Text&) {
    if (part == 2) stop_download_run(rows.queue);  // on the first progress shown
  });
  RunOutcome out;
  const auto started = std::chrono::steady_clock::now();
  {
    // The setting is 4 only inside this scope. The resume below runs with 1 and so uses a single
    // connection.
    ConnectionsSetting four(4);
    out = run(rows);
  }
  // Ending in under 10 s shows the connections held up for 20 s ended with the stop.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(delay_ms / 2))
      << "the held-up connections end with the stop";
  EXPECT_TRUE(out.stopped);
  ASSERT_EQ(rows.downloads().size(), 1u);
  const uint64_t partial = std::filesystem::file_size(dir_ / "early.bin");
  ASSERT_GT(partial, 0u);
  // Less than 1 MiB on disk, so the stop came inside the first block.
  ASSERT_LT(partial, 1u << 20);
  auto record = read_record(dir_.text() + "early.bin");
  ASSERT_TRUE(record);
  // The record lists one done range from 0 to the file's length, so the resume can treat the
  // file's size as its start.
  EXPECT_EQ(record->done, (std::vector<ByteRange>{{0, static_cast<int64_t>(partial)}}));
  EXPECT_EQ(sha256_file(dir_ / "early.bin"), sha256_of(test::generated_bytes(test::Pattern::dense, 0, partial)));

  server().clear_faults();
  server().clear_request_log();
  server().settled_stats();  // the bodies still under way end first
  server().reset_stats();
  RecordedRun restored({rows.downloads()[0]});
  EXPECT_EQ(run(restored).completed, 1);
  auto files = share_requests("/dl/");
  ASSERT_EQ(files.size(), 1u);
  // One request from the partial's length, and exactly size - partial bytes cross the wire.
  EXPECT_EQ(files[0].header("Range").value_or(""), "bytes=" + std::to_string(partial) + "-");
  EXPECT_EQ(server().settled_stats().file_bytes_sent, size - partial);
  EXPECT_EQ(sha256_file(dir_ / "early.bin"), s.sha256);
}

// A partial file left by several connections, resumed with the setting at
// one: the one connection asks for the holes the record names, nothing else.
TEST_F(RunnerTest, APartialInPiecesResumesOnOneConnectionThroughItsHoles) {
  // 5 MiB shared. The done ranges [0,1 MiB), [2 MiB,3 MiB) and [4 MiB,4 MiB+100) leave three
  // holes, which are filled with 'x' on disk.
  const int64_t size = 5 << 20;
  Shared s = share_generated("holes.bin", static_cast<uint64_t>(size));
  const std::vector<ByteRange> done = {{0, 1 << 20}, {2 << 20, 3 << 20}, {4 << 20, (4 << 20) + 100}};
  std::string partial(static_cast<size_t>(done.back().end), 'x');
  for (const ByteRange& r : done)
    partial.replace(static_cast<size_t>(r.first), static_cast<size_t>(r.size()),
                    test::generated_bytes(test::Pattern::dense, static_cast<uint64_t>(r.first), static_cast<size_t>(r.size())));
  write_file(dir_ / "holes.bin", partial);
  const test::FileInfo f = server().file(s.file.id).value();
  // A quoted id-generation-size string built from the server's file. Every request must send it
  // back as If-Range.
  const std::string etag = "\"" + std::to_string(f.id) + "-" + std::to_string(f.generation) + "-" + std::to_string(size) + "\"";
  // The record carries the link, size, tag and done ranges. Only the holes are then asked for.
  ASSERT_TRUE(write_record(dir_.text() + "holes.bin", {s.link, size, etag, {}, done}));
  server().clear_request_log();
  server().settled_stats();  // the bodies still under way end first
  server().reset_stats();
  RecordedRun rows({row("holes.bin", s)});
  EXPECT_EQ(run(rows).completed, 1);
  std::vector<std::string> ranges;
  for (const auto& r : share_requests("/dl/")) {
    ranges.push_back(r.header("Range").value_or(""));
    EXPECT_EQ(r.header("If-Range").value_or(""), etag);
  }
  // Sorting makes the comparison independent of request order. The inclusive ends run to 2097151,
  // 4194303 and 5242879, after the 100 done bytes at 4194304.
  std::sort(ranges.begin(), ranges.end());
  EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=1048576-2097151", "bytes=3145728-4194303",
                                              "bytes=4194404-5242879"}));
  // 5242880 - 2097152 - 100 = 3145628 bytes, the three holes exactly. The 'x' fill is overwritten,
  // as the hash check confirms.
  EXPECT_EQ(server().settled_stats().file_bytes_sent, static_cast<uint64_t>(size - (2 << 20) - 100));
  EXPECT_EQ(sha256_file(dir_ / "holes.bin"), s.sha256);
}

}  // namespace
}  // namespace quarrow::testing
