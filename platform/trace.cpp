/*
 * Formats diagnostic lines and hands them either to a test capture or to a sink chosen from
 * NETPANEL_TRACE on the first Trace call. Both live in one mutex-guarded singleton, and while a
 * capture is set it takes every text instead of the sink.
 */
#include "platform/trace.h"

#include "platform/private_files.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

struct TraceState {
    std::mutex mutex;
    bool configured = false;
    FILE* sink = nullptr;  // null: discard
    bool ownsSink = false;
    std::function<void(std::string_view)> capture;

    // Runs once per process, so a later change to NETPANEL_TRACE has no effect; a file that cannot
    // be opened leaves the sink null and traces are discarded.
    void Configure() {
        if (configured)
            return;
        configured = true;
        const char* target = std::getenv("NETPANEL_TRACE");
        if (target == nullptr || *target == '\0')
            return;
        if (std::strcmp(target, "stderr") == 0) {
            sink = stderr;
        } else {
            sink = OpenPrivateFile(target, "a", nullptr);
            ownsSink = sink != nullptr;
        }
    }
};

TraceState& State() {
    static TraceState state;
    return state;
}

}  // namespace

void Trace(const char* format, ...) {
    TraceState& state = State();
    std::lock_guard lock(state.mutex);
    state.Configure();
    if (!state.capture && state.sink == nullptr)
        return;

    // Longer output is cut to 1023 characters: vsnprintf returns the full length, say 1500, which
    // is clamped to the bytes actually written.
    char buffer[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        return;
    std::string_view text(buffer,
                          std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1));

    if (state.capture) {
        // Exceptions from the capture are swallowed so that Trace never throws.
        try {
            state.capture(text);
        } catch (...) {
        }
        return;
    }
    std::fwrite(text.data(), 1, text.size(), state.sink);
    // The sink gets exactly one line per call because a newline is added unless the text already
    // ends with one; the capture receives the text as formatted.
    if (text.empty() || text.back() != '\n')
        std::fputc('\n', state.sink);
    std::fflush(state.sink);
}

void SetTraceCapture(std::function<void(std::string_view)> capture) {
    TraceState& state = State();
    std::lock_guard lock(state.mutex);
    state.capture = std::move(capture);
}

std::function<void(std::string_view)> GetTraceCapture() {
    TraceState& state = State();
    std::lock_guard lock(state.mutex);
    return state.capture;
}
