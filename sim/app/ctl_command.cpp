/*
 * Turns the words after `wlansim ctl` into one timeline action as JSON text and sends it to a
 * running simulator over its socket. ActionFromWords either passes a single JSON-object word
 * through, or matches the first word against a table of forms that say how many arguments follow
 * and under which keys they go. RunCtl then resolves the socket path, sends the action and maps
 * the outcome to an exit status.
 */
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/ndis_socket_client.h"
#include "sim/app/serve_command.h"

namespace {

using nlohmann::json;

// Accepts an optional '-', then a decimal number or a 0x/0X hexadecimal one, and requires every
// character to be used: "-0x1F" gives -31, while "12a", "-" and values beyond long long give
// nullopt.
std::optional<long long> ParseInteger(const std::string& text) {
    long long value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    int base = 10;
    bool negative = false;
    if (first != last && *first == '-') {
        negative = true;
        ++first;
    }
    // The prefix counts only when at least one digit follows it; "0x" alone is parsed as decimal
    // and fails on the 'x'.
    if (last - first > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) {
        base = 16;
        first += 2;
    }
    const auto [end, ec] = std::from_chars(first, last, value, base);
    if (ec != std::errc() || end != last || first == last)
        return std::nullopt;
    return negative ? -value : value;
}

struct ActionForm {
    const char* name;                 // as typed (with hyphens)
    const char* key;                  // the timeline key
    std::vector<const char*> fields;  // empty: a single scalar argument
    const char* usage;
};

// A form with no fields takes one argument, which becomes the key's value; a form with fields
// takes one argument per field. For example, "set-rssi 00:0F:66:00:00:01 -80" gives
// {"set_rssi":{"bssid":"00:0F:66:00:00:01","rssi":-80}}.
const ActionForm kForms[] = {
    {"unplug", "unplug", {}, "unplug ADAPTER"},
    {"plug", "plug", {}, "plug ADAPTER"},
    {"remove-network", "remove_network", {}, "remove-network BSSID"},
    {"add-network", "add_network", {}, "add-network '{\"ssid\": ..., \"bssid\": ...}'"},
    {"set-rssi", "set_rssi", {"bssid", "rssi"}, "set-rssi BSSID DBM"},
    {"fail-oid", "fail_oid", {"adapter", "oid", "count"}, "fail-oid ADAPTER OID COUNT"},
    {"service", "service", {"name", "state"}, "service NAME running|stopped"},
    {"traffic", "traffic", {"adapter", "tx_bps", "rx_bps"}, "traffic ADAPTER TX_BPS RX_BPS"},
};

// Integers stay integers; anything else is text.
json Scalar(const std::string& word) {
    // "-80" and "0x10" become numbers, while a BSSID or a service state stays a string.
    if (auto n = ParseInteger(word))
        return *n;
    return word;
}

}  // namespace

std::optional<std::string> ActionFromWords(const std::vector<std::string>& words,
                                           std::string* error) {
    auto fail = [&](std::string text) -> std::optional<std::string> {
        if (error)
            *error = std::move(text);
        return std::nullopt;
    };
    if (words.empty())
        return fail("no action given");
    // Parsing runs without exceptions; on success the object is serialized again, so the text sent
    // is compact JSON rather than the word as typed.
    if (words.size() == 1 && !words[0].empty() && words[0].front() == '{') {
        const json object = json::parse(words[0], nullptr, false);
        if (object.is_discarded() || !object.is_object())
            return fail("not a JSON object");
        return object.dump();
    }
    std::string name = words[0];
    // Underscores fold to hyphens so that "set_rssi" matches "set-rssi"; the error message still
    // shows the word as typed.
    std::replace(name.begin(), name.end(), '_', '-');
    for (const auto& form : kForms) {
        if (name != form.name)
            continue;
        const std::size_t wanted = form.fields.empty() ? 1 : form.fields.size();
        // Extra or missing arguments both fail with the form's usage line, e.g. "usage: set-rssi
        // BSSID DBM".
        if (words.size() - 1 != wanted)
            return fail(std::string("usage: ") + form.usage);
        json value;
        // add-network is the one form whose single argument must be a JSON object rather than a
        // scalar.
        if (name == "add-network") {
            value = json::parse(words[1], nullptr, false);
            if (value.is_discarded() || !value.is_object()) {
                return fail("add-network takes a network as a JSON object");
            }
        } else if (form.fields.empty()) {
            value = Scalar(words[1]);
        } else {
            value = json::object();
            for (std::size_t i = 0; i < form.fields.size(); ++i) {
                value[form.fields[i]] = Scalar(words[i + 1]);
            }
        }
        // The timeline key, not the typed name, heads the object: "remove-network X" gives
        // {"remove_network":"X"}.
        return json{{form.key, value}}.dump();
    }
    return fail("unknown action: " + words[0]);
}

int RunCtl(const CtlOptions& options) {
    std::string error;
    const auto action = ActionFromWords(options.action, &error);
    if (!action) {
        std::fprintf(stderr, "wlansim ctl: %s\n", error.c_str());
        // Exit status 2 marks an unusable action; 1 marks a missing socket path, an unreachable
        // simulator or a refused action; 0 means success, and any reply text is printed.
        return 2;
    }
    const std::string path =
        options.socketPath.empty() ? DefaultSimulatorSocketPath(&error) : options.socketPath;
    if (path.empty()) {
        std::fprintf(stderr, "wlansim ctl: %s\n", error.c_str());
        return 1;
    }
    NdisSocketClient client(path);
    const auto reply = client.SendAction(*action);
    if (!reply) {
        std::fprintf(stderr, "wlansim ctl: cannot reach a simulator at %s\n", path.c_str());
        return 1;
    }
    if (!reply->ok) {
        std::fprintf(stderr, "wlansim ctl: %s\n",
                     reply->text.empty() ? "action refused" : reply->text.c_str());
        return 1;
    }
    if (!reply->text.empty())
        std::printf("%s\n", reply->text.c_str());
    return 0;
}
