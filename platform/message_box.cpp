/*
 * Routes message boxes to a replaceable handler kept under a mutex, or else prints them to
 * standard error.
 */
#include "platform/message_box.h"

#include <cstdio>
#include <mutex>

namespace {
std::mutex g_mutex;
MessageBoxHandler g_handler;
}  // namespace

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
    // The handler is copied under the lock and called outside it, so a handler may call
    // SetMessageBoxHandler itself without deadlocking.
    MessageBoxHandler handler;
    {
        std::lock_guard lock(g_mutex);
        handler = g_handler;
    }
    const std::string body = text != nullptr ? text : "";
    const std::string title = caption != nullptr ? caption : "Error";
    if (handler)
        return handler(owner, body, title, type);
    std::fprintf(stderr, "%s: %s", title.c_str(), body.c_str());
    if (body.empty() || body.back() != '\n')
        std::fputc('\n', stderr);
    std::fflush(stderr);
    return IDOK;
}

void SetMessageBoxHandler(MessageBoxHandler handler) {
    std::lock_guard lock(g_mutex);
    g_handler = std::move(handler);
}
