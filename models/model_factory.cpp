#include "models/model_factory.h"

#include "adapter/nic_factory.h"
#include "adapter/nic_list.h"
#include "models/nic_ka410.h"

std::unique_ptr<CNIC> CreateModelAdapter(int modelType) {
    switch (modelType) {
        case kNICModelKA410:
            return std::make_unique<CNICKA410>();
        default:
            // No class (yet) for this code: the adapter is not managed.
            return nullptr;
    }
}

void InstallModelFactory() {
    SetNICModelFactory(&CreateModelAdapter);
}

static_assert(kModelTypeKA410 == kNICModelKA410);
