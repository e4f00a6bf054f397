// A program killed between writing a partial file's record and renaming it
// into place leaves its temporary, ".NAME.quarrow.PID-N.tmp". The next run of
// a task in that folder removes it, keeps what is not such a temporary or
// belongs to a program that still runs, and completes the file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "core/download/partial_file.h"
#include "download_support.h"
#include "engine_run.h"

namespace quarrow::testing {
namespace {

using namespace download;

class RecordTemporariesTest : public DownloadTest {
 protected:
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(RecordTemporariesTest, AKillBetweenWriteAndRenameLeavesNothingAfterTheNextRun) {
  const uint64_t size = 300000;
  const Shared s = share_generated("data.bin", size);
  const Text target = dir_.text() + "data.bin";

  // A program writing the task's record, killed before the rename.
  const pid_t killed = ::fork();
  if (killed == 0) {
    detail::before_record_rename = [] { ::raise(SIGKILL); };
    write_record(target, {s.link, static_cast<int64_t>(size), {}, {}, {}});
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(killed, &status, 0), killed);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  const std::vector<std::string> left = names();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].rfind(".data.bin.quarrow." + std::to_string(killed) + "-", 0), 0u) << left[0];

  // What is not a dead program's temporary stays.
  const std::vector<std::string> kept = {
      ".data.bin.quarrow." + std::to_string(::getpid()) + "-7.tmp",  // a writer that runs: this one
      ".notes.txt.quarrow.12x-1.tmp",                                // not a process id
      "data.bin.quarrow.1-1.tmp",                                    // not hidden: not ours
      ".data.bin.quarrow.tmp",
  };
  for (const std::string& name : kept) write_file(dir_ / name, "kept");

  EngineRun run;
  ASSERT_TRUE(run.run({share_task("data.bin"_t, s.link, dir_.text())}));
  EXPECT_EQ(run.completed().size(), 1u);

  std::vector<std::string> expected = kept;
  expected.push_back("data.bin");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names(), expected) << "the dead program's temporary went, and the record with the finished file";
  EXPECT_EQ(sha256_file(dir_ / "data.bin"), s.sha256);
}

}  // namespace
}  // namespace quarrow::testing
