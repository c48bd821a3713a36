/*
 * Turns the JSON machine description into a DescribedMachine. ParseDescribedMachine resets the
 * output and parses without exceptions, accepting only an object. It reads an optional "os" text
 * and an optional "services" object, then validates each service entry in turn. Absent keys keep
 * the defaults of DescribedService, and the first bad value stops parsing with a message naming
 * its path, such as "services.Foo.stop_ms". ReadDescribedMachine supplies the text from the file
 * named by NETPANEL_MACHINE, bounded in size.
 */
#include "installer/machine_description_services.h"

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "platform/bounded_file.h"

namespace {

// An absent key returns true and leaves *out at its default. Only JSON booleans are taken, not 0,
// 1 or "true".
bool ReadBool(const nlohmann::json& entry, const char* key, const std::string& where, bool* out,
              std::string* error) {
    const auto found = entry.find(key);
    if (found == entry.end())
        return true;
    if (!found->is_boolean()) {
        *error = where + "." + key + ": must be true or false";
        return false;
    }
    *out = found->get<bool>();
    return true;
}

bool ReadMs(const nlohmann::json& entry, const char* key, const std::string& where, DWORD* out,
            std::string* error) {
    const auto found = entry.find(key);
    if (found == entry.end())
        return true;
    // is_number_unsigned rejects negatives and floating values such as 5.0. For example, 3600000
    // passes and 3600001 fails.
    if (!found->is_number_unsigned() || found->get<std::uint64_t>() > kMaxDescribedServiceMs) {
        *error = where + "." + key + ": must be a whole number of ms from 0 to " +
                 std::to_string(kMaxDescribedServiceMs);
        return false;
    }
    *out = static_cast<DWORD>(found->get<std::uint64_t>());
    return true;
}

}  // namespace

bool ParseDescribedMachine(std::string_view text, DescribedMachine* machine, std::string* error) {
    *machine = DescribedMachine{};
    // With exceptions off, text that is not JSON yields a discarded value instead of throwing.
    const nlohmann::json root = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        *error = "the machine description is not a JSON object";
        return false;
    }
    if (const auto os = root.find("os"); os != root.end()) {
        if (!os->is_string()) {
            *error = "os: must be a text";
            return false;
        }
        machine->os = os->get<std::string>();
    }
    const auto services = root.find("services");
    // Without "services" the description holds at most an os.
    if (services == root.end())
        return true;
    if (!services->is_object()) {
        *error = "services: must be an object of service names";
        return false;
    }
    // nlohmann::json keeps object keys ordered, so services are pushed in name order.
    for (const auto& [name, entry] : services->items()) {
        const std::string where = "services." + name;
        if (!ServiceTable::IsValidName(name)) {
            *error = where + ": not a valid service name";
            return false;
        }
        if (!entry.is_object()) {
            *error = where + ": must be an object";
            return false;
        }
        DescribedService service;
        service.name = name;
        // Short-circuiting reports only the first bad key, checked in the order installed,
        // start_fails, stop_ms, start_ms.
        if (!ReadBool(entry, "installed", where, &service.installed, error) ||
            !ReadBool(entry, "start_fails", where, &service.timing.startFails, error) ||
            !ReadMs(entry, "stop_ms", where, &service.timing.stopMs, error) ||
            !ReadMs(entry, "start_ms", where, &service.timing.startMs, error))
            return false;
        if (const auto state = entry.find("state"); state != entry.end()) {
            // Only the exact texts "running" and "stopped" match, so a value of another type falls
            // to the error.
            if (*state == "running")
                service.state = SERVICE_RUNNING;
            else if (*state == "stopped")
                service.state = SERVICE_STOPPED;
            else {
                *error = where + ".state: must be \"running\" or \"stopped\"";
                return false;
            }
        }
        machine->services.push_back(std::move(service));
    }
    return true;
}

bool ReadDescribedMachine(DescribedMachine* machine, std::string* error) {
    *machine = DescribedMachine{};
    const char* path = std::getenv("NETPANEL_MACHINE");
    // When the variable is unset or empty, the result is an empty machine and true.
    if (path == nullptr || *path == '\0')
        return true;
    std::string text;
    if (!ReadBoundedFile(path, kMaxMachineDescriptionBytes, &text, error))
        return false;
    return ParseDescribedMachine(text, machine, error);
}
