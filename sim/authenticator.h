// The simulator's 802.1X authenticator: what the client library's requests reach. Per adapter (by
// MAC) it keeps the configured credentials and one attempt at a time. An attempt authenticates the
// network the driver is configured for (its SSID and WPA mode): it reports connecting, acquired
// and authenticating a few hundred ms of machine time apart, then success or the rejection that
// fits, asks for credentials when they are missing, and on success hands the keys to the driver
// so that it associates. WPA-PSK is checked by comparing PMKs; EAP methods by an EapBackend.
//
// Calls never block inside: a status query that has nothing to report yet says when to ask again
// (AuthenticatorEndpoint). The in-process transport (Transport) turns that into a wait on the
// calling thread's clock, so tests on the virtual clock run the steps without real time passing.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/authenticator_endpoint.h"
#include "platform/authenticator_wire.h"
#include "platform/clock.h"
#include "sim/eap_backend.h"
#include "sim/machine_description.h"

// What the authenticator needs of the machine.
class AuthenticatorHost {
  public:
    struct AdapterView {
        bool present = false;
        std::uint32_t generation = 0;       // changes when the device goes away
        std::uint32_t configuration = 0;    // changes when the driver is configured anew
        std::optional<NetworkDesc> target;  // the 802.1X network its configuration asks for
    };

    virtual ~AuthenticatorHost() = default;
    // The present adapters that have a driver, in machine order.
    virtual std::vector<MacAddress> PresentAdapters() = 0;
    // nullopt when the machine has no adapter of that address.
    virtual std::optional<AdapterView> Adapter(const MacAddress& mac) = 0;
    // Keys for the network of that SSID; the driver may then join it.
    virtual void InstallKeys(const MacAddress& mac, const std::vector<BYTE>& ssid) = 0;
    virtual void DropKeys(const MacAddress& mac) = 0;
    // Machine time, and when the machine next changes by itself (timeline, scans).
    virtual std::uint64_t NowMs() = 0;
    virtual std::optional<std::uint64_t> NextEventMs() = 0;
};

class Authenticator final : public AuthenticatorEndpoint {
  public:
    // Machine time between the steps of an attempt.
    static constexpr std::uint64_t kStepMs = 300;
    // Longest a waiting query goes without looking at the machine again (unplugs and stops made
    // by other callers are seen within this).
    static constexpr std::uint32_t kMaxRetryMs = 250;

    explicit Authenticator(AuthenticatorHost& host);

    AuthenticatorStep Step(std::span<const std::uint8_t> request, std::uint32_t elapsedMs) override;

    // Replaces how WPA-EAP networks are served (default: by their `eap` settings).
    void SetEapBackendFactory(EapBackendFactory factory);

    // Ends every waiting in-process call and refuses further ones (the machine goes away).
    void Shutdown();
    // In-process calls waiting now (tests).
    int WaitingCalls();

    // The in-process transport (AcTransportFn) with user = this authenticator: waits on the
    // calling thread's clock until the answer is there.
    static std::int32_t Transport(void* user, const std::uint8_t* request,
                                  std::uint32_t requestLength, std::uint8_t* reply,
                                  std::uint32_t replyCapacity, std::uint32_t* replyLength);

  private:
    struct Event {
        std::uint64_t dueMs = 0;
        std::int32_t status = 0;
        bool credentialsRequest = false;
        bool installKeys = false;
    };
    struct AdapterAuth {
        bool wpa = false;
        std::optional<ac_wire::Credentials> credentials;
        std::optional<std::vector<std::uint8_t>> pskBinary;
        std::optional<std::string> pskAscii;
        bool running = false;
        bool waitingForCredentials = false;  // asked once in this attempt, and waits
        std::uint32_t generation = 0;
        std::uint32_t configuration = 0;
        std::optional<NetworkDesc> target;
        std::deque<Event> events;  // in time order
    };

    ac_wire::Reply Handle(const ac_wire::Request& request, std::uint32_t elapsedMs,
                          std::uint32_t* retryInMs);
    // Notices an unplug and installs keys that fell due; with mutex_ held.
    void CatchUp(const MacAddress& mac, AdapterAuth& auth, std::uint64_t now);
    // Queues the end of an attempt from `at` on: authenticating, then the verdict, or a request
    // for credentials when they are missing.
    void Decide(AdapterAuth& auth, std::uint64_t at);
    std::int32_t Start(const MacAddress& mac, AdapterAuth& auth, std::uint64_t now);
    // Starts the exchange over for the adapter's current configuration.
    void Begin(AdapterAuth& auth, const AuthenticatorHost::AdapterView& view, std::uint64_t now);
    void StopAttempt(const MacAddress& mac, AdapterAuth& auth, std::uint64_t now);

    AuthenticatorHost& host_;
    std::mutex mutex_;
    EapBackendFactory eapFactory_;
    std::map<MacAddress, AdapterAuth> adapters_;

    std::atomic<bool> shutdown_{false};
    // Clocks that in-process calls wait on now, so Shutdown can wake them.
    std::mutex waitersMutex_;
    std::map<Clock*, int> waiters_;
};
