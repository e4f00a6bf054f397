// A resume joins only bytes of the same server file, and a transfer is done
// only when all of the file is there: a file replaced under its link, a 206 of
// another size, bodies that end early without a length to tell, chunked
// bodies without their last chunk. Every case ends with the file's hash.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/download/partial_file.h"
#include "core/download/ranged_download.h"
#include "download_support.h"
#include "engine_run.h"
#include "wait.h"

namespace quarrow::testing {
namespace {

using namespace download;

class FileIdentityTest : public DownloadTest {
 protected:
  static constexpr uint64_t kOld = 3 << 20, kNew = 4 << 20;

  Text target() const { return dir_.text() + "data.bin"; }
  std::filesystem::path path() const { return dir_ / "data.bin"; }

  // What a run leaves after the first `bytes` of the old file: the partial
  // file and its record, with or without the answer's validators.
  void leave_partial(const Shared& s, uint64_t bytes, bool with_validators) {
    write_file(path(), test::generated_bytes(test::Pattern::dense, 0, bytes));
    const test::FileInfo now = server().file(s.file.id).value();
    PartialRecord record{s.link, static_cast<int64_t>(kOld), {}, {}, {}};
    if (with_validators) {
      // As the emulator names its content: "ID-GENERATION-SIZE".
      record.etag = "\"" + std::to_string(now.id) + "-" + std::to_string(now.generation) + "-" + std::to_string(kOld) + "\"";
    }
    ASSERT_TRUE(write_record(target(), record));
  }

  // The number of files that arrived.
  size_t run_queue(int connections = 1) {
    EngineRun run(test_engine_options(1, connections));
    EXPECT_TRUE(run.run({share_task("data.bin", last_link_, dir_.text())}));
    return run.completed().size();
  }

  Text last_link_;
};

// The owner replaces a partly downloaded 3 MiB file by a 4 MiB one under the
// same link: the result is the new file, whole, never the old head joined to
// the new tail.
TEST_F(FileIdentityTest, AFileReplacedUnderItsLinkStartsAgain) {
  for (bool with_validators : {true, false}) {
    SCOPED_TRACE(with_validators ? "the record holds the ETag: If-Range" : "an older record, size only");
    std::filesystem::remove_all(dir_.path());
    std::filesystem::create_directories(dir_.path());
    Shared s = share_generated(with_validators ? "a.bin" : "b.bin", kOld);
    last_link_ = s.link;
    leave_partial(s, 1 << 20, with_validators);
    server().replace_generated_file(s.file.id, kNew, test::Pattern::sparse);
    server().clear_request_log();

    EXPECT_EQ(run_queue(), 1u);
    auto files = share_requests("/dl/");
    ASSERT_FALSE(files.empty());
    EXPECT_EQ(files[0].header("Range").value_or(""), "bytes=1048576-") << "the resume is asked for";
    if (with_validators) {
      EXPECT_EQ(files[0].header("If-Range").value_or(""), "\"" + std::to_string(s.file.id) + "-1-" + std::to_string(kOld) + "\"");
      EXPECT_EQ(files.size(), 1u) << "the server answers the whole new file at once";
    } else {
      ASSERT_EQ(files.size(), 2u) << "a 206 of another size, then the whole file";
      EXPECT_FALSE(files[1].header("Range"));
    }
    EXPECT_EQ(std::filesystem::file_size(path()), kNew);
    EXPECT_EQ(sha256_file(path()), sha256_generated(test::Pattern::sparse, kNew));
    EXPECT_FALSE(read_record(target())) << "complete: the record is gone";
  }
}

// A server that names its file by a weak ETag only, or by its date only: a
// partial file whose content the owner replaced by another of the same size
// is fetched again whole, over one connection and over four. A date goes out
// as If-Range; a weak ETag cannot.
TEST_F(FileIdentityTest, ASameSizeReplacementIsNoticedByEveryValidator) {
  constexpr uint64_t kSize = 8 << 20;
  struct Case {
    const char* validators;  // the emulator's fault
    int connections;
  };
  const Case cases[] = {{"weak", 1}, {"weak", 4}, {"date", 1}, {"date", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.validators) + ", " + std::to_string(c.connections) + " connections");
    std::filesystem::remove_all(dir_.path());
    std::filesystem::create_directories(dir_.path());
    Shared s = share_generated(std::string(c.validators) + std::to_string(c.connections) + ".bin", kSize);
    last_link_ = s.link;
    server().clear_faults();
    server().add_fault({"validators", c.validators, "share", "/dl/"});
    server().add_fault({"rate", std::to_string(1 << 20), "share", "/dl/"});
    {
      // Paused once a second's bytes are in.
      EngineRun first(test_engine_options(1, c.connections));
      const TaskId id = first.engine.add(share_task("data.bin", s.link, dir_.text()));
      ASSERT_TRUE(test::wait_until([&] {
        std::optional<Task> t = first.engine.find(id);
        return t && t->done >= (1 << 20);
      }));
      first.engine.pause({id});
      ASSERT_TRUE(test::wait_until([&] { return first.engine.stats().tries == 0; }));
    }
    auto record = read_record(target());
    ASSERT_TRUE(record);
    ASSERT_GT(std::filesystem::file_size(path()), 0u);
    EXPECT_EQ(record->etag.rfind("W/", 0) == 0, std::string(c.validators) == "weak");
    EXPECT_EQ(record->last_modified.empty(), std::string(c.validators) == "weak");

    server().replace_generated_file(s.file.id, kSize, test::Pattern::sparse);
    server().clear_faults();
    server().add_fault({"validators", c.validators, "share", "/dl/"});
    server().clear_request_log();
    EXPECT_EQ(run_queue(c.connections), 1u);
    auto files = share_requests("/dl/");
    ASSERT_FALSE(files.empty());
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.seq < b.seq; });
    EXPECT_TRUE(files[0].header("Range")) << "the resume is asked for";
    EXPECT_EQ(files[0].header("If-Range").value_or(""), record->last_modified);
    EXPECT_EQ(sha256_file(path()), sha256_generated(test::Pattern::sparse, kSize)) << "the new file whole";
    EXPECT_FALSE(read_record(target()));
  }
}

// The record keeps what identifies the server's file for the next resume.
TEST_F(FileIdentityTest, TheRecordNamesTheServersFile) {
  Shared s = share_generated("kept.bin", kOld);
  const Text url = direct_url(s);
  TransferOptions o;
  std::atomic<int> busy{1};
  o.busy = &busy;
  FileIdentity accepted;
  o.on_accepted = [&](const FileIdentity& answer) {
    accepted = answer;
    return true;
  };
  server().add_fault({"cut", "500000", "share", "/dl/", 1});
  EXPECT_EQ(ranged_download(url, target(), nullptr, 0, false, o), failure::read_error());
  EXPECT_EQ(accepted.size, static_cast<int64_t>(kOld));
  EXPECT_EQ(accepted.etag, "\"" + std::to_string(s.file.id) + "-1-" + std::to_string(kOld) + "\"");
  EXPECT_FALSE(accepted.last_modified.empty());
  EXPECT_TRUE(accepted.strong_etag());
  EXPECT_EQ(std::filesystem::file_size(path()), 500000u) << "every byte received is kept";
  EXPECT_EQ(sha256_file(path()), sha256_of(test::generated_bytes(test::Pattern::dense, 0, 500000)));
}

// Bodies that end before the file does, without a Content-Length to show it:
// each is a failure, and the bytes received stay for the resume.
TEST_F(FileIdentityTest, BodiesThatEndEarlyWithoutALengthFail) {
  struct Case {
    const char* name;
    const char* framing;  // the emulator's fault
  };
  const Case cases[] = {{"closed by the server, no Content-Length", "no_length"},
                        {"chunked, without its last chunk", "chunked"}};
  constexpr uint64_t kSize = 1 << 20, kCut = 300000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shared s = share_generated(std::string(c.framing) + ".bin", kSize);
    const Text url = direct_url(s);
    std::filesystem::remove(path());
    server().clear_faults();
    server().add_fault({c.framing, "", "share", "/dl/", 1});
    server().add_fault({"cut", std::to_string(kCut), "share", "/dl/", 1});
    std::atomic<int> busy{1};
    TransferOptions o;
    o.busy = &busy;
    EXPECT_EQ(ranged_download(url, target(), nullptr, 0, false, o), failure::read_error());
    EXPECT_EQ(std::filesystem::file_size(path()), kCut);
    EXPECT_EQ(sha256_file(path()), sha256_of(test::generated_bytes(test::Pattern::dense, 0, kCut)));

    // The same framings whole are complete: the server confirms the size.
    server().clear_faults();
    server().add_fault({c.framing, "", "share", "/dl/", 1});
    EXPECT_EQ(ranged_download(url, target(), nullptr, 0, false, o), "ok");
    EXPECT_EQ(sha256_file(path()), s.sha256);
  }
}

}  // namespace
}  // namespace quarrow::testing
