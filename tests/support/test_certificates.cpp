/*
 * Makes a throwaway certificate authority and four server certificates (good, expired, wrong name,
 * self-signed) in a temporary folder, each saved as a PEM certificate file and a PEM key file. The
 * constructor makes keys with new_key, builds and signs each certificate with make_cert, and
 * writes both files with write_pem. Failures do not throw; they leave a message in error_. The
 * destructor removes the folder, and leaf() and leaf_name() map a Leaf value to its files and to
 * its name.
 */
#include "test_certificates.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

namespace quarrow::test {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

// Seconds in one day, the unit of every validity offset below.
constexpr long kDay = 24 * 60 * 60;

struct Subject {
  const char* common_name;
  const char* alt_names;  // subjectAltName value, nullptr for the CA
  // Negative values lie in the past, so -kDay means valid since a day ago.
  long valid_from;        // seconds from now
  long valid_until;
};

// An EC key on the P-256 curve; the Key is null when generation fails.
Key new_key() { return Key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free); }

// Returns false when the config text gives no extension or it cannot be added; the built extension
// is freed here either way.
bool add_extension(X509* cert, X509V3_CTX* ctx, int nid, const char* value) {
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
  if (!ext) return false;
  const bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// Signed by the issuer, or by its own key when there is none.
Cert make_cert(const Subject& s, EVP_PKEY* key, long serial, X509* issuer, EVP_PKEY* issuer_key) {
  Cert cert(X509_new(), X509_free);
  X509* x = cert.get();
  // A subject without alt names is the CA: it gets CA:TRUE and certificate-signing key usage, and
  // no serverAuth or subjectAltName.
  const bool ca = s.alt_names == nullptr;
  // The value 2 means X.509 version 3, which the extensions below need.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
  X509_gmtime_adj(X509_getm_notBefore(x), s.valid_from);
  X509_gmtime_adj(X509_getm_notAfter(x), s.valid_until);
  X509_set_pubkey(x, key);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Quarrow tests"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(s.common_name), -1, -1,
                             0);
  // With no issuer the certificate names itself as issuer, which makes it self-signed.
  X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The issuer, or the certificate itself, is set in the context so key-identifier extensions can
  // refer to the signing certificate.
  X509V3_set_ctx(&ctx, issuer ? issuer : x, x, nullptr, nullptr, 0);
  bool ok = add_extension(x, &ctx, NID_basic_constraints, ca ? "critical,CA:TRUE" : "critical,CA:FALSE") &&
            add_extension(x, &ctx, NID_key_usage, ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature") &&
            add_extension(x, &ctx, NID_subject_key_identifier, "hash");
  // Only issued certificates carry an authority key identifier; "always" makes the step fail when
  // the issuer's key id cannot be taken.
  if (ok && issuer) ok = add_extension(x, &ctx, NID_authority_key_identifier, "keyid:always");
  if (ok && !ca)
    ok = add_extension(x, &ctx, NID_ext_key_usage, "serverAuth") &&
         add_extension(x, &ctx, NID_subject_alt_name, s.alt_names);
  // Any failed step gives a null Cert, which save reports as an error.
  if (!ok || X509_sign(x, issuer_key ? issuer_key : key, EVP_sha256()) <= 0) return Cert(nullptr, X509_free);
  return cert;
}

// Writes the certificate when one is given, otherwise the private key, unencrypted.
bool write_pem(const std::string& path, X509* cert, EVP_PKEY* key) {
  BIO* bio = BIO_new_file(path.c_str(), "w");
  if (!bio) return false;
  const bool ok = cert ? PEM_write_bio_X509(bio, cert) == 1
                       : PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  BIO_free(bio);
  return ok;
}

}  // namespace

const char* leaf_name(Leaf leaf) {
  switch (leaf) {
    case Leaf::good: return "good";
    case Leaf::expired: return "expired";
    case Leaf::wrong_name: return "wrong_name";
    case Leaf::self_signed: return "self_signed";
  }
  // Reached only for values outside the enum.
  return "?";
}

TestCertificates::TestCertificates() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "quarrow-certs-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) {
    error_ = "cannot create a folder for the certificates";
    return;
  }
  dir_ = tmpl;
  const char kLocal[] = "IP:127.0.0.1,DNS:localhost";
  Key ca_key = new_key();
  if (!ca_key) {
    error_ = "cannot make a key";
    return;
  }
  // Serial 1, valid from a day ago for 30 days.
  Cert ca = make_cert({"Quarrow Test CA", nullptr, -kDay, 30 * kDay}, ca_key.get(), 1, nullptr, nullptr);
  // The file paths are set even when saving fails; only error_ records it, and a later failure
  // overwrites an earlier message.
  auto save = [&](const std::string& name, X509* cert, EVP_PKEY* key, CertificateFiles& files) {
    files = {dir_ + "/" + name + ".crt", dir_ + "/" + name + ".key"};
    if (!cert || !write_pem(files.cert, cert, nullptr) || !write_pem(files.key, nullptr, key))
      error_ = "cannot make the " + name + " certificate";
  };
  save("ca", ca.get(), ca_key.get(), ca_);
  struct Made {
    const char* name;
    Subject subject;
    bool self_signed;
    CertificateFiles& files;
  };
  // The expired leaf's window ended a day ago; the self_signed leaf is signed with its own key, so
  // it does not chain to the CA.
  Made leaves[] = {
      {"good", {"127.0.0.1", kLocal, -kDay, 30 * kDay}, false, good_},
      {"expired", {"127.0.0.1", kLocal, -30 * kDay, -kDay}, false, expired_},
      {"wrong_name", {"example.invalid", "DNS:example.invalid", -kDay, 30 * kDay}, false, wrong_name_},
      {"self_signed", {"127.0.0.1", kLocal, -kDay, 30 * kDay}, true, self_signed_},
  };
  // Leaf serials count up from 2, so no two certificates share one.
  long serial = 2;
  for (auto& m : leaves) {
    Key key = new_key();
    // A missing CA also ends the loop here, so the remaining leaves get no files.
    if (!key || !ca) {
      error_ = "cannot make a key";
      return;
    }
    Cert cert = m.self_signed ? make_cert(m.subject, key.get(), serial++, nullptr, nullptr)
                              : make_cert(m.subject, key.get(), serial++, ca.get(), ca_key.get());
    save(m.name, cert.get(), key.get(), m.files);
  }
}

TestCertificates::~TestCertificates() {
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

const CertificateFiles& TestCertificates::leaf(Leaf which) const {
  switch (which) {
    case Leaf::good: return good_;
    case Leaf::expired: return expired_;
    case Leaf::wrong_name: return wrong_name_;
    case Leaf::self_signed: return self_signed_;
  }
  // Fallback for values outside the enum.
  return good_;
}

}  // namespace quarrow::test
