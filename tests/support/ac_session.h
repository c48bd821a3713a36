// Runs the 802.1X client library's calls for one adapter the way the supplicant does (global
// context, adapter iteration by MAC, credentials, authenticate, status queries), for tests that
// need an adapter authenticated or want to watch the statuses. Every context is released.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "supplicant/ac_client_library.h"

class AcSession {
  public:
    using Mac = std::array<std::uint8_t, 6>;

    // What one call returned: its context type (0 for the null handle) and status number.
    struct Answer {
        std::int32_t type = 0;
        std::int32_t status = 0;
    };

    explicit AcSession(const AcClientLibrary& library) : lib_(library) {}
    ~AcSession() { Close(); }
    AcSession(const AcSession&) = delete;
    AcSession& operator=(const AcSession&) = delete;

    // Finds the adapter of that MAC among the library's adapters. False when it is not listed or
    // the library reaches no authenticator.
    bool Open(const Mac& mac) {
        Close();
        AC_HANDLE global = lib_.GlobalOpenContextA("a_string");
        if (global == nullptr || lib_.ContextType(global) != AC_CONTEXT_GLOBAL) {
            lib_.ContextRelease(global);
            return false;
        }
        AC_HANDLE iterator = lib_.IterateAdapters(global);
        if (lib_.ContextType(iterator) == AC_CONTEXT_ITERATOR) {
            while (AC_HANDLE adapter = lib_.IterateAdaptersNext(iterator)) {
                Mac found{};
                AC_HANDLE macResult = lib_.AdapterGetMacAddress(adapter, found.data());
                const bool ok = lib_.ContextType(macResult) != AC_CONTEXT_STATUS;
                lib_.ContextRelease(macResult);
                if (ok && found == mac && adapter_ == nullptr)
                    adapter_ = lib_.ContextCopyHandle(adapter);
                lib_.ContextRelease(adapter);
            }
        }
        lib_.ContextRelease(iterator);
        lib_.ContextRelease(global);
        return adapter_ != nullptr && lib_.ContextType(adapter_) == AC_CONTEXT_ADAPTER;
    }

    void Close() {
        if (adapter_ != nullptr)
            lib_.ContextRelease(adapter_);
        adapter_ = nullptr;
    }

    AC_HANDLE adapter() const { return adapter_; }

    Answer Psk(const std::string& passphrase) {
        return Take(lib_.ContextConfigWpaPskAscii(adapter_, passphrase.c_str()));
    }
    Answer PskBinary(const std::vector<std::uint8_t>& key) {
        return Take(lib_.ContextConfigWpaPskBinary(adapter_, key.data(),
                                                   static_cast<std::uint32_t>(key.size())));
    }
    Answer Wpa(bool wpa) { return Take(lib_.ContextConfigWpa(adapter_, wpa ? 1 : 0)); }
    Answer Peap(const std::string& identity, const std::string& user, const std::string& password,
                const std::string& domain, const AcCertificate* ca = nullptr) {
        return Take(lib_.ContextConfigPeapCredentialsA(adapter_, identity.c_str(), ca, nullptr, 3,
                                                       user.c_str(), password.c_str(),
                                                       domain.c_str(), 1, 0));
    }
    Answer Tls(const std::string& identity, const AcCertificate* client,
               const AcCertificate* ca = nullptr) {
        return Take(
            lib_.ContextConfigTLSCredentialsA(adapter_, identity.c_str(), ca, client, "", 1, 0));
    }
    Answer Authenticate() { return Take(lib_.AdapterAuthenticate(adapter_, 1)); }
    Answer Stop() { return Take(lib_.AdapterAuthenticateStop(adapter_)); }
    Answer Query(std::uint32_t waitMs = 5000) { return Take(lib_.AdapterQuery(adapter_, waitMs)); }

    // Queries until an answer that ends an attempt (success with its key, a rejection, a
    // credentials request, no change, adapter removed) or maxQueries answers; returns the status
    // numbers seen, a credentials request as -3.
    std::vector<std::int32_t> Statuses(int maxQueries = 8) {
        std::vector<std::int32_t> seen;
        for (int i = 0; i < maxQueries; ++i) {
            const Answer a = Query();
            seen.push_back(a.type == AC_CONTEXT_CREDENTIALS ? -3 : a.status);
            if (a.type == AC_CONTEXT_CREDENTIALS || a.status == 69 || a.status == 33 ||
                a.status == 2 || (a.status >= 60 && a.status <= 70)) {
                break;
            }
        }
        return seen;
    }

    // Certificate blob of a thumbprint.
    static AcCertificate Certificate(const std::vector<std::uint8_t>& thumbprint) {
        AcCertificate c{};
        c.length = static_cast<std::uint32_t>(thumbprint.size());
        std::memcpy(c.bytes, thumbprint.data(), thumbprint.size());
        return c;
    }

  private:
    Answer Take(AC_HANDLE context) {
        Answer a;
        a.type = lib_.ContextType(context);
        if (a.type == AC_CONTEXT_STATUS)
            a.status = lib_.StatusNumber(context);
        lib_.ContextRelease(context);
        return a;
    }

    const AcClientLibrary& lib_;
    AC_HANDLE adapter_ = nullptr;
};

// Authenticates the adapter of that MAC with a pre-shared key through the library the supplicant
// loads, as the supplicant would; true once the authenticator reported the keys handed over.
inline bool AuthenticateWithPsk(const AcSession::Mac& mac, const std::string& passphrase) {
    const AcClientLibrary* library = GetAcClientLibrary();
    if (library == nullptr)
        return false;
    AcSession session(*library);
    if (!session.Open(mac))
        return false;
    session.Psk(passphrase);
    session.Authenticate();
    const std::vector<std::int32_t> seen = session.Statuses();
    return !seen.empty() && seen.back() == 69;
}
