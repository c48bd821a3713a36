// The certificates that TLS, TTLS and PEAP authentication use: lists a store for the
// certification page, selects a certificate by its SHA-1 thumbprint for a key method, and derives
// the user's domain from the selected client certificate.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win_types.h"

// What is kept of a certificate that has been looked at. Texts are absent when it has none.
struct CertificateDescription {
    std::optional<std::string> subjectCommonName;
    std::optional<std::string> issuerCommonName;
    std::optional<std::string> validTo;        // short date of the user's locale
    std::optional<std::string> validFromDate;  // short date of the user's locale
    std::optional<std::string> validFromTime;  // 24-hour time
    std::optional<std::string> friendlyName;
    std::optional<std::string> emailName;
    std::optional<std::string> rdnName;  // filled only when selected from "MY"
    std::vector<BYTE> thumbprint;
};

// What the credential calls receive as a certificate: the thumbprint, length first.
struct CertificateBlob {
    static constexpr size_t kCapacity = 152;
    DWORD length = 0;
    std::array<BYTE, kCapacity> bytes{};
};

// One entry of a store listing: its display text, uppercase-hex thumbprint and description.
struct CertificateListing {
    std::string display;
    std::string thumbprint;
    CertificateDescription description;
};

class CCertificate {
  public:
    enum Store { kStoreMy = 0, kStoreRoot = 1 };

    CCertificate();
    virtual ~CCertificate();
    CCertificate(const CCertificate&) = delete;
    CCertificate& operator=(const CCertificate&) = delete;

    // Lists a store ("MY" or "ROOT"): display texts and uppercase-hex thumbprints, one pair per
    // certificate. Returns the count (0 when the store cannot be opened).
    static int EnumCertificates(std::string_view storeName, std::vector<std::string>& displayNames,
                                std::vector<std::string>& thumbprints);

    // The same listing with each certificate's description; none when the store cannot be opened.
    static std::optional<std::vector<CertificateListing>> ListCertificates(
        std::string_view storeName);

    // Selects the certificate of a thumbprint in "ROOT" (root) or "MY"; an empty thumbprint clears
    // the selection. FALSE, with the previous selection kept, when no single certificate matches.
    BOOL Select(std::string_view thumbprint, BOOL root);
    // The selected certificate for the credential calls; null when nothing is selected.
    const CertificateBlob* GetHandle() const { return m_pBlob.get(); }
    BOOL GetEmailName(std::string& email) const;
    BOOL GetDomain(std::string& domain) const;
    const CertificateDescription& Description() const { return m_description; }
    Store SelectedStore() const { return m_store; }

    // The single certificate of a thumbprint: every certificate of "ROOT", or those of "MY" with a
    // signature key. None when there is no match, more than one, or the store cannot be read.
    static std::optional<CertificateDescription> FindCertificate(std::string_view thumbprint,
                                                                 BOOL root);

  private:
    std::unique_ptr<CertificateBlob> m_pBlob;
    CertificateDescription m_description;
    Store m_store = kStoreMy;
};
