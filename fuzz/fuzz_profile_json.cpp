// Feeds arbitrary text to the profile JSON reader, as `profiles save` reads it, for every model
// type. A refusal must say why; a profile it accepts must write back every field as it was given
// (a number may be left out, as a default is), that JSON must be accepted again, and from there
// the trip must be stable (the JSON read back writes the same JSON).
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "adapter/model_catalogue.h"
#include "config/profile_json.h"
#include "platform/case_fold.h"
#include "platform/registry_api.h"

namespace {

bool IsKeyField(const std::string& name) {
    return name == "WPAUniqueKey" || (name.starts_with("Key") && !name.ends_with("Type"));
}

// Whether the written profile carries the given field as it was given.
bool WrittenAsGiven(const std::string& name, const nlohmann::json& given,
                    const nlohmann::json& written) {
    const auto it = written.find(name);
    if (given.is_string()) {
        const std::string& text = given.get_ref<const std::string&>();
        if (text.empty())
            return true;
        if (it == written.end() || !it->is_string())
            return false;
        // Hex key digits may come back in the other case.
        return IsKeyField(name) ? EqualsFolded(it->get_ref<const std::string&>(), text)
                                : it->get_ref<const std::string&>() == text;
    }
    if (it == written.end())
        return true;
    const std::int64_t number =
        given.is_boolean() ? (given.get<bool>() ? 1 : 0) : given.get<std::int64_t>();
    return it->is_number_integer() && static_cast<std::uint32_t>(it->get<std::int64_t>()) ==
                                          static_cast<std::uint32_t>(number);
}

}  // namespace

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
        const nlohmann::json first = ProfileToJson(profile);
        for (const auto& [name, value] : json.items()) {
            if (!WrittenAsGiven(name, value, first))
                std::abort();  // accepted, then lost or changed on the first trip
        }
        CNICProfile once(model.nModelType);
        if (!ProfileFromJson(first, once, &error))
            std::abort();
        const nlohmann::json written = ProfileToJson(once);
        CNICProfile back(model.nModelType);
        if (!ProfileFromJson(written, back, &error) || ProfileToJson(back) != written)
            std::abort();
    }
    return 0;
}
