// Feeds arbitrary bytes to the RM-470's walk of a BSSID list for hidden access points. Besides
// memory safety it checks that no more access points are found than the list can hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "adapter/ndis_wlan.h"
#include "models/rm470/rm470_hidden_bss.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto hidden = HiddenInfrastructureBSSIDs(std::span<const std::uint8_t>(data, size));
    const std::size_t room = size < 4 ? 0 : (size - 4) / sizeof(NDIS_WLAN_BSSID);
    if (hidden.size() > room)
        std::abort();
    return 0;
}
