/*
 * Holds the process-wide application identity in two strings behind one mutex, so readers never
 * see one value changed and the other not. The getters return copies.
 */
#include "adapter/app_identity.h"

#include <mutex>

namespace {

std::mutex g_mutex;
std::string g_registryKey = "Lu-Mo, Inc.";
std::string g_appName = "netpanel";

}  // namespace

void SetAppIdentity(const std::string& registryKey, const std::string& appName) {
    std::lock_guard lock(g_mutex);
    g_registryKey = registryKey;
    g_appName = appName;
}

std::string GetAppRegistryKey() {
    std::lock_guard lock(g_mutex);
    return g_registryKey;
}

std::string GetAppName() {
    std::lock_guard lock(g_mutex);
    return g_appName;
}
