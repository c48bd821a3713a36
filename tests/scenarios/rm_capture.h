// Reading the simulator's request capture in the RM scenario tests: the requests of one OID, with
// their direction and the bytes that went in.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win_types.h"

#include "platform/case_fold.h"
#include "platform/hex_text.h"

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
        line = FoldCase(line);
        if (CaptureField(line, "oid") != oid)
            continue;
        CapturedRequest request;
        request.set = CaptureField(line, "op") == "set";
        request.ok = line.find("\"status\":0,") != std::string::npos ||
                     line.find("\"status\":0}") != std::string::npos;
        const std::string hex = CaptureField(line, "in");
        EXPECT_TRUE(ParseHexBytes(hex, &request.in)) << hex;
        found.push_back(std::move(request));
    }
    return found;
}
