/*
 * Runs the simulated 802.1X authenticator. Step decodes a wire request and Handle dispatches it
 * per adapter; the reply is then encoded, or, when a status query has nothing to report yet,
 * replaced by a retry delay. Per-adapter state lives in adapters_ under mutex_. Each attempt is a
 * time-ordered queue of status events: Begin and Decide stamp them with machine-time due times,
 * and queries pop them once they are due. CatchUp runs before every per-adapter operation.
 * Transport repeats Step on the caller's clock and registers that clock in waiters_, so Shutdown
 * can wake it.
 */
#include "sim/authenticator.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "sim/wpa_pmk.h"

namespace {

using ac_wire::Op;

ac_wire::Mac ToWire(const MacAddress& mac) {
    ac_wire::Mac out{};
    std::copy(mac.begin(), mac.end(), out.begin());
    return out;
}

MacAddress FromWire(const ac_wire::Mac& mac) {
    MacAddress out{};
    std::copy(mac.begin(), mac.end(), out.begin());
    return out;
}

}  // namespace

Authenticator::Authenticator(AuthenticatorHost& host)
    : host_(host), eapFactory_(&MakeDescriptionEapBackend) {}

void Authenticator::SetEapBackendFactory(EapBackendFactory factory) {
    std::lock_guard lock(mutex_);
    // Passing an empty factory restores the default, which serves networks from their
    // description's eap settings.
    eapFactory_ = factory ? std::move(factory) : EapBackendFactory(&MakeDescriptionEapBackend);
}

AuthenticatorStep Authenticator::Step(std::span<const std::uint8_t> request,
                                      std::uint32_t elapsedMs) {
    AuthenticatorStep step;
    const auto decoded = ac_wire::DecodeRequest(request);
    if (!decoded)
        return step;  // malformed: no reply, nothing to wait for
    std::uint32_t retryInMs = 0;
    const ac_wire::Reply reply = Handle(*decoded, elapsedMs, &retryInMs);
    // A nonzero retry means the query had nothing to report yet. No reply bytes are produced, and
    // the caller asks again after that many milliseconds.
    if (retryInMs != 0) {
        step.retryInMs = retryInMs;
        return step;
    }
    step.reply = ac_wire::EncodeReply(reply);
    return step;
}

ac_wire::Reply Authenticator::Handle(const ac_wire::Request& request, std::uint32_t elapsedMs,
                                     std::uint32_t* retryInMs) {
    ac_wire::Reply reply;
    reply.op = request.op;
    // Hello and the adapter list are answered without taking mutex_ or touching any adapter state.
    if (request.op == Op::kHello)
        return reply;
    if (request.op == Op::kListAdapters) {
        for (const MacAddress& mac : host_.PresentAdapters()) {
            // Adapters beyond kMaxAdapters are dropped; the first ones in machine order are kept.
            if (reply.adapters.size() < ac_wire::kMaxAdapters)
                reply.adapters.push_back(ToWire(mac));
        }
        return reply;
    }

    const MacAddress mac = FromWire(request.mac);
    const std::uint64_t now = host_.NowMs();
    std::lock_guard lock(mutex_);
    const auto view = host_.Adapter(mac);
    if (!view) {
        // Every per-adapter operation on an address the machine does not know answers
        // kRemoveAdapter and creates no state.
        reply.result = ac_status::kRemoveAdapter;
        return reply;
    }
    // The first use of an address creates default state: not WPA, no credentials or keys, no
    // attempt running.
    AdapterAuth& auth = adapters_[mac];
    // Pending removals, reconfigurations and key installs are applied first, so the operation
    // below sees the adapter as it is now.
    CatchUp(mac, auth, now);
    switch (request.op) {
        case Op::kAuthenticate:
            if (request.value == 0) {
                StopAttempt(mac, auth, now);
            } else {
                reply.result = Start(mac, auth, now);
            }
            break;
        case Op::kStop:
            StopAttempt(mac, auth, now);
            break;
        case Op::kConfigWpa:
            auth.wpa = request.value != 0;
            break;
        case Op::kCredentials:
            auth.credentials = request.credentials;
            // Credentials that arrive while the attempt waits for them rerun Decide from one step
            // later. For example, with now=1000 the authenticating event falls due at 1300 and the
            // verdict at 1600.
            if (auth.waitingForCredentials)
                Decide(auth, now + kStepMs);
            break;
        case Op::kPsk:
            if (request.binaryKey) {
                // A binary key must be exactly one PMK long. Any other length is answered
                // kInvalidParameter, and the stored keys are left unchanged.
                if (request.key.size() != std::tuple_size_v<WpaPmk>) {
                    reply.result = ac_status::kInvalidParameter;
                    break;
                }
                auth.pskBinary = request.key;
                // The two key forms exclude each other, so the key given last is the one Decide
                // uses.
                auth.pskAscii.reset();
            } else {
                auth.pskAscii = std::string(request.key.begin(), request.key.end());
                auth.pskBinary.reset();
            }
            if (auth.waitingForCredentials)
                Decide(auth, now + kStepMs);
            break;
        case Op::kQuery: {
            // A vanished adapter is reported as removed only when nothing is left to tell. A
            // queued event, such as the removal CatchUp pushes, is delivered first.
            if (!view->present && !auth.running && auth.events.empty()) {
                reply.result = ac_status::kRemoveAdapter;
                break;
            }
            // Only the front event is popped, and only once it is due. Each query delivers one
            // event, so successive queries walk the attempt's sequence in order.
            if (!auth.events.empty() && auth.events.front().dueMs <= now) {
                const Event event = auth.events.front();
                auth.events.pop_front();
                reply.result = event.status;
                reply.kind = event.credentialsRequest ? ac_wire::ReplyKind::kCredentialsRequest
                                                      : ac_wire::ReplyKind::kStatus;
                break;
            }
            if (elapsedMs >= request.waitMs) {
                reply.result = ac_status::kNoStatusChange;
                break;
            }
            // Nothing yet: ask again when the next step is due, the machine changes or the
            // wait is over, whichever comes first.
            std::uint64_t retry = std::min<std::uint64_t>(request.waitMs - elapsedMs, kMaxRetryMs);
            // Example: waitMs 1000 and elapsed 100 leave 900, capped to 250. A front event due in
            // 40 ms lowers that to 40, and a machine event due in 10 ms lowers it to 10.
            if (!auth.events.empty())
                retry = std::min(retry, auth.events.front().dueMs - now);
            if (const auto next = host_.NextEventMs(); next && *next > now)
                retry = std::min(retry, *next - now);
            *retryInMs = static_cast<std::uint32_t>(std::max<std::uint64_t>(retry, 1));
            break;
        }
        // These operations already returned above; they are listed only so the switch covers every
        // Op.
        case Op::kHello:
        case Op::kListAdapters:
            break;
    }
    return reply;
}

void Authenticator::CatchUp(const MacAddress& mac, AdapterAuth& auth, std::uint64_t now) {
    if (!auth.running)
        return;
    const auto view = host_.Adapter(mac);
    // A changed generation means the device went away, even if it is present again now.
    if (!view || !view->present || view->generation != auth.generation) {
        // The device went away under the attempt: say so once, at once.
        auth.running = false;
        auth.waitingForCredentials = false;
        auth.events.clear();
        auth.events.push_back(Event{now, ac_status::kRemoveAdapter, false, false});
        host_.DropKeys(mac);
        return;
    }
    // A target that only now appears in the configuration also restarts the attempt, because Begin
    // left the earlier attempt stuck at connecting.
    if (view->configuration != auth.configuration || (!auth.target && view->target)) {
        // The driver was configured anew under the attempt (its keys are gone), or the network
        // it asks for has just come into its configuration: as a client does after a new
        // association, the exchange starts over.
        Begin(auth, *view, now);
        return;
    }
    // Events are kept in time order, so the scan stops at the first one not yet due. Clearing
    // installKeys means each success event installs keys only once.
    for (Event& event : auth.events) {
        if (event.dueMs > now)
            break;
        if (event.installKeys && auth.target) {
            host_.InstallKeys(mac, auth.target->ssid);
            event.installKeys = false;
        }
    }
}

std::int32_t Authenticator::Start(const MacAddress& mac, AdapterAuth& auth, std::uint64_t now) {
    const auto view = host_.Adapter(mac);
    if (!view || !view->present)
        return ac_status::kRemoveAdapter;
    // Keys from any earlier attempt are dropped before the new attempt begins, so the driver
    // cannot stay associated on old keys.
    host_.DropKeys(mac);
    Begin(auth, *view, now);
    // kSuccess only means the attempt started; the outcome arrives later through queries.
    return ac_status::kSuccess;
}

void Authenticator::Begin(AdapterAuth& auth, const AuthenticatorHost::AdapterView& view,
                          std::uint64_t now) {
    auth.running = true;
    auth.waitingForCredentials = false;
    auth.generation = view.generation;
    auth.configuration = view.configuration;
    auth.target = view.target;
    auth.events.clear();
    auth.events.push_back(Event{now, ac_status::kConnecting, false, false});
    // Without an 802.1X network of the configured SSID in range nobody answers: the attempt
    // stays connecting.
    if (!auth.target)
        return;
    // Timeline with now=0 and good credentials: connecting at 0, acquired at 300, authenticating
    // at 600, success at 900, key received at 1000.
    auth.events.push_back(Event{now + kStepMs, ac_status::kAcquired, false, false});
    Decide(auth, now + 2 * kStepMs);
}

void Authenticator::Decide(AdapterAuth& auth, std::uint64_t at) {
    // Decide does nothing outside a running attempt or without a target, so late credentials or
    // keys are only stored.
    if (!auth.running || !auth.target)
        return;
    const NetworkDesc& net = *auth.target;
    std::optional<std::int32_t> verdict;  // nullopt: credentials are missing
    // Both PMKs are compared. The expected one is derived from the network's key and SSID; the
    // offered one is the binary key or is derived from the passphrase. A PMK missing on either
    // side counts as a rejection.
    if (net.security == Security::kWpaPsk) {
        if (auth.pskBinary || auth.pskAscii) {
            const auto expected = PmkOfNetworkKey(net.psk, net.ssid);
            std::optional<WpaPmk> offered;
            if (auth.pskBinary) {
                offered.emplace();
                std::copy(auth.pskBinary->begin(), auth.pskBinary->end(), offered->begin());
            } else {
                offered = PmkOfPassphrase(*auth.pskAscii, net.ssid);
            }
            verdict = expected && offered && *expected == *offered ? ac_status::kGenericSuccess
                                                                   : ac_status::kPasswordRejected;
        }
    } else if (auth.credentials && EapCredentialsComplete(*auth.credentials)) {
        const std::unique_ptr<EapBackend> backend = eapFactory_(net);
        verdict = backend ? StatusOfVerdict(backend->Authenticate(*auth.credentials))
                          : ac_status::kFailure;
    }
    if (!verdict) {
        // Asked once per attempt; credentials that are still incomplete leave it waiting.
        if (!auth.waitingForCredentials)
            auth.events.push_back(Event{at, 0, true, false});
        auth.waitingForCredentials = true;
        return;
    }
    auth.waitingForCredentials = false;
    auth.events.push_back(Event{at, ac_status::kAuthenticating, false, false});
    if (*verdict == ac_status::kGenericSuccess) {
        // Only the success event carries installKeys, so CatchUp hands the keys to the driver once
        // that event falls due. The key-received event follows 100 ms later.
        auth.events.push_back(Event{at + kStepMs, ac_status::kGenericSuccess, false, true});
        auth.events.push_back(
            Event{at + kStepMs + 100, ac_status::kSuccessKeyReceived, false, false});
    } else {
        // A rejection is a single event with no keys, and it ends the queued sequence.
        auth.events.push_back(Event{at + kStepMs, *verdict, false, false});
    }
}

void Authenticator::StopAttempt(const MacAddress& mac, AdapterAuth& auth, std::uint64_t now) {
    // The stopped event is due at once and replaces anything still queued. Keys are dropped too,
    // so the driver leaves the network.
    auth.running = false;
    auth.waitingForCredentials = false;
    auth.events.clear();
    auth.events.push_back(Event{now, ac_status::kStopped, false, false});
    host_.DropKeys(mac);
}

void Authenticator::Shutdown() {
    // The flag is set before the clocks are woken so each waiter's predicate sees it. Each clock
    // is notified with its own mutex held.
    shutdown_ = true;
    std::lock_guard lock(waitersMutex_);
    for (const auto& [clock, count] : waiters_) {
        std::lock_guard clockLock(clock->Mutex());
        clock->NotifyAllLocked();
    }
}

int Authenticator::WaitingCalls() {
    std::lock_guard lock(waitersMutex_);
    int calls = 0;
    for (const auto& [clock, count] : waiters_)
        calls += count;
    return calls;
}

std::int32_t Authenticator::Transport(void* user, const std::uint8_t* request,
                                      std::uint32_t requestLength, std::uint8_t* reply,
                                      std::uint32_t replyCapacity, std::uint32_t* replyLength) {
    auto* self = static_cast<Authenticator*>(user);
    // Returns -1 for missing arguments or after Shutdown, without waiting.
    if (self == nullptr || request == nullptr || replyLength == nullptr || self->shutdown_)
        return -1;
    Clock& clock = CurrentClock();
    {
        std::lock_guard lock(self->waitersMutex_);
        // Calls are counted per clock because several calls may wait on the same clock at once.
        ++self->waiters_[&clock];
    }
    const std::uint64_t start = clock.NowMs();
    AuthenticatorStep step;
    for (;;) {
        // Elapsed time runs from this call's start and is capped at the 32-bit maximum rather than
        // wrapping.
        const auto elapsed = static_cast<std::uint32_t>(std::min<std::uint64_t>(
            clock.NowMs() - start, std::numeric_limits<std::uint32_t>::max()));
        step = self->Step(std::span(request, requestLength), elapsed);
        // The loop ends on a reply, or when Step gives no retry, as for a malformed request.
        if (!step.reply.empty() || step.retryInMs == 0)
            break;
        // A true result from WaitFor ends the loop with an empty reply, so the call returns -1.
        if (clock.WaitFor([self] { return self->shutdown_.load(); }, step.retryInMs))
            break;
    }
    {
        std::lock_guard lock(self->waitersMutex_);
        // A clock's entry is erased when its count reaches zero, so Shutdown and WaitingCalls see
        // only clocks in use.
        if (--self->waiters_[&clock] == 0)
            self->waiters_.erase(&clock);
    }
    // A reply that does not fit the caller's buffer yields -1, and nothing is copied.
    if (step.reply.empty() || step.reply.size() > replyCapacity || reply == nullptr)
        return -1;
    std::memcpy(reply, step.reply.data(), step.reply.size());
    *replyLength = static_cast<std::uint32_t>(step.reply.size());
    return 0;
}
