// CSupplicant: one authentication attempt of one adapter through the 802.1X client library. It
// finds the library's adapter by MAC address, hands it the key method's credentials, starts
// authentication, and turns each status the library reports into an attempt state
// (ac_status_names.h). Destroying it stops authentication and releases the library's contexts.
#pragma once

#include <memory>
#include <string>

#include "platform/ac_client/ac_client_api.h"
#include "platform/win_types.h"
#include "supplicant/ac_client_library.h"
#include "supplicant/key_method.h"

// What the status wait asks the library to wait for, in ms.
inline constexpr uint32_t kSupplicantQueryWaitMs = 5000;

class CSupplicant {
  public:
    explicit CSupplicant(const AcClientLibrary& library);
    virtual ~CSupplicant();
    CSupplicant(const CSupplicant&) = delete;
    CSupplicant& operator=(const CSupplicant&) = delete;

    // Whether the library can be used: bound, and a global context opens. Probed once per bound
    // library (a missing library is traced each time, so the trace says why nothing runs).
    static BOOL InitializeLibrary(const AcClientLibrary* library);

    // Binds the library's adapter whose MAC text ("%02X-...") equals macText.
    BOOL SetAdapter(const std::string& description, const std::string& macText);
    // Takes the key method and its WPA flag. FALSE without a key method.
    BOOL SetKeyMethod(std::unique_ptr<CKeyMethod> keyMethod, BOOL wpa);
    // TRUE: configure the credentials, then start authentication; FALSE: stop it.
    BOOL setAuthenticationState(BOOL on);
    // Hands the credentials to the library again (when it asks for them).
    BOOL ConfigureCredentials();
    // One status of the library (waits up to kSupplicantQueryWaitMs); returns the attempt state.
    // Every state but "no status change" becomes the current state.
    int WaitStatus();

    int GetCurrentState() const { return m_nCurrentState; }
    int GetPreviousState() const { return m_nPreviousState; }
    CKeyMethod* GetKeyMethod() const { return m_pKeyMethod.get(); }
    const std::string& GetAdapterDescription() const { return m_strAdapterDescription; }

  private:
    const AcClientLibrary& m_Library;
    std::string m_strAdapterDescription;
    AC_HANDLE m_hAdapter = nullptr;
    AC_HANDLE m_hGlobal = nullptr;
    std::unique_ptr<CKeyMethod> m_pKeyMethod;
    int m_nCurrentState;
    int m_nPreviousState;
};
