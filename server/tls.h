// HTTPS for the disk and share hosts: a certificate and key loaded once, and
// the server side of the handshake for each accepted connection.
#pragma once

#include <memory>
#include <string>

#include "stream.h"

struct ssl_ctx_st;

namespace qs {

class TlsContext {
 public:
  // Loads a PEM certificate chain and its private key; nothing, with a reason, on failure.
  static std::shared_ptr<TlsContext> load(const std::string& cert_file, const std::string& key_file,
                                          std::string* error);
  ~TlsContext();
  TlsContext(const TlsContext&) = delete;
  TlsContext& operator=(const TlsContext&) = delete;

  // Completes the handshake on a connected socket; nothing when the client
  // gives up or refuses the certificate.
  std::unique_ptr<Stream> accept(int fd) const;

 private:
  explicit TlsContext(ssl_ctx_st* ctx) : ctx_(ctx) {}
  ssl_ctx_st* ctx_;
};

}  // namespace qs
