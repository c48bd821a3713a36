// What every adapter command of netpanelctl runs on: the core's start-up (core/core_startup.h: the
// machine, simulated in this process or a running wlansim reached through its socket, the models
// and the adapter list), a message loop, and a window of its own that records every event the list
// relays. In the shell one session serves every command, so the machine, its timeline and the
// adapters' state carry over from one line to the next.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/message_loop.h"
#include "platform/win_types.h"

class CNIC;
class CNICList;
class CoreStartup;
class SimMachine;
class ToolContext;

// One notification the adapter list relayed to the session's window.
struct AdapterEvent {
    std::uint64_t t = 0;  // ms since the session started
    int adapter = -1;     // the current adapter's index when it was raised
    DWORD code = 0;
};

class CoreSession {
  public:
    explicit CoreSession(ToolContext& context);
    ~CoreSession();
    CoreSession(const CoreSession&) = delete;
    CoreSession& operator=(const CoreSession&) = delete;

    // Opens the hives, builds or reaches the machine and starts the adapter list (which enumerates
    // and attaches every adapter, running its first status cycle). False with error on failure.
    bool Start(std::string* error);

    CNICList& List();
    SimMachine* Machine();

    // The adapter --adapter N names; with index -1 the current adapter, or the first one when none
    // is current. Null with error when there is no such adapter. *resolved receives its index.
    CNIC* Adapter(int index, int* resolved, std::string* error);

    // Runs the message loop (timers, status cycles, relayed events) for ms of the clock in use.
    void Run(DWORD ms);
    // Runs it until ready() holds (checked now and after every relayed event) or timeout ms have
    // passed. Returns the last value of ready().
    bool RunUntil(const std::function<bool()>& ready, DWORD timeout);

    // Milliseconds since the session started.
    std::uint64_t ElapsedMs();

    // Called for every relayed event as it arrives, on the loop thread (watch prints from it).
    using EventSink = std::function<void(const AdapterEvent&)>;
    void SetEventSink(EventSink sink) { sink_ = std::move(sink); }
    const std::vector<AdapterEvent>& Events() const { return events_; }

  private:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);

    ToolContext& context_;
    std::unique_ptr<MessageLoop> loop_;
    std::unique_ptr<MessageWindow> window_;
    std::unique_ptr<CoreStartup> core_;  // destroyed before the window and the loop
    std::uint64_t startMs_ = 0;
    std::vector<AdapterEvent> events_;
    EventSink sink_;
    std::function<bool()> waitingFor_;
};

// The session of the context, started on first use; null with a message on err when it cannot
// start.
CoreSession* GetSession(ToolContext& context);

// The adapter a command works on (index as --adapter gives it; *resolved receives the list index
// when not null), in the context's session; null after a message when there is none, or when
// active is required and the adapter is not active.
CNIC* GetSessionAdapter(ToolContext& context, int index, int* resolved, bool requireActive);
