/*
 * Checks EAP credentials against a network's description settings and maps each verdict to an
 * authenticator status code. Authenticate checks in a fixed order, and the first failing check
 * decides: method, server CA fingerprint, then either the client certificate for TLS or the
 * domain, user name and password. Names compare case-insensitively without their domain or realm
 * parts. Fingerprints compare as upper-case hex with separators dropped. EapCredentialsComplete
 * tells the authenticator whether to check now or ask for credentials.
 */
#include "sim/eap_backend.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

// Method names as the description writes them, looked up case-insensitively.
constexpr struct {
    std::string_view name;
    ac_wire::Method method;
} kMethodNames[] = {
    {"leap", ac_wire::Method::kLeap}, {"peap", ac_wire::Method::kPeap},
    {"tls", ac_wire::Method::kTls},   {"ttls", ac_wire::Method::kTtls},
    {"md5", ac_wire::Method::kMd5},
};

bool SameNoCase(std::string_view a, std::string_view b) {
    // Sizes are compared first, so std::equal never reads past the end of b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Upper-case hex without separators ("ab:cd ef" -> "ABCDEF").
std::string NormalHex(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c)))
            out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    return out;
}

std::string HexOf(const std::vector<std::uint8_t>& bytes) {
    // Two digits per byte, so {0x0A, 0xFF} gives "0AFF", the same form NormalHex produces from the
    // description.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

bool Tunnelled(ac_wire::Method method) {
    return method == ac_wire::Method::kPeap || method == ac_wire::Method::kTtls;
}

// The user name and password the server checks: inside the tunnel when the client gave an inner
// name, else the outer identity and the method's password.
std::string_view CheckedName(const ac_wire::Credentials& c) {
    // A tunnelled method with no inner name falls back to the outer identity, but the password
    // checked is still the inner one.
    if (Tunnelled(c.method) && !c.innerUserName.empty())
        return c.innerUserName;
    return c.identity;
}

std::string_view CheckedPassword(const ac_wire::Credentials& c) {
    return Tunnelled(c.method) ? std::string_view(c.innerPassword) : std::string_view(c.password);
}

// "DOMAIN\user" and "user@realm" name the same user as "user".
std::string_view UserPart(std::string_view name) {
    if (auto slash = name.rfind('\\'); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    if (auto at = name.find('@'); at != std::string_view::npos)
        name = name.substr(0, at);
    return name;
}

}  // namespace

bool EapCredentialsComplete(const ac_wire::Credentials& c) {
    // TLS needs only a non-empty client certificate; every other method needs both a name and a
    // password.
    if (c.method == ac_wire::Method::kTls)
        return c.clientCertificate.has_value() && !c.clientCertificate->empty();
    return !CheckedName(c).empty() && !CheckedPassword(c).empty();
}

std::int32_t StatusOfVerdict(EapVerdict verdict) {
    switch (verdict) {
        case EapVerdict::kSuccess:
            return ac_status::kGenericSuccess;
        case EapVerdict::kIdentityRejected:
            return ac_status::kIdentityRejected;
        case EapVerdict::kPasswordRejected:
            return ac_status::kPasswordRejected;
        case EapVerdict::kMethodRejected:
            return ac_status::kEapMethodRejected;
        case EapVerdict::kServerCertificateInvalid:
            return ac_status::kInvalidServerCertificate;
        case EapVerdict::kClientCertificateRejected:
            return ac_status::kTlsCertificateRejected;
    }
    // An enum value outside the cases above maps to kFailure.
    return ac_status::kFailure;
}

EapVerdict DescriptionEapBackend::Authenticate(const ac_wire::Credentials& c) {
    const auto row =
        std::find_if(std::begin(kMethodNames), std::end(kMethodNames),
                     [&](const auto& r) { return SameNoCase(r.name, settings_.method); });
    // A method name in the settings that is not in the table rejects every client.
    if (row == std::end(kMethodNames) || row->method != c.method)
        return EapVerdict::kMethodRejected;
    // The client checks the server first: a CA it insists on must be the one that issued the
    // server's certificate.
    const bool certificateMethod =
        c.method != ac_wire::Method::kLeap && c.method != ac_wire::Method::kMd5;
    // The CA is checked only when the client names a CA and the settings give a fingerprint. LEAP
    // and MD5 are never checked.
    if (certificateMethod && c.caCertificate && !settings_.serverCaSha1.empty() &&
        HexOf(*c.caCertificate) != NormalHex(settings_.serverCaSha1)) {
        return EapVerdict::kServerCertificateInvalid;
    }
    if (c.method == ac_wire::Method::kTls) {
        // This relies on callers checking EapCredentialsComplete first, as Decide does, so the
        // certificate is present.
        const std::string presented = HexOf(*c.clientCertificate);
        const bool accepted =
            std::any_of(settings_.clientCertSha1.begin(), settings_.clientCertSha1.end(),
                        [&](const std::string& sha1) { return NormalHex(sha1) == presented; });
        return accepted ? EapVerdict::kSuccess : EapVerdict::kClientCertificateRejected;
    }
    // The domain is checked only for certificate methods, and only when the settings name one.
    if (!settings_.domain.empty() && certificateMethod && !SameNoCase(c.domain, settings_.domain))
        return EapVerdict::kIdentityRejected;
    if (!SameNoCase(UserPart(CheckedName(c)), UserPart(settings_.identity)))
        return EapVerdict::kIdentityRejected;
    // The password must match exactly, including case.
    if (CheckedPassword(c) != settings_.password)
        return EapVerdict::kPasswordRejected;
    return EapVerdict::kSuccess;
}

std::unique_ptr<EapBackend> MakeDescriptionEapBackend(const NetworkDesc& network) {
    // A network without eap settings has no backend, which Decide turns into kFailure.
    if (!network.eap)
        return nullptr;
    return std::make_unique<DescriptionEapBackend>(*network.eap);
}
