/*
 * TlsContext owns one SSL_CTX, shared by pointer. accept runs the server handshake on each socket
 * and wraps the resulting SSL in a TlsStream, which frees it on destruction. OpenSSL keeps a
 * per-thread error queue, so each failing call clears it and a stale error cannot surface later on
 * the same thread.
 */
#include "tls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace qs {

namespace {

// Takes the oldest queued error's text and discards the rest.
std::string last_error() {
  unsigned long e = ERR_get_error();
  char buf[256];
  ERR_error_string_n(e, buf, sizeof buf);
  ERR_clear_error();
  return buf;
}

class TlsStream : public Stream {
 public:
  explicit TlsStream(SSL* ssl) : ssl_(ssl) {}
  ~TlsStream() override {
    SSL_free(ssl_);
    ERR_clear_error();
  }

  ssize_t receive(char* buf, size_t size) override {
    // SSL_read takes an int length; capping at 1 << 30 keeps the cast in range.
    int n = SSL_read(ssl_, buf, static_cast<int>(std::min<size_t>(size, 1 << 30)));
    if (n > 0) return n;
    const int err = SSL_get_error(ssl_, n);
    ERR_clear_error();
    // With SSL_OP_IGNORE_UNEXPECTED_EOF set in load, a bare close also arrives here, so both read
    // as end of input.
    if (err == SSL_ERROR_ZERO_RETURN) return 0;
    // Once set, finish skips SSL_shutdown on a connection that already failed.
    broken_ = true;
    return -1;
  }

  bool send_all(const char* data, size_t size) override {
    while (size > 0) {
      // Steps of at most 1 MiB keep each length within int.
      const int step = static_cast<int>(std::min<size_t>(size, 1 << 20));
      int n = SSL_write(ssl_, data, step);
      if (n <= 0) {
        ERR_clear_error();
        broken_ = true;
        return false;
      }
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }

  // No sendfile through TLS: the bytes are read here and encrypted by SSL_write.
  ssize_t send_file(int file_fd, uint64_t offset, size_t count) override {
    // At most 256 KiB per call, so the caller loops over a large file. pread's 0 at end of file is
    // returned as is.
    buf_.resize(std::min<size_t>(count, 256 * 1024));
    ssize_t n;
    do n = ::pread(file_fd, buf_.data(), buf_.size(), static_cast<off_t>(offset));
    while (n < 0 && errno == EINTR);
    if (n <= 0) return n;
    // Reports -1 if sending fails, even though bytes were read.
    return send_all(buf_.data(), static_cast<size_t>(n)) ? n : -1;
  }

  void finish() override {
    if (!broken_) SSL_shutdown(ssl_);
    ERR_clear_error();
  }

 private:
  SSL* ssl_;
  bool broken_ = false;
  std::vector<char> buf_;
};

}  // namespace

std::shared_ptr<TlsContext> TlsContext::load(const std::string& cert_file, const std::string& key_file,
                                             std::string* error) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx) {
    if (error) *error = last_error();
    return nullptr;
  }
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  // A client that closes without close_notify has simply finished.
  SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
  if (SSL_CTX_use_certificate_chain_file(ctx, cert_file.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, key_file.c_str(), SSL_FILETYPE_PEM) != 1 || SSL_CTX_check_private_key(ctx) != 1) {
    if (error) *error = last_error();
    SSL_CTX_free(ctx);
    return nullptr;
  }
  // The constructor is private, so load is the only way to make a context; that is why this uses
  // new rather than make_shared.
  return std::shared_ptr<TlsContext>(new TlsContext(ctx));
}

TlsContext::~TlsContext() { SSL_CTX_free(ctx_); }

std::unique_ptr<Stream> TlsContext::accept(int fd) const {
  SSL* ssl = SSL_new(ctx_);
  if (!ssl) {
    ERR_clear_error();
    return nullptr;
  }
  // On failure the SSL is freed, but the socket stays with the caller.
  if (SSL_set_fd(ssl, fd) != 1 || SSL_accept(ssl) != 1) {
    SSL_free(ssl);
    ERR_clear_error();
    return nullptr;
  }
  return std::make_unique<TlsStream>(ssl);
}

}  // namespace qs
