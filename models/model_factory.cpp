#include "models/model_factory.h"

#include "adapter/nic_factory.h"
#include "adapter/nic_list.h"
#include "models/nic_ka410.h"
#include "models/ti/nic_pt510.h"
#include "models/ti/nic_rm_serial.h"

std::unique_ptr<CNIC> CreateModelAdapter(int modelType) {
    switch (modelType) {
        case kNICModelKA410:
            return std::make_unique<CNICKA410>();
        case kNICModelPT510:
            return std::make_unique<CNICPT510>();
        case kNICModelRMSerial:
            return std::make_unique<CNICRMSerial>();
        default:
            // No class (yet) for this code: the adapter is not managed.
            return nullptr;
    }
}

void InstallModelFactory() {
    SetNICModelFactory(&CreateModelAdapter);
}

static_assert(kModelTypeKA410 == kNICModelKA410);
static_assert(kModelTypePT510 == kNICModelPT510);
static_assert(kModelTypeRMSerial == kNICModelRMSerial);
