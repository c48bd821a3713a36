// The model catalogue and the simulator's emulator table name the same models: every model string
// the selection knows has a simulated driver row, and the simulator emulates no model the
// selection does not know. The two tables are kept apart (the simulator shares nothing with the
// model classes), so this test is what keeps them in step.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "adapter/model_catalogue.h"
#include "platform/case_fold.h"
#include "sim/driver_emulator.h"
#include "sim/emulator_table.h"

namespace {

std::set<std::string> CatalogueStrings() {
    std::set<std::string> strings;
    for (const NICModelInfo& info : kNICModelCatalogue) {
        for (const char* text : info.modelStrings) {
            if (text == nullptr)
                break;
            EXPECT_TRUE(strings.insert(UpperCase(text)).second)
                << text << " would select two models";
        }
    }
    return strings;
}

TEST(ModelCatalogueTest, EveryModelStringHasOneEmulatorRowAndNoRowMore) {
    const std::set<std::string> catalogue = CatalogueStrings();
    for (const std::string& model : catalogue)
        EXPECT_NE(FindEmulatorRow(model), nullptr) << model;
    for (const EmulatorRow& row : GetEmulatorTable()) {
        for (const char* name : row.models) {
            if (name == nullptr)
                break;
            EXPECT_TRUE(catalogue.contains(std::string(name))) << name;
        }
    }
}

TEST(ModelCatalogueTest, ManagedModelsHaveADriverToTalkTo) {
    for (const NICModelInfo& info : kNICModelCatalogue) {
        if (!info.managed)
            continue;
        for (const char* text : info.modelStrings) {
            if (text == nullptr)
                break;
            EXPECT_NE(CreateDriverEmulator(text), nullptr) << text;
        }
    }
    // The card left alone has no driver the simulator could serve.
    EXPECT_EQ(CreateDriverEmulator("pt-560"), nullptr);
}

TEST(ModelCatalogueTest, LookupByCode) {
    ASSERT_NE(FindNICModel(kNICModelKA410), nullptr);
    EXPECT_EQ(FindNICModel(kNICModelKA410)->displayName, "KA-410");
    for (int code : {-1, 0, 1, 10})
        EXPECT_EQ(FindNICModel(code), nullptr) << code;
    EXPECT_TRUE(IsNICModelWithSupplicant(kNICModelRMSerial));
    EXPECT_FALSE(IsNICModelWithSupplicant(kNICModelRM415B));
    EXPECT_FALSE(IsNICModelWithSupplicant(kNICModelNoMatch));
}

}  // namespace
