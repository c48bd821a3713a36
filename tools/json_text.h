// JSON output of netpanelctl. Texts from the air or from stored profiles may hold bytes that are
// not UTF-8; they are replaced by U+FFFD so that every output is valid JSON.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

// `indent` -1 gives one line.
std::string JsonText(const nlohmann::json& json, int indent = -1);
