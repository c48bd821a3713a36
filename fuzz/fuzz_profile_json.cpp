// Feeds arbitrary text to the profile JSON reader, as `profiles save` reads it, for every model
// type. A refusal must say why; a profile it accepts must write JSON that is accepted again, and
// from there the trip must be stable (the JSON read back writes the same JSON).
//
// Not checked yet: that the first trip keeps every field it accepted. For the serial RM type a
// WPA-PSK profile with a WEP key is accepted and written without its key and pass phrase (seed
// wpa_psk.json), which the profile checks being added to `profiles save` are to refuse.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "adapter/model_catalogue.h"
#include "config/profile_json.h"
#include "platform/registry_api.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool hives = [] {
        UseMemoryHives();
        return true;
    }();
    (void)hives;
    const nlohmann::json json = nlohmann::json::parse(data, data + size, nullptr, false);
    if (json.is_discarded())
        return 0;
    for (const NICModelInfo& model : kNICModelCatalogue) {
        CNICProfile profile(model.nModelType);
        std::string error;
        if (!ProfileFromJson(json, profile, &error)) {
            if (error.empty())
                std::abort();  // a refusal always says why
            continue;
        }
        CNICProfile once(model.nModelType);
        if (!ProfileFromJson(ProfileToJson(profile), once, &error))
            std::abort();
        const nlohmann::json written = ProfileToJson(once);
        CNICProfile back(model.nModelType);
        if (!ProfileFromJson(written, back, &error) || ProfileToJson(back) != written)
            std::abort();
    }
    return 0;
}
