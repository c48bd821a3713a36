// Feeds arbitrary bytes to the simulator server's frame reader, as a client could send them.
// Every frame taken must lie inside the input, and every accepted message must encode back to
// exactly the bytes it came from (the format has one spelling per message).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/ndis_socket_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> input(data, size);
    while (!input.empty()) {
        const auto frame = ndis_wire::NextFrame(input);
        if (frame.status != ndis_wire::FrameResult::kComplete)
            break;
        if (frame.size > input.size() || !frame.message)
            std::abort();
        const auto again = ndis_wire::Encode(*frame.message);
        if (again.size() != frame.size || !std::equal(again.begin(), again.end(), input.begin())) {
            std::abort();
        }
        input = input.subspan(frame.size);
    }
    return 0;
}
