// The model factory against the model catalogue: every managed model has its class, built with the
// right model code; every class is a catalogue model; codes outside the catalogue build nothing.
#include <gtest/gtest.h>

#include <set>

#include "adapter/model_catalogue.h"
#include "adapter/nic.h"
#include "adapter/nic_factory.h"
#include "models/model_factory.h"

namespace {

TEST(ModelFactoryTest, EveryManagedModelHasItsClass) {
    for (const NICModelInfo& info : kNICModelCatalogue) {
        if (!info.managed)
            continue;
        SCOPED_TRACE(info.displayName);
        std::unique_ptr<CNIC> nic = CreateModelAdapter(info.nModelType);
        ASSERT_NE(nic, nullptr);
        EXPECT_EQ(nic->GetModelType(), info.nModelType);
    }
    for (int code : {-1, 0, 1, 10, 0x7FFFFFFF})
        EXPECT_EQ(CreateModelAdapter(code), nullptr) << code;
}

TEST(ModelFactoryTest, EveryFactoryRowIsOneCatalogueModel) {
    std::set<int> seen;
    for (const NICModelFactoryRow& row : GetModelFactoryTable()) {
        EXPECT_NE(FindNICModel(row.nModelType), nullptr) << row.nModelType;
        EXPECT_TRUE(seen.insert(row.nModelType).second) << row.nModelType;
        std::unique_ptr<CNIC> nic = CreateModelAdapter(row.nModelType);
        ASSERT_NE(nic, nullptr) << row.nModelType;
        EXPECT_EQ(nic->GetModelType(), row.nModelType);
    }
}

TEST(ModelFactoryTest, InstalledFactoryServesTheAdapterList) {
    SetNICModelFactory({});
    EXPECT_EQ(CreateNICForModelType(kNICModelKA410), nullptr);
    InstallModelFactory();
    std::unique_ptr<CNIC> nic = CreateNICForModelType(kNICModelKA410);
    ASSERT_NE(nic, nullptr);
    EXPECT_EQ(nic->GetModelType(), kNICModelKA410);
    SetNICModelFactory({});
}

}  // namespace
