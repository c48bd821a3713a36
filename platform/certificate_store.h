// The certificate stores: folders of certificate files standing in for the system stores "MY"
// (personal certificates with their private keys, as PKCS#12 files) and "ROOT" (trusted
// certification authorities, as PEM or DER files). Reading and importing go through libcrypto;
// this unit is the only one of the platform that sees its headers.
#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win_types.h"

// What a store knows of one certificate. Texts are absent when the certificate has none.
struct CertificateRecord {
    std::vector<BYTE> thumbprint;  // SHA-1 of the DER encoding
    std::optional<std::string> subjectCommonName;
    std::optional<std::string> issuerCommonName;
    std::optional<std::string> friendlyName;
    std::optional<std::string> emailName;  // subject alternative name, else e-mail attribute
    std::string rdnName;                   // subject attribute values, in encoded order, ", "
    std::time_t notBefore = 0;
    std::time_t notAfter = 0;
    // A private key came with the certificate and its key usage (when it has one) allows signing.
    bool hasSignatureKey = false;
    std::filesystem::path file;
};

class CertificateStore {
  public:
    enum class Kind { kMy, kRoot };

    // The folder holding the stores: <home>/certificates when home is given, else the folder set
    // by SetRootFolder, else under the home set by SetSimulatedHome (--home), else under
    // $NETPANEL_HOME, else $XDG_CONFIG_HOME/netpanel/certificates (~/.config when unset).
    static std::filesystem::path DefaultRootFolder(const std::filesystem::path& home = {});
    // Overrides the folder for this process (tests); empty restores the default.
    static void SetRootFolder(const std::filesystem::path& folder);

    // The store kind of a system store name: "MY" or "ROOT" without regard to case.
    static std::optional<Kind> KindOfName(std::string_view name);

    // Opens a store under the root folder. A store folder that does not exist yet is an empty
    // store; one that cannot be read gives none.
    static std::optional<CertificateStore> Open(Kind kind, const std::filesystem::path& root = {});

    // Every certificate of the store, in file-name order. Files that cannot be read are skipped
    // with a trace; *skipped counts them.
    std::vector<CertificateRecord> Certificates(int* skipped = nullptr) const;

    // Adds a certificate file to the store: a PKCS#12 file without a password to "MY", a PEM or
    // DER certificate to "ROOT". The file is checked completely first and written to the store
    // under a new name in one rename, so a refused file leaves the store unchanged. The same
    // certificate imported twice is kept twice. FALSE with *error set when refused.
    BOOL Import(const std::filesystem::path& file, CertificateRecord* imported,
                std::string* error) const;

    Kind kind() const { return m_kind; }
    const std::filesystem::path& folder() const { return m_folder; }

  private:
    CertificateStore(Kind kind, std::filesystem::path folder)
        : m_kind(kind), m_folder(std::move(folder)) {}

    Kind m_kind;
    std::filesystem::path m_folder;
};

// Dates and times of the user's locale, in local time: the short date ("%x") and the time of day
// on a 24-hour clock.
std::string FormatShortDate(std::time_t when);
std::string FormatTime24(std::time_t when);
