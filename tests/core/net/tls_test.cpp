// HTTPS for real: both hosts of the emulator behind a certificate made at test
// time. With its CA trusted (the tests' QUARROW_CA_FILE; verification is never
// turned off) log-in, listing, upload and download work; a self-signed, an
// expired and a wrong-name certificate are each refused, and the refusal is
// named as such, not taken for an outage.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "core/disk/listing.h"
#include "core/download/direct_link.h"
#include "core/download/ranged_download.h"
#include "core/config/run_dir.h"
#include "core/net/endpoints.h"
#include "core/net/failure_text.h"
#include "core/net/http_client.h"
#include "core/session/session.h"
#include "core/state/login_state.h"
#include "core/upload/upload_request.h"
#include "download_support.h"
#include "test_certificates.h"

namespace quarrow::testing {
namespace {

class TlsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    certificates_ = std::make_unique<test::TestCertificates>();
    ASSERT_TRUE(certificates_->ok()) << certificates_->error();
  }
  static void TearDownTestSuite() { certificates_.reset(); }
  void TearDown() override { ::unsetenv("QUARROW_CA_FILE"); }

  // The emulator serving both hosts with that certificate; the client pointed at it.
  std::unique_ptr<test::Emulator> serve(test::Leaf leaf) {
    auto server = std::make_unique<test::Emulator>(test::Emulator::Options::with_tls(certificates_->leaf(leaf)));
    net::set_endpoints(as_text(server->disk_url()), as_text(server->share_url()));
    config::set_run_dir(run_dir_.text());
    ::setenv("QUARROW_CA_FILE", certificates_->ca_file().c_str(), 1);
    return server;
  }

  static std::unique_ptr<test::TestCertificates> certificates_;
  TempDir run_dir_;
  TempDir files_;
};

std::unique_ptr<test::TestCertificates> TlsTest::certificates_;

TEST_F(TlsTest, ATrustedCertificateCarriesEveryKindOfRequest) {
  auto server = serve(test::Leaf::good);
  ASSERT_EQ(server->disk_url().rfind("https://", 0), 0u);
  server->create_account("tls", "secret123");
  const test::FileInfo file = server->create_generated_file("tls", "over tls.bin", 300000);

  const session::LoginResult login = session::log_in("tls", "secret123");
  ASSERT_TRUE(session::login_succeeded(login)) << as_utf8(login.message);
  state::set_cookie_text(login.cookies);

  const disk::FolderListing listing = disk::list_folder("-1");
  EXPECT_EQ(listing.state, disk::PageState::kLoggedIn);
  EXPECT_NE(listing.files.find("over tls.bin"), Text::npos);

  write_file(files_ / "up.txt", "sent over TLS");
  const Text answer = upload::upload_file(files_.text() + "up.txt", "-1");
  EXPECT_NE(answer.find("\"zt\":1"), Text::npos) << as_utf8(answer);

  Text name, size, error;
  const Text direct = download::resolve_direct_link(as_text(server->share_url() + "/" + file.key), "", name, size, error);
  ASSERT_FALSE(direct.empty()) << as_utf8(error);
  std::atomic<int> busy{1};
  download::TransferOptions o;
  o.busy = &busy;
  EXPECT_EQ(download::ranged_download(direct, files_.text() + "down.bin", nullptr, 0, false, o), "ok");
  EXPECT_EQ(sha256_file(files_ / "down.bin"), sha256_generated(test::Pattern::dense, 300000));
}

TEST_F(TlsTest, BadCertificatesAreRefusedAndNamed) {
  struct Case {
    test::Leaf leaf;
    const char* problem;  // what the transport says of it
  };
  const Case cases[] = {
      {test::Leaf::self_signed, "self-signed"},
      {test::Leaf::expired, "expired"},
      {test::Leaf::wrong_name, "127.0.0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::leaf_name(c.leaf));
    auto server = serve(c.leaf);
    server->create_account("bad", "secret123");

    const session::LoginResult login = session::log_in("bad", "secret123");
    EXPECT_FALSE(session::login_succeeded(login));
    EXPECT_EQ(net::last_failure(), net::Failure::certificate) << net::last_failure_detail();
    EXPECT_NE(net::last_failure_detail().find(c.problem), std::string::npos) << net::last_failure_detail();
    EXPECT_TRUE(server->request_log().empty()) << "nothing was sent to a host that was not trusted";

  }
}

}  // namespace
}  // namespace quarrow::testing
