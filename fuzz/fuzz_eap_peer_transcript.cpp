// The EAP peer's output as the transcript reads it: any bytes, split into lines, never crash or
// read out of bounds, and every reading ends in one of the library's status numbers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sim/radius/eap_peer_transcript.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const EapPeerMethod method :
         {EapPeerMethod::kPeap, EapPeerMethod::kTtls, EapPeerMethod::kTls, EapPeerMethod::kMd5}) {
        EapPeerTranscript transcript(method);
        std::size_t start = 0;
        while (start <= text.size()) {
            const std::size_t end = text.find('\n', start);
            const std::size_t stop = end == std::string_view::npos ? text.size() : end;
            const int progress = transcript.Feed(text.substr(start, stop - start));
            if (progress != 0 && progress != 18 && progress != 19)
                std::abort();
            start = stop + 1;
        }
        for (const int exitCode : {0, 252, -1}) {
            const int status = transcript.Outcome(exitCode);
            if (status != 16 && (status < 60 || status > 70))
                std::abort();
        }
    }
    return 0;
}
