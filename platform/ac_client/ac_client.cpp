// The exported Ac* calls. Each checks its handles in the context table, sends one request to the
// authenticator and turns the reply into a context: null for success, a status context for a
// failure or a reported status, a credentials request when the authenticator asks for one.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "platform/ac_client/ac_client_api.h"
#include "platform/ac_client/ac_context_table.h"
#include "platform/ac_client/ac_transport.h"
#include "platform/authenticator_wire.h"

namespace {

// Pairs a status number with its display text; a number missing from the table below is shown by
// AcStatusFormatA under a generic name.
struct StatusName {
    std::int32_t number;
    const char* name;
};

// Names of the status numbers, for AcStatusFormatA.
constexpr StatusName kStatusNames[] = {
    {1, "New adapter"},
    {2, "Adapter removed"},
    {3, "Not associated"},
    {4, "Not connected"},
    {10, "802.1X stopped"},
    {11, "802.1X generic invalid"},
    {12, "802.1X generic success"},
    {13, "802.1X connecting"},
    {14, "802.1X disconnected"},
    {15, "802.1X held"},
    {16, "802.1X authenticated"},
    {18, "802.1X acquired"},
    {19, "802.1X authenticating"},
    {20, "802.1X logoff"},
    {30, "Success"},
    {33, "No status change"},
    {41, "Failure"},
    {42, "Initialization failure: no authenticator reachable"},
    {43, "Out of context handles"},
    {45, "No more adapters"},
    {46, "Not an adapter context"},
    {47, "Not the correct context"},
    {49, "Not a global context"},
    {50, "Not an iterator context"},
    {51, "Null function parameter"},
    {52, "Null context"},
    {59, "Invalid parameter"},
    {60, "Client rejected"},
    {61, "Client identity rejected"},
    {62, "Client password rejected"},
    {63, "EAP method rejected"},
    {64, "Invalid server certificate"},
    {65, "Invalid server"},
    {66, "Invalid server identity"},
    {67, "No authentication server"},
    {68, "Success but invalid key"},
    {69, "Success, key received"},
    {70, "TLS certificate rejected"},
    {71, "Unexpected early success"},
    {72, "Unknown 802.1X status"},
    {73, "Waiting for key"},
};

// One table for the whole module, built on first use; every handle the exported calls hand out or
// accept is looked up here.
AcContextTable& Contexts() {
    static AcContextTable table;
    return table;
}

// Shared by every Exchange; AcHostSetTransport sets its host callback, which then serves all later
// requests.
AcTransport& Transport() {
    static AcTransport transport;
    return transport;
}

// The reply to one request; nullopt (an unreachable or garbled authenticator) is a status of
// initialisation failure for the caller.
std::optional<ac_wire::Reply> Exchange(const ac_wire::Request& request, std::uint32_t waitMs = 0) {
    // An empty frame means the request could not be encoded; it is reported like an unreachable
    // authenticator, and the transport is never called.
    const auto frame = ac_wire::EncodeRequest(request);
    if (frame.empty())
        return std::nullopt;
    // waitMs is 0 for every request except AcAdapterQuery's, which passes on its caller's wait.
    const auto answer = Transport().Call(frame, waitMs);
    if (!answer)
        return std::nullopt;
    auto reply = ac_wire::DecodeReply(*answer);
    // A reply for a different operation is discarded, so an answer to another request never passes
    // as this request's result.
    if (!reply || reply->op != request.op)
        return std::nullopt;
    return reply;
}

// The context a call returns for a reply: null for success, else a status context.
AC_HANDLE ResultContext(const std::optional<ac_wire::Reply>& reply) {
    // Every non-null result is a new status entry added to the table.
    if (!reply)
        return Contexts().AddStatus(ac_status::kInitializationFailure);
    if (reply->result == ac_status::kSuccess)
        return nullptr;
    return Contexts().AddStatus(reply->result);
}

// Looks up a context of the wanted type; on failure sets *error to the status context to return.
std::optional<AcContextRecord> Expect(AC_HANDLE handle, std::int32_t type, std::int32_t wrongType,
                                      AC_HANDLE* error) {
    // A null handle reports kNullContext whatever type was wanted; an unknown handle and a handle
    // of another type both report wrongType.
    if (handle == nullptr) {
        *error = Contexts().AddStatus(ac_status::kNullContext);
        return std::nullopt;
    }
    auto record = Contexts().Find(handle);
    if (!record || record->type != type) {
        *error = Contexts().AddStatus(wrongType);
        return std::nullopt;
    }
    // The record is returned by value, so the caller holds a copy and not the table's entry.
    return record;
}

std::optional<AcContextRecord> ExpectAdapter(AC_HANDLE handle, AC_HANDLE* error) {
    return Expect(handle, AC_CONTEXT_ADAPTER, ac_status::kNotAdapterContext, error);
}

// Copies a caller's text; false when it is longer than the wire carries.
bool CopyText(const char* text, std::string* out) {
    // A null text is sent as an empty string rather than refused.
    if (text == nullptr) {
        out->clear();
        return true;
    }
    // strnlen reads at most kMaxText + 1 bytes, which is enough to tell an over-long text from one
    // of exactly kMaxText; the latter is accepted.
    const std::size_t length = strnlen(text, ac_wire::kMaxText + 1);
    if (length > ac_wire::kMaxText)
        return false;
    out->assign(text, length);
    return true;
}

bool CopyCertificate(const AcCertificate* certificate,
                     std::optional<std::vector<std::uint8_t>>* out) {
    // Null leaves the optional empty, which differs from a zero-length certificate, sent as an
    // empty vector.
    if (certificate == nullptr) {
        out->reset();
        return true;
    }
    // A length beyond the fixed bytes array is refused before copying, so the copy stays inside
    // the structure.
    if (certificate->length > sizeof certificate->bytes)
        return false;
    *out = std::vector<std::uint8_t>(certificate->bytes, certificate->bytes + certificate->length);
    return true;
}

AC_HANDLE SendCredentials(AC_HANDLE adapter, ac_wire::Method method, const char* identity,
                          const char* password, const AcCertificate* caCertificate,
                          const AcCertificate* clientCertificate, const char* innerUserName,
                          const char* innerPassword, const char* domain, std::int32_t optionA,
                          std::int32_t optionB, std::int32_t optionC) {
    AC_HANDLE error = nullptr;
    // The adapter is checked first, so a bad handle is reported even when other arguments are bad
    // too.
    const auto record = ExpectAdapter(adapter, &error);
    if (!record)
        return error;
    ac_wire::Request request;
    request.op = ac_wire::Op::kCredentials;
    request.mac = record->mac;
    ac_wire::Credentials& c = request.credentials;
    c.method = method;
    c.optionA = optionA;
    c.optionB = optionB;
    c.optionC = optionC;
    // The fields are checked in this order and the checks stop at the first one too long; the
    // whole call then fails with kInvalidParameter and nothing is sent.
    if (!CopyText(identity, &c.identity) || !CopyText(password, &c.password) ||
        !CopyText(innerUserName, &c.innerUserName) || !CopyText(innerPassword, &c.innerPassword) ||
        !CopyText(domain, &c.domain) || !CopyCertificate(caCertificate, &c.caCertificate) ||
        !CopyCertificate(clientCertificate, &c.clientCertificate)) {
        return Contexts().AddStatus(ac_status::kInvalidParameter);
    }
    return ResultContext(Exchange(request));
}

// One request on one adapter that carries at most a number.
AC_HANDLE AdapterCall(AC_HANDLE adapter, ac_wire::Op op, std::int32_t value = 0) {
    AC_HANDLE error = nullptr;
    const auto record = ExpectAdapter(adapter, &error);
    if (!record)
        return error;
    ac_wire::Request request;
    request.op = op;
    request.mac = record->mac;
    // Operations such as kStop pass no value, so it goes out as 0.
    request.value = value;
    return ResultContext(Exchange(request));
}

AC_HANDLE SendKey(AC_HANDLE adapter, bool binary, const std::uint8_t* key, std::size_t length) {
    AC_HANDLE error = nullptr;
    const auto record = ExpectAdapter(adapter, &error);
    if (!record)
        return error;
    // Checked after the adapter, so a bad adapter handle is reported in preference to a null key.
    if (key == nullptr)
        return Contexts().AddStatus(ac_status::kNullParameter);
    // A key of exactly kMaxKey bytes is accepted.
    if (length > ac_wire::kMaxKey)
        return Contexts().AddStatus(ac_status::kInvalidParameter);
    ac_wire::Request request;
    request.op = ac_wire::Op::kPsk;
    request.mac = record->mac;
    request.binaryKey = binary;
    request.key.assign(key, key + length);
    return ResultContext(Exchange(request));
}

}  // namespace

extern "C" {

AC_HANDLE AcGlobalOpenContextA(const char* clientName) {
    // clientName is only checked for null; it is not put in the request.
    if (clientName == nullptr)
        return Contexts().AddStatus(ac_status::kNullParameter);
    ac_wire::Request request;
    request.op = ac_wire::Op::kHello;
    const auto reply = Exchange(request);
    // A failed hello yields a status context, never a global one.
    if (!reply || reply->result != ac_status::kSuccess)
        return ResultContext(reply);
    AcContextRecord record;
    record.type = AC_CONTEXT_GLOBAL;
    return Contexts().Add(std::move(record));
}

AC_HANDLE AcIterateAdapters(AC_HANDLE global) {
    AC_HANDLE error = nullptr;
    if (!Expect(global, AC_CONTEXT_GLOBAL, ac_status::kNotGlobalContext, &error))
        return error;
    ac_wire::Request request;
    request.op = ac_wire::Op::kListAdapters;
    auto reply = Exchange(request);
    if (!reply || reply->result != ac_status::kSuccess)
        return ResultContext(reply);
    AcContextRecord record;
    record.type = AC_CONTEXT_ITERATOR;
    // The iterator keeps the adapter list of this one reply; adapters that appear later need a new
    // AcIterateAdapters call.
    record.adapters = std::move(reply->adapters);
    return Contexts().Add(std::move(record));
}

AC_HANDLE AcIterateAdaptersNext(AC_HANDLE iterator) {
    AC_HANDLE error = nullptr;
    if (!Expect(iterator, AC_CONTEXT_ITERATOR, ac_status::kNotIteratorContext, &error))
        return error;
    const auto mac = Contexts().NextAdapter(iterator);
    // An exhausted list returns null, which here means no more adapters rather than success.
    if (!mac)
        return nullptr;
    AcContextRecord record;
    record.type = AC_CONTEXT_ADAPTER;
    record.mac = *mac;
    // Each adapter returned is a new table entry holding its MAC, which every adapter call copies
    // into its request.
    return Contexts().Add(std::move(record));
}

AC_HANDLE AcAdapterGetMacAddress(AC_HANDLE adapter, uint8_t mac[6]) {
    AC_HANDLE error = nullptr;
    const auto record = ExpectAdapter(adapter, &error);
    if (!record)
        return error;
    if (mac == nullptr)
        return Contexts().AddStatus(ac_status::kNullParameter);
    // Copies record->mac.size() bytes into the caller's 6-byte array.
    std::memcpy(mac, record->mac.data(), record->mac.size());
    return nullptr;
}

AC_HANDLE AcContextCopyHandle(AC_HANDLE context) {
    AC_HANDLE error = nullptr;
    // Only adapter contexts can be copied; the copy is a new handle whose record equals the
    // original's.
    auto record = ExpectAdapter(context, &error);
    if (!record)
        return error;
    return Contexts().Add(std::move(*record));
}

AC_HANDLE AcAdapterAuthenticate(AC_HANDLE adapter, int32_t start) {
    return AdapterCall(adapter, ac_wire::Op::kAuthenticate, start);
}

AC_HANDLE AcAdapterAuthenticateStop(AC_HANDLE adapter) {
    return AdapterCall(adapter, ac_wire::Op::kStop);
}

AC_HANDLE AcAdapterQuery(AC_HANDLE adapter, uint32_t waitMs) {
    AC_HANDLE error = nullptr;
    const auto record = ExpectAdapter(adapter, &error);
    if (!record)
        return error;
    ac_wire::Request request;
    request.op = ac_wire::Op::kQuery;
    request.mac = record->mac;
    request.waitMs = waitMs;
    // The same wait is put in the request and also handed to the transport call.
    const auto reply = Exchange(request, waitMs);
    if (!reply)
        return Contexts().AddStatus(ac_status::kInitializationFailure);
    // A credentials request becomes a context of its own carrying the adapter's MAC, for the
    // caller to answer through one of the credential calls.
    if (reply->kind == ac_wire::ReplyKind::kCredentialsRequest) {
        AcContextRecord credentials;
        credentials.type = AC_CONTEXT_CREDENTIALS;
        credentials.mac = record->mac;
        return Contexts().Add(std::move(credentials));
    }
    // Unlike ResultContext, a success result here also produces a status context, so a reply that
    // arrives always yields a non-null handle.
    return Contexts().AddStatus(reply->result);
}

int32_t AcContextType(AC_HANDLE context) {
    // Null and unknown handles both give AC_CONTEXT_NONE.
    if (context == nullptr)
        return AC_CONTEXT_NONE;
    const auto record = Contexts().Find(context);
    return record ? record->type : AC_CONTEXT_NONE;
}

int32_t AcStatusNumber(AC_HANDLE context) {
    // Returns status numbers directly rather than contexts, so a bad argument adds nothing to the
    // table.
    if (context == nullptr)
        return ac_status::kNullContext;
    const auto record = Contexts().Find(context);
    if (!record || record->type != AC_CONTEXT_STATUS)
        return ac_status::kNotCorrectContext;
    return record->status;
}

int32_t AcStatusFormatA(AC_HANDLE status, char* buffer, uint32_t size) {
    const auto record = Contexts().Find(status);
    // Errors here return -1 instead of a status context, and nothing is added to the table.
    if (!record || record->type != AC_CONTEXT_STATUS || buffer == nullptr || size == 0)
        return -1;
    const char* name = "Unknown status";
    // The loop does not stop at a match, so the last matching row wins.
    for (const StatusName& row : kStatusNames) {
        if (row.number == record->status)
            name = row.name;
    }
    const int written = std::snprintf(buffer, size, "%s (%d)", name, record->status);
    if (written < 0)
        return -1;
    // Returns the number of characters left in buffer: "Failure (41)" is 12 characters, so with
    // size 8 the buffer holds "Failure" and 7 is returned.
    return static_cast<int32_t>(
        std::min<std::uint32_t>(static_cast<std::uint32_t>(written), size - 1));
}

void AcContextRelease(AC_HANDLE context) {
    Contexts().Release(context);
}

AC_HANDLE AcContextConfigWpa(AC_HANDLE adapter, int32_t wpa) {
    return AdapterCall(adapter, ac_wire::Op::kConfigWpa, wpa);
}

AC_HANDLE AcContextConfigLeapCredentialsA(AC_HANDLE adapter, const char* identity,
                                          const char* password) {
    // LEAP and MD5 send the fixed options 1, 0, 3 and no certificates or inner credentials.
    return SendCredentials(adapter, ac_wire::Method::kLeap, identity, password, nullptr, nullptr,
                           nullptr, nullptr, nullptr, 1, 0, 3);
}

AC_HANDLE AcContextConfigMd5CredentialsA(AC_HANDLE adapter, const char* identity,
                                         const char* password) {
    return SendCredentials(adapter, ac_wire::Method::kMd5, identity, password, nullptr, nullptr,
                           nullptr, nullptr, nullptr, 1, 0, 3);
}

AC_HANDLE AcContextConfigPeapCredentialsA(AC_HANDLE adapter, const char* identity,
                                          const AcCertificate* caCertificate,
                                          const AcCertificate* clientCertificate, int32_t optionC,
                                          const char* innerUserName, const char* innerPassword,
                                          const char* domain, int32_t optionA, int32_t optionB) {
    // PEAP and TTLS pass no outer password; the identity goes out with the certificates and inner
    // credentials.
    return SendCredentials(adapter, ac_wire::Method::kPeap, identity, nullptr, caCertificate,
                           clientCertificate, innerUserName, innerPassword, domain, optionA,
                           optionB, optionC);
}

AC_HANDLE AcContextConfigTTLSCredentialsA(AC_HANDLE adapter, const char* identity,
                                          const AcCertificate* caCertificate,
                                          const AcCertificate* clientCertificate, int32_t optionC,
                                          const char* innerUserName, const char* innerPassword,
                                          const char* domain, int32_t optionA, int32_t optionB) {
    return SendCredentials(adapter, ac_wire::Method::kTtls, identity, nullptr, caCertificate,
                           clientCertificate, innerUserName, innerPassword, domain, optionA,
                           optionB, optionC);
}

AC_HANDLE AcContextConfigTLSCredentialsA(AC_HANDLE adapter, const char* identity,
                                         const AcCertificate* caCertificate,
                                         const AcCertificate* clientCertificate, const char* domain,
                                         int32_t optionA, int32_t optionB) {
    // optionC is fixed at 3 here, and no inner credentials are sent.
    return SendCredentials(adapter, ac_wire::Method::kTls, identity, nullptr, caCertificate,
                           clientCertificate, nullptr, nullptr, domain, optionA, optionB, 3);
}

AC_HANDLE AcContextConfigWpaPskBinary(AC_HANDLE adapter, const uint8_t* key, uint32_t length) {
    return SendKey(adapter, true, key, length);
}

AC_HANDLE AcContextConfigWpaPskAscii(AC_HANDLE adapter, const char* key) {
    // A null key is passed on so that SendKey reports kNullParameter once the adapter has been
    // checked.
    if (key == nullptr)
        return SendKey(adapter, false, nullptr, 0);
    // Reading stops at kMaxKey + 1 bytes, so an over-long key arrives with that length and SendKey
    // refuses it.
    const std::size_t length = strnlen(key, ac_wire::kMaxKey + 1);
    return SendKey(adapter, false, reinterpret_cast<const std::uint8_t*>(key), length);
}

void AcHostSetTransport(AcTransportFn transport, void* user) {
    // Takes effect for every request sent after this call.
    Transport().SetHost(transport, user);
}

}  // extern "C"
