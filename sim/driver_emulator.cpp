#include "sim/driver_emulator.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

#include "sim/generic_emulator.h"
#include "sim/ka410_emulator.h"
#include "sim/ti/ti_emulator.h"

namespace {

std::string Upper(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return result;
}

// Models whose adapters have no driver the simulator can talk to.
constexpr std::string_view kDriverless[] = {"PT-560", "PT-870"};

struct Registry {
    std::mutex mutex;
    std::map<std::string, DriverEmulatorFactory> factories;
};

Registry& EmulatorRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

std::unique_ptr<DriverEmulator> CreateDriverEmulator(std::string_view model) {
    const std::string key = Upper(model);
    {
        Registry& registry = EmulatorRegistry();
        std::lock_guard lock(registry.mutex);
        if (auto it = registry.factories.find(key); it != registry.factories.end()) {
            return it->second();
        }
    }
    // Models with an emulator of their own (a registered factory above takes precedence).
    if (key == "KA-410")
        return std::make_unique<Ka410Emulator>();
    if (ti_driver::IsTiModel(key))
        return std::make_unique<TiEmulator>(ti_driver::IsSerialModel(key));
    if (std::find(std::begin(kDriverless), std::end(kDriverless), key) != std::end(kDriverless)) {
        return nullptr;
    }
    return std::make_unique<GenericEmulator>();
}

void RegisterDriverEmulator(std::string model, DriverEmulatorFactory factory) {
    Registry& registry = EmulatorRegistry();
    std::lock_guard lock(registry.mutex);
    registry.factories[Upper(model)] = std::move(factory);
}
