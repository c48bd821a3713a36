// netpanelctl secret encrypt | decrypt TEXT: the cipher the profile store keeps secrets with.
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "config/secret_cipher.h"
#include "tools/command_table.h"
#include "tools/json_text.h"

namespace {

// Writes the result either as a one-line JSON object with a single "text" field (under --json) or
// as the bare text, and reports success whatever the text is.
int PrintText(ToolContext& context, const std::string& text) {
    if (context.options.json) {
        context.out << JsonText({{"text", text}}) << "\n";
    } else {
        context.out << text << "\n";
    }
    return kExitSuccess;
}

}  // namespace

void AddSecretCommand(CLI::App& app, ToolContext& context, CommandRun* run) {
    CLI::App* secret = app.add_subcommand("secret", "the secret text cipher: encrypt, decrypt");
    secret->require_subcommand(1);
    // Both subcommands bind their TEXT to this one shared string, and the callbacks copy the
    // pointer, so the string outlives this function. Only one subcommand can be chosen, because
    // require_subcommand(1) asks for exactly one.
    auto text = std::make_shared<std::string>();

    CLI::App* encrypt = secret->add_subcommand("encrypt",
                                               "the stored form of a secret (64 characters or more "
                                               "stay in clear)");
    encrypt->add_option("TEXT", *text, "the secret")->required();
    // The callback fires during parsing and only stores the work in *run; the cipher runs later,
    // when the caller invokes run. The context is captured by reference, so it must outlive that
    // call.
    encrypt->callback([run, &context, text] {
        *run = [&context, text] { return PrintText(context, EncryptSecret(*text)); };
    });

    CLI::App* decrypt =
        secret->add_subcommand("decrypt", "the secret of a stored text (other texts unchanged)");
    decrypt->add_option("TEXT", *text, "the stored text")->required();
    decrypt->callback([run, &context, text] {
        *run = [&context, text] { return PrintText(context, DecryptSecret(*text)); };
    });
}
