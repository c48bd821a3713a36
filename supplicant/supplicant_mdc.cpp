/*
 * Runs the worker of CSupplicantMDC. While commanded to wait, it polls until the adapter is active
 * with 802.1X enabled. BuildAttempt then makes a CSupplicant from a copy of the current profile
 * and starts authentication. RunStatusMachine follows that attempt until a command, a failure or a
 * restart ends it. The attempt is destroyed on return, which stops its authentication, and the
 * loop builds another while the command still asks for configuring. Statuses reach the adapter
 * object only through Report.
 */
#include "supplicant/supplicant_mdc.h"

#include <cstdio>

#include "adapter/model_catalogue.h"
#include "adapter/nic.h"
#include "platform/os_version.h"
#include "platform/service_control.h"
#include "platform/trace.h"
#include "supplicant/ac_status_names.h"
#include "supplicant/create_key_method.h"
#include "supplicant/supplicant.h"

namespace {

// Phase of the status machine after an attempt stalled in progress and was started again.
constexpr int kPhaseRestarted = 13;

// WPA authentication modes of the profile that make the attempt a WPA one.
bool IsWPAAuthenticationMode(int mode) {
    return mode == 3 || mode == 4 || mode == 5;  // WPA, WPA-PSK, WPA-None
}

// Returns false when no service control exists as well as when the query fails.
bool IsServiceInstalled(const char* name) {
    ServiceControl* services = CurrentServiceControl();
    SERVICE_STATUS status;
    return services != nullptr && services->QueryServiceStatus(name, &status) == NO_ERROR;
}

}  // namespace

CSupplicantMDC::CSupplicantMDC(CNIC* adapter)
    : CWPASupplicant(adapter != nullptr && adapter->GetModelType() > 1 ? adapter : nullptr) {}

CSupplicantMDC::~CSupplicantMDC() {
    Stop();
}

BOOL CSupplicantMDC::Start() {
    const int family = GetOSFamily();
    // Only the 2000/XP family needs the protocol service; elsewhere it counts as present. Without
    // it, Start still returns TRUE but leaves m_bStarted FALSE, so Signal calls Start again and
    // then returns FALSE.
    m_bServicePresent = !IsWin2000XPFamily(family) || IsServiceInstalled(kMDCServiceName);
    if (!m_bServicePresent) {
        Trace("***MDC*** ERROR: WPA Protocol not installed yet.\n");
        return TRUE;
    }
    if (m_pAdapter != nullptr && m_strDescription.empty())
        m_pAdapter->GetDescription(m_strDescription, FALSE);
    // The worker begins under the wait command, so it polls for an active 802.1X adapter before
    // building anything. The event and the thread are created once and reused by later Start
    // calls.
    m_nCommand = kMDCCommandWait;
    if (!m_pWakeEvent)
        m_pWakeEvent = std::make_unique<AutoResetEvent>();
    if (!m_pThread) {
        m_pThread = std::make_unique<WorkerThread>();
        m_pThread->Start([this] { ThreadMain(); });
    }
    m_bStarted = TRUE;
    return TRUE;
}

BOOL CSupplicantMDC::Signal(int mode) {
    if (!m_bStarted.load())
        Start();
    if (!m_bStarted.load())
        return FALSE;
    // Other modes change no command; they only wake the worker, which then acts on the command
    // already set.
    if (mode == kSupplicantReconfigure)
        m_nCommand = kMDCCommandConfigure;
    else if (mode == kSupplicantPause)
        m_nCommand = kMDCCommandWait;
    // The auto-reset event ends the worker's timed waits and is also the flag RunStatusMachine
    // polls with Wait(0).
    m_pWakeEvent->Set();
    return TRUE;
}

void CSupplicantMDC::Stop() {
    if (!m_pThread)
        return;
    m_nCommand = kMDCCommandExit;
    m_pWakeEvent->Set();
    // The waits keep handling the messages the worker sends this thread, so a worker that is
    // telling the adapter object about a change is never left waiting for us.
    if (!m_pThread->Join(kMDCStopWaitMs)) {
        m_nCommand = kMDCCommandExit;
        m_pWakeEvent->Set();
        if (!m_pThread->Join(kMDCStopWaitMs)) {
            // Two waits of kMDCStopWaitMs each, so the trace reports 2 * 30000 / 1000 = 60
            // seconds.
            Trace("***MDC*** ERROR: Waited %d seconds, and MDC thread did not exit.\n",
                  static_cast<int>(2 * kMDCStopWaitMs / 1000));
            // The worker still uses this object and the adapter object, so it cannot be left
            // behind: wait for it to come back from the library.
            m_pThread->Join(INFINITE);
        }
    }
    // The thread is released before the event because the worker waits on that event until it
    // exits.
    m_pThread.reset();
    m_pWakeEvent.reset();
    m_bStarted = FALSE;
}

void CSupplicantMDC::ThreadMain() {
    Trace("***MDC*** thread started.\n");
    while (!Exiting()) {
        if (m_nCommand.load() == kMDCCommandWait) {
            // Calls into the adapter object from this thread are not dispatched through its
            // virtual table: the adapter object stops this thread from its own destructor, after
            // the model's part of it is gone.
            if (m_pAdapter != nullptr && m_pAdapter->CNIC::IsActive() &&
                m_pAdapter->IsCurrentProfile8021XEnabled()) {
                // compare_exchange only turns Wait into Configure, so a command the interface
                // thread stored in the meantime, such as an exit, is never overwritten.
                int expected = kMDCCommandWait;
                m_nCommand.compare_exchange_strong(expected, kMDCCommandConfigure);
            } else {
                // With an adapter, the check repeats every kMDCActivePollMs, or sooner when
                // signalled. Without one, only a signal wakes it.
                m_pWakeEvent->Wait(m_pAdapter != nullptr ? kMDCActivePollMs : INFINITE);
            }
            continue;
        }
        int keyMethod = kKeyMethodNone;
        std::unique_ptr<CSupplicant> attempt = BuildAttempt(&keyMethod);
        if (!attempt) {
            // A failed build leaves the command as it was, so the next wake acts on whatever
            // command is then set, and a configure command retries the build.
            m_pWakeEvent->Wait(INFINITE);
            continue;
        }
        // The attempt is destroyed at the end of this iteration, which stops its authentication
        // before the loop decides again.
        RunStatusMachine(*attempt, keyMethod);
    }
    Trace("***MDC*** thread exits.\n");
}

std::unique_ptr<CSupplicant> CSupplicantMDC::BuildAttempt(int* keyMethod) {
    if (m_pAdapter == nullptr)
        return nullptr;
    // The profile is a copy, so it cannot change under the worker while the attempt is built.
    const CNICProfile profile = m_pAdapter->CopyCurrentProfile();
    if (!profile.Is8021XEnabled()) {
        Trace("No WPA property.\n");
        return nullptr;
    }
    std::unique_ptr<CKeyMethod> method = CreateKeyMethod(profile);
    if (!method)
        return nullptr;
    const AcClientLibrary* library = GetAcClientLibrary();
    if (!CSupplicant::InitializeLibrary(library)) {
        Trace("ERROR: Failed to initialize supplicant.\n");
        return nullptr;
    }
    auto attempt = std::make_unique<CSupplicant>(*library);
    const std::array<BYTE, 6> mac = m_pAdapter->CopyMACAddress();
    char macText[18];
    std::snprintf(macText, sizeof macText, "%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    if (!attempt->SetAdapter(m_strDescription, macText)) {
        Trace("ERROR: Could not set adapter: %s\n", m_strDescription.c_str());
        return nullptr;
    }
    const BOOL wpa = IsWPAAuthenticationMode(profile.GetWPAAuthenticationMode()) ? TRUE : FALSE;
    if (!attempt->SetKeyMethod(std::move(method), wpa)) {
        Trace("ERROR: Could not set key method.\n");
        return nullptr;
    }
    Trace("Attempting authentication.\n");
    // setAuthenticationState configures credentials through the key method on the bound adapter,
    // so SetAdapter and SetKeyMethod must both succeed first.
    if (!attempt->setAuthenticationState(TRUE)) {
        Trace("ERROR: Failed in setAuthenticationState().\n");
        return nullptr;
    }
    *keyMethod = profile.GetKeyMethod();
    return attempt;
}

void CSupplicantMDC::RunStatusMachine(CSupplicant& attempt, int keyMethod) {
    // The phase is seeded once, from the first attempt's previous state (kAttemptInitial for a new
    // CSupplicant), and then carries across attempts.
    if (m_nPhase < 0)
        m_nPhase = attempt.GetPreviousState();
    for (;;) {
        // 1. A command from the interface thread.
        if (m_pWakeEvent->Wait(0)) {
            const int command = m_nCommand.load();
            if (command == kMDCCommandExit || command == kMDCCommandConfigure)
                return;
            if (command == kMDCCommandWait) {
                attempt.setAuthenticationState(FALSE);
                Report(kSupplicantStatusRetry);
                return;
            }
        }
        // 2. The library's next status.
        const int before = attempt.GetCurrentState();
        // Blocks up to kSupplicantQueryWaitMs, so commands are seen at least that often.
        const int state = attempt.WaitStatus();
        if (Exiting())
            return;
        // 3. The reported status.
        if (state != before) {
            // Starts from the status already reported, so a state with no mapping re-reports it
            // and Report sends no notification.
            int status = m_nReportedStatus.load();
            bool restart = false;
            switch (state) {
                case kAttemptSuccess:
                    status = kSupplicantStatusAuthenticated;
                    m_nPhase = kAttemptSuccess;
                    break;
                case kAttemptConnecting:
                    status = kSupplicantStatusStarted;
                    break;
                case kAttemptAuthenticating:
                case kAttemptInProgress:
                    status = kSupplicantStatusAuthenticating;
                    break;
                case kAttemptFailure:
                    status = kSupplicantStatusFailed;
                    break;
                case kAttemptCredentialsRequested:
                    status = kSupplicantStatusNeedsCredentials;
                    m_nPhase = kAttemptCredentialsRequested;
                    break;
                case kAttemptNoChange:
                    // WaitStatus never stores kAttemptNoChange as the current state, so this case
                    // always differs from before. It reads what a quiet cycle means from the state
                    // before it.
                    if (before == kAttemptCredentialsRequested || before == kAttemptInitial) {
                        status = kSupplicantStatusFailed;
                    } else if (before == kAttemptSuccess) {
                        status = kSupplicantStatusAuthenticated;
                    } else if (before == kAttemptInProgress) {
                        // For example, a PSK attempt in progress with nothing new counts as
                        // authenticated. For other key methods, phase kAttemptSuccess gives one
                        // more authenticated report and drops the phase to kAttemptInProgress,
                        // after which quiet cycles stay authenticated. Any other phase restarts.
                        if (keyMethod == kKeyMethodPSK || m_nPhase == kAttemptInProgress) {
                            status = kSupplicantStatusAuthenticated;
                        } else if (m_nPhase == kAttemptSuccess) {
                            status = kSupplicantStatusAuthenticated;
                            m_nPhase = kAttemptInProgress;
                        } else {
                            // Still in progress with nothing new: authenticate from the start.
                            status = kSupplicantStatusRetry;
                            m_nPhase = kPhaseRestarted;
                            restart = true;
                        }
                    }
                    break;
                default:  // adapter removed: unchanged
                    break;
            }
            Report(status);
            // A restart returns before the switch below, so ThreadMain destroys this attempt and,
            // with the command unchanged, builds a fresh one.
            if (restart)
                return;
        }
        // 4. What the state means for the attempt.
        switch (state) {
            case kAttemptFailure:
                Trace("ACS: AUTH_FAILURE. Returning.\n");
                return;
            case kAttemptAdapterRemoved:
                Trace("ACS: AUTH_ADAPTER_REMOVED\n");
                return;
            case kAttemptSuccess:
                Trace("ACS: AUTH_SUCCESS\n");
                break;
            case kAttemptCredentialsRequested:
                // The library asked for credentials, so the key method hands them over again on
                // the same adapter.
                if (!attempt.ConfigureCredentials()) {
                    Trace("ACS: ERROR while configuring credentials.\n");
                    return;
                }
                break;
            case kAttemptNoChange:
                // Nothing arrived since the attempt began, or since credentials were handed over,
                // so the attempt ends here.
                if (before == kAttemptInitial) {
                    Trace("ACS: Authentication attempt failed.\n");
                    return;
                }
                if (before == kAttemptCredentialsRequested) {
                    Trace("ACS: NEED CREDENTIALS\n");
                    return;
                }
                break;
            default:
                break;
        }
    }
}

void CSupplicantMDC::Report(int status) {
    // exchange compares and stores in one step, so repeated reports of the same status notify the
    // adapter only once.
    if (m_nReportedStatus.exchange(status) != status && m_pAdapter != nullptr)
        m_pAdapter->CNIC::Notify(kNICEventDynamic);
}

void InstallSupplicantFactory() {
    // Adapter objects whose model has no supplicant get none; the others get a CSupplicantMDC
    // bound to them.
    SetSupplicantFactory([](CNIC& adapter) -> std::unique_ptr<CWPASupplicant> {
        if (!IsNICModelWithSupplicant(adapter.GetModelType()))
            return nullptr;
        return std::make_unique<CSupplicantMDC>(&adapter);
    });
}
