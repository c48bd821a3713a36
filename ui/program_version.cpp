/*
 * Packs the four build-time project version numbers into a file version.
 */
#include "ui/program_version.h"

FileVersion GetProgramVersion() {
    return MakeFileVersion(NETPANEL_VERSION_MAJOR, NETPANEL_VERSION_MINOR, NETPANEL_VERSION_PATCH,
                           NETPANEL_VERSION_TWEAK);
}
