#pragma once
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <array>
#include <stdexcept>
#include <string>

// Keys and certificates made at test time; none is ever committed.
namespace tw::testsupport {

inline std::string bioText(BIO* bio) {
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(length));
}

struct KeyPair {
  std::string privatePEM;  // PKCS#8
  std::string publicPEM;
};

inline KeyPair pemPair(EVP_PKEY* key) {
  KeyPair pair;
  BIO* priv = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(priv, key, nullptr, nullptr, 0, nullptr, nullptr);
  pair.privatePEM = bioText(priv);
  BIO_free(priv);
  BIO* pub = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(pub, key);
  pair.publicPEM = bioText(pub);
  BIO_free(pub);
  return pair;
}

// A P-256 key made for this test run.
inline KeyPair generateP256() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (key == nullptr) throw std::runtime_error("P-256 key generation failed");
  KeyPair pair = pemPair(key);
  EVP_PKEY_free(key);
  return pair;
}

// An RSA key in the forms the Google tests need.
struct RSAKey {
  std::string pkcs8PEM;  // -----BEGIN PRIVATE KEY-----
  std::string pkcs8DER;
  std::string pkcs1DER;  // RSAPrivateKey
  std::string publicPEM;
};

inline RSAKey generateRSA(unsigned bits = 2048) {
  EVP_PKEY* key = EVP_RSA_gen(bits);
  if (key == nullptr) throw std::runtime_error("RSA key generation failed");
  RSAKey out;
  const KeyPair pem = pemPair(key);
  out.pkcs8PEM = pem.privatePEM;
  out.publicPEM = pem.publicPEM;
  BIO* der8 = BIO_new(BIO_s_mem());
  i2d_PKCS8PrivateKeyInfo_bio(der8, key);
  out.pkcs8DER = bioText(der8);
  BIO_free(der8);
  unsigned char* der1 = nullptr;
  const int length = i2d_PrivateKey(key, &der1);
  out.pkcs1DER.assign(reinterpret_cast<const char*>(der1), static_cast<std::size_t>(length));
  OPENSSL_free(der1);
  EVP_PKEY_free(key);
  return out;
}

// One RSA key per test binary: RSA generation is slow under the sanitizers.
inline const RSAKey& sharedRSAKey() {
  static const RSAKey key = generateRSA();
  return key;
}

// A self-signed certificate for 127.0.0.1, made in memory.
struct TestCertificate {
  X509* certificate = nullptr;
  EVP_PKEY* key = nullptr;
  std::string certificatePEM;

  TestCertificate() {
    key = EVP_EC_gen("P-256");
    certificate = X509_new();
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600L * 24);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    for (const auto& ext : {std::array<const char*, 2>{"subjectAltName", "IP:127.0.0.1"},
                            std::array<const char*, 2>{"basicConstraints", "critical,CA:TRUE"}}) {
      X509_EXTENSION* extension = X509V3_EXT_conf(nullptr, &context, ext[0], ext[1]);
      X509_add_ext(certificate, extension, -1);
      X509_EXTENSION_free(extension);
    }
    X509_sign(certificate, key, EVP_sha256());
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate);
    certificatePEM = bioText(bio);
    BIO_free(bio);
  }
  ~TestCertificate() {
    X509_free(certificate);
    EVP_PKEY_free(key);
  }
  TestCertificate(const TestCertificate&) = delete;
  TestCertificate& operator=(const TestCertificate&) = delete;
};

}  // namespace tw::testsupport
