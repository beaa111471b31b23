/*
 * Makes, reads, writes and fingerprints a certificate together with its private key. generate
 * builds a self-signed P-256 pair for localhost, while load takes a pair from two PEM files and
 * accepts it only when the key fits the certificate. save writes that same form, and fingerprint
 * covers the certificate alone, so it does not change when a saved pair is loaded again. Each
 * OpenSSL key or certificate is handed to the identity as soon as it exists, so an early return
 * frees it.
 */
#include "server/world/certificate.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cstdio>

#include "protocol/openssl_error.hpp"
#include "server/common/secrets.hpp"

namespace duskmoor::server {

namespace {

// unique_ptr does not call its deleter on null, so a failed fopen never reaches fclose.
struct FileClose {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileClose>;

}  // namespace

void TlsIdentity::KeyFree::operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
void TlsIdentity::CertFree::operator()(X509* c) const { X509_free(c); }

Result<TlsIdentity> TlsIdentity::generate() {
  TlsIdentity id;
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  if (key == nullptr) return fail("chave TLS: " + protocol::openssl_error_text("falha ao gerar"));
  id.key_.reset(key, KeyFree{});
  X509* cert = X509_new();
  if (cert == nullptr) return fail("certificado TLS: sem memória");
  id.certificate_.reset(cert, CertFree{});

  unsigned char serial_bytes[16];
  if (RAND_bytes(serial_bytes, sizeof serial_bytes) != 1) return fail("certificado TLS: gerador aleatório indisponível");
  // The top bit of the first byte is the sign in DER; clearing it turns 0xFF into 0x7F.
  serial_bytes[0] &= 0x7F;  // a positive serial number
  BIGNUM* serial = BN_bin2bn(serial_bytes, sizeof serial_bytes, nullptr);
  // From here ok chains the steps: after the first failure the remaining ones are skipped, and the
  // error text is fetched once at the end.
  bool ok = serial != nullptr && BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert)) != nullptr;
  BN_free(serial);
  // Versions count from zero, so 2 means X.509 v3, which extensions need.
  ok = ok && X509_set_version(cert, 2) == 1;
  // Starts a minute in the past so that a peer whose clock runs slightly behind still accepts it.
  ok = ok && X509_gmtime_adj(X509_getm_notBefore(cert), -60) != nullptr;
  ok = ok && X509_gmtime_adj(X509_getm_notAfter(cert), 365L * 24 * 60 * 60) != nullptr;
  ok = ok && X509_set_pubkey(cert, key) == 1;
  X509_NAME* name = X509_get_subject_name(cert);
  ok = ok && X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                        reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0) == 1;
  ok = ok && X509_set_issuer_name(cert, name) == 1;
  if (ok) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Issuer and subject are the same certificate, since it signs itself.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "DNS:localhost");
    ok = san != nullptr && X509_add_ext(cert, san, -1) == 1;
    X509_EXTENSION_free(san);
  }
  // Signing comes last because the signature covers all the fields set above; it returns the
  // signature's size, or 0 on failure.
  ok = ok && X509_sign(cert, key, EVP_sha256()) > 0;
  if (!ok) return fail("certificado TLS: " + protocol::openssl_error_text("falha ao montar"));
  return id;
}

Result<TlsIdentity> TlsIdentity::load(const std::string& certificate_pem, const std::string& key_pem) {
  TlsIdentity id;
  File cert_file(std::fopen(certificate_pem.c_str(), "rb"));
  if (!cert_file) return fail(certificate_pem + ": não foi possível abrir");
  X509* cert = PEM_read_X509(cert_file.get(), nullptr, nullptr, nullptr);
  if (cert == nullptr) return fail(certificate_pem + ": " + protocol::openssl_error_text("certificado inválido"));
  id.certificate_.reset(cert, CertFree{});
  File key_file(std::fopen(key_pem.c_str(), "rb"));
  if (!key_file) return fail(key_pem + ": não foi possível abrir");
  EVP_PKEY* key = PEM_read_PrivateKey(key_file.get(), nullptr, nullptr, nullptr);
  if (key == nullptr) return fail(key_pem + ": " + protocol::openssl_error_text("chave inválida"));
  id.key_.reset(key, KeyFree{});
  if (X509_check_private_key(cert, key) != 1) return fail(key_pem + ": a chave não corresponde ao certificado");
  return id;
}

Status TlsIdentity::save(const std::string& certificate_pem, const std::string& key_pem) const {
  File cert_file(std::fopen(certificate_pem.c_str(), "wb"));
  if (!cert_file || PEM_write_X509(cert_file.get(), certificate_.get()) != 1) {
    return fail(certificate_pem + ": não foi possível gravar");
  }
  // The key is readable by its owner only.
  mode_t old_mask = ::umask(077);
  // fopen creates files with mode 0666 less the mask, so 077 leaves 0600 for a new one. The mask
  // belongs to the whole process, hence its return right after the open.
  File key_file(std::fopen(key_pem.c_str(), "wb"));
  ::umask(old_mask);
  if (!key_file || PEM_write_PrivateKey(key_file.get(), key_.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return fail(key_pem + ": não foi possível gravar");
  }
  return {};
}

std::string TlsIdentity::fingerprint() const {
  unsigned char* der = nullptr;
  // Given a null pointer, i2d_X509 allocates the DER buffer itself, which must be released with
  // OPENSSL_free. On failure the fingerprint is empty.
  int length = i2d_X509(certificate_.get(), &der);
  if (length <= 0) return {};
  std::string hex = sha256_hex(std::string_view(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length)));
  OPENSSL_free(der);
  return hex;
}

}  // namespace duskmoor::server
