/*
 * Turns the library's returned contexts into BOOL results. Only a status context counts as
 * failure, and AcReleaseResult reads the result before releasing it.
 */
#include "supplicant/ac_call.h"

BOOL AcSucceeded(const AcClientLibrary& library, AC_HANDLE result) {
    if (result == nullptr)
        return TRUE;
    return library.ContextType(result) == AC_CONTEXT_STATUS ? FALSE : TRUE;
}

BOOL AcReleaseResult(const AcClientLibrary& library, AC_HANDLE result) {
    const BOOL ok = AcSucceeded(library, result);
    AcRelease(library, result);
    return ok;
}

void AcRelease(const AcClientLibrary& library, AC_HANDLE context) {
    if (context != nullptr)
        library.ContextRelease(context);
}
