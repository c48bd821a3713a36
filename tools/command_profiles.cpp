// netpanelctl profiles ...: the adapter's profile store (list, show, save, delete, select, move,
// policy) and applying a stored profile to the adapter.
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "adapter/nic.h"
#include "config/profile_json.h"
#include "platform/bounded_file.h"
#include "platform/registry_api.h"
#include "tools/adapter_format.h"
#include "tools/command_table.h"
#include "tools/core_session.h"
#include "tools/json_text.h"
#include "tools/terminal_text.h"

namespace {

// A profile file holds one profile of short texts; anything near this size is not one.
constexpr std::size_t kMaxProfileFileBytes = 1024 * 1024;

// Applying a profile waits at most this long for the adapter to be configured (a profile applied
// while the adapter resets is configured by a later status cycle).
constexpr DWORD kApplyWaitMs = kNICResetWindowMs + 2 * kDefaultNICStatusPeriod;

// One instance is shared by every profiles subcommand, and each subcommand fills only the fields
// it registers. adapter -1 stands for "no --adapter given". policy -1 makes Policy() only report.
// from and to pass the IndexNumber check before any run.
struct Arguments {
    int adapter = -1;
    std::string name;
    std::string file;
    int from = 0;
    int to = 0;
    int policy = -1;
    bool current = false;
    bool defaults = false;
};

// Gives the text for the Mark column. A status other than the three named ones leaves the cell
// empty, while --json output carries the raw number instead.
const char* StatusMarkText(EProfileStatus status) {
    switch (status) {
        case kProfileAvailable:
            return "available";
        case kProfileCurrent:
            return "current";
        case kProfileConnected:
            return "connected";
        default:
            return "";
    }
}

// Bind makes a fresh instance for each run, and each public method is one subcommand returning its
// exit code. Error paths return through context_.Fail, or return kExitFailure after Open or Find
// has already failed with its own message.
class ProfilesCommand {
  public:
    ProfilesCommand(ToolContext& context, const Arguments& args) : context_(context), args_(args) {}

    // The adapter whose store the command works on; null after a message.
    CNIC* Open() {
        CNIC* nic = GetSessionAdapter(context_, args_.adapter, nullptr, false);
        // session_ is fetched only once an adapter was found, so a method that got past Open may
        // use it; Apply is the one that does.
        session_ = nic != nullptr ? GetSession(context_) : nullptr;
        return nic;
    }

    int List() {
        CNIC* nic = Open();
        if (nic == nullptr)
            return kExitFailure;
        // This is the store index of the profile in force. If it equals no row index, no row is
        // marked as in force.
        const int current = nic->FindProfile(nic->GetCurrentProfile());
        // The --json branch returns before the policy line, so the array has no policy entry; the
        // policy subcommand reports it.
        if (context_.options.json) {
            nlohmann::json list = nlohmann::json::array();
            for (int i = 0; i < nic->GetProfileCount(); ++i) {
                CNICProfile& p = nic->GetProfile(i);
                list.push_back({{"index", i},
                                {"name", p.m_strProfileName},
                                {"ssid", p.m_strSSID},
                                {"network_mode", p.m_nNetworkMode},
                                {"checked", p.m_bIsChecked != FALSE},
                                {"status_mark", static_cast<int>(p.m_eStatus)},
                                {"selected", i == nic->GetSelectedIndex()},
                                {"current", i == current}});
            }
            context_.out << JsonText(list) << "\n";
            return kExitSuccess;
        }
        // An empty store prints this notice and still reaches the policy line below.
        if (nic->GetProfileCount() == 0) {
            context_.out << "No stored profiles.\n";
        } else {
            std::vector<std::vector<std::string>> rows;
            for (int i = 0; i < nic->GetProfileCount(); ++i) {
                CNICProfile& p = nic->GetProfile(i);
                // The flags combine: a profile both selected and in force shows "selected, in
                // force", and one only in force shows "in force".
                std::string flags = i == nic->GetSelectedIndex() ? "selected" : "";
                if (i == current)
                    flags += flags.empty() ? "in force" : ", in force";
                rows.push_back({std::to_string(i), p.m_bIsChecked ? "[x]" : "[ ]",
                                p.m_strProfileName, p.m_strSSID,
                                p.m_nNetworkMode == kNetworkModeAdHoc ? "Ad-Hoc" : "Infrastructure",
                                StatusMarkText(p.m_eStatus), flags});
            }
            // The last header is empty because that column holds the flags text.
            PrintTable(context_.out, {"#", "Use", "Name", "SSID", "Network Type", "Mark", ""},
                       rows);
        }
        context_.out << "Profile policy: " << nic->GetProfilePolicy() << "\n";
        return kExitSuccess;
    }

    int Show() {
        CNIC* nic = Open();
        if (nic == nullptr)
            return kExitFailure;
        CNICProfile* profile = nullptr;
        // The CLI setup lets exactly one of NAME, --current and --default through, so exactly one
        // branch runs. Only the name lookup can fail.
        if (args_.current) {
            profile = &nic->GetCurrentProfile();
        } else if (args_.defaults) {
            profile = &nic->GetDefaultProfile();
        } else {
            profile = Find(*nic, args_.name);
            if (profile == nullptr)
                return kExitFailure;
        }
        const nlohmann::json json = ProfileToJson(*profile);
        // Both modes print the same JSON; only the second JsonText argument differs, -1 under
        // --json and 2 otherwise.
        context_.out << JsonText(json, context_.options.json ? -1 : 2) << "\n";
        return kExitSuccess;
    }

    int Save() {
        std::string text, readError;
        // The file is read and parsed before the adapter is opened, so a missing, oversized or
        // malformed file fails before Open is called.
        if (!ReadBoundedFile(args_.file, kMaxProfileFileBytes, &text, &readError))
            return context_.Fail(readError);
        // Parsing with exceptions off yields a discarded value on bad text, which the next check
        // turns into a message naming the file.
        const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
        if (json.is_discarded() || !json.is_object())
            return context_.Fail(args_.file + ": not a JSON object");
        CNIC* nic = Open();
        if (nic == nullptr)
            return kExitFailure;
        // The profile is constructed for the adapter's model type before the JSON fills it.
        CNICProfile profile(nic->GetModelType());
        std::string error;
        if (!ProfileFromJson(json, profile, &error))
            return context_.Fail(args_.file + ": " + error);
        // A name is required because show, delete, select and apply find stored profiles by name.
        if (profile.m_strProfileName.empty())
            return context_.Fail(args_.file + ": the profile has no ProfileName");
        // SaveProfile returns the position the profile was stored at, which is reported; a
        // negative result means failure.
        const int index = nic->SaveProfile(profile, -1);
        if (index < 0) {
            // Nothing was stored: the store keeps its old state as a whole.
            return context_.Fail("cannot save \"" + profile.m_strProfileName + "\": " +
                                 (IsHiveReadOnly(HKEY_CURRENT_USER)
                                      ? "the profile store is read-only for this user"
                                      : "the profile store could not be written") +
                                 "; nothing was changed");
        }
        Done("saved \"" + profile.m_strProfileName + "\" as profile " + std::to_string(index),
             {{"index", index}, {"name", profile.m_strProfileName}});
        return kExitSuccess;
    }

    int Delete() {
        CNIC* nic = nullptr;
        // OpenNamed leaves nic set even when the name is not found, but the profile is then null
        // and the method returns first.
        CNICProfile* profile = OpenNamed(&nic);
        if (profile == nullptr)
            return kExitFailure;
        if (nic->DeleteProfile(*profile) < 0)
            return context_.Fail("cannot delete \"" + args_.name + "\"");
        // The messages use args_.name rather than the profile, so nothing is read from the entry
        // after it has been deleted.
        Done("deleted \"" + args_.name + "\"", {{"deleted", args_.name}});
        return kExitSuccess;
    }

    int Select() {
        CNIC* nic = nullptr;
        CNICProfile* profile = OpenNamed(&nic);
        if (profile == nullptr)
            return kExitFailure;
        // The result is the selected profile's index, negative on failure.
        const int index = nic->SelectProfile(*profile);
        if (index < 0)
            return context_.Fail("cannot select \"" + args_.name + "\"");
        Done("selected \"" + args_.name + "\" (profile " + std::to_string(index) + ")",
             {{"selected", index}, {"name", args_.name}});
        return kExitSuccess;
    }

    int Move() {
        CNIC* nic = Open();
        if (nic == nullptr)
            return kExitFailure;
        // Any range check is left to MoveProfile, and the failure text gives the count. For
        // example, with 3 profiles "move 0 5" prints "cannot move profile 0 to 5 (there are 3
        // profiles)".
        if (!nic->MoveProfile(args_.from, args_.to)) {
            return context_.Fail("cannot move profile " + std::to_string(args_.from) + " to " +
                                 std::to_string(args_.to) + " (there are " +
                                 std::to_string(nic->GetProfileCount()) + " profiles)");
        }
        Done("moved profile " + std::to_string(args_.from) + " to " + std::to_string(args_.to),
             {{"from", args_.from}, {"to", args_.to}});
        return kExitSuccess;
    }

    int Policy() {
        CNIC* nic = Open();
        if (nic == nullptr)
            return kExitFailure;
        // Without POSITIONAL, policy stays -1 and the command only reports. A given value is
        // limited to 0, 1 or 2 by the CLI check, and the value printed is read back from the
        // adapter after setting.
        if (args_.policy >= 0)
            nic->SetProfilePolicy(args_.policy);
        const int policy = nic->GetProfilePolicy();
        Done("profile policy " + std::to_string(policy), {{"policy", policy}});
        return kExitSuccess;
    }

    int Apply() {
        CNIC* nic = Open();
        if (nic == nullptr)
            return kExitFailure;
        CNICProfile* stored = Find(*nic, args_.name);
        if (stored == nullptr)
            return kExitFailure;
        // A copy is applied, so what SetCurrentProfile receives does not depend on the store entry
        // staying in place while the session runs below.
        const CNICProfile profile(*stored);
        if (!nic->IsActive())
            return context_.Fail("the adapter is not active");
        // Under a profile policy the adapter refuses profiles while it resets; wait that out as
        // a user would.
        if (nic->GetProfilePolicy() != 0)
            session_->RunUntil([nic] { return !nic->IsResetting(); }, kApplyWaitMs);
        // A refusal is an error only when the adapter has not deferred the profile. With
        // IsLaterConfig set, the code goes on to wait for that later configuration.
        if (!nic->SetCurrentProfile(profile, TRUE) && !nic->IsLaterConfig())
            return context_.Fail("the adapter is resetting and did not take \"" + args_.name +
                                 "\"");
        // A profile applied within the reset window is configured by a later status cycle.
        if (!session_->RunUntil([nic] { return !nic->IsLaterConfig(); }, kApplyWaitMs))
            return context_.Fail("the adapter was not configured with \"" + args_.name + "\"");
        Done("applied \"" + args_.name + "\"", {{"applied", args_.name}});
        return kExitSuccess;
    }

  private:
    // The adapter (into *nic) and its stored profile named by the command; null after a message.
    CNICProfile* OpenNamed(CNIC** nic) {
        *nic = Open();
        // Find reports a missing name itself, so callers return without a second message.
        return *nic == nullptr ? nullptr : Find(**nic, args_.name);
    }

    CNICProfile* Find(CNIC& nic, const std::string& name) {
        // A negative index means no stored profile has this name. Otherwise the returned pointer
        // refers into the store and is used before the store is changed.
        const int index = nic.FindProfileByName(name.c_str());
        if (index < 0) {
            context_.Fail("no profile named \"" + name + "\"");
            return nullptr;
        }
        return &nic.GetProfile(index);
    }

    // In --json mode only the object is printed; otherwise only the text is printed, passed
    // through TerminalText.
    void Done(const std::string& text, const nlohmann::json& json) {
        if (context_.options.json)
            context_.out << JsonText(json) << "\n";
        else
            context_.out << TerminalText(text) << "\n";
    }

    ToolContext& context_;
    // This refers to the Arguments that the run closure keeps alive through its shared_ptr.
    const Arguments& args_;
    CoreSession* session_ = nullptr;
};

using Action = int (ProfilesCommand::*)();

// The CLI callback only stores a closure in *run, so the command runs later, when the caller
// invokes *run after parsing. The closure holds args by shared_ptr and context by reference, and
// the context must outlive it.
void Bind(CLI::App* command, ToolContext& context, CommandRun* run, std::shared_ptr<Arguments> args,
          Action action) {
    command->callback([run, &context, args, action] {
        *run = [&context, args, action] {
            ProfilesCommand profiles(context, *args);
            // Calls the bound member, for example &ProfilesCommand::List, on the fresh command
            // object.
            return (profiles.*action)();
        };
    });
}

}  // namespace

// All subcommands share one Arguments, and --adapter sits on the parent, so it applies to
// whichever single subcommand require_subcommand(1) admits.
void AddProfilesCommand(CLI::App& app, ToolContext& context, CommandRun* run) {
    CLI::App* profiles = app.add_subcommand("profiles", "the adapter's stored profiles");
    profiles->require_subcommand(1);
    auto args = std::make_shared<Arguments>();
    profiles->add_option("--adapter", args->adapter, "adapter index (default: the current one)")
        ->check(IndexNumber());

    Bind(profiles->add_subcommand("list", "list the stored profiles"), context, run, args,
         &ProfilesCommand::List);

    CLI::App* show = profiles->add_subcommand("show", "one profile as JSON");
    auto* name = show->add_option("NAME", args->name, "profile name");
    auto* current = show->add_flag("--current", args->current, "the profile in force");
    auto* defaults = show->add_flag("--default", args->defaults, "the model's default profile");
    // With these exclusions and require_option(1), exactly one of NAME, --current and --default
    // must be given.
    name->excludes(current)->excludes(defaults);
    current->excludes(defaults);
    show->require_option(1);
    Bind(show, context, run, args, &ProfilesCommand::Show);

    CLI::App* save = profiles->add_subcommand("save", "store a profile given as JSON");
    save->add_option("FILE", args->file, "JSON file of the profile")->required();
    Bind(save, context, run, args, &ProfilesCommand::Save);

    CLI::App* remove = profiles->add_subcommand("delete", "delete a stored profile");
    remove->add_option("NAME", args->name, "profile name")->required();
    Bind(remove, context, run, args, &ProfilesCommand::Delete);

    CLI::App* select = profiles->add_subcommand("select", "select a stored profile");
    select->add_option("NAME", args->name, "profile name")->required();
    Bind(select, context, run, args, &ProfilesCommand::Select);

    CLI::App* move = profiles->add_subcommand("move", "move a profile to another position");
    move->add_option("FROM", args->from, "its index")->required()->check(IndexNumber());
    move->add_option("TO", args->to, "the new index")->required()->check(IndexNumber());
    Bind(move, context, run, args, &ProfilesCommand::Move);

    CLI::App* policy = profiles->add_subcommand("policy", "show or set the profile policy");
    policy->add_option("POLICY", args->policy, "0, 1 or 2")->check(CLI::IsMember({0, 1, 2}));
    Bind(policy, context, run, args, &ProfilesCommand::Policy);

    CLI::App* apply = profiles->add_subcommand("apply", "apply a stored profile to the adapter");
    apply->add_option("NAME", args->name, "profile name")->required();
    Bind(apply, context, run, args, &ProfilesCommand::Apply);
}
