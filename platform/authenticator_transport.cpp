/*
 * Keeps one process-wide authenticator transport and forwards the library's calls to it. Setting
 * or clearing takes the shared_mutex exclusively, while each forwarded call holds it shared for
 * the call's whole length, so forwarded calls run side by side and a change waits until those in
 * progress return.
 */
#include "platform/authenticator_transport.h"

#include <mutex>
#include <shared_mutex>

namespace {

struct Registration {
    // Calls hold it shared, so a transport is never replaced while a call is inside it.
    std::shared_mutex mutex;
    AcTransportFn transport = nullptr;
    void* user = nullptr;
};

Registration& Registered() {
    // A function-local static, built on first use.
    static Registration registration;
    return registration;
}

}  // namespace

void SetAuthenticatorTransport(AcTransportFn transport, void* user) {
    Registration& r = Registered();
    std::lock_guard lock(r.mutex);
    r.transport = transport;
    r.user = user;
}

void ClearAuthenticatorTransport(AcTransportFn transport, void* user) {
    Registration& r = Registered();
    std::lock_guard lock(r.mutex);
    if (r.transport == transport && r.user == user) {
        r.transport = nullptr;
        r.user = nullptr;
    }
}

int32_t ForwardToAuthenticatorTransport(void* /*unused*/, const uint8_t* request,
                                        uint32_t requestLength, uint8_t* reply,
                                        uint32_t replyCapacity, uint32_t* replyLength) {
    Registration& r = Registered();
    std::shared_lock lock(r.mutex);
    // AcTransport treats this nonzero result as a failed host call and falls back to the socket.
    if (r.transport == nullptr)
        return -1;
    return r.transport(r.user, request, requestLength, reply, replyCapacity, replyLength);
}
