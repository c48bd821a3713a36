/*
 * Dumps JSON, replacing invalid UTF-8 rather than throwing, non-ASCII kept unescaped.
 */
#include "tools/json_text.h"

std::string JsonText(const nlohmann::json& json, int indent) {
    return json.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}
