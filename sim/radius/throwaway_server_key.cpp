/*
 * Makes a two-level certificate chain in memory with OpenSSL: a self-signed authority and a server
 * certificate it signs, each on a fresh P-256 key. Sign fills in and signs one certificate for
 * either role. Only the server certificate and its key are packed into PKCS#12 bytes, while the
 * authority and its key are freed on return.
 */
#include "sim/radius/throwaway_server_key.h"

#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace {

struct X509Free {
    void operator()(X509* p) const { X509_free(p); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct Pkcs12Free {
    void operator()(PKCS12* p) const { PKCS12_free(p); }
};

// With a null issuer the certificate names and signs itself, which makes the authority
// self-signed; the critical basic constraints extension says whether it may act as a CA.
bool Sign(X509* certificate, X509* issuer, EVP_PKEY* issuerKey, EVP_PKEY* key,
          const std::string& commonName, long serial, bool authority) {
    // Version value 2 means an X.509 v3 certificate, which extensions require.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
    // Valid from an hour ago, so small clock differences do not reject it, until thirty days
    // ahead.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 30L * 24 * 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    X509_set_issuer_name(certificate,
                         X509_get_subject_name(issuer != nullptr ? issuer : certificate));
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer != nullptr ? issuer : certificate, certificate, nullptr,
                   nullptr, 0);
    X509_EXTENSION* extension =
        X509V3_EXT_conf_nid(nullptr, &context, NID_basic_constraints,
                            authority ? "critical,CA:TRUE" : "critical,CA:FALSE");
    if (extension == nullptr)
        return false;
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
    return X509_sign(certificate, issuerKey, EVP_sha256()) > 0;
}

}  // namespace

std::string MakeThrowawayServerPkcs12(const std::string& commonName) {
    const std::unique_ptr<EVP_PKEY, PkeyFree> authorityKey(EVP_EC_gen("P-256"));
    const std::unique_ptr<EVP_PKEY, PkeyFree> serverKey(EVP_EC_gen("P-256"));
    const std::unique_ptr<X509, X509Free> authority(X509_new());
    const std::unique_ptr<X509, X509Free> server(X509_new());
    if (!authorityKey || !serverKey || !authority || !server)
        return {};
    if (!Sign(authority.get(), nullptr, authorityKey.get(), authorityKey.get(),
              "Throwaway RADIUS CA", 1, true) ||
        !Sign(server.get(), authority.get(), authorityKey.get(), serverKey.get(), commonName, 2,
              false)) {
        return {};
    }
    // No password, no extra certificates and zeros for the library defaults; the authority is left
    // out, so the file holds just the server certificate and key.
    const std::unique_ptr<PKCS12, Pkcs12Free> pkcs12(PKCS12_create(
        nullptr, "RADIUS server", serverKey.get(), server.get(), nullptr, 0, 0, 0, 0, 0));
    if (!pkcs12)
        return {};
    unsigned char* der = nullptr;
    const int length = i2d_PKCS12(pkcs12.get(), &der);
    if (length <= 0)
        return {};
    // i2d_PKCS12 allocated der itself, so the bytes are copied and the buffer handed back to
    // OpenSSL's allocator.
    std::string bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return bytes;
}
