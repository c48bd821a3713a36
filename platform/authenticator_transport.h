// Where the 802.1X client library sends its requests when the machine is simulated in this
// process: the in-process simulator registers its authenticator's transport here, and the
// supplicant hands the library a forwarder to it right after loading the library. Without a
// registered transport the library uses the socket of a running wlansim.
#pragma once

#include "platform/ac_client/ac_client_api.h"

// Registers the transport (null: none). Later calls replace it, waiting for calls in progress; the
// forwarder always reaches the one registered at the time of the call.
void SetAuthenticatorTransport(AcTransportFn transport, void* user);

// Takes the registration back, if transport and user are still the ones registered (a later
// registration stays).
void ClearAuthenticatorTransport(AcTransportFn transport, void* user);

// Calls the registered transport; -1 when none is registered.
int32_t ForwardToAuthenticatorTransport(void* unused, const uint8_t* request,
                                        uint32_t requestLength, uint8_t* reply,
                                        uint32_t replyCapacity, uint32_t* replyLength);
