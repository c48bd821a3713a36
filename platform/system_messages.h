// The system's message texts for error codes (FormatMessage from the system table), for messages
// that name an error.
#pragma once

#include <string>

#include "platform/win_types.h"

// The text of a Windows error code without a trailing line end; "Unknown error" for a code the
// table does not hold.
std::string SystemMessageText(DWORD code);
