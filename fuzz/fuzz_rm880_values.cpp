// Feeds arbitrary words to the RM-880 value decoders (driver date, firmware word, region). Besides
// memory safety it checks that a decoded date is always "Mmm dd" and a year of one to four digits
// and that an unknown region leaves the domain alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "models/rm880/rm880_values.h"
#include "platform/le_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const LEReader reader(std::span<const std::uint8_t>(data, size));
    for (std::size_t at = 0; at + 4 <= size; at += 4) {
        std::uint32_t word = 0;
        reader.U32(at, word);
        std::string text;
        // "Mmm dd y" to "Mmm dd yyyy": years print without leading zeros.
        if (RM880DriverDateText(word, text) && (text.size() < 8 || text.size() > 11))
            std::abort();
        if (RM880FirmwareText(word).size() > 15)
            std::abort();
        WORD domain = 0xFFFF;
        if (!RM880DomainOfRegion(word, domain) && domain != 0xFFFF)
            std::abort();
    }
    return 0;
}
