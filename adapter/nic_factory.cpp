/*
 * Holds one process-wide model factory behind a mutex; readers get a copy, so
 * CreateNICForModelType calls it outside the lock, and with no factory installed it yields null.
 */
#include "adapter/nic_factory.h"

#include <mutex>

#include "adapter/nic.h"

namespace {

std::mutex g_mutex;
NICModelFactory g_factory;

}  // namespace

void SetNICModelFactory(NICModelFactory factory) {
    std::lock_guard lock(g_mutex);
    g_factory = std::move(factory);
}

NICModelFactory GetNICModelFactory() {
    std::lock_guard lock(g_mutex);
    return g_factory;
}

std::unique_ptr<CNIC> CreateNICForModelType(int modelType) {
    NICModelFactory factory = GetNICModelFactory();
    if (!factory)
        return nullptr;
    return factory(modelType);
}
