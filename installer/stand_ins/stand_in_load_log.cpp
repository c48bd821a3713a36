/*
 * Appends the module name as one line to the file NETPANEL_LOAD_LOG names; if that variable is
 * unset or empty, nothing is written.
 */
#include "installer/stand_ins/stand_in_load_log.h"

#include <cstdio>
#include <cstdlib>

void NoteStandInLoad(const char* moduleName) {
    const char* path = std::getenv("NETPANEL_LOAD_LOG");
    if (path == nullptr || *path == '\0')
        return;
    if (std::FILE* log = std::fopen(path, "a")) {
        std::fprintf(log, "%s\n", moduleName);
        std::fclose(log);
    }
}
