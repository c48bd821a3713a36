// Certificates made at run time for the certificate-store tests: a certification authority, and
// certificates it issues with the names, key usage and e-mail names a test needs, written as
// PKCS#12, PEM or DER files. Nothing here is committed as a key; every run makes fresh ones.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/hex_text.h"

namespace testcerts {

struct X509Free {
    void operator()(X509* p) const { X509_free(p); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

struct Issued {
    X509Ptr certificate;
    PkeyPtr key;
};

struct Request {
    // Subject attributes in encoded order, e.g. {{"DC", "com"}, {"CN", "Jo"}}.
    std::vector<std::pair<std::string, std::string>> subject;
    std::optional<std::string> emailAltName;  // rfc822 subject alternative name
    std::optional<std::string> keyUsage;      // e.g. "digitalSignature" (absent: no extension)
    bool authority = false;
    long serial = 1;
};

inline void AddExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (extension != nullptr) {
        X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    }
}

// A certificate for the request, signed by the issuer (self-signed when it is null).
inline Issued Make(const Request& request, const Issued* issuer = nullptr) {
    Issued made;
    made.key.reset(EVP_EC_gen("P-256"));
    made.certificate.reset(X509_new());
    X509* certificate = made.certificate.get();
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), request.serial);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 365L * 24 * 3600);
    X509_set_pubkey(certificate, made.key.get());
    X509_NAME* name = X509_get_subject_name(certificate);
    for (const auto& [field, value] : request.subject) {
        X509_NAME_add_entry_by_txt(name, field.c_str(), MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1,
                                   0);
    }
    X509* signer = issuer != nullptr ? issuer->certificate.get() : certificate;
    X509_set_issuer_name(certificate, X509_get_subject_name(signer));
    if (request.authority)
        AddExtension(certificate, signer, NID_basic_constraints, "critical,CA:TRUE");
    if (request.keyUsage)
        AddExtension(certificate, signer, NID_key_usage, "critical," + *request.keyUsage);
    if (request.emailAltName)
        AddExtension(certificate, signer, NID_subject_alt_name, "email:" + *request.emailAltName);
    X509_sign(certificate, issuer != nullptr ? issuer->key.get() : made.key.get(), EVP_sha256());
    return made;
}

inline Issued MakeAuthority(const std::string& commonName) {
    Request request;
    request.subject = {{"CN", commonName}};
    request.authority = true;
    request.keyUsage = "keyCertSign,cRLSign,digitalSignature";
    return Make(request);
}

// A PKCS#12 file of the certificate and its key; password null writes one without a password.
inline bool WritePkcs12(const std::filesystem::path& file, const Issued& issued,
                        const char* friendlyName, const char* password = nullptr) {
    PKCS12* pkcs12 = PKCS12_create(password, friendlyName, issued.key.get(),
                                   issued.certificate.get(), nullptr, 0, 0, 0, 0, 0);
    if (pkcs12 == nullptr)
        return false;
    unsigned char* der = nullptr;
    const int length = i2d_PKCS12(pkcs12, &der);
    PKCS12_free(pkcs12);
    if (length <= 0)
        return false;
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(der), length);
    OPENSSL_free(der);
    return true;
}

inline bool WriteCertificate(const std::filesystem::path& file, const Issued& issued, bool pem) {
    BIO* bio = BIO_new(BIO_s_mem());
    const int written = pem ? PEM_write_bio_X509(bio, issued.certificate.get())
                            : i2d_X509_bio(bio, issued.certificate.get());
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    if (written == 1 && length > 0)
        std::ofstream(file, std::ios::binary).write(data, length);
    BIO_free(bio);
    return written == 1;
}

// Uppercase hex SHA-1 thumbprint of a certificate.
inline std::string Thumbprint(const Issued& issued) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    X509_digest(issued.certificate.get(), EVP_sha1(), digest, &length);
    return HexText(std::span(digest, length));
}

}  // namespace testcerts
