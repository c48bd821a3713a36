// netpanelctl wep-keys --bits 40|104 PASSPHRASE: the five WEP keys a pass phrase generates.
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "config/nic_profile_privacy.h"
#include "tools/command_table.h"
#include "tools/json_text.h"

namespace {

int WepKeys(ToolContext& context, int bits, const std::string& passPhrase) {
    CNICProfilePrivacy privacy;
    // The command fails when SetPassPhrase reports failure or when no key results, and no keys are
    // printed in either case.
    if (!privacy.SetPassPhrase(passPhrase, bits) || !privacy.HasKey()) {
        return context.Fail("no keys: the pass phrase is empty");
    }
    std::vector<std::string> keys;
    // Each of the kWEPKeyCount keys is fetched by index as the text GetKeyString gives, keeping
    // their order.
    for (int i = 0; i < kWEPKeyCount; ++i) {
        BOOL ascii = FALSE;
        std::string text;
        privacy.GetKeyString(i, &ascii, text);
        keys.push_back(text);
    }
    if (context.options.json) {
        // JSON output is one object holding the bit size and the key array; plain output is one
        // key per line.
        context.out << JsonText(nlohmann::json{{"bits", bits}, {"keys", keys}}) << "\n";
    } else {
        for (const std::string& key : keys) {
            context.out << key << "\n";
        }
    }
    return kExitSuccess;
}

}  // namespace

void AddWepKeysCommand(CLI::App& app, ToolContext& context, CommandRun* run) {
    CLI::App* command =
        app.add_subcommand("wep-keys", "the five WEP keys generated from a pass phrase");
    // Both arguments live in one shared object, so the options bind to fields that outlive this
    // function and that the stored run still reads.
    struct Arguments {
        int bits = 0;
        std::string passPhrase;
    };
    auto args = std::make_shared<Arguments>();
    command->add_option("--bits", args->bits, "key size: 40 or 104")
        ->required()
        ->check(CLI::IsMember({40, 104}));
    command->add_option("PASSPHRASE", args->passPhrase, "the pass phrase")->required();
    command->callback([run, &context, args] {
        *run = [&context, args] { return WepKeys(context, args->bits, args->passPhrase); };
    });
}
