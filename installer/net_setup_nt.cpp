/*
 * Runs an NT 4 network component install or removal through the setup library's exports, then
 * reviews bindings when the setup reports full success. Each call rejects the 95 family, converts
 * its texts to wide form within the length limit, loads the setup library, and checks that both
 * exports exist before calling either. The export's own result and the setup script's return code
 * are merged into one value by SetupResult.
 */
#include "installer/net_setup_nt.h"

#include <cstring>
#include <string>

#include "installer/flat_thunk.h"
#include "installer/installer_call.h"
#include "platform/module_library.h"
#include "platform/registry_api.h"
#include "platform/trace.h"

namespace {

constexpr const char* kSetupLibrary = "NETCFG.DLL";

// The wide form of a text for the setup calls; FALSE for null or one that does not fit.
bool ToSetupText(const char* text, std::u16string* wide) {
    // The limit counts the terminator: 259 characters pass and 260 are rejected.
    if (text == nullptr || std::strlen(text) >= kNetSetupMaxChars)
        return false;
    *wide = WideFromNarrow(text);
    return true;
}

// The call's result, unless it succeeded while the setup script reported failure.
LONG SetupResult(DWORD callResult, DWORD returnCode) {
    // A call that returns 0 with returnCode 5 gives 5. A call that returns 87 gives 87, whatever
    // returnCode holds.
    return static_cast<LONG>(callResult != 0 ? callResult : returnCode);
}

}  // namespace

LONG InstallComponentNT(HWND owner, const char* infFile, const char* infOption) {
    if (IsWindows95Family())
        return ERROR_INVALID_DLL;
    std::u16string file;
    std::u16string option;
    if (!ToSetupText(infFile, &file) || !ToSetupText(infOption, &option))
        return ERROR_INVALID_PARAMETER;
    ModuleLibrary setup;
    if (!setup.Load(kSetupLibrary, LibrarySearchFolders())) {
        Trace("NCINST32: %s\n", setup.Error().c_str());
        return ERROR_DLL_NOT_FOUND;
    }
    const auto install = setup.Get<NetSetupComponentInstallFunction>("NetSetupComponentInstall");
    const auto review = setup.Get<NetSetupReviewBindingsFunction>("NetSetupReviewBindings");
    if (install == nullptr || review == nullptr)
        return ERROR_INVALID_DLL;
    // An empty list of symbols, ended by two terminators.
    const char16_t emptySymbols[2] = {0, 0};
    // If the call returns 0 without writing returnCode, this preset comes back as the result. So
    // success needs the setup to set returnCode to 0.
    DWORD returnCode = kNetSetupReturnPreset;
    // The export takes the option before the file, the reverse of this function's parameter order.
    const DWORD result = install(owner, option.c_str(), file.c_str(), u"", emptySymbols,
                                 kNetSetupFlags, &returnCode);
    // Bindings are reviewed only when both codes are 0, and the review's own result is not used.
    if (result == 0 && returnCode == 0)
        review(owner, 0);
    return SetupResult(result, returnCode);
}

LONG RemoveComponentNT(HWND owner, const char* infOption) {
    if (IsWindows95Family())
        return ERROR_INVALID_DLL;
    std::u16string option;
    if (!ToSetupText(infOption, &option))
        return ERROR_INVALID_PARAMETER;
    ModuleLibrary setup;
    if (!setup.Load(kSetupLibrary, LibrarySearchFolders())) {
        Trace("NCINST32: %s\n", setup.Error().c_str());
        return ERROR_DLL_NOT_FOUND;
    }
    const auto remove = setup.Get<NetSetupComponentRemoveFunction>("NetSetupComponentRemove");
    const auto review = setup.Get<NetSetupReviewBindingsFunction>("NetSetupReviewBindings");
    if (remove == nullptr || review == nullptr)
        return ERROR_INVALID_DLL;
    DWORD returnCode = kNetSetupReturnPreset;
    const DWORD result = remove(owner, option.c_str(), kNetSetupFlags, &returnCode);
    // As in the install, bindings are reviewed only after full success.
    if (result == 0 && returnCode == 0)
        review(owner, 0);
    return SetupResult(result, returnCode);
}
