// The simulator's emulator table: for each model name (the "WlanIOC" value) the driver emulator
// that answers for its adapters and the defaults of its adapter description. It belongs to the
// simulated machine, written from the driver's side, and shares nothing with the model classes.
// Names without a row get the generic 802.11 emulator and the generic defaults.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

class DriverEmulator;

inline constexpr std::size_t kEmulatorMaxModels = 8;

// What an adapter description leaves out, per model.
struct EmulatorDefaults {
    std::string_view description;    // "DriverDesc" ("VendorDesc" on NT 4)
    std::string_view matchingId;     // empty: derived from the model name
    std::string_view driverFile;     // empty: the name's letters and digits in lower case + ".sys"
    std::string_view driverVersion;  // four numbers
    std::string_view driverDate;     // YYYY-MM-DD
    std::string_view firmwareVersion;  // what the model's vendor request reports
};

struct EmulatorRow {
    // The model names the row answers for, upper case (unused places null).
    std::array<const char*, kEmulatorMaxModels> models;
    std::unique_ptr<DriverEmulator> (*create)();  // null: the adapter has no driver at all
    EmulatorDefaults defaults;
};

std::span<const EmulatorRow> GetEmulatorTable();
// The row of a model name (compared ignoring case); null when none has it.
const EmulatorRow* FindEmulatorRow(std::string_view model);
// The defaults of a model: its row's, or the generic ones.
const EmulatorDefaults& GetEmulatorDefaults(std::string_view model);
// A model name as the table keys it: ASCII letters in upper case.
std::string EmulatorModelKey(std::string_view model);
