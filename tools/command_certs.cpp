// netpanelctl certs list MY|ROOT, certs import FILE [--root]: the certificate stores that TLS,
// TTLS and PEAP authentication select their certificates from.
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "config/text_helpers.h"
#include "platform/certificate_store.h"
#include "supplicant/certificate.h"
#include "tools/command_table.h"
#include "tools/json_text.h"

namespace {

// An absent value becomes JSON null rather than an empty string.
nlohmann::json OptionalText(const std::optional<std::string>& text) {
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

nlohmann::json ListingJson(const CertificateListing& entry) {
    const CertificateDescription& d = entry.description;
    return {{"display", entry.display},
            {"thumbprint", entry.thumbprint},
            {"subject", OptionalText(d.subjectCommonName)},
            {"issuer", OptionalText(d.issuerCommonName)},
            {"email", OptionalText(d.emailName)},
            {"not_before", OptionalText(d.validFromDate)},
            {"not_after", OptionalText(d.validTo)}};
}

// The stores under --home when it is given, else the default folder.
void UseStoresOf(const ToolContext& context) {
    CertificateStore::SetRootFolder(
        context.options.home.empty() ? std::filesystem::path()
                                     : CertificateStore::DefaultRootFolder(context.options.home));
}

// Points the stores at --home first, so the store that is opened follows the options; a store that
// cannot be opened ends in a failure message.
int List(ToolContext& context, const std::string& storeName) {
    UseStoresOf(context);
    std::optional<std::vector<CertificateListing>> listing =
        CCertificate::ListCertificates(storeName);
    if (!listing)
        return context.Fail("cannot open the certificate store " + storeName);
    if (context.options.json) {
        nlohmann::json array = nlohmann::json::array();
        for (const CertificateListing& entry : *listing)
            array.push_back(ListingJson(entry));
        // JSON is indented by 2; the text form prints one line per certificate, its thumbprint,
        // two spaces, then the display text.
        context.out << JsonText(array, 2) << "\n";
        return kExitSuccess;
    }
    for (const CertificateListing& entry : *listing)
        context.out << entry.thumbprint << "  " << entry.display << "\n";
    return kExitSuccess;
}

int Import(ToolContext& context, const std::string& file, bool root) {
    UseStoresOf(context);
    const CertificateStore::Kind kind =
        root ? CertificateStore::Kind::kRoot : CertificateStore::Kind::kMy;
    std::optional<CertificateStore> store = CertificateStore::Open(kind);
    if (!store)
        return context.Fail(std::string("cannot open the certificate store ") +
                            (root ? "ROOT" : "MY"));
    CertificateRecord record;
    std::string error;
    if (!store->Import(file, &record, &error))
        return context.Fail("not imported: " + error);
    // The raw thumbprint bytes are copied into a string, and BytesToHex turns them into the hex
    // text that is printed.
    std::string thumbprint(record.thumbprint.begin(), record.thumbprint.end());
    BytesToHex(thumbprint);
    // The friendly name is preferred, then the subject's common name, then an empty string.
    const std::string display =
        record.friendlyName.value_or(record.subjectCommonName.value_or(std::string()));
    if (context.options.json) {
        context.out << JsonText({{"store", root ? "ROOT" : "MY"},
                                 {"thumbprint", thumbprint},
                                 {"display", display},
                                 {"file", record.file.string()}})
                    << "\n";
    } else {
        context.out << "Imported " << thumbprint << "  " << display << " into "
                    << (root ? "ROOT" : "MY") << "\n";
    }
    return kExitSuccess;
}

}  // namespace

// The certs command needs exactly one subcommand; both share one Arguments object held by
// shared_ptr, so the fields the options write into stay alive inside the callbacks after this
// function returns.
void AddCertsCommand(CLI::App& app, ToolContext& context, CommandRun* run) {
    CLI::App* certs = app.add_subcommand("certs", "the certificate stores MY and ROOT");
    certs->require_subcommand(1);
    struct Arguments {
        std::string store;
        std::string file;
        bool root = false;
    };
    auto args = std::make_shared<Arguments>();

    CLI::App* list = certs->add_subcommand("list", "the certificates of a store");
    // Only MY or ROOT is accepted, in any case.
    list->add_option("STORE", args->store, "MY or ROOT")
        ->required()
        ->transform(CLI::IsMember({"MY", "ROOT"}, CLI::ignore_case));
    list->callback(
        [run, &context, args] { *run = [&context, args] { return List(context, args->store); }; });

    // FILE is required, and --root switches the target to ROOT.
    CLI::App* import = certs->add_subcommand(
        "import", "add a PKCS#12 file to MY, or with --root a PEM/DER certificate to ROOT");
    import->add_option("FILE", args->file, "the certificate file")->required();
    import->add_flag("--root", args->root, "import a certification authority into ROOT");
    import->callback([run, &context, args] {
        *run = [&context, args] { return Import(context, args->file, args->root);
};
});
}
