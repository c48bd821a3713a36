/*
 * Lists the command setup functions and defines the numeric validators the commands attach to
 * their options. Commands() exposes the static array as a span, so each parse adds every
 * subcommand in array order. Each validator returns an empty string to accept a value, or a
 * message that states the allowed range.
 */
#include "tools/command_table.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {

constexpr CommandSetup kCommands[] = {
    AddAdaptersCommand, AddStatusCommand, AddScanCommand,    AddWatchCommand,
    AddProfilesCommand, AddRadioCommand,  AddShellCommand,   AddRegCommand,
    AddDemoCommand,     AddSecretCommand, AddWepKeysCommand, AddCertsCommand,
};

}  // namespace

std::span<const CommandSetup> Commands() {
    return kCommands;
}

CLI::Validator WholeNumberRange(long long min, long long max) {
    return CLI::Validator(
        [min, max](std::string& value) -> std::string {
            const std::string range =
                "must be a whole number from " + std::to_string(min) + " to " + std::to_string(max);
            // This clears errno so that an ERANGE seen below can only come from this strtoll call.
            errno = 0;
            char* end = nullptr;
            const long long number = std::strtoll(value.c_str(), &end, 10);
            // A value with trailing characters, such as "12x", fails here with the bare range
            // message. strtoll does accept leading blanks and a sign.
            if (value.empty() || end == value.c_str() || *end != '\0')
                return range;
            // An overflowing value such as "99999999999999999999" clamps and sets ERANGE, so it is
            // rejected even when max is LLONG_MAX. A value of "-1" against min 0 gives "... from 0
            // to 2147483647 (it is -1)".
            if (errno == ERANGE || number < min || number > max)
                return range + " (it is " + value + ")";
            return {};
        },
        "", "WholeNumberRange");
}

CLI::Validator IndexNumber() {
    return WholeNumberRange(0, INT_MAX);
}

CLI::Validator SecondsRange(double max) {
    return CLI::Validator(
        [max](std::string& value) -> std::string {
            // The limit is streamed rather than passed to to_string, so 86400.0 reads "86400" in
            // the message.
            std::ostringstream limit;
            limit << max;
            const std::string range = "must be a number of seconds from 0 to " + limit.str();
            char* end = nullptr;
            const double seconds = std::strtod(value.c_str(), &end);
            if (value.empty() || end == value.c_str() || *end != '\0' || std::isnan(seconds))
                return range;
            // "inf" passes the parse check above but fails here. The negated comparison also
            // rejects any NaN.
            if (!(seconds >= 0.0 && seconds <= max))
                return range + " (it is " + value + ")";
            return {};
        },
        "", "SecondsRange");
}
