// What every netpanelctl command gets: the global options, the output streams and the hives.
#pragma once

#include <istream>
#include <memory>
#include <ostream>
#include <string>

#include "platform/win_types.h"

class CoreSession;

// Exit statuses of netpanelctl.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // the command failed (message on stderr)
inline constexpr int kExitUsage = 2;

struct GlobalOptions {
    std::string home;     // --home: folder of the hives (as NETPANEL_HOME)
    std::string machine;  // --machine FILE
    std::string driver;   // --driver unix:PATH
    std::string os;       // --os FAMILY
    bool fast = false;    // --fast: virtual clock
    bool json = false;    // --json
};

class ToolContext {
  public:
    ToolContext(std::ostream& out, std::ostream& err);
    ~ToolContext();
    ToolContext(const ToolContext&) = delete;
    ToolContext& operator=(const ToolContext&) = delete;

    // Opens the machine and user hives under --home (or the default locations) once; FALSE with a
    // message on err when they cannot be opened.
    bool OpenHives();
    // Writes "netpanelctl: <message>" to err and returns kExitFailure.
    int Fail(const std::string& message);
    // The same for a usage error: returns kExitUsage.
    int UsageError(const std::string& message);

    GlobalOptions options;
    std::ostream& out;
    std::ostream& err;
    std::istream* in = nullptr;  // what the shell reads
    // The message of the last failure or usage error, for the shell's JSON error objects.
    std::string lastError;
    // The adapters and the machine, once an adapter command has needed them (tools/core_session.h).
    std::unique_ptr<CoreSession> session;

  private:
    bool hivesOpen_ = false;
};
