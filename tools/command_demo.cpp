// netpanelctl demo: a short tour of what the command line can do so far, run in a scratch home
// that is removed afterwards. It runs the real commands, so what it prints is what they print.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "config/nic_profile_manager.h"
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

// Keeps two profiles in the store of one adapter, as the tray program does: one with WEP keys
// generated from a pass phrase, one with a WPA pre-shared key (stored enciphered). Also driver
// parameters of that adapter, kept as text as the model drivers keep them.
bool WriteSampleSettings() {
    CNICProfileManager store;
    store.SetProfilePath("\\Software\\Lu-Mo, Inc.\\netpanel\\DemoNet1");
    CNICProfile home(6);
    home.m_strProfileName = "Home";
    home.m_strSSID = "home \"net\"";
    home.m_bUsePrivacy = TRUE;
    home.SetPassPhrase("a pass phrase", 104);
    home.SetAuthenticationMode(1);
    CNICProfile office(6);
    office.m_strProfileName = "Office";
    office.m_strSSID = "CorpNet";
    office.SetWPAEnabled(TRUE);
    office.SetKeyMethod(kKeyMethodPSK);
    office.SetPSKPassphrase("correct horse battery");
    if (store.SaveProfile(home, -1) < 0 || store.SaveProfile(office, -1) < 0)
        return false;

    HiveTransaction transaction;
    CRegistry machine;
    if (!machine.OpenKey("\\System\\CurrentControlSet\\Services\\DemoNet1\\Parameters", TRUE))
        return false;
    machine.SetNumbersAsStrings(TRUE);
    machine.SetDWORD("Channel", 11);
    machine.SetDWORD("RTSThreshold", static_cast<DWORD>(-1));
    machine.SetExpandString("ImagePath", "%SystemRoot%\\System32\\Drivers\\demonet.sys");
    return transaction.Commit();
}

// The enciphered pre-shared key of the stored profile "Office".
std::string StoredPresharedKey() {
    CRegistry user;
    user.SetRootKey(HKEY_CURRENT_USER);
    if (!user.OpenKeyReadOnly("\\Software\\Lu-Mo, Inc.\\netpanel\\DemoNet1\\Profiles\\0000"))
        return "";
    return user.GetString("WPAPSKPassphrase");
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
    context.out
        << "netpanelctl demo: the configuration store (registry, profiles, key generation,\n"
        << "secret cipher). The adapter commands on the simulated machine come next.\n"
        << "Scratch home: " << homeText << " (removed at the end)\n";

    std::string error;
    if (OpenDefaultHives(home.path(), &error) != ERROR_SUCCESS)
        return context.Fail("cannot open the scratch hives: " + error);
    bool written = WriteSampleSettings();
    const std::string storedKey = StoredPresharedKey();
    CloseHives();
    if (!written)
        return context.Fail("cannot write the sample settings");
    context.out
        << "\nSaved two profiles through the profile store (HKCU) and driver parameters (HKLM).\n";

    int status = RunStep(context, homeText, "WEP keys generated from a pass phrase",
                         {"wep-keys", "--bits", "104", "a pass phrase"});
    if (status == kExitSuccess)
        status = RunStep(context, homeText, "the newest profile first, value by value",
                         {"reg", "query", "--root", "HKCU",
                          "Software\\Lu-Mo, Inc.\\netpanel\\DemoNet1\\Profiles\\0000"});
    if (status == kExitSuccess)
        status = RunStep(context, homeText, "its stored pre-shared key, deciphered",
                         {"secret", "decrypt", storedKey});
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
           "\"SSID\"=\"office\"\r\n\"WPAPSKPassphrase\"=-\r\n";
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
