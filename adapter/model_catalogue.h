// The model catalogue: every adapter model the program knows, one row per model code. The model
// selection, the supplicant and the words users see read it; the model factory
// (models/model_factory.h) builds a class for every row marked managed.
//
// Adding a model: its row here, its row in the model factory, its folders (models/<family>,
// sim/<family>, tests/models/<family>, tests/sim/<family>) and its row in the simulator's emulator
// table (sim/emulator_table.h).
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// Model codes of the model selection.
enum NICModelType : int {
    kNICModelNoMatch = 0,     // no model string or registration matches
    kNICModelIncomplete = 1,  // the key cannot be opened or lacks a required value
    kNICModelRMSerial = 2,
    kNICModelRM415B = 3,
    kNICModelRM470 = 4,
    kNICModelPT510 = 5,
    kNICModelKA410 = 6,
    kNICModelPT560 = 7,  // known, never managed
    kNICModelRM880 = 8,
    kNICModelPT870 = 9,  // known, no model class
};

inline constexpr std::size_t kNICModelMaxStrings = 8;

struct NICModelInfo {
    int nModelType;
    // The "WlanIOC" values of the model (unused places null), compared ignoring case.
    std::array<const char*, kNICModelMaxStrings> modelStrings;
    std::string_view displayName;  // the model's name for people
    bool managed;                  // the model factory builds a class for it
    bool supplicant;               // its adapter objects get an 802.1X supplicant
};

// Rows in the order of the model selection: the first row with an equal model string (ignoring
// case) gives the code, so the strings are compared row by row, each row's strings in order.
inline constexpr std::array<NICModelInfo, 8> kNICModelCatalogue{{
    {kNICModelRMSerial,
     {"1", "RM-410", "RM-435", "RM-440", "RM-735", "RM-740", "RM-835", "RM-845"},
     "RM serial family",
     true,
     true},
    {kNICModelRM415B, {"RM-415B"}, "RM-415B", true, false},
    {kNICModelRM470, {"RM-470"}, "RM-470", true, false},
    {kNICModelPT510, {"PT-510"}, "PT-510", true, true},
    {kNICModelKA410, {"KA-410"}, "KA-410", true, true},
    {kNICModelPT560, {"PT-560"}, "PT-560", false, false},
    {kNICModelRM880, {"RM-880"}, "RM-880", true, false},
    {kNICModelPT870, {"PT-870"}, "PT-870", false, false},
}};

// The row of a model code; null for codes without one (0, 1 and unknown codes).
constexpr const NICModelInfo* FindNICModel(int modelType) {
    for (const NICModelInfo& info : kNICModelCatalogue) {
        if (info.nModelType == modelType)
            return &info;
    }
    return nullptr;
}

// Whether adapter objects of the model get a supplicant.
constexpr bool IsNICModelWithSupplicant(int modelType) {
    const NICModelInfo* info = FindNICModel(modelType);
    return info != nullptr && info->supplicant;
}

namespace model_catalogue_detail {

constexpr bool CodesAreUniqueAndAboveIncomplete() {
    for (std::size_t i = 0; i < kNICModelCatalogue.size(); ++i) {
        if (kNICModelCatalogue[i].nModelType <= kNICModelIncomplete)
            return false;
        for (std::size_t j = i + 1; j < kNICModelCatalogue.size(); ++j) {
            if (kNICModelCatalogue[i].nModelType == kNICModelCatalogue[j].nModelType)
                return false;
        }
    }
    return true;
}

constexpr bool EveryRowHasAStringAndAName() {
    for (const NICModelInfo& info : kNICModelCatalogue) {
        if (info.modelStrings[0] == nullptr || info.modelStrings[0][0] == '\0' ||
            info.displayName.empty())
            return false;
    }
    return true;
}

}  // namespace model_catalogue_detail

static_assert(model_catalogue_detail::CodesAreUniqueAndAboveIncomplete(),
              "model codes are unique and above the no-match and incomplete codes");
static_assert(model_catalogue_detail::EveryRowHasAStringAndAName(),
              "every model has a model string and a display name");
