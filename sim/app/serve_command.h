// The `wlansim serve` and `wlansim ctl` commands.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ndis_endpoint.h"
#include "platform/ndis_socket_server.h"

// $XDG_RUNTIME_DIR/wlansim.sock, or /tmp/wlansim-<uid>/wlansim.sock (a folder of this user's,
// mode 0700) without a runtime folder; empty with `error` set when that folder is not ours.
std::string DefaultSimulatorSocketPath(std::string* error);

struct ServeOptions {
    std::string machineFile;
    std::string socketPath;  // empty: the default
    std::string home;        // empty: NETPANEL_HOME or its default
    std::string captureFile;
};

// Builds the machine and serves it until SIGINT or SIGTERM. Returns the exit status.
int RunServe(const ServeOptions& options);

// Serves endpoint on socketPath until SIGINT or SIGTERM, then removes the socket. tick runs about
// every 20 ms with the machine mutex held, so the machine's timeline advances between requests.
// The authenticator, when given, answers the 802.1X client library's messages.
int ServeUntilSignalled(NdisEndpoint& endpoint, std::mutex& machineMutex,
                        NdisActionHandler onAction, const std::string& socketPath,
                        const std::function<void()>& tick,
                        AuthenticatorEndpoint* authenticator = nullptr);

struct CtlOptions {
    std::string socketPath;  // empty: the default
    std::vector<std::string> action;
};

// Sends one timeline action to a running `wlansim serve`. Returns the exit status.
int RunCtl(const CtlOptions& options);

// The timeline action (as JSON text) named by command-line words such as "unplug 0" or
// "set-rssi 00:0F:66:00:00:01 -80"; a single word holding a JSON object is passed as it is.
std::optional<std::string> ActionFromWords(const std::vector<std::string>& words,
                                           std::string* error);
