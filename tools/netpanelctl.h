// The netpanelctl program as a function: parses args (without the program name), runs the chosen
// command with out/err as its streams and returns the exit status (0, 1 failure, 2 usage).
#pragma once

#include <ostream>
#include <string>
#include <vector>

int RunNetpanelctl(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
