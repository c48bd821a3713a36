// How the supplicant reads the contexts the 802.1X client library returns: a returned status
// context means the call failed, anything else (a null handle included) that it succeeded.
#pragma once

#include "platform/win_types.h"
#include "supplicant/ac_client_library.h"

// TRUE unless result is a status (error) context.
BOOL AcSucceeded(const AcClientLibrary& library, AC_HANDLE result);
// AcSucceeded, then releases the result.
BOOL AcReleaseResult(const AcClientLibrary& library, AC_HANDLE result);
// Releases a context unless it is null.
void AcRelease(const AcClientLibrary& library, AC_HANDLE context);
