// The RADIUS servers of a simulated machine: one for each network (present at start or added by
// the timeline) whose 802.1X exchanges a real server answers. They start with the machine, and a
// server that fails to start fails the machine's start; they stop with it.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/machine_description.h"
#include "sim/radius/radius_server.h"

// The server setup a network's "eap" settings describe.
RadiusServerSetup RadiusServerSetupOf(const EapDesc& eap);

class RadiusServerPool {
  public:
    // Starts a server for every network of the description whose eap server is "radius". On the
    // first failure stops those already started and returns false with *error naming the network.
    bool Start(const MachineDescription& desc, std::string* error,
               const RadiusServerOptions& options = {});
    // The server answering for the network with that BSSID; null when it has none.
    const RadiusServer* Find(const MacAddress& bssid) const;
    std::size_t size() const { return m_servers.size(); }
    void StopAll() { m_servers.clear(); }

  private:
    std::vector<std::pair<MacAddress, std::unique_ptr<RadiusServer>>> m_servers;
};
