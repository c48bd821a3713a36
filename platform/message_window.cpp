/*
 * Keeps one process-wide registry from handles to MessageWindow objects, guarded by a single
 * mutex. Create takes the next handle and enters the window; Destroy removes it and then has its
 * loop forget the handle's timers and queued messages. SendMessage finds the window's loop under
 * the registry lock and either calls the handler at once on that loop's thread or hands the
 * message to MessageLoop::Send from any other thread. Deliver looks the handle up again at
 * delivery time, so a window destroyed after a message was queued yields 0.
 */
#include "platform/message_window.h"

#include <map>
#include <mutex>

#include "platform/message_loop.h"
#include "platform/trace.h"

namespace {

struct WindowRegistry {
    std::mutex mutex;
    std::map<HWND, MessageWindow*> windows;
    // Handles start at 0x10000 and only count up, so 0 never names a window and a destroyed
    // window's handle is not handed out again.
    HWND next = 0x10000;
};

WindowRegistry& Registry() {
    static WindowRegistry registry;
    return registry;
}

MessageWindow* FindWindow(HWND hwnd) {
    WindowRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    auto it = registry.windows.find(hwnd);
    return it == registry.windows.end() ? nullptr : it->second;
}

}  // namespace

MessageWindow::MessageWindow(Handler handler) : handler_(std::move(handler)) {}

MessageWindow::~MessageWindow() {
    Destroy();
}

BOOL MessageWindow::Create(MessageLoop* loop, HWND parent) {
    // Creating a window that exists keeps its handle, loop and parent.
    if (hwnd_ != 0)
        return TRUE;
    if (loop == nullptr)
        loop = MessageLoop::ForThisThread();
    if (loop == nullptr) {
        Trace("error: no message loop on this thread for a window");
        return FALSE;
    }
    WindowRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    loop_ = loop;
    parent_ = parent;
    hwnd_ = registry.next++;
    registry.windows[hwnd_] = this;
    return TRUE;
}

void MessageWindow::Destroy() {
    if (hwnd_ == 0)
        return;
    {
        WindowRegistry& registry = Registry();
        std::lock_guard lock(registry.mutex);
        // Once erased, SendMessage and Deliver find no window and give 0; ForgetWindow then drops
        // what the loop still holds for the handle.
        registry.windows.erase(hwnd_);
    }
    loop_->ForgetWindow(hwnd_);
    hwnd_ = 0;
    loop_ = nullptr;
}

BOOL MessageWindow::SetTimer(UINT_PTR id, UINT period) {
    if (hwnd_ == 0)
        return FALSE;
    loop_->ArmTimer(hwnd_, id, period);
    return TRUE;
}

BOOL MessageWindow::KillTimer(UINT_PTR id) {
    if (hwnd_ == 0)
        return FALSE;
    return loop_->KillTimer(hwnd_, id) ? TRUE : FALSE;
}

LRESULT MessageWindow::Deliver(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    MessageWindow* window = FindWindow(hwnd);
    return window != nullptr ? window->handler_(msg, wParam, lParam) : 0;
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    MessageLoop* loop = nullptr;
    {
        WindowRegistry& registry = Registry();
        std::lock_guard lock(registry.mutex);
        auto it = registry.windows.find(hwnd);
        if (it == registry.windows.end())
            return 0;
        // The loop is read while the lock keeps the window registered, so the pointer comes from a
        // live window.
        loop = it->second->GetLoop();
    }
    // Send is for other threads, so on the loop's own thread the handler runs directly.
    if (loop->IsLoopThread())
        return MessageWindow::Deliver(hwnd, msg, wParam, lParam);
    return loop->Send(hwnd, msg, wParam, lParam);
}

BOOL IsWindow(HWND hwnd) {
    return hwnd != 0 && FindWindow(hwnd) != nullptr ? TRUE : FALSE;
}
