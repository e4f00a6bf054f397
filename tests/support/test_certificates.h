// Certificates for HTTPS tests, made at run time with OpenSSL: a test CA and
// leaves for the emulator to serve, good and bad.
#pragma once

#include <string>

namespace quarrow::test {

struct CertificateFiles {
  std::string cert;  // PEM certificate
  std::string key;   // PEM private key
};

enum class Leaf {
  good,         // 127.0.0.1 and localhost (subjectAltName IP and DNS), signed by the CA
  expired,      // the same names, signed by the CA, validity ended yesterday
  wrong_name,   // only DNS:example.invalid, signed by the CA
  self_signed,  // 127.0.0.1 and localhost, signed by its own key
};

const char* leaf_name(Leaf leaf);

// Everything lives in a temporary folder removed by the destructor.
class TestCertificates {
 public:
  TestCertificates();
  ~TestCertificates();
  TestCertificates(const TestCertificates&) = delete;
  TestCertificates& operator=(const TestCertificates&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // The CA's certificate: the file a client trusts (CURLOPT_CAINFO).
  const std::string& ca_file() const { return ca_.cert; }
  const CertificateFiles& leaf(Leaf which) const;

 private:
  std::string dir_;
  std::string error_;
  CertificateFiles ca_, good_, expired_, wrong_name_, self_signed_;
};

}  // namespace quarrow::test
