/*
 * Checks that Trace formats printf-style text and passes each call to the capture function, from
 * many threads at once, and that long text is cut to 1023 characters.
 */
#include "platform/trace.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

TEST(TraceTest, CaptureReceivesFormattedTextFromManyThreads) {
    std::vector<std::string> lines;
    SetTraceCapture([&](std::string_view text) { lines.emplace_back(text); });
    Trace("Buffer is too short, Request %d bytes, there are only %d bytes", 40, 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 100; ++i)
                Trace("thread %d line %d", t, i);
        });
    }
    for (auto& thread : threads)
        thread.join();
    SetTraceCapture({});
    // One line from the main thread plus 4 threads times 100 lines gives 401.
    ASSERT_EQ(lines.size(), 401u);
    EXPECT_EQ(lines[0], "Buffer is too short, Request 40 bytes, there are only 1 bytes");
}

TEST(TraceTest, LongTextIsCutNotOverrun) {
    std::string got;
    SetTraceCapture([&](std::string_view text) { got = text; });
    const std::string big(5000, 'x');
    Trace("%s", big.c_str());
    SetTraceCapture({});
    EXPECT_EQ(got.size(), 1023u);
}
