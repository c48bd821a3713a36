// netpanelctl demo: a short tour of what the command line can do so far, run in a scratch home
// that is removed afterwards. It runs the real commands, so what it prints is what they print.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "config/registry.h"
#include "platform/registry_api.h"
#include "tools/command_table.h"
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

// Writes what the tray program and a model driver would keep: a profile of the user and the
// driver parameters of one adapter, the latter as text (numbers-as-strings).
bool WriteSampleSettings() {
    HiveTransaction transaction;
    CRegistry user;
    user.SetRootKey(HKEY_CURRENT_USER);
    if (!user.OpenKey("\\Software\\Lu-Mo, Inc.\\netpanel\\DemoNet1\\Profiles", TRUE))
        return false;
    user.SetString("Selected Profile", "Home");
    user.SetDWORD("ProfilePolicy", 0);
    if (!user.OpenKey("0000", TRUE))
        return false;
    user.SetString("ProfileName", "Home");
    user.SetString("SSID", "home \"net\"");
    user.SetDWORD("NetworkMode", 1);
    const unsigned char key0[5] = {0x12, 0x34, 0x56, 0x78, 0x9A};
    user.SetBinary("Key0", key0, sizeof key0);

    CRegistry machine;
    if (!machine.OpenKey("\\System\\CurrentControlSet\\Services\\DemoNet1\\Parameters", TRUE))
        return false;
    machine.SetNumbersAsStrings(TRUE);
    machine.SetDWORD("Channel", 11);
    machine.SetDWORD("RTSThreshold", static_cast<DWORD>(-1));
    machine.SetExpandString("ImagePath", "%SystemRoot%\\System32\\Drivers\\demonet.sys");
    return transaction.Commit();
}

int RunStep(ToolContext& context, const std::string& home, const std::string& title,
            std::vector<std::string> args) {
    context.out << "\n--- " << title << "\n$ netpanelctl";
    for (const std::string& arg : args)
        context.out << " " << arg;
    context.out << "\n";
    args.insert(args.begin(), {"--home", home});
    return RunNetpanelctl(args, context.out, context.out);  // errors in line with the rest
}

int Demo(ToolContext& context) {
    ScratchHome home;
    if (home.path().empty())
        return context.Fail("cannot create a scratch folder");
    const std::string homeText = home.path().string();
    context.out << "netpanelctl demo: the registry layer (the part of the system built so far).\n"
                << "Adapters, profiles and the simulated machine are not part of this build yet.\n"
                << "Scratch home: " << homeText << " (removed at the end)\n";

    std::string error;
    if (OpenDefaultHives(home.path(), &error) != ERROR_SUCCESS)
        return context.Fail("cannot open the scratch hives: " + error);
    bool written = WriteSampleSettings();
    CloseHives();
    if (!written)
        return context.Fail("cannot write the sample settings");
    context.out
        << "\nWrote a user profile (HKCU) and driver parameters (HKLM) in one transaction.\n";

    int status = RunStep(context, homeText, "the profile, value by value",
                         {"reg", "query", "--root", "HKCU",
                          "Software\\Lu-Mo, Inc.\\netpanel\\DemoNet1\\Profiles\\0000"});
    if (status == kExitSuccess)
        status = RunStep(context, homeText, "driver parameters, kept as text",
                         {"reg", "query",
                          "HKLM\\System\\CurrentControlSet\\Services\\DemoNet1\\"
                          "Parameters"});
    if (status == kExitSuccess)
        status = RunStep(context, homeText, "the user hive as registry-editor text",
                         {"reg", "export", "--root", "HKCU", "Software\\Lu-Mo, Inc."});

    const auto file = home.path() / "change.reg";
    std::ofstream(file, std::ios::binary)
        << "REGEDIT4\r\n\r\n"
           "[HKEY_CURRENT_USER\\Software\\Lu-Mo, Inc.\\netpanel\\DemoNet1\\Profiles\\0000]\r\n"
           "\"SSID\"=\"office\"\r\n\"Key0\"=-\r\n";
    if (status == kExitSuccess)
        status = RunStep(context, homeText, "import a version 4 file that changes the profile",
                         {"reg", "import", file.string()});
    std::ofstream(file, std::ios::binary)
        << "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Lu-Mo, Inc.]\r\n\"SSID\"=\"x\"\r\n"
           "\"Bad\"=hex:zz\r\n";
    if (status == kExitSuccess) {
        int refused = RunStep(context, homeText,
                              "a malformed file is refused with its line; nothing is imported",
                              {"reg", "import", file.string()});
        context.out << "(exit status " << refused << ")\n";
        status = RunStep(context, homeText, "the profile after both imports",
                         {"reg", "query", "--root", "HKCU",
                          "Software\\Lu-Mo, Inc.\\netpanel\\DemoNet1\\Profiles\\0000"});
    }
    context.out << "\nEnd of the demo.\n";
    return status;
}

}  // namespace

void AddDemoCommand(CLI::App& app, ToolContext& context, CommandRun* run) {
    CLI::App* demo = app.add_subcommand("demo", "a short tour of what exists so far");
    demo->callback([run, &context] { *run = [&context] { return Demo(context); }; });
}
