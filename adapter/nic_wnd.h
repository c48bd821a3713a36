// CNICWnd: the adapter object's hidden child window, its first base. It carries the two timers of
// the status cycle and the default message handling; derived classes handle their timer ids and
// hand every other id back to the base.
#pragma once

#include "platform/message_loop.h"
#include "platform/win_types.h"

class CNICWnd {
  public:
    CNICWnd();
    virtual ~CNICWnd();
    CNICWnd(const CNICWnd&) = delete;
    CNICWnd& operator=(const CNICWnd&) = delete;

    // Window-base operations in their slot order.
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    // A timer tick; the base ignores it.
    virtual void OnTimer(UINT_PTR id);

    BOOL IsWindowCreated() const { return m_Wnd.Exists(); }
    HWND GetSafeHwnd() const { return m_Wnd.GetSafeHwnd(); }

  protected:
    MessageWindow m_Wnd;
};
