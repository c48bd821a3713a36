// Feeds arbitrary bytes to the decoders of the 802.1X client library's frames, as the simulator
// receives requests and the library receives replies. Every accepted frame must encode back to
// exactly its bytes (the format has one spelling per message).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/authenticator_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    auto same = [&](const std::vector<std::uint8_t>& again) {
        return again.size() == input.size() &&
               std::equal(again.begin(), again.end(), input.begin());
    };
    if (const auto request = ac_wire::DecodeRequest(input);
        request && !same(ac_wire::EncodeRequest(*request)))
        std::abort();
    if (const auto reply = ac_wire::DecodeReply(input);
        reply && !same(ac_wire::EncodeReply(*reply)))
        std::abort();
    return 0;
}
