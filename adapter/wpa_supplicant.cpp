/*
 * Holds the process-wide supplicant factory behind a mutex; GetSupplicantFactory returns a copy
 * taken under the lock.
 */
#include "adapter/wpa_supplicant.h"

#include <mutex>

namespace {

std::mutex g_mutex;
SupplicantFactory g_factory;

}  // namespace

void SetSupplicantFactory(SupplicantFactory factory) {
    std::lock_guard lock(g_mutex);
    g_factory = std::move(factory);
}

SupplicantFactory GetSupplicantFactory() {
    std::lock_guard lock(g_mutex);
    return g_factory;
}
