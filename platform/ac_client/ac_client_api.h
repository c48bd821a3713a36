/* The C interface of the 802.1X client library: the Ac* calls the supplicant makes to authenticate
 * one adapter. The library is a shared object of its own, bound by the supplicant at first use with
 * dlopen, so this header is plain C and declares nothing but the exported calls and their types.
 *
 * Contexts: every call that does work returns a context handle, which the caller releases with
 * AcContextRelease. A returned context of type AC_CONTEXT_STATUS is an error (the call failed);
 * a null handle or a context of any other type means success. AcAdapterQuery is the exception: it
 * returns its answer as a status context (the status number) or as a credentials request.
 */
#ifndef NETPANEL_AC_CLIENT_API_H
#define NETPANEL_AC_CLIENT_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define AC_EXPORT __attribute__((visibility("default")))
#else
#define AC_EXPORT
#endif

typedef struct AcContext* AC_HANDLE;

/* Context types (AcContextType). */
enum {
    AC_CONTEXT_NONE = 0, /* the null handle */
    AC_CONTEXT_ADAPTER = 1,
    AC_CONTEXT_ITERATOR = 2,
    AC_CONTEXT_CREDENTIALS = 3, /* the library asks for credentials */
    AC_CONTEXT_GLOBAL = 4,
    AC_CONTEXT_STATUS = 6
};

/* A certificate as the credential calls receive it: its SHA-1 thumbprint, length first (the
 * certificate blob of the certificate store access). Null: no certificate. */
typedef struct AcCertificate {
    uint32_t length;
    uint8_t bytes[152];
} AcCertificate;

AC_EXPORT AC_HANDLE AcGlobalOpenContextA(const char* clientName);
AC_EXPORT AC_HANDLE AcIterateAdapters(AC_HANDLE global);
/* The next adapter context, or null at the end. */
AC_EXPORT AC_HANDLE AcIterateAdaptersNext(AC_HANDLE iterator);
AC_EXPORT AC_HANDLE AcAdapterGetMacAddress(AC_HANDLE adapter, uint8_t mac[6]);
/* A handle of the same adapter that stays valid after the iterated context is released. */
AC_EXPORT AC_HANDLE AcContextCopyHandle(AC_HANDLE context);
AC_EXPORT AC_HANDLE AcAdapterAuthenticate(AC_HANDLE adapter, int32_t start);
AC_EXPORT AC_HANDLE AcAdapterAuthenticateStop(AC_HANDLE adapter);
/* Waits up to waitMs for the adapter's next status: a status context, or a credentials request. */
AC_EXPORT AC_HANDLE AcAdapterQuery(AC_HANDLE adapter, uint32_t waitMs);

AC_EXPORT int32_t AcContextType(AC_HANDLE context);
AC_EXPORT int32_t AcStatusNumber(AC_HANDLE context);
/* Writes a readable text of a status context (at most size bytes, terminated); returns its length
 * without the terminator, or -1 when the context is not a status. */
AC_EXPORT int32_t AcStatusFormatA(AC_HANDLE status, char* buffer, uint32_t size);
AC_EXPORT void AcContextRelease(AC_HANDLE context);

AC_EXPORT AC_HANDLE AcContextConfigWpa(AC_HANDLE adapter, int32_t wpa);
AC_EXPORT AC_HANDLE AcContextConfigLeapCredentialsA(AC_HANDLE adapter, const char* identity,
                                                    const char* password);
AC_EXPORT AC_HANDLE AcContextConfigMd5CredentialsA(AC_HANDLE adapter, const char* identity,
                                                   const char* password);
AC_EXPORT AC_HANDLE AcContextConfigPeapCredentialsA(AC_HANDLE adapter, const char* identity,
                                                    const AcCertificate* caCertificate,
                                                    const AcCertificate* clientCertificate,
                                                    int32_t optionC, const char* innerUserName,
                                                    const char* innerPassword, const char* domain,
                                                    int32_t optionA, int32_t optionB);
AC_EXPORT AC_HANDLE AcContextConfigTTLSCredentialsA(AC_HANDLE adapter, const char* identity,
                                                    const AcCertificate* caCertificate,
                                                    const AcCertificate* clientCertificate,
                                                    int32_t optionC, const char* innerUserName,
                                                    const char* innerPassword, const char* domain,
                                                    int32_t optionA, int32_t optionB);
AC_EXPORT AC_HANDLE AcContextConfigTLSCredentialsA(AC_HANDLE adapter, const char* identity,
                                                   const AcCertificate* caCertificate,
                                                   const AcCertificate* clientCertificate,
                                                   const char* domain, int32_t optionA,
                                                   int32_t optionB);
AC_EXPORT AC_HANDLE AcContextConfigWpaPskBinary(AC_HANDLE adapter, const uint8_t* key,
                                                uint32_t length);
AC_EXPORT AC_HANDLE AcContextConfigWpaPskAscii(AC_HANDLE adapter, const char* key);

/* How the library reaches the machine it authenticates on. A host that simulates the machine in its
 * own process hands the library a transport function once, right after loading it; without one
 * the library connects to the socket named by NETPANEL_DRIVER (unix:PATH). The transport carries
 * one request frame and fills one reply frame (the authenticator's wire format); it returns 0 on
 * success and the reply's length in *replyLength. */
typedef int32_t (*AcTransportFn)(void* user, const uint8_t* request, uint32_t requestLength,
                                 uint8_t* reply, uint32_t replyCapacity, uint32_t* replyLength);
AC_EXPORT void AcHostSetTransport(AcTransportFn transport, void* user);

#ifdef __cplusplus
}
#endif

#endif
