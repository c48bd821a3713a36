/*
 * Keeps certificate stores as folders of files, one subfolder per store kind under a root folder
 * that DefaultRootFolder chooses. Open only resolves and checks the folder. Certificates lists the
 * files whose extension fits the kind, reads each through ReadWholeFile and ReadStoreFile, and
 * turns each parsed certificate into a CertificateRecord through Describe. Import runs the same
 * read and parse first, then writes the bytes to a hidden temporary file and hard-links it under a
 * name made from the thumbprint. The only shared state is the root folder override, which has its
 * own mutex; OpenSSL objects are held by unique_ptr aliases that call the matching free function.
 */
#include "platform/certificate_store.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <locale.h>
#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <system_error>

#include "platform/case_fold.h"
#include "platform/hex_text.h"
#include "platform/system_paths.h"
#include "platform/trace.h"

namespace {

// Files larger than this are not certificates; they are refused before parsing.
constexpr std::uintmax_t kMaxCertificateFile = 1u << 20;

// Pairs a store kind with its subfolder name, which is also the name KindOfName accepts.
struct StoreFolderName {
    CertificateStore::Kind kind;
    std::string_view name;
};

constexpr StoreFolderName kStoreFolders[] = {
    {CertificateStore::Kind::kMy, "MY"},
    {CertificateStore::Kind::kRoot, "ROOT"},
};

// The file extensions each store reads; the first is the one imports are written with.
constexpr std::string_view kMyExtensions[] = {".p12", ".pfx"};
constexpr std::string_view kRootExtensions[] = {".pem", ".crt", ".cer", ".der"};

// Empty unless SetRootFolder set a folder; every read and write of it holds g_folderMutex, since
// stores may be opened from any thread.
std::mutex g_folderMutex;
std::filesystem::path g_folderOverride;

struct BioFree {
    void operator()(BIO* p) const { BIO_free(p); }
};
struct X509Free {
    void operator()(X509* p) const { X509_free(p); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct Pkcs12Free {
    void operator()(PKCS12* p) const { PKCS12_free(p); }
};
struct CaStackFree {
    void operator()(STACK_OF(X509) * p) const { sk_X509_pop_free(p, X509_free); }
};
struct GeneralNamesFree {
    void operator()(GENERAL_NAMES* p) const { GENERAL_NAMES_free(p); }
};

using BioPtr = std::unique_ptr<BIO, BioFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Pkcs12Ptr = std::unique_ptr<PKCS12, Pkcs12Free>;
using CaStackPtr = std::unique_ptr<STACK_OF(X509), CaStackFree>;
using GeneralNamesPtr = std::unique_ptr<GENERAL_NAMES, GeneralNamesFree>;

std::string_view FolderName(CertificateStore::Kind kind) {
    for (const StoreFolderName& entry : kStoreFolders) {
        if (entry.kind == kind)
            return entry.name;
    }
    return {};
}

// Compares only the last extension, without regard to case: "CA.PEM" is read, but "ca.pem.bak" is
// not, because its extension is ".bak".
bool HasExtension(const std::filesystem::path& file, CertificateStore::Kind kind) {
    const std::string extension = file.extension().string();
    if (kind == CertificateStore::Kind::kMy) {
        return std::any_of(std::begin(kMyExtensions), std::end(kMyExtensions),
                           [&](std::string_view e) { return EqualsFolded(extension, e); });
    }
    return std::any_of(std::begin(kRootExtensions), std::end(kRootExtensions),
                       [&](std::string_view e) { return EqualsFolded(extension, e); });
}

// A set, non-empty variable wins; otherwise HOME is joined with the fallback, so HOME=/home/u
// gives /home/u/.config. With neither set the result is empty, which DefaultRootFolder passes on
// as no folder.
std::filesystem::path XdgFolder(const char* variable, const char* fallback) {
    if (const char* value = std::getenv(variable); value != nullptr && *value != '\0')
        return value;
    if (const char* user = std::getenv("HOME"); user != nullptr && *user != '\0')
        return std::filesystem::path(user) / fallback;
    return {};
}

// The size is checked before the file is opened, so a file over 1 MiB is refused without reading a
// byte. Reading to the end sets eof, which this check does not count as a failure.
BOOL ReadWholeFile(const std::filesystem::path& file, std::string& bytes, std::string* error) {
    std::error_code code;
    const std::uintmax_t size = std::filesystem::file_size(file, code);
    if (code) {
        *error = "cannot read " + file.string() + ": " + code.message();
        return FALSE;
    }
    if (size > kMaxCertificateFile) {
        *error = file.string() + " is too large to be a certificate file";
        return FALSE;
    }
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        *error = "cannot read " + file.string();
        return FALSE;
    }
    return TRUE;
}

// The BIO reads the string's buffer in place, so the bytes must outlive it; each caller keeps both
// in one scope.
BioPtr MemoryBio(const std::string& bytes) {
    return BioPtr(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

// ASN1_STRING_to_UTF8 allocates the converted text; it is copied into a std::string and then
// freed, and a negative length from a failed conversion gives nullopt.
std::optional<std::string> Utf8Of(const ASN1_STRING* value) {
    if (value == nullptr)
        return std::nullopt;
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, value);
    if (length < 0)
        return std::nullopt;
    std::string text(reinterpret_cast<const char*>(utf8), static_cast<size_t>(length));
    OPENSSL_free(utf8);
    return text;
}

// Only the first entry with this NID counts, because the search starts after index -1, at the
// beginning; a name without such an entry gives nullopt.
std::optional<std::string> NameAttribute(const X509_NAME* name, int nid) {
    if (name == nullptr)
        return std::nullopt;
    const int index = X509_NAME_get_index_by_NID(name, nid, -1);
    if (index < 0)
        return std::nullopt;
    return Utf8Of(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
}

// The attribute values of a name in their encoded order, separated by ", "; a value holding a
// separator character is quoted.
std::string RdnText(const X509_NAME* name) {
    // Each entry's value is converted to UTF-8; an entry whose value cannot be converted is left
    // out, with no separator of its own.
    std::string text;
    const int count = name == nullptr ? 0 : X509_NAME_entry_count(name);
    for (int i = 0; i < count; ++i) {
        std::optional<std::string> value =
            Utf8Of(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, i)));
        if (!value)
            continue;
        if (!text.empty())
            text += ", ";
        // A subject with CN=Test and O=Acme, Inc becomes Test, "Acme, Inc"; a quote inside a
        // quoted value is doubled, so a"b,c becomes "a""b,c".
        if (value->find_first_of(",+=\"\n<>#;") != std::string::npos) {
            std::string quoted = "\"";
            for (char c : *value) {
                if (c == '"')
                    quoted += '"';
                quoted += c;
            }
            text += quoted + "\"";
        } else {
            text += *value;
        }
    }
    return text;
}

// The first e-mail entry of the subject alternative names wins, and entries of other types are
// passed over; without such an entry, the subject's emailAddress attribute is used.
std::optional<std::string> EmailNameOf(X509* certificate) {
    GeneralNamesPtr names(static_cast<GENERAL_NAMES*>(
        X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr)));
    if (names) {
        for (int i = 0; i < sk_GENERAL_NAME_num(names.get()); ++i) {
            const GENERAL_NAME* entry = sk_GENERAL_NAME_value(names.get(), i);
            if (entry->type == GEN_EMAIL)
                return Utf8Of(entry->d.rfc822Name);
        }
    }
    return NameAttribute(X509_get_subject_name(certificate), NID_pkcs9_emailAddress);
}

// ASN1_TIME_to_tm gives fields in UTC, so timegm turns them into a time_t without applying the
// local zone; a missing or unreadable time gives 0.
std::time_t TimeOf(const ASN1_TIME* when) {
    struct tm parts {};
    if (when == nullptr || ASN1_TIME_to_tm(when, &parts) != 1)
        return 0;
    return timegm(&parts);
}

// Fills record from one certificate. The thumbprint is the 20-byte SHA-1 of the DER encoding, and
// a failed digest makes the whole file count as unreadable. The friendly name is set only for a
// non-empty alias. ReadCertificate passes hasKey as false, so only a PKCS#12 record can have
// hasSignatureKey set.
BOOL Describe(X509* certificate, bool hasKey, CertificateRecord& record) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(certificate, EVP_sha1(), digest, &length) != 1)
        return FALSE;
    record.thumbprint.assign(digest, digest + length);
    const X509_NAME* subject = X509_get_subject_name(certificate);
    record.subjectCommonName = NameAttribute(subject, NID_commonName);
    record.issuerCommonName = NameAttribute(X509_get_issuer_name(certificate), NID_commonName);
    record.emailName = EmailNameOf(certificate);
    record.rdnName = RdnText(subject);
    int aliasLength = 0;
    if (const unsigned char* alias = X509_alias_get0(certificate, &aliasLength);
        alias != nullptr && aliasLength > 0) {
        record.friendlyName.emplace(reinterpret_cast<const char*>(alias),
                                    static_cast<size_t>(aliasLength));
    }
    record.notBefore = TimeOf(X509_get0_notBefore(certificate));
    record.notAfter = TimeOf(X509_get0_notAfter(certificate));
    // Without a key usage extension every use is allowed.
    record.hasSignatureKey =
        hasKey && (X509_get_key_usage(certificate) & KU_DIGITAL_SIGNATURE) != 0;
    return TRUE;
}

// A PKCS#12 file without a password: its certificate, its key and the friendly name.
BOOL ReadPkcs12(const std::string& bytes, CertificateRecord& record, std::string* error) {
    // Clears errors left by earlier calls on this thread, so that only this parse's errors are in
    // the queue while it runs; every return path clears the queue again.
    ERR_clear_error();
    BioPtr bio = MemoryBio(bytes);
    Pkcs12Ptr pkcs12(bio ? d2i_PKCS12_bio(bio.get(), nullptr) : nullptr);
    if (!pkcs12) {
        *error = "not a PKCS#12 file, or damaged";
        ERR_clear_error();
        return FALSE;
    }
    // Files written without a password carry either an empty or an absent one.
    const char* password = nullptr;
    // Without a MAC, password stays null. With one, the empty password is tried before the absent
    // one, and whichever verifies is passed to PKCS12_parse; if neither verifies, the file is
    // refused as protected.
    if (PKCS12_mac_present(pkcs12.get())) {
        if (PKCS12_verify_mac(pkcs12.get(), "", 0) == 1) {
            password = "";
        } else if (PKCS12_verify_mac(pkcs12.get(), nullptr, 0) != 1) {
            *error = "the PKCS#12 file is protected by a password (or damaged)";
            ERR_clear_error();
            return FALSE;
        }
    }
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    STACK_OF(X509)* authorities = nullptr;
    // The outputs are put under owners at once, so whatever PKCS12_parse returned is freed on each
    // return below.
    const int parsed = PKCS12_parse(pkcs12.get(), password, &key, &certificate, &authorities);
    PkeyPtr keyOwner(key);
    X509Ptr certificateOwner(certificate);
    CaStackPtr authoritiesOwner(authorities);
    ERR_clear_error();
    if (parsed != 1) {
        *error = "the PKCS#12 file is protected by a password or damaged";
        return FALSE;
    }
    // A file holding only a key, or only authority certificates, parses but has no certificate to
    // describe.
    if (!certificateOwner) {
        *error = "the PKCS#12 file holds no certificate for its key";
        return FALSE;
    }
    // The key itself is not kept; Describe learns only whether one was present.
    if (!Describe(certificateOwner.get(), keyOwner != nullptr, record)) {
        *error = "cannot read the certificate of the PKCS#12 file";
        return FALSE;
    }
    return TRUE;
}

// A PEM or DER certificate.
BOOL ReadCertificate(const std::string& bytes, CertificateRecord& record, std::string* error) {
    ERR_clear_error();
    X509Ptr certificate;
    // PEM is tried first. If that fails, the error queue is cleared and the same bytes are parsed
    // as DER. d2i_X509 advances only the local cursor, so bytes is left unchanged.
    if (BioPtr bio = MemoryBio(bytes); bio)
        certificate.reset(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!certificate) {
        ERR_clear_error();
        const unsigned char* cursor = reinterpret_cast<const unsigned char*>(bytes.data());
        certificate.reset(d2i_X509(nullptr, &cursor, static_cast<long>(bytes.size())));
    }
    ERR_clear_error();
    if (!certificate) {
        *error = "not a PEM or DER certificate, or damaged";
        return FALSE;
    }
    if (!Describe(certificate.get(), false, record)) {
        *error = "cannot read the certificate";
        return FALSE;
    }
    return TRUE;
}

// The store kind alone chooses the parser: MY files are read as PKCS#12 and ROOT files as a single
// certificate, whatever their extension.
BOOL ReadStoreFile(CertificateStore::Kind kind, const std::string& bytes, CertificateRecord& record,
                   std::string* error) {
    return kind == CertificateStore::Kind::kMy ? ReadPkcs12(bytes, record, error)
                                               : ReadCertificate(bytes, record, error);
}

// A result that does not fit the 128-byte buffer makes strftime_l return 0, which gives an empty
// text; a time that localtime_r cannot convert also gives an empty text.
std::string FormatLocal(std::time_t when, const char* format) {
    struct tm parts {};
    if (localtime_r(&when, &parts) == nullptr)
        return {};
    char text[128] = {};
    // The user's locale for dates and times, as the environment selects it (LC_ALL, LC_TIME,
    // LANG); the portable "C" locale when that one is not installed.
    locale_t locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0))
        locale = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
    size_t length = 0;
    if (locale != static_cast<locale_t>(0)) {
        length = strftime_l(text, sizeof text, format, &parts, locale);
        freelocale(locale);
    }
    return std::string(text, length);
}

}  // namespace

// Only a non-empty home bypasses the override, so SetRootFolder never affects a caller that names
// its own home; the mutex is held only while the override is read.
std::filesystem::path CertificateStore::DefaultRootFolder(const std::filesystem::path& home) {
    if (!home.empty())
        return home / "certificates";
    {
        std::lock_guard lock(g_folderMutex);
        if (!g_folderOverride.empty())
            return g_folderOverride;
    }
    // A home chosen for this process (--home) holds the stores, as NETPANEL_HOME does: a key
    // method must find the certificates where the certs command put them.
    if (const std::filesystem::path simulated = GetSimulatedHomeOverride(); !simulated.empty())
        return simulated / "certificates";
    if (const char* variable = std::getenv("NETPANEL_HOME"); variable != nullptr && *variable)
        return std::filesystem::path(variable) / "certificates";
    const std::filesystem::path config = XdgFolder("XDG_CONFIG_HOME", ".config");
    if (config.empty())
        return {};
    return config / "netpanel" / "certificates";
}

void CertificateStore::SetRootFolder(const std::filesystem::path& folder) {
    std::lock_guard lock(g_folderMutex);
    g_folderOverride = folder;
}

std::optional<CertificateStore::Kind> CertificateStore::KindOfName(std::string_view name) {
    for (const StoreFolderName& entry : kStoreFolders) {
        if (EqualsFolded(entry.name, name))
            return entry.kind;
    }
    return std::nullopt;
}

std::optional<CertificateStore> CertificateStore::Open(Kind kind,
                                                       const std::filesystem::path& root) {
    // An empty root means the default folder; if no default can be found (no variables and no
    // HOME), no store opens.
    const std::filesystem::path base = root.empty() ? DefaultRootFolder() : root;
    if (base.empty())
        return std::nullopt;
    std::filesystem::path folder = base / std::string(FolderName(kind));
    std::error_code code;
    const std::filesystem::file_status status = std::filesystem::status(folder, code);
    // A missing folder is accepted and reads as an empty store, because the directory iterator in
    // Certificates then fails at once and lists nothing, and Import creates the folder. Any other
    // status error, or a path that is not a directory, gives no store.
    if (code && code != std::errc::no_such_file_or_directory)
        return std::nullopt;
    if (std::filesystem::exists(status) && !std::filesystem::is_directory(status))
        return std::nullopt;
    return CertificateStore(kind, std::move(folder));
}

std::vector<CertificateRecord> CertificateStore::Certificates(int* skipped) const {
    std::vector<std::filesystem::path> files;
    std::error_code code;
    // An error while iterating ends the listing, keeping the files found before it.
    for (std::filesystem::directory_iterator it(m_folder, code), end; !code && it != end;
         it.increment(code)) {
        if (it->is_regular_file(code) && HasExtension(it->path(), m_kind))
            files.push_back(it->path());
    }
    // Sorting the paths gives file-name order, because every file is in the same folder; the order
    // of directory entries is not specified.
    std::sort(files.begin(), files.end());
    std::vector<CertificateRecord> records;
    int unreadable = 0;
    for (const std::filesystem::path& file : files) {
        std::string bytes, error;
        CertificateRecord record;
        // An unreadable file costs only itself: its reason goes to the trace and the skip count,
        // and the files after it are still read.
        if (!ReadWholeFile(file, bytes, &error) || !ReadStoreFile(m_kind, bytes, record, &error)) {
            Trace("Skipping certificate file '%s': %s.\n", file.string().c_str(), error.c_str());
            ++unreadable;
            continue;
        }
        record.file = file;
        records.push_back(std::move(record));
    }
    if (skipped != nullptr)
        *skipped = unreadable;
    return records;
}

BOOL CertificateStore::Import(const std::filesystem::path& file, CertificateRecord* imported,
                              std::string* error) const {
    // error may be null; scratch lets the helpers below always write their message somewhere.
    std::string scratch;
    if (error == nullptr)
        error = &scratch;
    std::string bytes;
    CertificateRecord record;
    if (!ReadWholeFile(file, bytes, error))
        return FALSE;
    // The file name is put in front of the parse message; the messages of ReadWholeFile already
    // name the file.
    if (!ReadStoreFile(m_kind, bytes, record, error)) {
        *error = file.string() + ": " + *error;
        return FALSE;
    }
    std::error_code code;
    std::filesystem::create_directories(m_folder, code);
    if (code) {
        *error = "cannot create " + m_folder.string() + ": " + code.message();
        return FALSE;
    }
    // Named by thumbprint; a repeated import gets the next free number.
    const std::string stem = HexText(record.thumbprint);
    const std::string extension(m_kind == Kind::kMy ? kMyExtensions[0] : kRootExtensions[0]);
    // The temporary name starts with a dot and ends in ".importing", so Certificates never takes
    // it for a store file; the process id keeps temporaries of different processes apart.
    const std::filesystem::path temporary =
        m_folder / ("." + stem + "." + std::to_string(getpid()) + ".importing");
    {
        // The stream is closed before it is checked, so a failure while flushing buffered bytes
        // also refuses the import.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::filesystem::remove(temporary, code);
            *error = "cannot write to " + m_folder.string();
            return FALSE;
        }
    }
    for (int number = 1; number < 1000; ++number) {
        const std::filesystem::path target =
            m_folder /
            (stem + (number == 1 ? std::string() : "-" + std::to_string(number)) + extension);
        // This check only saves a link attempt; a name taken after the check still shows up as
        // file_exists from create_hard_link, and the loop moves on.
        if (std::filesystem::exists(target, code))
            continue;
        // A hard link never replaces an existing file, so two imports at once cannot overwrite
        // each other.
        std::filesystem::create_hard_link(temporary, target, code);
        if (code == std::errc::file_exists)
            continue;
        std::error_code removeCode;
        // Once the link exists, or has failed for another reason, the temporary name is removed,
        // leaving the target as the only name of the bytes.
        std::filesystem::remove(temporary, removeCode);
        if (code) {
            *error = "cannot write " + target.string() + ": " + code.message();
            return FALSE;
        }
        record.file = target;
        if (imported != nullptr)
            *imported = std::move(record);
        return TRUE;
    }
    // Reached only when all 999 names are taken; the temporary is removed and the import is
    // refused.
    std::filesystem::remove(temporary, code);
    *error = "too many copies of this certificate in the store";
    return FALSE;
}

// "%x" is the short date format of the locale that FormatLocal chooses.
std::string FormatShortDate(std::time_t when) {
    return FormatLocal(when, "%x");
}

std::string FormatTime24(std::time_t when) {
    return FormatLocal(when, "%H:%M:%S");
}
