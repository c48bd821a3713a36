/*
 * Holds a constant table that maps model names to a factory for their driver emulator and to the
 * defaults of their adapter description, and answers lookups on it. A compile-time check proves
 * that each row's first name is present, that every name holds no lower-case ASCII letter and that
 * no name appears in two rows, so a lookup can stop at its first match without ambiguity. Lookups
 * fold the asked name to upper case with EmulatorModelKey, then scan the rows in order, reading
 * each row's names up to its first null. A model with no row gets the generic defaults from
 * GetEmulatorDefaults, and a row whose create pointer is null stands for an adapter with no
 * driver.
 */
#include "sim/emulator_table.h"

#include <algorithm>
#include <array>

#include "platform/case_fold.h"
#include "sim/generic_emulator.h"
#include "sim/ka410/ka410_emulator.h"
#include "sim/rm415b/rm415b_emulator.h"
#include "sim/rm470/rm470_emulator.h"
#include "sim/rm880/rm880_emulator.h"
#include "sim/ti/ti_emulator.h"

namespace {

// Factory for emulators built without constructor arguments; its address fills a row's create
// pointer.
template <class Emulator>
std::unique_ptr<DriverEmulator> Make() {
    return std::make_unique<Emulator>();
}

// The TI-family driver in its two kinds.
std::unique_ptr<DriverEmulator> MakeTiSerial() {
    // Passes true for the row that lists "1" and the RM names, while the PT-510 row uses the
    // variant below, which passes false.
    return std::make_unique<TiEmulator>(true);
}
std::unique_ptr<DriverEmulator> MakeTiPT510() {
    return std::make_unique<TiEmulator>(false);
}

// Empty matchingId and driverFile mean these are derived from the model name. GetEmulatorDefaults
// also returns this for names without a row.
constexpr EmulatorDefaults kGenericDefaults{
    "Norvo N-510 PCI Adapter", "", "", "1.0.0.1", "2004-06-01", "1.0.0.1"};
// The card the program registers as unmanaged carries this hardware id.
constexpr EmulatorDefaults kPT560Defaults{"Norvo N-510 PCI Adapter",
                                          "pci\\ven_104c&dev_9066&subsys_9066104c&rev_00",
                                          "",
                                          "1.0.0.1",
                                          "2004-06-01",
                                          "1.0.0.1"};

// A model gets its own emulator with its row here; until then the generic one answers for it.
constexpr std::array kEmulators{
    EmulatorRow{{"1", "RM-410", "RM-435", "RM-440", "RM-735", "RM-740", "RM-835", "RM-845"},
                &MakeTiSerial,
                kGenericDefaults},
    EmulatorRow{{"RM-415B"},
                &Make<Rm415bEmulator>,
                {"Norvo N-510 PCI Adapter", "", "rm415b.sys", "1.0.0.1", "2004-06-01", "1.2.0.5"}},
    EmulatorRow{{"RM-470"},
                &Make<Rm470Emulator>,
                {"Norvo N-510 PCI Adapter", "", "rm470.sys", "1.0.0.1", "2004-06-01", "1.0.0.1"}},
    EmulatorRow{{"PT-510"}, &MakeTiPT510, kGenericDefaults},
    EmulatorRow{{"KA-410"},
                &Make<Ka410Emulator>,
                {"Norvo N-510 PCI Adapter", "", "ka410.sys", "1.0.0.1", "2004-06-01", "1.0.0.1"}},
    // PT-560 and PT-870 adapters have no driver the simulator can talk to.
    EmulatorRow{{"PT-560"}, nullptr, kPT560Defaults},
    EmulatorRow{{"RM-880"},
                &Make<Rm880Emulator>,
                {"Norvo N-510 PCI Adapter", "", "rm880.sys", "1.0.0.1", "2004-04-15", "2.1.0.7"}},
    EmulatorRow{{"PT-870"}, nullptr, kGenericDefaults},
};

// A key is non-empty and holds no ASCII lower-case letter; digits, hyphens and other characters
// pass, so "1" and "RM-415B" are both keys. A null pointer counts as empty and fails.
constexpr bool IsKey(const char* text) {
    const std::string_view name = text != nullptr ? text : "";
    return !name.empty() &&
           std::none_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// Runs at compile time through the static_assert below. Each row's first name must be a key, so no
// row is empty. Each later name up to the first null must also be a key, and no name may reappear
// in a later row; comparing only with later rows covers each pair of rows once. Duplicates inside
// a single row are not checked.
constexpr bool NamesAreKeysAndUnique() {
    for (std::size_t i = 0; i < kEmulators.size(); ++i) {
        if (!IsKey(kEmulators[i].models[0]))
            return false;
        for (const char* name : kEmulators[i].models) {
            if (name == nullptr)
                break;
            if (!IsKey(name))
                return false;
            for (std::size_t j = i + 1; j < kEmulators.size(); ++j) {
                for (const char* other : kEmulators[j].models) {
                    if (other != nullptr && std::string_view(other) == name)
                        return false;
                }
            }
        }
    }
    return true;
}
// A table edit that breaks these rules stops the build, instead of letting FindEmulatorRow quietly
// return the earlier of two rows.
static_assert(NamesAreKeysAndUnique(), "model names are upper case and in one row only");

}  // namespace

std::string EmulatorModelKey(std::string_view model) {
    return UpperCase(model);
}

std::span<const EmulatorRow> GetEmulatorTable() {
    return kEmulators;
}

// Linear scan in table order; a row's first null ends its names, so names after a gap are never
// seen. Example: "rm-415b" folds to "RM-415B" and matches the second row.
const EmulatorRow* FindEmulatorRow(std::string_view model) {
    const std::string key = EmulatorModelKey(model);
    for (const EmulatorRow& row : kEmulators) {
        for (const char* name : row.models) {
            if (name == nullptr)
                break;
            // Compares the folded std::string with the C string by content, not by pointer.
            if (key == name)
                return &row;
        }
    }
    return nullptr;
}

const EmulatorDefaults& GetEmulatorDefaults(std::string_view model) {
    const EmulatorRow* row = FindEmulatorRow(model);
    // The reference points into static constexpr data, so it stays valid for the whole run.
    return row != nullptr ? row->defaults : kGenericDefaults;
}
