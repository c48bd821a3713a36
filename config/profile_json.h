// A profile as JSON for scripts: the profile's registry value names as keys, secrets in clear.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "config/nic_profile.h"

// The values the profile would store, as one JSON object.
nlohmann::json ProfileToJson(const CNICProfile& profile);

// Fills profile from a JSON object; keys that are absent keep the defaults of the profile's NIC
// type. FALSE with a message naming the key for an unknown key, a value of the wrong kind, a value
// the checks refuse, or a field the profile would not keep as given (profile left unchanged).
bool ProfileFromJson(const nlohmann::json& json, CNICProfile& profile, std::string* error);
