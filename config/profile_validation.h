// Checks a profile given as JSON against the rules of the profile record before anything of it is
// stored: a value the record would refuse, cut to fit or drop while loading is an error here, so a
// profile is never stored with part of its security settings silently missing.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

// Bytes a profile text may hold (the SSID has its own 802.11 limit of 32).
inline constexpr std::size_t kMaxProfileTextBytes = 256;
inline constexpr std::size_t kMaxSSIDBytes = 32;

// TRUE when every field of json holds a value the profile record keeps as given. Otherwise FALSE
// with a message naming the field and the rule it breaks. Unknown fields and values of the wrong
// kind are left to ProfileFromJson.
bool ValidateProfileJson(const nlohmann::json& json, std::string* error);
