// netpanelctl demo: a short tour of the adapter commands on the embedded demo machine, run in a
// scratch home that is removed afterwards. It runs the real commands, so what it prints is what
// they print.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/clock.h"
#include "platform/registry_api.h"
#include "tools/command_table.h"
#include "tools/core_session.h"
#include "tools/netpanelctl.h"

namespace {

class ScratchHome {
  public:
    ScratchHome() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "netpanel-demo-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()) != nullptr)
            path_ = buffer.data();
    }
    ~ScratchHome() {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// One line of the tour: what it shows, and the command as a user would type it in the shell.
struct TourStep {
    const char* title;
    std::string line;
};

// The tour runs as one shell session on the embedded demo machine with the virtual clock, so the
// machine and its timeline carry on from step to step and simulated seconds pass at once.
int RunTour(ToolContext& context, const std::string& home, const std::vector<TourStep>& steps) {
    ToolContext session(context.out, context.out);  // errors in line with the rest
    session.options.home = home;
    session.options.fast = true;
    int status = kExitSuccess;
    {
        ScopedVirtualClock clock;
        for (const TourStep& step : steps) {
            context.out << "\n--- " << step.title << "\n$ " << step.line << "\n";
            std::vector<std::string> words;
            std::istringstream split(step.line);
            for (std::string word; split >> word;)
                words.push_back(word);
            if (words.size() == 2 && words[0] == "wait") {
                CoreSession* core = GetSession(session);
                if (core == nullptr) {
                    status = kExitFailure;
                    break;
                }
                core->Run(static_cast<DWORD>(std::stoul(words[1]) * 1000));
                continue;
            }
            CommandRun run;
            status = ParseCommand(session, words, false, &run);
            if (status < 0)
                status = run ? run() : kExitUsage;
            if (status != kExitSuccess)
                break;
        }
        session.session.reset();
    }
    CloseHives();
    return status;
}

int Demo(ToolContext& context) {
    ScratchHome home;
    if (home.path().empty())
        return context.Fail("cannot create a scratch folder");
    context.out << "netpanelctl demo: a short tour on the embedded demo machine (Windows XP, one\n"
                << "KA-410 adapter, six networks in range, signals that drift over time).\n"
                << "Every step is a real command, run in one shell session; its simulated\n"
                << "seconds pass at once. Scratch home: " << home.path().string()
                << " (removed at the end)\n";

    const auto profile = home.path() / "homenet.json";
    std::ofstream(profile, std::ios::binary)
        << R"({"ProfileName": "HomeNet", "SSID": "HomeNet", "NetworkMode": 1, "UsePrivacy": 1,)"
        << R"( "IsWPAEnabled": 1, "Is8021XEnabled": 1, "WPAType": 7, "WPAAuthenticationMode": 4,)"
        << R"( "WPAEncryptionStatus": 4, "WPAPSKPassphrase": "correct horse battery"})"
        << "\n";

    const int status = RunTour(
        context, home.path().string(),
        {
            {"the adapters found on the machine", "adapters"},
            {"the adapter's status after its first status cycle (not associated yet)", "status"},
            {"a site survey (the hidden access point sends no name and is left out)", "scan"},
            {"a WPA-PSK profile saved from a JSON file", "profiles save " + profile.string()},
            {"the stored profiles", "profiles list"},
            {"the stored profile as JSON, its pre-shared key in clear", "profiles show HomeNet"},
            {"the profile applied: driver parameters written, adapter configured",
             "profiles apply HomeNet"},
            {"two seconds pass", "wait 2"},
            {"the status once associated", "status"},
            {"the adapter's events as the status cycle raises them", "watch --seconds 6"},
        });
    context.out << "\nEnd of the demo" << (status == kExitSuccess ? "." : " (a step failed).")
                << "\n";
    return status;
}

}  // namespace

void AddDemoCommand(CLI::App& app, ToolContext& context, CommandRun* run) {
    CLI::App* demo = app.add_subcommand("demo", "a short tour on the embedded demo machine");
    demo->callback([run, &context] { *run = [&context] { return Demo(context); }; });
}
