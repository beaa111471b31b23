#pragma once
// The world server's TLS identity: a key and a self-signed certificate, made
// at start or read from PEM files. Clients trust it only by its fingerprint
// (SHA-256 of the certificate's DER bytes), which the account service hands
// out with each ticket.
#include <memory>
#include <string>

#include "protocol/result.hpp"

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;

namespace duskmoor::server {

class TlsIdentity {
 public:
  // EC P-256 key; certificate for "localhost", valid for a year.
  static Result<TlsIdentity> generate();
  static Result<TlsIdentity> load(const std::string& certificate_pem, const std::string& key_pem);
  Status save(const std::string& certificate_pem, const std::string& key_pem) const;

  // 64 lower-case hex digits.
  std::string fingerprint() const;
  X509* certificate() const { return certificate_.get(); }
  EVP_PKEY* key() const { return key_.get(); }

 private:
  struct KeyFree {
    void operator()(EVP_PKEY* k) const;
  };
  struct CertFree {
    void operator()(X509* c) const;
  };
  std::shared_ptr<EVP_PKEY> key_;
  std::shared_ptr<X509> certificate_;
};

}  // namespace duskmoor::server
