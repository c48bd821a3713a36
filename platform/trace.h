// Diagnostic trace sink. Texts are discarded unless NETPANEL_TRACE names "stderr" or a file path.
// Thread-safe and never throws. Secrets must never be passed to it.
#pragma once

#include <functional>
#include <string_view>

void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Tests capture traces with this; an empty function restores the environment-selected sink.
void SetTraceCapture(std::function<void(std::string_view)> capture);
// The capture in force (empty when none), for scopes that put it back.
std::function<void(std::string_view)> GetTraceCapture();
