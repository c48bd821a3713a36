// A hidden window on a message loop: a handle, a handler and window timers, and SendMessage to any
// window from any thread.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/win_types.h"

using UINT_PTR = std::uintptr_t;

class MessageLoop;

// Not copyable; destroying it kills its timers and fails messages still queued for it (their
// senders get 0).
class MessageWindow {
  public:
    using Handler = std::function<LRESULT(UINT msg, WPARAM wParam, LPARAM lParam)>;

    explicit MessageWindow(Handler handler);
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    // Creates the window on a loop (the calling thread's when null). FALSE if there is none.
    BOOL Create(MessageLoop* loop = nullptr, HWND parent = 0);
    void Destroy();
    BOOL Exists() const { return hwnd_ != 0; }
    HWND GetSafeHwnd() const { return hwnd_; }
    HWND GetParent() const { return parent_; }
    void SetParent(HWND parent) { parent_ = parent; }
    MessageLoop* GetLoop() const { return loop_; }

    // Arms timer id with period ms (re-arming an id replaces it); its ticks arrive as WM_TIMER with
    // wParam = id.
    BOOL SetTimer(UINT_PTR id, UINT period);
    BOOL KillTimer(UINT_PTR id);

    // Calls the handler of window hwnd on the calling thread; 0 when there is no such window. The
    // loops use it to deliver timer ticks and sent messages on their thread.
    static LRESULT Deliver(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  private:
    Handler handler_;
    MessageLoop* loop_ = nullptr;
    HWND hwnd_ = 0;
    HWND parent_ = 0;
};

// Calls the window's handler and returns its result: directly on the window's loop thread, else
// through the loop, blocking until it has been handled. 0 for a window that does not exist.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL IsWindow(HWND hwnd);
