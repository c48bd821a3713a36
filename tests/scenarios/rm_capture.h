// Reading the simulator's request capture in the RM scenario tests: the requests of one OID, with
// their direction and the bytes that went in.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "platform/win_types.h"

struct CapturedRequest {
    bool set = false;
    bool ok = false;
    std::vector<BYTE> in;
};

inline std::string CaptureField(const std::string& line, const std::string& name) {
    const std::string tag = "\"" + name + "\":\"";
    const auto at = line.find(tag);
    if (at == std::string::npos)
        return {};
    const auto end = line.find('"', at + tag.size());
    return line.substr(at + tag.size(), end - at - tag.size());
}

// The requests for oid (written "0xff000002", lower case) among the capture lines.
inline std::vector<CapturedRequest> RequestsFor(const std::vector<std::string>& lines,
                                                const std::string& oid) {
    std::vector<CapturedRequest> found;
    for (std::string line : lines) {
        std::transform(line.begin(), line.end(), line.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (CaptureField(line, "oid") != oid)
            continue;
        CapturedRequest request;
        request.set = CaptureField(line, "op") == "set";
        request.ok = line.find("\"status\":0,") != std::string::npos ||
                     line.find("\"status\":0}") != std::string::npos;
        const std::string hex = CaptureField(line, "in");
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            request.in.push_back(static_cast<BYTE>(std::stoul(hex.substr(i, 2), nullptr, 16)));
        found.push_back(std::move(request));
    }
    return found;
}
