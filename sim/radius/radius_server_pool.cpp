/*
 * Turns a machine description's eap settings into RADIUS servers, one per BSSID.
 * RadiusServerSetupOf translates one network's settings into a server setup. Start walks the
 * networks in description order and keeps each server paired with its BSSID in the list that Find
 * searches. A later Start skips BSSIDs already served, and a failure clears the whole list.
 */
#include "sim/radius/radius_server_pool.h"

namespace {

// Method names the eap settings may list; RadiusServerSetupOf drops any other name without error.
constexpr std::pair<std::string_view, EapPeerMethod> kMethods[] = {{"peap", EapPeerMethod::kPeap},
                                                                   {"ttls", EapPeerMethod::kTtls},
                                                                   {"tls", EapPeerMethod::kTls},
                                                                   {"md5", EapPeerMethod::kMd5}};

}  // namespace

RadiusServerSetup RadiusServerSetupOf(const EapDesc& eap) {
    RadiusServerSetup setup;
    for (const RadiusUserDesc& described : eap.users) {
        RadiusUser user{described.identity, described.password, {}};
        for (const std::string& name : described.methods) {
            for (const auto& [text, method] : kMethods) {
                if (text == name)
                    user.methods.push_back(method);
            }
        }
        setup.users.push_back(std::move(user));
    }
    setup.serverPkcs12 = eap.serverPkcs12;
    setup.clientCa = eap.clientCa;
    return setup;
}

bool RadiusServerPool::Start(const MachineDescription& desc, std::string* error,
                             const RadiusServerOptions& options) {
    std::vector<const NetworkDesc*> networks;
    for (const NetworkDesc& network : desc.networks)
        networks.push_back(&network);
    // Networks the timeline adds later get their servers now, so they are running before those
    // networks appear.
    for (const TimelineEntry& entry : desc.timeline) {
        if (entry.action.kind == TimelineAction::Kind::kAddNetwork)
            networks.push_back(&entry.action.network);
    }
    for (const NetworkDesc* network : networks) {
        // A BSSID already in the pool keeps its first server, so a network listed both at start
        // and in the timeline gets only one.
        if (!network->eap || network->eap->server != EapServer::kRadius || Find(network->bssid))
            continue;
        std::string why;
        auto server = RadiusServer::Start(RadiusServerSetupOf(*network->eap), &why, options);
        if (!server) {
            *error = "network " + FormatMacAddress(network->bssid) + ": " + why;
            StopAll();
            return false;
        }
        m_servers.emplace_back(network->bssid, std::move(server));
    }
    return true;
}

const RadiusServer* RadiusServerPool::Find(const MacAddress& bssid) const {
    for (const auto& [address, server] : m_servers) {
        if (address == bssid)
            return server.get();
    }
    return nullptr;
}
