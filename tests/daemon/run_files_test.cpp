// What the keeper of a run directory's list leaves in it: the token (owner
// only, kept, replaced when others could read it), the queue lock with who
// holds it, and the address clients find it by.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "daemon/rpc_token.h"
#include "daemon/run_files.h"
#include "temp_dir.h"

namespace quarrow::testing {
namespace {

namespace fs = std::filesystem;

// Masks st_mode with 0777 so only the permission bits are compared; the file-type bits would
// otherwise make 0600 never match.
unsigned mode_of(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(RunFiles, TheTokenIsMadeOnceForItsOwnerAlone) {
  TempDir dir;
  const daemon::TokenFile first = daemon::load_or_make_token(dir.text());
  EXPECT_TRUE(first.made);
  // The token is 64 characters long, and the file stores it followed by exactly one newline, while
  // read_token hands it back without the newline.
  EXPECT_EQ(first.token.size(), 64u);
  EXPECT_EQ(mode_of(dir / "rpc-token"), 0600u);
  EXPECT_EQ(read_file(dir / "rpc-token"), first.token + "\n");
  EXPECT_EQ(daemon::read_token(dir.text()), first.token);

  const daemon::TokenFile again = daemon::load_or_make_token(dir.text());
  EXPECT_FALSE(again.made);
  EXPECT_EQ(again.token, first.token);

  // Readable by others: it may have been read, so it is replaced.
  ::chmod((dir / "rpc-token").c_str(), 0644);
  // After the chmod to 0644, loading must make a fresh token rather than reuse the exposed one,
  // and must leave the file at 0600 again.
  const daemon::TokenFile replaced = daemon::load_or_make_token(dir.text());
  EXPECT_TRUE(replaced.made);
  EXPECT_NE(replaced.token, first.token);
  EXPECT_EQ(mode_of(dir / "rpc-token"), 0600u);

  write_file(dir / "rpc-token", "short\n");
  ::chmod((dir / "rpc-token").c_str(), 0600);
  EXPECT_TRUE(daemon::load_or_make_token(dir.text()).made) << "a damaged token is made anew";
}

TEST(RunFiles, OneKeeperOfTheQueueAtATime) {
  TempDir dir;
  // A fresh directory has no lock, so taken() must report false before anything takes it.
  EXPECT_FALSE(daemon::QueueLock::taken(dir.text()));
  {
    daemon::QueueLock daemon_lock(dir.text());
    ASSERT_TRUE(daemon_lock.take(daemon::Keeper::daemon));
    EXPECT_TRUE(daemon::QueueLock::taken(dir.text()));
    // A second lock object on the same directory, even in the same process, cannot take it while
    // the first holds it; holder() names the keeper kind and its pid.
    daemon::QueueLock desktop(dir.text());
    EXPECT_FALSE(desktop.take(daemon::Keeper::desktop));
    EXPECT_EQ(desktop.holder(), "quarrow-cli daemon (pid " + std::to_string(::getpid()) + ")");
  }
  // The block's end destroys daemon_lock, and that alone must free the lock.
  EXPECT_FALSE(daemon::QueueLock::taken(dir.text())) << "released with its holder";
  daemon::QueueLock desktop(dir.text());
  ASSERT_TRUE(desktop.take(daemon::Keeper::desktop));
  // A temporary QueueLock that never calls take() can still read who holds the lock.
  EXPECT_EQ(daemon::QueueLock(dir.text()).holder(), "the desktop program (pid " + std::to_string(::getpid()) + ")");
}

TEST(RunFiles, TheAddressIsRemovedOnlyByItsOwnServer) {
  TempDir dir;
  EXPECT_EQ(daemon::read_address(dir.text()), "");
  ASSERT_TRUE(daemon::write_address(dir.text(), "http://127.0.0.1:4000/", nullptr));
  EXPECT_EQ(daemon::read_address(dir.text()), "http://127.0.0.1:4000/");
  // A server removing an address that is not the one stored leaves the file alone; only the
  // matching address deletes it.
  daemon::remove_address(dir.text(), "http://127.0.0.1:5000/");
  EXPECT_EQ(daemon::read_address(dir.text()), "http://127.0.0.1:4000/");
  daemon::remove_address(dir.text(), "http://127.0.0.1:4000/");
  EXPECT_FALSE(fs::exists(dir / "rpc-address"));
}

}  // namespace
}  // namespace quarrow::testing
