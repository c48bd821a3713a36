/*
 * Picks the emulator for an adapter model. Factories registered at run time sit in a process-wide
 * map keyed by EmulatorModelKey under a mutex and are consulted first. After them comes the
 * emulator table, and last a generic emulator. Registering again under the same key replaces the
 * earlier factory.
 */
#include "sim/driver_emulator.h"

#include <map>
#include <mutex>

#include "sim/emulator_table.h"
#include "sim/generic_emulator.h"

namespace {

// Emulators registered at run time (tests), by model key; they take precedence over the table.
struct Registry {
    std::mutex mutex;
    std::map<std::string, DriverEmulatorFactory> factories;
};

Registry& EmulatorRegistry() {
    // A function-local static, created on its first use and shared by all callers.
    static Registry registry;
    return registry;
}

}  // namespace

std::unique_ptr<DriverEmulator> CreateDriverEmulator(std::string_view model) {
    {
        Registry& registry = EmulatorRegistry();
        std::lock_guard lock(registry.mutex);
        if (auto it = registry.factories.find(EmulatorModelKey(model));
            it != registry.factories.end()) {
            // The factory runs while the registry mutex is held, so it must not register emulators
            // itself; the mutex is not recursive.
            return it->second();
        }
    }
    if (const EmulatorRow* row = FindEmulatorRow(model))
        return row->create != nullptr ? row->create() : nullptr;
    return std::make_unique<GenericEmulator>();
}

void RegisterDriverEmulator(std::string model, DriverEmulatorFactory factory) {
    Registry& registry = EmulatorRegistry();
    std::lock_guard lock(registry.mutex);
    registry.factories[EmulatorModelKey(model)] = std::move(factory);
}
