#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/private_files.h"
#include "sim/app/serve_command.h"

std::string DefaultSimulatorSocketPath(std::string* error) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0')
        return std::string(runtime) + "/wlansim.sock";
    // Without a runtime folder the socket goes into a folder of our own under /tmp: a bare name
    // there could be taken first by another user.
    const std::string folder = "/tmp/wlansim-" + std::to_string(::getuid());
    if (!EnsureOwnPrivateFolder(folder, error))
        return {};
    return folder + "/wlansim.sock";
}

int ServeUntilSignalled(NdisEndpoint& endpoint, std::mutex& machineMutex,
                        NdisActionHandler onAction, const std::string& socketPath,
                        const std::function<void()>& tick, AuthenticatorEndpoint* authenticator) {
    // Block the stop signals before the server thread starts, so only sigtimedwait below sees
    // them and the socket is always removed.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &stopSignals, &previous);

    NdisSocketServer server(endpoint, machineMutex, std::move(onAction), authenticator);
    std::string error;
    if (!server.Start(socketPath, &error)) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        std::fprintf(stderr, "wlansim serve: %s\n", error.c_str());
        return 1;
    }
    std::printf("wlansim: serving %s\n", socketPath.c_str());
    std::fflush(stdout);

    const timespec period{0, 20 * 1000 * 1000};
    for (;;) {
        const int signal = sigtimedwait(&stopSignals, nullptr, &period);
        if (signal == SIGINT || signal == SIGTERM)
            break;
        if (tick) {
            std::lock_guard lock(machineMutex);
            tick();
        }
    }
    server.Stop();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return 0;
}
