/*
 * Looks up the message text of a Windows error code in a fixed table and falls back to "Unknown
 * error". The table holds the general, service, registry and privilege codes, including
 * ERROR_NOT_ALL_ASSIGNED (1300) and ERROR_PRIVILEGE_NOT_HELD (1314).
 */
#include "platform/system_messages.h"

#include <array>
#include <string_view>

namespace {

// One table row: the error code and its text, held as a view of a string literal so the table can
// be constexpr and needs no allocation.
struct SystemMessage {
    DWORD code;
    std::string_view text;
};

// Rows are matched by code, not by position, so their order does not matter; the declared size
// must equal the number of rows listed.
constexpr std::array<SystemMessage, 28> kSystemMessages{{
    {0, "The operation completed successfully."},
    {1, "Incorrect function."},
    {2, "The system cannot find the file specified."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {14, "Not enough storage is available to complete this operation."},
    {87, "The parameter is incorrect."},
    {112, "There is not enough space on the disk."},
    {123, "The filename, directory name, or volume label syntax is incorrect."},
    {161, "The specified path is invalid."},
    {170, "The requested resource is in use."},
    {1053, "The service did not respond to the start or control request in a timely fashion."},
    {1056, "An instance of the service is already running."},
    {1057, "The account name is invalid or does not exist."},
    {1058,
     "The service cannot be started, either because it is disabled or because it has no "
     "enabled devices associated with it."},
    {1060, "The specified service does not exist as an installed service."},
    {1061, "The service cannot accept control messages at this time."},
    {1062, "The service has not been started."},
    {1065, "The database specified does not exist."},
    {1072, "The specified service has been marked for deletion."},
    {1073, "The specified service already exists."},
    {1114, "A dynamic link library (DLL) initialization routine failed."},
    {1115, "A system shutdown is in progress."},
    {1154, "One of the library files needed to run this application is damaged."},
    {1157, "One of the library files needed to run this application cannot be found."},
    {1300, "Not all privileges referenced are assigned to the caller."},
    {1314, "A required privilege is not held by the client."},
    {1009, "The configuration registry database is corrupt."},
}};

}  // namespace

// A linear scan where the first row with the code wins, and the text is copied into a new string:
// 1314 gives "A required privilege is not held by the client.", and 9999 gives "Unknown error".
std::string SystemMessageText(DWORD code) {
    for (const SystemMessage& message : kSystemMessages) {
        if (message.code == code)
            return std::string(message.text);
    }
    return "Unknown error";
}
