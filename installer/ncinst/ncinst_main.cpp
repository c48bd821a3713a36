// ncinst: calls the installer library's exports from the command line, as an installation script
// would. The library is loaded with dlopen (from --library, else beside this program), the named
// export is called with the arguments given, and its result code is printed.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace {

using Long = std::int32_t;

// A text name and the number it stands for, as searched by ParseNumber.
struct NamedNumber {
    const char* name;
    std::uint32_t value;
};
// START values for install-service: a name here is swapped for its number, so "demand" reaches the
// export as 3.
constexpr NamedNumber kStartTypes[] = {
    {"boot", 0}, {"system", 1}, {"auto", 2}, {"demand", 3}, {"disabled", 4}};
// TYPE values for install-service are bit values: "own" gives 0x10, and a mix such as 0x11 has to
// be written as a number.
constexpr NamedNumber kServiceTypes[] = {
    {"kernel", 0x1}, {"filesys", 0x2}, {"own", 0x10}, {"share", 0x20}};
// The only entry has an empty name, which ParseNumber skips, so a VALUE parsed with this table
// accepts numbers only.
constexpr NamedNumber kNoNames[] = {{"", 0}};
// Only one name is matched per argument, so reboot together with force has to be written as the
// number 6.
constexpr NamedNumber kExitFlags[] = {
    {"logoff", 0}, {"shutdown", 1}, {"reboot", 2}, {"force", 4}, {"poweroff", 8}};

// A number (decimal or 0x hex) or one of the names.
template <std::size_t N>
std::optional<std::uint32_t> ParseNumber(const std::string& text, const NamedNumber (&names)[N]) {
    for (const NamedNumber& named : names) {
        // Names match exactly, case included. An empty table name never matches, so empty text
        // falls through to the check below.
        if (*named.name != '\0' && text == named.name)
            return named.value;
    }
    if (text.empty())
        return std::nullopt;
    // Base 0 lets strtoull take 0x hex, plain decimal and a leading 0 as octal: "0x10" and "16"
    // both give 16, while "010" gives 8.
    char* end = nullptr;
    // errno is cleared first because strtoull only sets it on overflow, so a value left over from
    // earlier would reject a good number.
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    // Rejects trailing characters such as "12ab" and values past 32 bits such as "4294967296". It
    // also rejects a leading minus, which strtoull would otherwise wrap to a huge unsigned value.
    if (errno != 0 || end == nullptr || *end != '\0' || value > 0xFFFFFFFFull || text[0] == '-')
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// Looks for the library beside this program's own file, found through /proc/self/exe. If that link
// cannot be read, the current folder is used instead.
std::filesystem::path DefaultLibrary() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (error ? std::filesystem::path(".") : self.parent_path()) / "libNCINST32.so";
}

// A loaded installer library, freed at the end.
class InstallerLibrary {
  public:
    // RTLD_NOW resolves all of the library's symbols at load, so an unresolved one fails here
    // rather than at the first call. A failed open leaves handle_ null, which Loaded reports.
    explicit InstallerLibrary(const std::filesystem::path& path)
        : handle_(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~InstallerLibrary() {
        if (handle_ != nullptr)
            ::dlclose(handle_);
    }
    // Copying is removed so that exactly one destructor closes the handle.
    InstallerLibrary(const InstallerLibrary&) = delete;
    InstallerLibrary& operator=(const InstallerLibrary&) = delete;
    bool Loaded() const { return handle_ != nullptr; }
    template <typename Function>
    Function Get(const char* name) const {
        // Returns null when the export is missing or the library did not load. Each caller in main
        // checks for null before calling.
        return reinterpret_cast<Function>(::dlsym(handle_, name));
    }

  private:
    void* handle_;
};

// Gives a writable pointer into the string for the exports that take char*. It stays valid while
// the string lives and is not resized.
char* Text(std::string& text) {
    return text.data();
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "Calls the installer library's exports on the simulated machine and prints the "
        "result code (0 is success)."};
    // Exactly one subcommand is required, so get_subcommands().front() below always names the
    // chosen command.
    app.require_subcommand(1);
    // Computed before parsing so that help can show it as the default.
    std::string library = DefaultLibrary().string();
    std::string home, machine, os;
    bool fast = false;
    app.add_option("--library", library, "the installer library to load")->capture_default_str();
    app.add_option("--home", home, "the machine's home folder (NETPANEL_HOME)");
    app.add_option("--machine", machine, "machine description (NETPANEL_MACHINE)");
    app.add_option("--os", os, "operating system: 95, 98, me, nt4, 2000, xp (NETPANEL_OS)");
    app.add_flag("--fast", fast, "service waits on the virtual clock (no real waiting)");

    // Shared by every subcommand's option; only the chosen subcommand fills it.
    std::vector<std::string> args;
    struct Command {
        const char* name;
        const char* help;
        std::vector<const char*> arguments;
    };
    // Each entry gives a subcommand, its help and its argument names. The count of names is how
    // many values that subcommand takes.
    const std::vector<Command> commands = {
        {"install-service",
         "InstallServiceName: create a driver service",
         {"NAME", "PATH", "START", "TYPE"}},
        {"start-service", "StartServiceName", {"NAME"}},
        {"stop-service", "StopServiceName", {"NAME"}},
        {"remove-service", "RemoveServiceName: stop and delete", {"NAME"}},
        {"install-component", "InstallNetworkComponent2K", {"CLASS", "ID"}},
        {"remove-component", "RemoveNetworkComponent2K", {"ID"}},
        {"install-component-nt", "InstallNetworkComponentNT", {"INF", "OPTION"}},
        {"remove-component-nt", "RemoveNetworkComponentNT", {"OPTION"}},
        {"unbind",
         "_NcInstUnbind@8: unbind TCP/IP, client and server from the service's adapter",
         {"SERVICE"}},
        {"install-component-95", "InstallNetworkComponent95", {"VALUE", "FIRST", "SECOND"}},
        {"remove-component-95", "RemoveNetworkComponent95", {"VALUE", "FIRST", "SECOND", "THIRD"}},
        {"install-device-95", "InstallDevice95", {"VALUE", "FIRST", "SECOND"}},
        {"remove-device-95", "RemoveDevice95", {"VALUE", "FIRST", "SECOND"}},
        {"exit-windows",
         "ExitWindowsNT (FLAGS: number or logoff/shutdown/reboot/force/poweroff)",
         {"FLAGS"}},
    };
    for (const Command& command : commands) {
        CLI::App* sub = app.add_subcommand(command.name, command.help);
        std::string usage;
        for (const char* argument : command.arguments)
            usage += std::string(" ") + argument;
        sub->footer(std::string("Arguments:") + usage);
        // expected plus required make CLI11 reject any other count. So args holds exactly as many
        // entries as the command has names, and the indexing below stays in range.
        sub->add_option("arguments", args, "the export's arguments")
            ->expected(static_cast<int>(command.arguments.size()))
            ->required();
    }
    // Returns from main on a parse error, or after printing help.
    CLI11_PARSE(app, argc, argv);

    // Each variable is set only when its option is given, so an empty option keeps the inherited
    // environment. All of them are set before the library is loaded, so none of its code runs
    // without them.
    if (!home.empty())
        ::setenv("NETPANEL_HOME", home.c_str(), 1);
    if (!machine.empty())
        ::setenv("NETPANEL_MACHINE", machine.c_str(), 1);
    if (!os.empty())
        ::setenv("NETPANEL_OS", os.c_str(), 1);
    if (fast)
        ::setenv("NETPANEL_CLOCK", "virtual", 1);

    const std::string command = app.get_subcommands().front()->get_name();
    // Exit code 2 marks a usage or load problem, kept apart from 1, which means an export returned
    // nonzero.
    auto bad = [&](const std::string& what) {
        std::fprintf(stderr, "ncinst %s: %s\n", command.c_str(), what.c_str());
        return 2;
    };

    // Lives until main returns, so the library stays loaded through the call and is closed
    // afterwards.
    const InstallerLibrary installer(library);
    if (!installer.Loaded()) {
        // Read right after the failed dlopen, before any other dl call can replace the message.
        const char* reason = ::dlerror();
        std::fprintf(stderr, "ncinst: cannot load %s: %s\n", library.c_str(),
                     reason != nullptr ? reason : "unknown reason");
        return 2;
    }
    auto missing = [&](const char* name) { return bad(std::string(name) + " is not exported"); };

    // Every branch below either sets result or returns, so result is set by the time it is
    // printed.
    std::optional<Long> result;
    std::string resultText;
    if (command == "install-service") {
        // START and TYPE are the third and fourth arguments: "demand" and "kernel" become 3 and
        // 0x1.
        const auto start = ParseNumber(args[2], kStartTypes);
        const auto type = ParseNumber(args[3], kServiceTypes);
        if (!start || !type)
            return bad("START and TYPE are numbers or names (demand, kernel, ...)");
        auto f = installer.Get<Long (*)(const char*, const char*, std::uint32_t, std::uint32_t)>(
            "InstallServiceName");
        if (f == nullptr)
            return missing("InstallServiceName");
        result = f(args[0].c_str(), args[1].c_str(), *start, *type);
    } else if (command == "start-service" || command == "stop-service" ||
               command == "remove-service") {
        // The three service commands share one signature and differ only in the export's name.
        const char* name = command == "start-service"  ? "StartServiceName"
                           : command == "stop-service" ? "StopServiceName"
                                                       : "RemoveServiceName";
        auto f = installer.Get<Long (*)(const char*)>(name);
        if (f == nullptr)
            return missing(name);
        result = f(args[0].c_str());
    } else if (command == "install-component") {
        auto f = installer.Get<Long (*)(std::uint32_t, const char*, const char*)>(
            "InstallNetworkComponent2K");
        if (f == nullptr)
            return missing("InstallNetworkComponent2K");
        // The leading parameter is passed as 0, here and in every other call whose export takes
        // it.
        result = f(0, args[0].c_str(), args[1].c_str());
    } else if (command == "remove-component") {
        auto f = installer.Get<Long (*)(std::uint32_t, const char*)>("RemoveNetworkComponent2K");
        if (f == nullptr)
            return missing("RemoveNetworkComponent2K");
        result = f(0, args[0].c_str());
    } else if (command == "install-component-nt") {
        auto f = installer.Get<Long (*)(std::uint32_t, const char*, const char*)>(
            "InstallNetworkComponentNT");
        if (f == nullptr)
            return missing("InstallNetworkComponentNT");
        result = f(0, args[0].c_str(), args[1].c_str());
    } else if (command == "remove-component-nt") {
        auto f = installer.Get<Long (*)(std::uint32_t, const char*)>("RemoveNetworkComponentNT");
        if (f == nullptr)
            return missing("RemoveNetworkComponentNT");
        result = f(0, args[0].c_str());
    } else if (command == "unbind") {
        auto f = installer.Get<Long (*)(std::uint32_t, const char*)>("_NcInstUnbind@8");
        if (f == nullptr)
            return missing("_NcInstUnbind@8");
        result = f(0, args[0].c_str());
    } else if (command == "exit-windows") {
        const auto flags = ParseNumber(args[0], kExitFlags);
        if (!flags)
            return bad("FLAGS is a number or logoff, shutdown, reboot, force, poweroff");
        auto f = installer.Get<Long (*)(std::uint32_t)>("ExitWindowsNT");
        if (f == nullptr)
            return missing("ExitWindowsNT");
        result = f(*flags);
    } else {
        // The four remaining commands all begin with a numeric VALUE, so it is checked once here.
        const auto value = ParseNumber(args[0], kNoNames);
        // VALUE must fit in 16 bits: 0xFFFF passes and 65536 is rejected.
        if (!value || *value > 0xFFFF)
            return bad("VALUE is a 16-bit number");
        const auto value16 = static_cast<std::uint16_t>(*value);
        if (command == "install-component-95") {
            auto f = installer.Get<Long (*)(std::uint16_t, char*, char*, char*)>(
                "InstallNetworkComponent95");
            if (f == nullptr)
                return missing("InstallNetworkComponent95");
            // A zero-filled 256-byte buffer for the text the export writes. c_str stops at the
            // first zero, so if nothing is written, resultText stays empty and no second line is
            // printed.
            std::string buffer(256, '\0');
            result = f(value16, Text(args[1]), Text(args[2]), buffer.data());
            resultText = buffer.c_str();
        } else if (command == "remove-component-95") {
            auto f = installer.Get<Long (*)(std::uint16_t, char*, char*, char*)>(
                "RemoveNetworkComponent95");
            if (f == nullptr)
                return missing("RemoveNetworkComponent95");
            result = f(value16, Text(args[1]), Text(args[2]), Text(args[3]));
        } else {
            const char* name =
                command == "install-device-95" ? "InstallDevice95" : "RemoveDevice95";
            auto f = installer.Get<Long (*)(std::uint16_t, char*, char*)>(name);
            if (f == nullptr)
                return missing(name);
            result = f(value16, Text(args[1]), Text(args[2]));
        }
    }
    // Printed as signed, so a result of -1 shows as -1.
    std::printf("%d\n", static_cast<int>(*result));
    if (!resultText.empty())
        std::printf("%s\n", resultText.c_str());
    // Any nonzero result, negative ones included, gives exit code 1.
    return *result == 0 ? 0 : 1;
}
