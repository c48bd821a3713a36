// CWPASupplicant: the 802.1X supplicant as the adapter object sees it. The adapter object owns at
// most one (for the model types that support it), starts it when attached, signals it after every
// profile application, reads its reported status for the user interface, and stops it before
// deleting it. The implementation lives with the supplicant; until one registers a factory, no
// supplicant object is created.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "platform/win_types.h"

class CNIC;

// Modes of Signal: authenticate the current profile again, or stop authenticating and wait until
// the adapter is active with 802.1X on.
inline constexpr int kSupplicantReconfigure = 0;
inline constexpr int kSupplicantPause = 1;

class CWPASupplicant {
  public:
    // adapter is null for adapters without WPA support (model types 0 and 1).
    explicit CWPASupplicant(CNIC* adapter) : m_pAdapter(adapter) {}
    virtual ~CWPASupplicant() = default;
    CWPASupplicant(const CWPASupplicant&) = delete;
    CWPASupplicant& operator=(const CWPASupplicant&) = delete;

    // Virtual operations in their slot order.
    virtual BOOL IsSupported() { return FALSE; }
    // Never reports failure; IsServicePresent() tells whether the service check passed.
    virtual BOOL Start() = 0;
    // FALSE when the supplicant could not be started.
    virtual BOOL Signal(int mode) = 0;
    virtual void Stop() = 0;

    // The status shown by the configuration page (0..7); written by the worker thread only.
    int GetReportedStatus() const { return m_nReportedStatus.load(); }
    // The worker's command word (1 configure, 2 wait, 3 exit); 0 for an implementation without a
    // worker. The configuration page tells "waiting to authenticate again" from it.
    virtual int GetCommand() const { return 0; }
    BOOL IsServicePresent() const { return m_bServicePresent; }
    CNIC* GetAdapter() const { return m_pAdapter; }

  protected:
    std::atomic<int> m_nReportedStatus{0};
    BOOL m_bServicePresent = FALSE;
    CNIC* m_pAdapter;
};

// Creates the supplicant of an adapter (null on failure). Installed by the supplicant component;
// an empty factory (the default) means no supplicant exists.
using SupplicantFactory = std::function<std::unique_ptr<CWPASupplicant>(CNIC& adapter)>;
void SetSupplicantFactory(SupplicantFactory factory);
SupplicantFactory GetSupplicantFactory();
