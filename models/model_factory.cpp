#include "models/model_factory.h"

#include "adapter/nic_factory.h"
#include "adapter/nic_list.h"
#include "models/nic_ka410.h"
#include "models/rm415b/nic_rm415b.h"
#include "models/rm470/nic_rm470.h"
#include "models/rm880/nic_rm880.h"

std::unique_ptr<CNIC> CreateModelAdapter(int modelType) {
    switch (modelType) {
        case kNICModelKA410:
            return std::make_unique<CNICKA410>();
        case kNICModelRM415B:
            return std::make_unique<CNICRM415B>();
        case kNICModelRM470:
            return std::make_unique<CNICRM470>();
        case kNICModelRM880:
            return std::make_unique<CNICRM880>();
        default:
            // No class (yet) for this code: the adapter is not managed.
            return nullptr;
    }
}

void InstallModelFactory() {
    SetNICModelFactory(&CreateModelAdapter);
}

static_assert(kModelTypeKA410 == kNICModelKA410);
static_assert(kModelTypeRM415B == kNICModelRM415B);
static_assert(kModelTypeRM880 == kNICModelRM880);
static_assert(kModelTypeRM470 == kNICModelRM470);
