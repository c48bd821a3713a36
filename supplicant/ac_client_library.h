// AcClientLibrary: the 802.1X client library as the supplicant calls it, a table of its exported
// calls. The library is bound at first use (dlopen, trying the three library names in turn); tests
// install a table of their own to script the library's answers.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/ac_client/ac_client_api.h"

struct AcClientLibrary {
    AC_HANDLE (*GlobalOpenContextA)(const char* clientName);
    AC_HANDLE (*IterateAdapters)(AC_HANDLE global);
    AC_HANDLE (*IterateAdaptersNext)(AC_HANDLE iterator);
    AC_HANDLE (*AdapterGetMacAddress)(AC_HANDLE adapter, uint8_t mac[6]);
    AC_HANDLE (*ContextCopyHandle)(AC_HANDLE context);
    AC_HANDLE (*AdapterAuthenticate)(AC_HANDLE adapter, int32_t start);
    AC_HANDLE (*AdapterAuthenticateStop)(AC_HANDLE adapter);
    AC_HANDLE (*AdapterQuery)(AC_HANDLE adapter, uint32_t waitMs);
    int32_t (*ContextType)(AC_HANDLE context);
    int32_t (*StatusNumber)(AC_HANDLE context);
    int32_t (*StatusFormatA)(AC_HANDLE status, char* buffer, uint32_t size);
    void (*ContextRelease)(AC_HANDLE context);
    AC_HANDLE (*ContextConfigWpa)(AC_HANDLE adapter, int32_t wpa);
    AC_HANDLE(*ContextConfigLeapCredentialsA)
    (AC_HANDLE adapter, const char* identity, const char* password);
    AC_HANDLE(*ContextConfigMd5CredentialsA)
    (AC_HANDLE adapter, const char* identity, const char* password);
    AC_HANDLE(*ContextConfigPeapCredentialsA)
    (AC_HANDLE adapter, const char* identity, const AcCertificate* caCertificate,
     const AcCertificate* clientCertificate, int32_t optionC, const char* innerUserName,
     const char* innerPassword, const char* domain, int32_t optionA, int32_t optionB);
    AC_HANDLE(*ContextConfigTTLSCredentialsA)
    (AC_HANDLE adapter, const char* identity, const AcCertificate* caCertificate,
     const AcCertificate* clientCertificate, int32_t optionC, const char* innerUserName,
     const char* innerPassword, const char* domain, int32_t optionA, int32_t optionB);
    AC_HANDLE(*ContextConfigTLSCredentialsA)
    (AC_HANDLE adapter, const char* identity, const AcCertificate* caCertificate,
     const AcCertificate* clientCertificate, const char* domain, int32_t optionA, int32_t optionB);
    AC_HANDLE (*ContextConfigWpaPskBinary)(AC_HANDLE adapter, const uint8_t* key, uint32_t length);
    AC_HANDLE (*ContextConfigWpaPskAscii)(AC_HANDLE adapter, const char* key);
};

// The bound library: loaded at the first call, the same table afterwards. Null when none of the
// three library names could be loaded or one of the calls is missing (the trace says which).
const AcClientLibrary* GetAcClientLibrary();

// Replaces the library for this process (tests); null goes back to the dlopen-bound library.
void SetAcClientLibrary(const AcClientLibrary* library);

// One binding of the library: the first of the three names found in folders (in order, each
// folder for one name before the next name), then, with systemPath, by the loader's own search.
// The library stays loaded while the binding lives. Null when no name loads ("ACAPI: Delay Load
// Exception: DLL not found: ...") or a call is missing (the trace names it).
class AcClientBinding {
  public:
    ~AcClientBinding();
    AcClientBinding(const AcClientBinding&) = delete;
    AcClientBinding& operator=(const AcClientBinding&) = delete;

    const AcClientLibrary& table() const { return table_; }
    // The library name that was loaded ("libAegisE4.so").
    const char* name() const { return name_; }

  private:
    friend std::unique_ptr<AcClientBinding> BindAcClientLibrary(
        const std::vector<std::filesystem::path>& folders, bool systemPath);
    AcClientBinding() = default;

    void* handle_ = nullptr;
    const char* name_ = nullptr;
    AcClientLibrary table_{};
};

std::unique_ptr<AcClientBinding> BindAcClientLibrary(
    const std::vector<std::filesystem::path>& folders, bool systemPath);
