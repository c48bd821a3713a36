/*
 * Routes the hidden window's messages to the virtual WindowProc, which forwards only WM_TIMER,
 * with its id, to OnTimer.
 */
#include "adapter/nic_wnd.h"

CNICWnd::CNICWnd()
    : m_Wnd([this](UINT msg, WPARAM wParam, LPARAM lParam) {
          return WindowProc(msg, wParam, lParam);
      }) {}

CNICWnd::~CNICWnd() {
    m_Wnd.Destroy();
}

LRESULT CNICWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_TIMER)
        OnTimer(static_cast<UINT_PTR>(wParam));
    return 0;
}

void CNICWnd::OnTimer(UINT_PTR) {}
