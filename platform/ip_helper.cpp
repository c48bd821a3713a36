/*
 * One atomic pointer holds the installed IpHelper; any thread may read or replace it.
 */
#include "platform/ip_helper.h"

#include <atomic>

namespace {
std::atomic<IpHelper*> g_helper{nullptr};
}  // namespace

IpHelper* CurrentIpHelper() {
    return g_helper.load();
}
void SetCurrentIpHelper(IpHelper* helper) {
    g_helper.store(helper);
}
