/*
 * Wraps the 802.1X client library for one adapter. A process-wide probe checks once per library
 * that a global context opens. Each CSupplicant then opens its own global context, copies the
 * adapter context whose MAC text matches, and starts authentication after the key method has
 * configured credentials. WaitStatus turns one library answer at a time into an attempt state.
 * Contexts the library hands back are released within the call, except the global and adapter
 * contexts, which the destructor releases.
 */
#include "supplicant/supplicant.h"

#include <cstdio>
#include <mutex>

#include "platform/trace.h"
#include "supplicant/ac_call.h"
#include "supplicant/ac_status_names.h"

namespace {

constexpr char kClientName[] = "a_string";
constexpr uint32_t kStatusTextSize = 1000;

// The probe cache holds the library pointer probed last and its result. Both are touched only
// under g_probeMutex, and a different pointer is probed again.
std::mutex g_probeMutex;
const AcClientLibrary* g_probedLibrary = nullptr;
BOOL g_probeResult = FALSE;

// A context the call must return (not null, not a status).
bool IsContext(const AcClientLibrary& library, AC_HANDLE context) {
    return context != nullptr && AcSucceeded(library, context);
}

}  // namespace

CSupplicant::CSupplicant(const AcClientLibrary& library)
    : m_Library(library), m_nCurrentState(kAttemptInitial), m_nPreviousState(kAttemptInitial) {}

CSupplicant::~CSupplicant() {
    if (m_hAdapter != nullptr) {
        setAuthenticationState(FALSE);
        AcRelease(m_Library, m_hAdapter);
    }
    AcRelease(m_Library, m_hGlobal);
}

BOOL CSupplicant::InitializeLibrary(const AcClientLibrary* library) {
    if (library == nullptr) {
        Trace("ACAPI: no 802.1X client library could be loaded; no authentication runs.\n");
        return FALSE;
    }
    // The lock is held across the probe, so a concurrent caller waits and then finds the pointer
    // already cached. The probe's context is released at once, because SetAdapter opens a context
    // of its own.
    std::lock_guard lock(g_probeMutex);
    if (g_probedLibrary != library) {
        const AC_HANDLE global = library->GlobalOpenContextA(kClientName);
        g_probeResult = IsContext(*library, global) ? TRUE : FALSE;
        AcRelease(*library, global);
        g_probedLibrary = library;
        if (!g_probeResult)
            Trace("ACAPI: the 802.1X client library does not open a global context.\n");
    }
    return g_probeResult;
}

BOOL CSupplicant::SetAdapter(const std::string& description, const std::string& macText) {
    m_strAdapterDescription = description;
    // The global context is opened on the first call and kept for the object's lifetime, so later
    // calls reuse it.
    if (m_hGlobal == nullptr) {
        const AC_HANDLE global = m_Library.GlobalOpenContextA(kClientName);
        if (!IsContext(m_Library, global)) {
            AcRelease(m_Library, global);
            return FALSE;
        }
        m_hGlobal = global;
    }
    const AC_HANDLE iterator = m_Library.IterateAdapters(m_hGlobal);
    if (!IsContext(m_Library, iterator)) {
        AcRelease(m_Library, iterator);
        return FALSE;
    }
    // The loop stops at the first match, at a null adapter (the end of the list), or at an adapter
    // handle that carries a failure.
    while (m_hAdapter == nullptr) {
        const AC_HANDLE adapter = m_Library.IterateAdaptersNext(iterator);
        if (adapter == nullptr)
            break;
        if (!AcSucceeded(m_Library, adapter)) {
            AcRelease(m_Library, adapter);
            break;
        }
        uint8_t mac[6] = {};
        if (AcReleaseResult(m_Library, m_Library.AdapterGetMacAddress(adapter, mac))) {
            char text[18];
            // Builds text such as 00-1A-2B-3C-4D-5E: 17 characters plus the terminator fill the 18
            // bytes. The comparison is exact, so macText must use upper-case hex.
            std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1],
                          mac[2], mac[3], mac[4], mac[5]);
            if (macText == text) {
                // The iterated context is released below, so a copy is kept instead. A failed copy
                // is released and the search goes on.
                const AC_HANDLE copy = m_Library.ContextCopyHandle(adapter);
                if (IsContext(m_Library, copy))
                    m_hAdapter = copy;
                else
                    AcRelease(m_Library, copy);
            }
        }
        AcRelease(m_Library, adapter);
    }
    AcRelease(m_Library, iterator);
    if (m_hAdapter == nullptr) {
        Trace("ACAPI: Failed to find adapter: \"%s\"\n", macText.c_str());
        return FALSE;
    }
    return TRUE;
}

// A new key method replaces and destroys any earlier one, and its WPA flag is set before it is
// stored.
BOOL CSupplicant::SetKeyMethod(std::unique_ptr<CKeyMethod> keyMethod, BOOL wpa) {
    if (!keyMethod)
        return FALSE;
    keyMethod->SetWPA(wpa);
    m_pKeyMethod = std::move(keyMethod);
    return TRUE;
}

BOOL CSupplicant::setAuthenticationState(BOOL on) {
    if (m_hAdapter == nullptr)
        return FALSE;
    if (!on)
        return AcReleaseResult(m_Library, m_Library.AdapterAuthenticateStop(m_hAdapter));
    // Credentials must reach the library before AdapterAuthenticate, so a key method that fails to
    // configure keeps authentication from starting.
    if (!ConfigureCredentials())
        return FALSE;
    return AcReleaseResult(m_Library, m_Library.AdapterAuthenticate(m_hAdapter, 1));
}

BOOL CSupplicant::ConfigureCredentials() {
    if (m_hAdapter == nullptr || !m_pKeyMethod)
        return FALSE;
    return m_pKeyMethod->Configure(m_hAdapter);
}

int CSupplicant::WaitStatus() {
    int state = kAttemptInProgress;
    const AC_HANDLE result = m_Library.AdapterQuery(m_hAdapter, kSupplicantQueryWaitMs);
    // A credentials context means the library wants the credentials again, and the caller answers
    // with ConfigureCredentials.
    if (result != nullptr && m_Library.ContextType(result) == AC_CONTEXT_CREDENTIALS) {
        state = kAttemptCredentialsRequested;
        Trace("ACS: credentials requested\n");
    } else {
        // A null result is looked up as status 0, and its text stays empty because there is
        // nothing to format.
        const int number = result != nullptr ? m_Library.StatusNumber(result) : 0;
        const AcStatusName& name = FindAcStatusName(number);
        if (name.traced) {
            char text[kStatusTextSize] = {};
            if (result == nullptr || m_Library.StatusFormatA(result, text, sizeof text) < 0)
                text[0] = '\0';
            Trace("ACS: status %d %s %s\n", number, name.name, text);
        }
        state = AttemptStateForStatus(number);
        // Besides being mapped to a state, a stopped status starts authentication again at once.
        if (number == kAcStatus8021xStopped)
            AcReleaseResult(m_Library, m_Library.AdapterAuthenticate(m_hAdapter, 1));
    }
    AcRelease(m_Library, result);
    // Only here does the old current state move into the previous one, so a repeated state leaves
    // previous equal to current.
    if (state != kAttemptNoChange) {
        m_nPreviousState = m_nCurrentState;
        m_nCurrentState = state;
    }
    return state;
}
