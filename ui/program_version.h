// The tray program's own file version (the project version, fixed at build time), as the version
// reader reports a file's fixed version words.
#pragma once

#include "platform/file_version.h"

FileVersion GetProgramVersion();
