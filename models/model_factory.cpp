/*
 * Maps model type codes to constructors of the model classes and checks at compile time that this
 * table agrees with the model catalogue. CreateModelAdapter looks up a row and builds its object,
 * and InstallModelFactory hands that function to the adapter list.
 */
#include "models/model_factory.h"

#include <array>

#include "adapter/model_catalogue.h"
#include "adapter/nic_factory.h"
#include "models/ka410/nic_ka410.h"
#include "models/rm415b/nic_rm415b.h"
#include "models/rm470/nic_rm470.h"
#include "models/rm880/nic_rm880.h"
#include "models/ti/nic_pt510.h"
#include "models/ti/nic_rm_serial.h"

namespace {

template <class Model>
std::unique_ptr<CNIC> Make() {
    return std::make_unique<Model>();
}

// One row per model class; a model joins with its row here and managed = true in its catalogue row.
constexpr std::array kModelFactory{
    NICModelFactoryRow{kNICModelRMSerial, &Make<CNICRMSerial>},
    NICModelFactoryRow{kNICModelPT510, &Make<CNICPT510>},
    NICModelFactoryRow{kNICModelRM415B, &Make<CNICRM415B>},
    NICModelFactoryRow{kNICModelRM470, &Make<CNICRM470>},
    NICModelFactoryRow{kNICModelKA410, &Make<CNICKA410>},
    NICModelFactoryRow{kNICModelRM880, &Make<CNICRM880>},
};

// A linear scan returning the first match. FactoryMatchesCatalogue relies on this to catch
// duplicate codes, since a later duplicate row is never the one found.
constexpr const NICModelFactoryRow* FindRow(int modelType) {
    for (const NICModelFactoryRow& row : kModelFactory) {
        if (row.nModelType == modelType)
            return &row;
    }
    return nullptr;
}

constexpr bool FactoryMatchesCatalogue() {
    for (const NICModelFactoryRow& row : kModelFactory) {
        if (FindNICModel(row.nModelType) == nullptr || row.create == nullptr ||
            FindRow(row.nModelType) != &row) {
            return false;
        }
    }
    // Each managed catalogue model needs a row here, so a managed model without a class fails the
    // build.
    for (const NICModelInfo& info : kNICModelCatalogue) {
        if (info.managed && FindRow(info.nModelType) == nullptr)
            return false;
    }
    return true;
}

static_assert(FactoryMatchesCatalogue(),
              "every factory row is one catalogue model, every managed model has a factory row");

}  // namespace

std::span<const NICModelFactoryRow> GetModelFactoryTable() {
    return kModelFactory;
}

std::unique_ptr<CNIC> CreateModelAdapter(int modelType) {
    const NICModelFactoryRow* row = FindRow(modelType);
    // No class (yet) for this code: the adapter is not managed.
    return row != nullptr ? row->create() : nullptr;
}

void InstallModelFactory() {
    SetNICModelFactory(&CreateModelAdapter);
}

// The model classes' own type constants must equal the catalogue codes their rows use.
static_assert(kModelTypeRM415B == kNICModelRM415B);
static_assert(kModelTypeRM470 == kNICModelRM470);
static_assert(kModelTypeRM880 == kNICModelRM880);
