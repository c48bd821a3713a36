// The installer's reading of a machine description's operating system and services: any text is
// parsed or refused with a message, never read past; what is accepted keeps its bounds (valid
// service names, times within the limit).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "installer/machine_description_services.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    DescribedMachine machine;
    std::string error;
    if (!ParseDescribedMachine(text, &machine, &error)) {
        if (error.empty())
            std::abort();  // a refusal always says why
        return 0;
    }
    for (const DescribedService& service : machine.services) {
        if (!ServiceTable::IsValidName(service.name) ||
            service.timing.stopMs > kMaxDescribedServiceMs ||
            service.timing.startMs > kMaxDescribedServiceMs)
            std::abort();
    }
    return 0;
}
