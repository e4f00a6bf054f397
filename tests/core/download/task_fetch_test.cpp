// The engine with the real transfer against the emulator: several tasks,
// dead links, outages and retries, pause and resume across a restart, and
// files it must not touch. Every file ends with its hash.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "core/config/run_dir.h"
#include "core/download/partial_file.h"
#include "core/download/ranged_download.h"
#include "core/net/endpoints.h"
#include "core/text/codepage.h"
#include "core/text/size_text.h"
#include "download_support.h"
#include "engine_run.h"
#include "wait.h"

namespace quarrow::testing {
namespace {

using namespace download;

class TaskFetchTest : public DownloadTest {
 protected:
  // Every task built here saves into the test folder; the password stays empty unless a test
  // passes one, as b.txt does with "k9".
  Task task(const Text& name, const Shared& s, const Text& password = {}) {
    return share_task(name, s.link, dir_.text(), password);
  }
  // Waits until the task has bytes in its file.
  static bool first_bytes(EngineRun& run, TaskId id) {
    // Polls with wait_until's default timeout. An id that find does not know gives an empty
    // optional, which counts as not yet, the same as a task with no bytes.
    return test::wait_until([&] {
      std::optional<Task> t = run.engine.find(id);
      return t && t->done > 0;
    });
  }
};

// One share, one dead link and one password-protected share go in a single run, so the dead link
// sits between two good tasks and must not hold them up.
TEST_F(TaskFetchTest, ADeadLinkFailsAloneAndTheOthersArrive) {
  Shared a = share_generated("a.bin", 300000);
  Shared b = share_bytes("b.txt", "second file", "k9");
  const Text dead = dead_link();
  EngineRun run;
  // run.run returns true once the run has ended, whatever each task's outcome; the outcomes are
  // checked below.
  ASSERT_TRUE(run.run({task("a.bin", a), share_task("dead.bin", dead, dir_.text(), "pw"), task("b.txt", b, "k9")}));

  // downloads() keeps the tasks that did not complete, so only the dead link should be left here.
  const std::vector<Task> failed = run.downloads();
  ASSERT_EQ(failed.size(), 1u) << "a failed task keeps its row";
  EXPECT_EQ(failed[0].state, TaskState::failed);
  EXPECT_EQ(failed[0].reason, "链接已失效：获取失败：获取二级跳转链接为空！"_t);
  EXPECT_EQ(failed[0].failure, FailureKind::other);
  EXPECT_EQ(state_text(failed[0], 5), "失败：链接已失效：获取失败：获取二级跳转链接为空！"_t);
  EXPECT_EQ(failed[0].tries, 1) << "a dead link is not tried again";

  const std::vector<Task> done = run.completed();
  // b.txt was queued after a.bin and is the newer, so it comes first in the history and carries
  // number 1, while a.bin carries number 2.
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done[0].name, "b.txt") << "the newer on top";
  EXPECT_EQ(done[0].number, 1);
  EXPECT_EQ(done[1].number, 2);
  EXPECT_EQ(done[1].size, 300000);
  EXPECT_EQ(done[0].password, "k9");
  // One run summary is kept: two files arrived and one failure, listed by its task name.
  ASSERT_EQ(run.runs().size(), 1u);
  EXPECT_EQ(run.runs()[0].arrived, 2);
  ASSERT_EQ(run.runs()[0].failures.size(), 1u);
  EXPECT_EQ(run.runs()[0].failures[0].name, "dead.bin");
  // ".a.bin.quarrow" is the record kept beside a partial file; a finished file must leave none
  // behind.
  EXPECT_FALSE(std::filesystem::exists(dir_ / ".a.bin.quarrow")) << "the record goes with completion";
  EXPECT_EQ(sha256_file(dir_ / "a.bin"), a.sha256);
  EXPECT_EQ(sha256_file(dir_ / "b.txt"), b.sha256);
}

// Five tasks and four slots: four bodies must be under way together while the fifth waits.
TEST_F(TaskFetchTest, FourAtOnceEachWithItsOwnConnection) {
  std::vector<Shared> files;
  std::vector<Task> tasks;
  for (int i = 0; i < 5; ++i) {
    // Each file is 600000 bytes, so with the rate fault on /dl/ below, each body stays open long
    // enough for the check of four at once to catch them.
    files.push_back(share_generated("p" + std::to_string(i) + ".bin", 600000));
    tasks.push_back(task(as_text("p" + std::to_string(i) + ".bin"), files.back()));
  }
  server().add_fault({"rate", "400000", "share", "/dl/"});
  // The 4 is the engine option this test expects to cap running tasks, since one of the five stays
  // waiting.
  EngineRun run(test_engine_options(4));
  for (const Task& t : tasks) run.engine.add(t);
  ASSERT_TRUE(test::wait_until([&] { return server().stats().active_transfers == 4; }))
      << "four bodies under way at once";
  // waiting counts the tasks queued but not yet started; here that is the fifth.
  EXPECT_EQ(run.engine.stats().waiting, 1);
  ASSERT_TRUE(run.wait());
  EXPECT_LE(server().stats().active_transfers, 4u);
  ASSERT_EQ(run.completed().size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(sha256_file(dir_ / ("p" + std::to_string(i) + ".bin")), files[i].sha256);
}

// The busy fault answers the first two /dl/ requests as busy with "1", so the third request
// succeeds: three GETs and three tries.
TEST_F(TaskFetchTest, ABusyServerIsAskedAgainAfterItsRetryAfter) {
  Shared s = share_generated("busy.bin", 200000);
  server().add_fault({"busy", "1", "share", "/dl/", 2});
  EngineRun run;
  ASSERT_TRUE(run.run({task("busy.bin", s)}));
  ASSERT_EQ(run.completed().size(), 1u);
  EXPECT_EQ(run.completed()[0].tries, 3);
  std::vector<test::LoggedRequest> gets = share_requests("/dl/");
  ASSERT_EQ(gets.size(), 3u);
  // Sorted by seq so that neighbouring entries are requests in the order they came; each gap must
  // then be at least 900 ms.
  std::sort(gets.begin(), gets.end(), [](const auto& a, const auto& b) { return a.seq < b.seq; });
  for (size_t i = 1; i < gets.size(); ++i)
    EXPECT_GE(gets[i].time_ms - gets[i - 1].time_ms, 900) << "a second apart, as Retry-After says";
  EXPECT_EQ(sha256_file(dir_ / "busy.bin"), s.sha256);
}

// The cut fault ends two bodies after 100000 bytes each. The first GET has no Range and stops at
// 100000; the second asks from 100000 and stops at 200000; the third asks from 200000 and finishes
// the 400000 bytes.
TEST_F(TaskFetchTest, ACutIsTriedAgainFromWhereItStopped) {
  Shared a = share_generated("a.bin", 400000);
  const Text direct = direct_url(a);
  // The fault and the request log use the path without the share host's prefix, converted from GBK
  // to UTF-8.
  const std::string path = util::gbk_to_utf8(direct.substr(share_url().size()));
  server().add_fault({"cut", "100000", "share", path, 2});
  server().clear_request_log();
  EngineRun run;
  ASSERT_TRUE(run.run({task("a.bin", a)}));
  ASSERT_EQ(run.completed().size(), 1u);
  std::vector<test::LoggedRequest> gets = share_requests(path);
  std::sort(gets.begin(), gets.end(), [](const auto& x, const auto& y) { return x.seq < y.seq; });
  ASSERT_EQ(gets.size(), 3u);
  // No Range header on the first request: nothing was on disk yet.
  EXPECT_FALSE(gets[0].header("Range"));
  EXPECT_EQ(gets[1].header("Range").value_or(""), "bytes=100000-");
  EXPECT_EQ(gets[2].header("Range").value_or(""), "bytes=200000-");
  EXPECT_EQ(sha256_file(dir_ / "a.bin"), a.sha256);
}

// The first try is cut after 100000 bytes and every later one at 0, so no try after the first adds
// a byte; with the five tries expected below, the task fails and b.txt still arrives.
TEST_F(TaskFetchTest, AFileThatKeepsFailingFailsAfterItsTriesAndResumesWhenRetried) {
  Shared a = share_generated("a.bin", 400000);
  Shared b = share_bytes("b.txt", "next in line");
  const Text direct = direct_url(a);
  const std::string a_path = util::gbk_to_utf8(direct.substr(share_url().size()));
  server().add_fault({"cut", "100000", "share", a_path, 1});
  server().add_fault({"cut", "0", "share", a_path});  // every try after the first
  server().clear_request_log();
  EngineRun run;
  ASSERT_TRUE(run.run({task("a.bin", a), task("b.txt", b)}));
  std::vector<Task> kept = run.downloads();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].name, "a.bin");
  EXPECT_EQ(kept[0].state, TaskState::failed);
  EXPECT_EQ(kept[0].tries, 5);
  EXPECT_EQ(share_requests(a_path).size(), 5u);
  // 100000 bytes came in the first try; no later try adds to or truncates them.
  EXPECT_EQ(std::filesystem::file_size(dir_ / "a.bin"), 100000u) << "the bytes that came stay";
  // The record stays with the partial file so that a retry can resume it.
  EXPECT_TRUE(read_record(dir_.text() + "a.bin"));
  EXPECT_EQ(sha256_file(dir_ / "b.txt"), b.sha256) << "the others went on";

  // With the faults gone and the log cleared, retry_failed must resume from the 100000 bytes on
  // disk instead of starting over.
  server().clear_faults();
  server().clear_request_log();
  run.engine.retry_failed();
  ASSERT_TRUE(run.wait());
  ASSERT_EQ(run.completed().size(), 2u);
  // The first request after the retry asks for the rest of the file, from byte 100000.
  EXPECT_EQ(share_requests(a_path).at(0).header("Range").value_or(""), "bytes=100000-");
  EXPECT_EQ(sha256_file(dir_ / "a.bin"), a.sha256);
}

// 6 << 20 is 6291456 bytes; the rate fault on /dl/ keeps the body going long enough for a pause
// after the first bytes to land partway through.
TEST_F(TaskFetchTest, PausedThenResumedAfterARestart) {
  const uint64_t size = 6 << 20;
  Shared s = share_generated("movie.mp4", size);
  server().add_fault({"rate", "1000000", "share", "/dl/"});
  std::vector<Task> saved;
  {
    // This run lives in its own scope, so its engine is gone before the restored one starts, like
    // a program that was closed.
    EngineRun run;
    const TaskId id = run.engine.add(task("movie.mp4", s));
    ASSERT_TRUE(first_bytes(run, id));
    run.engine.pause({id});
    ASSERT_TRUE(run.wait());
    // The task rows saved here are what the new program is given back.
    saved = run.downloads();
  }
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].state, TaskState::paused);
  EXPECT_EQ(saved[0].size, static_cast<int64_t>(size));
  // The partial file must hold some bytes but not all of them, else the resume below proves
  // nothing.
  const uint64_t partial = std::filesystem::file_size(dir_ / "movie.mp4");
  ASSERT_GT(partial, 0u);
  ASSERT_LT(partial, size);
  auto record = read_record(dir_.text() + "movie.mp4");
  ASSERT_TRUE(record);
  // The record ties the partial file to its link and the size expected, which the resume checks
  // against.
  EXPECT_EQ(record->link, s.link);
  EXPECT_EQ(record->expected_size, static_cast<int64_t>(size));

  // A new program with the saved task: started again, it resumes onto its own partial file.
  server().clear_faults();
  server().clear_request_log();
  server().settled_stats();  // the bodies still under way end first
  // Reset after settling, so file_bytes_sent below counts only the restored run's bytes.
  server().reset_stats();
  EngineRun restored;
  // restore takes the saved rows with their states; the second argument is empty here.
  restored.engine.restore(saved, {});
  EXPECT_EQ(restored.engine.stats().waiting, 0) << "a paused task stays paused";
  restored.engine.start_all();
  ASSERT_TRUE(restored.wait());
  ASSERT_EQ(restored.completed().size(), 1u);
  auto files = share_requests("/dl/");
  ASSERT_EQ(files.size(), 1u);
  // A single GET with an open-ended Range from the partial size: the bytes on disk are not asked
  // for again.
  EXPECT_EQ(files[0].header("Range").value_or(""), "bytes=" + std::to_string(partial) + "-");
  // Exactly size minus partial bytes left the server, so nothing was sent twice.
  EXPECT_EQ(server().settled_stats().file_bytes_sent, size - partial);
  EXPECT_FALSE(read_record(dir_.text() + "movie.mp4"));
  EXPECT_EQ(sha256_file(dir_ / "movie.mp4"), s.sha256);
}

// The page fault delays the one request for the share page by 20000 ms, so the task is still
// resolving when the pause comes.
TEST_F(TaskFetchTest, APauseWhileResolvingEndsTheRequestAtOnce) {
  Shared s = share_bytes("slow.txt", "slow page");
  // The page would take 20 s: only a cancelled request ends sooner.
  server().add_fault({"latency", "20000", "share", "/" + s.file.key, 1});
  EngineRun run;
  const TaskId id = run.engine.add(task("slow.txt", s));
  // Waits until the page request reached the server, so the pause lands during resolution.
  ASSERT_TRUE(test::wait_until([&] { return !share_requests("/" + s.file.key).empty(); }));
  const auto asked = std::chrono::steady_clock::now();
  run.engine.pause({id});
  ASSERT_TRUE(run.wait());
  // active reaching 0 means no request of the task is still running.
  ASSERT_TRUE(test::wait_until([&] { return run.engine.stats().active == 0; }));
  // 10 s is half the page's delay: only an ended request is that quick.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(10)) << "the page request ends at once";
  EXPECT_EQ(run.downloads().at(0).state, TaskState::paused);
  // Resolution never finished, so the file itself was never asked for.
  EXPECT_TRUE(share_requests("/dl/").empty());
  // sha256_file gives an empty string for a file that does not exist.
  EXPECT_EQ(sha256_file(dir_ / "slow.txt"), "") << "no file";
}

// The third argument of test_engine_options is the resume switch, turned off here. The record
// matches link and size, but the 5000 bytes are 'x', so a resume would keep wrong bytes.
TEST_F(TaskFetchTest, ResumeSwitchedOffStartsTheOwnPartialAgain) {
  Shared s = share_generated("part.bin", 200000);
  write_file(dir_ / "part.bin", std::string(5000, 'x'));  // wrong bytes: only a fresh start repairs them
  ASSERT_TRUE(write_record(dir_.text() + "part.bin", {s.link, 200000}));
  EngineRun run(test_engine_options(1, 1, false));
  ASSERT_TRUE(run.run({task("part.bin", s)}));
  auto files = share_requests("/dl/");
  ASSERT_EQ(files.size(), 1u);
  // No Range: the whole file is fetched from byte 0, over the partial.
  EXPECT_FALSE(files[0].header("Range"));
  EXPECT_EQ(run.completed().at(0).name, "part.bin");
  EXPECT_EQ(sha256_file(dir_ / "part.bin"), s.sha256);
}

// The file on disk holds the same pattern bytes the share serves and has a record for its full
// 70000 bytes, so the engine has the whole file already.
TEST_F(TaskFetchTest, ACompleteFileWithItsRecordNeedsNoBytes) {
  Shared s = share_generated("done.bin", 70000);
  write_file(dir_ / "done.bin", test::generated_bytes(test::Pattern::dense, 0, 70000));
  ASSERT_TRUE(write_record(dir_.text() + "done.bin", {s.link, 70000}));
  EngineRun run;
  ASSERT_TRUE(run.run({task("done.bin", s)}));
  // Not one byte of the file body is sent, and the record goes away as on any completion.
  EXPECT_EQ(server().settled_stats().file_bytes_sent, 0u);
  ASSERT_EQ(run.completed().size(), 1u);
  EXPECT_EQ(run.completed()[0].size, 70000);
  EXPECT_FALSE(read_record(dir_.text() + "done.bin"));
  EXPECT_EQ(sha256_file(dir_ / "done.bin"), s.sha256);
}

// report.pdf is the user's own file. The first task must save as "report (1).pdf"; the second task
// finds that file whole and skips.
TEST_F(TaskFetchTest, FilesItDidNotStartAreNeverTouched) {
  Shared s = share_bytes("report.pdf", "the shared report");
  const std::string mine = "the user's own report";
  write_file(dir_ / "report.pdf", mine);
  // The same share queued twice, one after the other: the second finds the
  // first one's finished file, whole, and skips it.
  EngineRun run;
  ASSERT_TRUE(run.run({task("report.pdf", s), task("report.pdf", s)}));
  const std::vector<Task> done = run.completed();
  ASSERT_EQ(done.size(), 2u) << "every task has its row in the history, the skipped one too";
  // done[0] is the newer task, the second one queued, which skipped.
  EXPECT_EQ(done[0].name, "report (1).pdf") << "the file it found there";
  EXPECT_EQ(done[0].reason, "已存在，跳过"_t);
  EXPECT_EQ(state_text(done[0], 5), "已存在，跳过"_t);
  EXPECT_EQ(done[1].name, "report (1).pdf") << "the name used";
  EXPECT_TRUE(run.downloads().empty());
  // The user's file still has its own bytes.
  EXPECT_EQ(sha256_file(dir_ / "report.pdf"), sha256_of(mine));
  EXPECT_EQ(sha256_file(dir_ / "report (1).pdf"), s.sha256);
  // No "(2)" file: the skipped task made no file.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "report (2).pdf"));
}

// A run again over files that arrived: a file of the task's name (or a
// numbered one) with no record and the server's size exactly is skipped, after
// a one-byte question for that size; any other stays untouched and the
// download takes the next free name.
TEST_F(TaskFetchTest, FilesThatArrivedAreSkipped) {
  // Each case has its own folder and share, and records whether the task skipped, whether it asked
  // for the size with bytes=0-0, and what the folder holds afterwards.
  const uint64_t size = 300000;
  struct Case {
    const char* name;
    std::string there;  // the file in the folder
    bool skipped;
    bool asked;  // the server was asked for the size
  };
  const std::string whole = test::generated_bytes(test::Pattern::dense, 0, size);
  // The whole file skips after the size question; 299000 bytes trigger the question but download
  // to "(1)"; one byte "x" is not even asked about and downloads to "(1)".
  const Case cases[] = {
      {"the file whole", whole, true, true},
      {"the size shown, another byte count", whole.substr(0, size - 1000), false, true},
      {"far from the size shown", "x", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder for each case, so a numbered file from an earlier case cannot change the next
    // name.
    std::filesystem::remove_all(dir_.path());
    std::filesystem::create_directories(dir_.path());
    Shared s = share_generated(std::string(c.name) + ".bin", size);
    const std::string name = std::string(c.name) + ".bin";
    write_file(dir_ / name, c.there);
    // The previous case's transfers must end before the log is cleared, else their entries land in
    // this case's log.
    ASSERT_TRUE(test::wait_until([] { return server().stats().active_transfers == 0; }));
    server().clear_request_log();
    server().settled_stats();  // the bodies still under way end first
    server().reset_stats();
    EngineRun run;
    ASSERT_TRUE(run.run({task(Text::from_utf8(name), s)}));
    ASSERT_EQ(run.completed().size(), 1u);
    EXPECT_EQ(run.completed()[0].reason, c.skipped ? "已存在，跳过"_t : Text());
    auto files = share_requests("/dl/");
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.seq < b.seq; });
    ASSERT_FALSE(files.empty());
    // Only the size question asks for bytes=0-0, and it is always the first request when it
    // happens.
    EXPECT_EQ(files[0].header("Range").value_or("") == "bytes=0-0", c.asked);
    // Skipped: the one-byte question only. Asked and not skipped: the question and then the full
    // GET, 2. Not asked: the full GET alone.
    EXPECT_EQ(files.size(), c.skipped ? 1u : c.asked ? 2u : 1u);
    // A skip costs at most the one byte; otherwise the full size plus that byte.
    EXPECT_LE(server().settled_stats().file_bytes_sent, c.skipped ? 1u : size + 1);
    EXPECT_EQ(sha256_file(dir_ / name), sha256_of(c.there)) << "never touched";
    const auto numbered = dir_ / (std::string(c.name) + " (1).bin");
    // The numbered file exists exactly when the task was not skipped, and then holds the share's
    // bytes.
    EXPECT_EQ(std::filesystem::exists(numbered), !c.skipped);
    if (!c.skipped) {
      EXPECT_EQ(sha256_file(numbered), s.sha256);
    }
  }
}

// The service names the file "..\..\evil.txt" and the first task names its file "../../row.txt";
// the second task has no name, so the service's name is used.
TEST_F(TaskFetchTest, NamesFromTheNetworkStayInTheFolder) {
  Shared s = share_bytes("..\\..\\evil.txt", "named by the service");
  EngineRun run;
  // Both tasks save the same share, each under its own name.
  ASSERT_TRUE(run.run({task("../../row.txt", s), task("", s)}));
  EXPECT_EQ(run.completed().size(), 2u);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  // Each separator becomes "_", so both names stay inside the folder.
  EXPECT_EQ(names, (std::vector<std::string>{".._.._evil.txt", ".._.._row.txt"}));
  // Nothing was written one level up.
  EXPECT_FALSE(std::filesystem::exists(dir_.path().parent_path() / "row.txt"));
  EXPECT_EQ(sha256_file(dir_ / ".._.._evil.txt"), s.sha256);
}

// Names that would disguise the file lose their bidirectional controls, and a
// name of blanks only is saved as "未命名", whether the task or the service names it.
TEST_F(TaskFetchTest, SavedNamesLoseWhatDisguisesThem) {
  // The task takes its name as GBK text, so the UTF-8 name with an escape code and a right-to-left
  // override is converted whole.
  const Text disguised = util::utf8_to_gbk_whole("\x1b[31mredline\u202Egpj.exe");
  Shared s = share_bytes("\x1b[31mredline\u202Egpj.exe", "not a picture");
  // The service's name is wrapped in the bidirectional isolates U+2066 and U+2069; the task gives
  // no name, so this one is used.
  Shared isolated = share_bytes("\u2066other\u2069.txt", "named by the service");
  // An ideographic space then a plain space: blanks only.
  Shared blank = share_bytes("\u3000 ", "blank name");
  EngineRun run;
  ASSERT_TRUE(run.run({task(disguised, s), task("", isolated), task(util::utf8_to_gbk_whole("\u3000 "), blank)}));
  EXPECT_EQ(run.completed().size(), 3u);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  // The escape character and U+202E are gone, leaving "[31mredlinegpj.exe", with its printable
  // "[31m" kept; the isolates are gone from "other.txt".
  EXPECT_EQ(names, (std::vector<std::string>{"[31mredlinegpj.exe", "other.txt", "未命名"}));
  EXPECT_EQ(sha256_file(dir_ / "[31mredlinegpj.exe"), s.sha256);
  EXPECT_EQ(sha256_file(dir_ / "other.txt"), isolated.sha256);
  EXPECT_EQ(sha256_file(dir_ / "未命名"), blank.sha256);
}

// closed_port gives a port nothing listens on, so every connection to it fails.
TEST_F(TaskFetchTest, AnOutageFailsTheTasksAsUnreachableAndEmptiesNothing) {
  const Text offline = "http://127.0.0.1:" + Text::number(closed_port());
  // The second endpoint is pointed at the closed address; the first stays on the disk emulator.
  net::set_endpoints(as_text(disk_url()), offline);
  EngineOptions options = test_engine_options(2);
  // max_tries of 2 lets the check below show that the outage was retried up to that limit.
  options.max_tries = 2;
  EngineRun run(options);
  ASSERT_TRUE(run.run({share_task("a.txt", offline + "/iabc", dir_.text()),
                       share_task("b.txt", offline + "/idef", dir_.text())}));
  const std::vector<Task> kept = run.downloads();
  ASSERT_EQ(kept.size(), 2u) << "an outage removes nothing";
  for (const Task& t : kept) {
    EXPECT_EQ(t.state, TaskState::failed);
    EXPECT_EQ(t.failure, FailureKind::unreachable);
    EXPECT_EQ(t.tries, 2) << "tried again: an outage may end";
  }
  // The folder stays empty: no file or record was made for either task.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

// Direct URLs go straight to /dl/, and the engine has a default folder.
TEST_F(TaskFetchTest, DirectUrlTasksAndTheDefaultFolder) {
  Shared s = share_bytes("d.bin", "direct bytes");
  const Text direct = direct_url(s);
  server().clear_request_log();
  EngineOptions options = test_engine_options();
  options.default_folder = config::default_download_dir();
  EngineRun run(options);
  // The same direct URL twice; the second task finds the first one's file and skips, as checked
  // below.
  ASSERT_TRUE(run.run({direct_task("d.bin", direct, ""), direct_task("d.bin", direct, "")}));
  for (const auto& r : server().request_log(test::Host::share))
    EXPECT_EQ(r.target.rfind("/dl/", 0), 0u) << "no resolution: " << r.target;
  const std::vector<Task> done = run.completed();
  ASSERT_EQ(done.size(), 2u);
  const Text folder = config::default_download_dir();
  EXPECT_EQ(done[0].folder, folder);
  EXPECT_EQ(done[0].name, "d.bin");
  EXPECT_EQ(done[0].reason, "已存在，跳过"_t) << "the second finds the first one's file";
  const std::filesystem::path local = util::local_path(folder);
  EXPECT_EQ(sha256_file(local / "d.bin"), s.sha256);
  // No "(1)" file: the second task wrote nothing.
  EXPECT_FALSE(std::filesystem::exists(local / "d (1).bin"));
}

// A plain file named blocker stands where a folder must be made, so "blocker/sub/" cannot be
// created.
TEST_F(TaskFetchTest, ASaveFolderThatCannotBeMadeFailsWithWords) {
  Shared s = share_bytes("f.txt", "bytes");
  write_file(dir_ / "blocker", "a file where the folder should be");
  EngineRun run;
  ASSERT_TRUE(run.run({share_task("f.txt", s.link, dir_.text() + "blocker/sub/")}));
  ASSERT_EQ(run.downloads().size(), 1u);
  EXPECT_EQ(run.downloads()[0].state, TaskState::failed);
  EXPECT_EQ(run.downloads()[0].failure, FailureKind::other);
  // The reason names the folder that could not be written.
  EXPECT_EQ(run.downloads()[0].reason, "保存位置不能写入："_t + dir_.text() + "blocker/sub/");
}

// A partial file left by one connection, resumed with four: its bytes count
// as one range from the start, the rest is shared out.
TEST_F(TaskFetchTest, ASingleStreamPartialResumesInPieces) {
  // 6 MiB is 6291456 bytes and 2 MiB is 2097152, the bytes already on disk.
  const uint64_t size = 6 << 20, have = 2 << 20;
  Shared s = share_generated("old.bin", size);
  write_file(dir_ / "old.bin", test::generated_bytes(test::Pattern::dense, 0, have));
  // The record has the size but no etag and no done ranges, as one connection leaves it; the
  // file's length then counts as the one range done.
  ASSERT_TRUE(write_record(dir_.text() + "old.bin", {s.link, static_cast<int64_t>(size), {}, {}, {}}));
  server().clear_request_log();
  server().settled_stats();  // the bodies still under way end first
  server().reset_stats();
  EngineRun run(test_engine_options(1, 4));
  ASSERT_TRUE(run.run({task("old.bin", s)}));
  ASSERT_EQ(run.completed().size(), 1u);
  auto files = share_requests("/dl/");
  ASSERT_GE(files.size(), 2u);
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.seq < b.seq; });
  // The first request asks for the 1 MiB piece right after the bytes kept: bytes=2097152-3145727.
  EXPECT_EQ(files[0].header("Range").value_or(""),
            "bytes=" + std::to_string(have) + "-" + std::to_string(have + (1 << 20) - 1));
  // 6291456 - 2097152 = 4194304 bytes sent: only the rest.
  EXPECT_EQ(server().settled_stats().file_bytes_sent, size - have) << "the partial bytes are kept";
  EXPECT_FALSE(read_record(dir_.text() + "old.bin"));
  EXPECT_EQ(sha256_file(dir_ / "old.bin"), s.sha256);
}

// A pause while the first block of a transfer in pieces is still coming (the
// other connections held up by the server): every connection ends at once,
// the file holds exactly the bytes from its start, and one connection later
// asks for the rest from the file's size.
TEST_F(TaskFetchTest, APauseWithinTheFirstBlockResumesExactlyOnOneConnection) {
  // The first /dl/ request has no delay, every later one is held 20 s, and all are slowed, so only
  // the first connection has bytes when the pause comes.
  const uint64_t size = 4 << 20;
  const int delay_ms = 20000;
  Shared s = share_generated("early.bin", size);
  server().add_fault({"latency", "0", "share", "/dl/", 1});
  server().add_fault({"latency", std::to_string(delay_ms), "share", "/dl/"});
  server().add_fault({"rate", "256000", "share", "/dl/"});
  std::vector<Task> saved;
  const auto started = std::chrono::steady_clock::now();
  {
    EngineRun run(test_engine_options(1, 4));
    const TaskId id = run.engine.add(task("early.bin", s));
    ASSERT_TRUE(first_bytes(run, id));
    run.engine.pause({id});
    ASSERT_TRUE(run.wait());
    ASSERT_TRUE(test::wait_until([&] { return run.engine.stats().active == 0; }));
    saved = run.downloads();
  }
  // Under half the delay, 10 s: the held-up connections did not wait out their 20 s.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(delay_ms / 2))
      << "the held-up connections end with the pause";
  ASSERT_EQ(saved.size(), 1u);
  const uint64_t partial = std::filesystem::file_size(dir_ / "early.bin");
  ASSERT_GT(partial, 0u);
  // Under 1 MiB, so the pause came within the first block.
  ASSERT_LT(partial, 1u << 20);
  auto record = read_record(dir_.text() + "early.bin");
  ASSERT_TRUE(record);
  // The record's done list is the one range [0, partial), exactly the bytes on disk.
  EXPECT_EQ(record->done, (std::vector<ByteRange>{{0, static_cast<int64_t>(partial)}}));
  // Those bytes are the pattern from offset 0, with nothing after them.
  EXPECT_EQ(sha256_file(dir_ / "early.bin"), sha256_of(test::generated_bytes(test::Pattern::dense, 0, partial)));

  server().clear_faults();
  server().clear_request_log();
  server().settled_stats();  // the bodies still under way end first
  server().reset_stats();
  EngineRun restored;
  restored.engine.restore(saved, {});
  restored.engine.start_all();
  ASSERT_TRUE(restored.wait());
  ASSERT_EQ(restored.completed().size(), 1u);
  auto files = share_requests("/dl/");
  // One connection and one request, open-ended from the partial size.
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].header("Range").value_or(""), "bytes=" + std::to_string(partial) + "-");
  EXPECT_EQ(server().settled_stats().file_bytes_sent, size - partial);
  EXPECT_EQ(sha256_file(dir_ / "early.bin"), s.sha256);
}

// A partial file left by several connections, resumed with one: the one
// connection asks for the holes the record names, nothing else.
TEST_F(TaskFetchTest, APartialInPiecesResumesOnOneConnectionThroughItsHoles) {
  // 5 MiB with three done ranges: [0, 1048576), [2097152, 3145728) and [4194304, 4194404).
  const int64_t size = 5 << 20;
  Shared s = share_generated("holes.bin", static_cast<uint64_t>(size));
  const std::vector<ByteRange> done = {{0, 1 << 20}, {2 << 20, 3 << 20}, {4 << 20, (4 << 20) + 100}};
  // The file runs up to the last done range's end, 4194404 bytes, filled with 'x'; each done range
  // then gets the pattern bytes for its offset, so 'x' is left only in the holes.
  std::string partial(static_cast<size_t>(done.back().end), 'x');
  for (const ByteRange& r : done)
    partial.replace(static_cast<size_t>(r.first), static_cast<size_t>(r.size()),
                    test::generated_bytes(test::Pattern::dense, static_cast<uint64_t>(r.first),
                                          static_cast<size_t>(r.size())));
  write_file(dir_ / "holes.bin", partial);
  const test::FileInfo f = server().file(s.file.id).value();
  // The etag is the server file's id, generation and size in quotes; stored in the record, it must
  // come back in every request's If-Range.
  const std::string etag =
      "\"" + std::to_string(f.id) + "-" + std::to_string(f.generation) + "-" + std::to_string(size) + "\"";
  ASSERT_TRUE(write_record(dir_.text() + "holes.bin", {s.link, size, etag, {}, done}));
  server().clear_request_log();
  server().settled_stats();  // the bodies still under way end first
  server().reset_stats();
  EngineRun run;
  ASSERT_TRUE(run.run({task("holes.bin", s)}));
  ASSERT_EQ(run.completed().size(), 1u);
  std::vector<std::string> ranges;
  for (const auto& r : share_requests("/dl/")) {
    ranges.push_back(r.header("Range").value_or(""));
    EXPECT_EQ(r.header("If-Range").value_or(""), etag);
  }
  std::sort(ranges.begin(), ranges.end());
  // The three holes: [1048576, 2097152), [3145728, 4194304), and from 4194404 to the end at
  // 5242879.
  EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=1048576-2097151", "bytes=3145728-4194303",
                                              "bytes=4194404-5242879"}));
  // 5242880 - 2097152 - 100 = 3145628 bytes, the holes exactly.
  EXPECT_EQ(server().settled_stats().file_bytes_sent, static_cast<uint64_t>(size - (2 << 20) - 100));
  EXPECT_EQ(sha256_file(dir_ / "holes.bin"), s.sha256);
}

}  // namespace
}  // namespace quarrow::testing
