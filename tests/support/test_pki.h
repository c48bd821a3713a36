// A small public-key infrastructure made at test time for real 802.1X exchanges: a certification
// authority, a RADIUS server's certificate it issued, client certificates as PKCS#12 files with
// friendly names, and a second, unrelated authority with a client of its own (what a server must
// refuse and a peer must not trust). Files go into a folder the test owns; nothing is committed.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/certificate_store.h"
#include "tests/support/test_certificates.h"

namespace testcerts {

struct TestPki {
    Issued authority = MakeAuthority("Netpanel Test CA");
    Issued server = MakeServer(authority, "radius.corp.example", 2);
    Issued client = MakeClient(authority, "jo", "jo@corp.example", 3);
    Issued rogueAuthority = MakeAuthority("Rogue CA");
    Issued rogueClient = MakeClient(rogueAuthority, "jo", "jo@corp.example", 4);

    static Issued MakeServer(const Issued& issuer, const std::string& commonName, long serial) {
        Request request;
        request.subject = {{"CN", commonName}};
        request.keyUsage = "digitalSignature,keyEncipherment";
        request.serial = serial;
        return Make(request, &issuer);
    }
    static Issued MakeClient(const Issued& issuer, const std::string& commonName,
                             const std::string& email, long serial) {
        Request request;
        request.subject = {{"CN", commonName}};
        request.emailAltName = email;
        request.keyUsage = "digitalSignature";
        request.serial = serial;
        return Make(request, &issuer);
    }

    // Writes the server's files into folder: server.p12 (certificate and key, no password) and
    // client_ca.pem (the authority it trusts for client certificates).
    bool WriteServerFiles(const std::filesystem::path& folder) const {
        return WritePkcs12(folder / "server.p12", server, "RADIUS server") &&
               WriteCertificate(folder / "client_ca.pem", authority, true);
    }

    // Imports both authorities into ROOT (the rogue one as DER) and both clients into MY
    // ("Jo" and "Jo (rogue)") of the stores under root. False with *error on the first failure.
    bool FillStores(const std::filesystem::path& root, const std::filesystem::path& scratch,
                    std::string* error) const {
        const auto my = CertificateStore::Open(CertificateStore::Kind::kMy, root);
        const auto trusted = CertificateStore::Open(CertificateStore::Kind::kRoot, root);
        if (!my || !trusted) {
            *error = "cannot open the stores under " + root.string();
            return false;
        }
        const auto file = scratch / "import.tmp";
        const auto import = [&](const CertificateStore& store, bool written) {
            const bool done = written && store.Import(file, nullptr, error);
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
            return done;
        };
        return import(*trusted, WriteCertificate(file, authority, true)) &&
               import(*trusted, WriteCertificate(file, rogueAuthority, false)) &&
               import(*my, WritePkcs12(file, client, "Jo")) &&
               import(*my, WritePkcs12(file, rogueClient, "Jo (rogue)"));
    }
};

}  // namespace testcerts
