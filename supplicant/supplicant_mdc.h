// CSupplicantMDC: the adapter object's supplicant. A worker thread waits until the adapter is
// active with 802.1X on in its current profile, builds an authentication attempt (CSupplicant) with
// the profile's key method, follows the library's status through the status machine, and keeps the
// reported status that the user interface shows, telling the adapter object whenever it changes.
//
// The interface thread drives it with Start, Signal and Stop; it shares with the worker only the
// command, the wake event and the reported status (atomics and an auto-reset event). The worker
// reads the adapter's profile and MAC address through copies taken under the adapter's lock, and
// every wait runs on the clock the supplicant was started with.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "adapter/wpa_supplicant.h"
#include "platform/auto_reset_event.h"
#include "platform/worker_thread.h"

class CSupplicant;

// Commands of the worker thread.
inline constexpr int kMDCCommandConfigure = 1;
inline constexpr int kMDCCommandWait = 2;
inline constexpr int kMDCCommandExit = 3;

// Stop waits this long for the worker, twice.
inline constexpr DWORD kMDCStopWaitMs = 30000;
// The worker checks this often whether the adapter became active with 802.1X on. Applying a
// profile wakes it at once, so the check only catches what happens without one (a pause being
// lifted); once a second, like the status cycle, instead of a thousand wake-ups a second.
inline constexpr DWORD kMDCActivePollMs = 1000;
// The protocol driver service of the 802.1X client library (2000/XP family).
inline constexpr char kMDCServiceName[] = "MDC8021X";

// Reported statuses (GetReportedStatus).
enum SupplicantStatus : int {
    kSupplicantStatusNone = 0,
    kSupplicantStatusFailed = 1,
    kSupplicantStatusRetry = 2,
    kSupplicantStatusStarting = 3,
    kSupplicantStatusStarted = 4,
    kSupplicantStatusNeedsCredentials = 5,
    kSupplicantStatusAuthenticating = 6,
    kSupplicantStatusAuthenticated = 7,
};

class CSupplicantMDC : public CWPASupplicant {
  public:
    explicit CSupplicantMDC(CNIC* adapter);
    // Stops the worker if the owner has not.
    ~CSupplicantMDC() override;

    BOOL IsSupported() override { return TRUE; }
    BOOL Start() override;
    BOOL Signal(int mode) override;
    void Stop() override;

    BOOL IsStarted() const { return m_bStarted.load(); }
    int GetCommand() const override { return m_nCommand.load(); }

  private:
    void ThreadMain();
    // An attempt for the current profile, authenticating; null when none can be built.
    std::unique_ptr<CSupplicant> BuildAttempt(int* keyMethod);
    void RunStatusMachine(CSupplicant& attempt, int keyMethod);
    // Sets the reported status and tells the adapter object when it changed.
    void Report(int status);
    // TRUE when the worker was told to exit.
    bool Exiting() const { return m_nCommand.load() == kMDCCommandExit; }

    std::atomic<BOOL> m_bStarted{FALSE};
    std::unique_ptr<AutoResetEvent> m_pWakeEvent;
    std::atomic<int> m_nCommand{0};
    std::unique_ptr<WorkerThread> m_pThread;
    // The adapter's description, read on the interface thread when the supplicant starts.
    std::string m_strDescription;
    // Worker only: the phase of the status machine across this supplicant's attempts (-1 until
    // the first attempt sets it).
    int m_nPhase = -1;
};

// Registers the factory that gives adapter objects of the supported model types a CSupplicantMDC.
void InstallSupplicantFactory();
