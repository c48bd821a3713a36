// A netpanelctl shell session on a simulated machine, on the virtual clock, as a user would type
// it: save a profile from a file, apply it, let some seconds pass, ask for the status. Its JSON
// answers, one per command, for the authentication tests of the tools.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tools/netpanelctl.h"

struct AppliedProfileSession {
    int status = -1;
    std::string out;
    std::string err;
    std::vector<nlohmann::json> answers;  // save, apply, status
};

inline AppliedProfileSession ApplyProfileInShell(const std::filesystem::path& home,
                                                 const std::string& machine,
                                                 const std::string& profileFile,
                                                 const std::string& profileName, int seconds) {
    std::istringstream in("profiles save " + profileFile + "\nprofiles apply " + profileName +
                          "\nwait " + std::to_string(seconds) + "\nstatus\n");
    std::ostringstream out, err;
    AppliedProfileSession session;
    session.status = RunNetpanelctl(
        {"--home", home.string(), "--machine", machine, "--fast", "--json", "shell"}, in, out, err);
    session.out = out.str();
    session.err = err.str();
    std::istringstream text(session.out);
    for (std::string line; std::getline(text, line);)
        session.answers.push_back(nlohmann::json::parse(line, nullptr, false));
    return session;
}
