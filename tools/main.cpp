/*
 * Program entry: runs netpanelctl on the arguments after the program name, returning its exit
 * status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "tools/netpanelctl.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return RunNetpanelctl(args, std::cout, std::cerr);
}
