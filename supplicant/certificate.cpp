/*
 * Lists and looks up certificates in the "MY" and "ROOT" stores, and keeps one selected
 * certificate in each CCertificate. ListCertificates opens a store by name and turns each record
 * into a description, a display text and a hex thumbprint; EnumCertificates splits that listing
 * into two parallel vectors. Select has FindCertificate find the single match for a thumbprint,
 * then stores the thumbprint bytes as a blob, the description and the store. GetEmailName and
 * GetDomain read only that stored description, so they answer nothing until Select has succeeded.
 */
#include "supplicant/certificate.h"

#include <algorithm>

#include "config/text_helpers.h"
#include "platform/case_fold.h"
#include "platform/certificate_store.h"
#include "platform/trace.h"

namespace {

// Indexed by the root flag, 0 for "MY" and 1 for "ROOT", the same order as the Store enum; it
// serves only the trace text.
constexpr std::string_view kStoreNames[] = {"MY", "ROOT"};

// The bytes are first copied one per character, then BytesToHex rewrites the string in place as
// hex digits.
std::string HexText(const std::vector<BYTE>& bytes) {
    std::string text(bytes.begin(), bytes.end());
    BytesToHex(text);
    return text;
}

// The rdn name is copied only when withRdn is set: FindCertificate passes it for "MY" selections
// only, and ListCertificates never passes it. The dates are formatted as text, while the
// thumbprint stays raw bytes.
CertificateDescription DescriptionOf(const CertificateRecord& record, bool withRdn) {
    CertificateDescription description;
    description.subjectCommonName = record.subjectCommonName;
    description.issuerCommonName = record.issuerCommonName;
    description.validTo = FormatShortDate(record.notAfter);
    description.validFromDate = FormatShortDate(record.notBefore);
    description.validFromTime = FormatTime24(record.notBefore);
    description.friendlyName = record.friendlyName;
    description.emailName = record.emailName;
    if (withRdn)
        description.rdnName = record.rdnName;
    description.thumbprint = record.thumbprint;
    return description;
}

// "MY" compared without regard to case (so "My" and "my" count).
bool IsPersonalStoreName(std::string_view name) {
    return EqualsFolded(name, "MY");
}

}  // namespace

CCertificate::CCertificate() = default;
CCertificate::~CCertificate() = default;

std::optional<std::vector<CertificateListing>> CCertificate::ListCertificates(
    std::string_view storeName) {
    // A std::string copy is taken because the trace needs a null-terminated text, which a
    // string_view does not guarantee.
    const std::string name(storeName);
    // A store name that KindOfName does not know yields no kind and ends in the same trace and
    // nullopt as a store that fails to open.
    std::optional<CertificateStore::Kind> kind = CertificateStore::KindOfName(storeName);
    std::optional<CertificateStore> store =
        kind ? CertificateStore::Open(*kind) : std::optional<CertificateStore>();
    if (!store) {
        Trace("Failed to open certificate store named '%s'.\n", name.c_str());
        return std::nullopt;
    }
    const bool personal = IsPersonalStoreName(storeName);
    std::vector<CertificateListing> listing;
    for (const CertificateRecord& record : store->Certificates()) {
        CertificateListing entry;
        entry.description = DescriptionOf(record, false);
        // The display text falls back from the friendly name to the subject common name, then to
        // an empty text.
        entry.display = entry.description.friendlyName.value_or(
            entry.description.subjectCommonName.value_or(std::string()));
        if (personal)
            entry.display += "   [Issued: " + entry.description.validFromDate.value_or("") + "]";
        // The listing's thumbprint is hex text, while description.thumbprint keeps the raw bytes.
        entry.thumbprint = HexText(record.thumbprint);
        listing.push_back(std::move(entry));
    }
    return listing;
}

int CCertificate::EnumCertificates(std::string_view storeName,
                                   std::vector<std::string>& displayNames,
                                   std::vector<std::string>& thumbprints) {
    std::optional<std::vector<CertificateListing>> listing = ListCertificates(storeName);
    if (!listing)
        return 0;
    // The vectors are appended to and never cleared, so the result is this listing's count, not
    // the vectors' sizes.
    for (CertificateListing& entry : *listing) {
        displayNames.push_back(std::move(entry.display));
        thumbprints.push_back(std::move(entry.thumbprint));
    }
    return static_cast<int>(listing->size());
}

std::optional<CertificateDescription> CCertificate::FindCertificate(std::string_view thumbprint,
                                                                    BOOL root) {
    // Each pair of digits is one byte; an odd last digit is dropped.
    std::string wanted(thumbprint);
    // After this step wanted holds bytes, one per character, ready for the byte-wise compare
    // below.
    HexToBytes(wanted);
    const CertificateStore::Kind kind =
        root ? CertificateStore::Kind::kRoot : CertificateStore::Kind::kMy;
    const std::string name(kStoreNames[root ? 1 : 0]);
    std::optional<CertificateStore> store = CertificateStore::Open(kind);
    if (!store) {
        Trace("Failed to open certificate store named '%s'.\n", name.c_str());
        return std::nullopt;
    }
    std::optional<CertificateDescription> found;
    int examined = 0;
    for (const CertificateRecord& record : store->Certificates()) {
        // In "MY" only certificates with a signature key are examined and counted; in "ROOT" every
        // certificate is.
        if (!root && !record.hasSignatureKey)
            continue;
        ++examined;
        // Lengths are compared first, so std::equal never reads past wanted. Each char is cast to
        // BYTE so that bytes above 0x7F compare equal even where char is signed.
        if (record.thumbprint.size() != wanted.size() ||
            !std::equal(record.thumbprint.begin(), record.thumbprint.end(), wanted.begin(),
                        [](BYTE a, char b) { return a == static_cast<BYTE>(b); })) {
            continue;
        }
        // A second match returns none at once, discarding the first, so a thumbprint shared by two
        // certificates selects nothing.
        if (found) {
            Trace("More than one certificate matched.\n");
            return std::nullopt;
        }
        found = DescriptionOf(record, !root);
    }
    // The count is of certificates examined, not of matches; examined == 1 picks the singular
    // "certificate".
    if (!found)
        Trace("Found %d certificate%s; but none matched.\n", examined, examined == 1 ? "" : "s");
    return found;
}

BOOL CCertificate::Select(std::string_view thumbprint, BOOL root) {
    // Clearing always succeeds and leaves m_store as it was.
    if (thumbprint.empty()) {
        m_pBlob.reset();
        m_description = {};
        return TRUE;
    }
    std::optional<CertificateDescription> found = FindCertificate(thumbprint, root);
    // A thumbprint longer than the blob's capacity is refused, so the copy below always fits. On
    // any FALSE the previous selection stays in place.
    if (!found || found->thumbprint.size() > CertificateBlob::kCapacity)
        return FALSE;
    auto blob = std::make_unique<CertificateBlob>();
    blob->length = static_cast<DWORD>(found->thumbprint.size());
    std::copy(found->thumbprint.begin(), found->thumbprint.end(), blob->bytes.begin());
    m_pBlob = std::move(blob);
    m_description = std::move(*found);
    m_store = root ? kStoreRoot : kStoreMy;
    return TRUE;
}

BOOL CCertificate::GetEmailName(std::string& email) const {
    // A selection is required, and an empty e-mail name counts the same as none.
    if (!m_pBlob || !m_description.emailName || m_description.emailName->empty())
        return FALSE;
    email = *m_description.emailName;
    return TRUE;
}

BOOL CCertificate::GetDomain(std::string& domain) const {
    std::string email;
    if (GetEmailName(email)) {
        const size_t at = email.find('@');
        // Exactly one '@' is required: "a@b@c" and a name with no '@' both give FALSE.
        if (at == std::string::npos || email.find('@', at + 1) != std::string::npos)
            return FALSE;
        std::string host = email.substr(at + 1);
        // Only the last two labels: mail.example.com gives example.com.
        const size_t last = host.rfind('.');
        // last > 0 keeps last - 1 from wrapping when the host starts with '.'; "example.com" has
        // no earlier dot and is kept whole.
        if (last != std::string::npos && last > 0) {
            const size_t previous = host.rfind('.', last - 1);
            if (previous != std::string::npos)
                host = host.substr(previous + 1);
        }
        // "user@" leaves an empty host and gives FALSE.
        if (host.empty())
            return FALSE;
        domain = host;
        return TRUE;
    }
    // The rdn fallback runs only when there is no usable e-mail name; a malformed one has already
    // returned FALSE above. Since the rdn name is filled only for "MY" selections, the fallback
    // works only for certificates selected from "MY".
    if (!m_pBlob || !m_description.rdnName || !m_description.friendlyName)
        return FALSE;
    const std::string& rdn = *m_description.rdnName;
    // Example: rdn "X, CORP, Users, Bob" with friendly name "Bob" gives before "X, CORP"; its last
    // ", " yields "CORP". With rdn "CORP, Users, Bob" there is no separator, and the whole "CORP"
    // is used.
    const size_t place = rdn.find(", Users, " + *m_description.friendlyName);
    if (place == std::string::npos)
        return FALSE;
    const std::string before = rdn.substr(0, place);
    const size_t separator = before.rfind(", ");
    domain = separator == std::string::npos ? before : before.substr(separator + 2);
    return TRUE;
}
