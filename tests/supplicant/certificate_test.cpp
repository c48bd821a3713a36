/*
 * Checks the certificate stores and CCertificate against certificates issued at run time. Each
 * test points the store root at a fresh temporary folder, issues certificates from its own test
 * authority, and imports them as PKCS#12 into MY or as PEM or DER into ROOT. The tests then read
 * the stores back through enumeration, selection by thumbprint and the e-mail and domain queries,
 * and through Import's failures. Selection is state held by a CCertificate object, so the tests
 * also check what a failed Select leaves in place.
 */
#include "supplicant/certificate.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <set>

#include "platform/case_fold.h"
#include "platform/certificate_store.h"
#include "tests/support/test_certificates.h"

namespace {

namespace fs = std::filesystem;
using testcerts::Issued;
using testcerts::Request;

// Snapshot of every path under a folder, used to show a failed import wrote nothing; iteration
// stops at the first error, so a missing folder gives an empty set.
std::set<fs::path> FilesUnder(const fs::path& folder) {
    std::set<fs::path> files;
    std::error_code code;
    for (fs::recursive_directory_iterator it(folder, code), end; !code && it != end;
         it.increment(code)) {
        files.insert(it->path());
    }
    return files;
}

// Stores in a private folder, with a certification authority to issue the certificates.
class CertificateTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "npcertXXXXXX").string();
        // mkdtemp replaces the X characters in pattern in place, which is why pattern then names
        // the folder.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
        // Every store opened during the test resolves under this folder, and TearDown resets it
        // before deleting the folder; the C locale and UTC keep formatted dates independent of the
        // host.
        CertificateStore::SetRootFolder(home_ / "certificates");
        ::setenv("LC_ALL", "C", 1);
        ::setenv("TZ", "UTC", 1);
    }
    void TearDown() override {
        CertificateStore::SetRootFolder({});
        std::error_code ignored;
        fs::remove_all(home_, ignored);
    }

    // Imports a PKCS#12 file of the certificate into MY.
    void ImportMy(const Issued& issued, const char* friendlyName) {
        // Every import reuses this file name, overwriting the previous file.
        const fs::path file = home_ / "in.p12";
        ASSERT_TRUE(testcerts::WritePkcs12(file, issued, friendlyName));
        std::string error;
        ASSERT_TRUE(Store(CertificateStore::Kind::kMy).Import(file, nullptr, &error)) << error;
    }
    void ImportRoot(const Issued& issued, bool pem = true) {
        const fs::path file = home_ / (pem ? "in.pem" : "in.der");
        ASSERT_TRUE(testcerts::WriteCertificate(file, issued, pem));
        std::string error;
        ASSERT_TRUE(Store(CertificateStore::Kind::kRoot).Import(file, nullptr, &error)) << error;
    }
    static CertificateStore Store(CertificateStore::Kind kind) {
        return *CertificateStore::Open(kind);
    }
    // Each call takes the next serial, so two certificates with the same name still differ; a key
    // usage of nullopt leaves the extension out, and the default includes digitalSignature.
    Issued Client(const std::string& commonName, std::optional<std::string> email = std::nullopt,
                  std::optional<std::string> keyUsage = "digitalSignature,keyEncipherment") {
        Request request;
        request.subject = {{"CN", commonName}};
        request.emailAltName = std::move(email);
        request.keyUsage = std::move(keyUsage);
        request.serial = ++serial_;
        return testcerts::Make(request, &authority_);
    }

    fs::path home_;
    Issued authority_ = testcerts::MakeAuthority("Test Root CA");
    long serial_ = 1;
};

// MY lists each certificate by friendly name, or by common name when it has none, followed by the
// issue date; ROOT lists the authority by common name with no date. Store names match in any case,
// and an empty store gives 0 and no entries.
TEST_F(CertificateTest, ListsStoresWithDisplayTextsAndThumbprints) {
    const Issued named = Client("alice", "alice@example.com");
    const Issued unnamed = Client("bob");
    ImportMy(named, "Alice at work");
    ImportMy(unnamed, nullptr);
    ImportRoot(authority_, false);

    std::vector<std::string> displays, thumbprints;
    ASSERT_EQ(CCertificate::EnumCertificates("my", displays, thumbprints), 2);
    struct tm notBefore {};
    ASSERT_EQ(ASN1_TIME_to_tm(X509_get0_notBefore(named.certificate.get()), &notBefore), 1);
    // The expected date is built from the certificate's notBefore, read as UTC.
    const std::string issued = "   [Issued: " + FormatShortDate(timegm(&notBefore)) + "]";
    // Compared as a set because listing order is not fixed; displays and thumbprints are parallel
    // vectors.
    std::set<std::pair<std::string, std::string>> entries;
    for (size_t i = 0; i < displays.size(); ++i)
        entries.insert({thumbprints[i], displays[i]});
    EXPECT_EQ(entries, (std::set<std::pair<std::string, std::string>>{
                           {testcerts::Thumbprint(named), "Alice at work" + issued},
                           {testcerts::Thumbprint(unnamed), "bob" + issued}}));

    displays.clear();
    thumbprints.clear();
    ASSERT_EQ(CCertificate::EnumCertificates("ROOT", displays, thumbprints), 1);
    EXPECT_EQ(displays[0], "Test Root CA");
    EXPECT_EQ(thumbprints[0], testcerts::Thumbprint(authority_));

    displays.clear();
    EXPECT_EQ(CCertificate::EnumCertificates("CA", displays, thumbprints), 0);
    EXPECT_TRUE(displays.empty());
}

// A failed Select keeps the earlier selection, a lowercase thumbprint still matches, and an empty
// one clears the selection; the handle holds 20 bytes, the size of a 40-digit hex thumbprint.
TEST_F(CertificateTest, SelectsByThumbprintAndKeepsSelectionOnFailure) {
    const Issued alice = Client("alice", "alice@example.com");
    ImportMy(alice, "Alice");
    CCertificate certificate;
    EXPECT_EQ(certificate.GetHandle(), nullptr);

    ASSERT_TRUE(certificate.Select(testcerts::Thumbprint(alice), FALSE));
    ASSERT_NE(certificate.GetHandle(), nullptr);
    EXPECT_EQ(certificate.GetHandle()->length, 20u);
    EXPECT_EQ(certificate.Description().subjectCommonName, "alice");
    EXPECT_EQ(certificate.Description().issuerCommonName, "Test Root CA");
    EXPECT_EQ(certificate.Description().rdnName, "alice");
    EXPECT_EQ(certificate.SelectedStore(), CCertificate::kStoreMy);

    // Unknown thumbprint (and a lowercase spelling of the right one, which matches).
    EXPECT_FALSE(certificate.Select(std::string(40, '0'), FALSE));
    EXPECT_EQ(certificate.Description().subjectCommonName, "alice");
    const std::string lower = FoldCase(testcerts::Thumbprint(alice));
    EXPECT_TRUE(certificate.Select(lower, FALSE));

    EXPECT_TRUE(certificate.Select("", FALSE));
    EXPECT_EQ(certificate.GetHandle(), nullptr);
    std::string email;
    EXPECT_FALSE(certificate.GetEmailName(email));
}

// Importing the same certificate twice leaves two entries with one thumbprint; lookup then finds
// none, and the selection made before stays.
TEST_F(CertificateTest, DuplicateImportSelectsNothing) {
    const Issued alice = Client("alice");
    ImportMy(alice, "Alice");
    CCertificate certificate;
    ASSERT_TRUE(certificate.Select(testcerts::Thumbprint(alice), FALSE));
    ImportMy(alice, "Alice again");
    EXPECT_FALSE(CCertificate::FindCertificate(testcerts::Thumbprint(alice), FALSE));
    EXPECT_FALSE(certificate.Select(testcerts::Thumbprint(alice), FALSE));
    EXPECT_NE(certificate.GetHandle(), nullptr);  // the earlier selection stays
}

// A key usage extension without digitalSignature hides the certificate in MY, while one without
// the extension is found; with TRUE the search also covers ROOT, where it is found.
TEST_F(CertificateTest, WithoutSignatureKeyFoundOnlyInRoot) {
    const Issued encipherOnly = Client("enc", std::nullopt, "keyEncipherment");
    const Issued noUsage = Client("any", std::nullopt, std::nullopt);
    ImportMy(encipherOnly, "Encipher only");
    ImportMy(noUsage, "No key usage");
    EXPECT_FALSE(CCertificate::FindCertificate(testcerts::Thumbprint(encipherOnly), FALSE));
    // Without a key usage extension signing is allowed.
    EXPECT_TRUE(CCertificate::FindCertificate(testcerts::Thumbprint(noUsage), FALSE));

    ImportRoot(encipherOnly);
    CCertificate certificate;
    ASSERT_TRUE(certificate.Select(testcerts::Thumbprint(encipherOnly), TRUE));
    EXPECT_EQ(certificate.SelectedStore(), CCertificate::kStoreRoot);
    EXPECT_FALSE(certificate.Description().rdnName);  // only kept for MY selections
}

// The domain is expected to be the last two labels after the @, or the only label when there is
// one; two @ or none gives no domain. The store is emptied for each case, so MY holds only that
// case's certificate.
TEST_F(CertificateTest, DomainFromEmailName) {
    struct Case {
        const char* email;
        const char* domain;  // null: no domain
    };
    const Case cases[] = {
        {"jo@mail.example.com", "example.com"}, {"jo@example.com", "example.com"},
        {"jo@a.b.example.org", "example.org"},  {"jo@localhost", "localhost"},
        {"jo@x@example.com", nullptr},          {"jo.example.com", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.email);
        fs::remove_all(home_ / "certificates");
        const Issued issued = Client("jo", c.email);
        ImportMy(issued, "Jo");
        CCertificate certificate;
        ASSERT_TRUE(certificate.Select(testcerts::Thumbprint(issued), FALSE));
        std::string email, domain;
        ASSERT_TRUE(certificate.GetEmailName(email));
        EXPECT_EQ(email, c.email);
        EXPECT_EQ(certificate.GetDomain(domain), c.domain != nullptr);
        if (c.domain != nullptr) {
            EXPECT_EQ(domain, c.domain);
        }
    }
}

TEST_F(CertificateTest, EmailAttributeAndDomainFromDirectoryName) {
    // E-mail attribute in the subject instead of an alternative name.
    Request request;
    // The e-mail sits in the subject as an attribute rather than an alternative name, and is still
    // found.
    request.subject = {{"CN", "carol"}, {"emailAddress", "carol@corp.example.net"}};
    request.serial = 50;
    const Issued carol = testcerts::Make(request, &authority_);
    // A directory user: no e-mail name, the domain comes from the name before ", Users, <name>".
    request.subject = {{"DC", "com"}, {"DC", "example"}, {"CN", "Users"}, {"CN", "Dave Smith"}};
    request.serial = 51;
    const Issued dave = testcerts::Make(request, &authority_);
    ImportMy(carol, "carol");
    ImportMy(dave, "Dave Smith");

    CCertificate certificate;
    std::string text;
    ASSERT_TRUE(certificate.Select(testcerts::Thumbprint(carol), FALSE));
    ASSERT_TRUE(certificate.GetEmailName(text));
    EXPECT_EQ(text, "carol@corp.example.net");
    ASSERT_TRUE(certificate.GetDomain(text));
    EXPECT_EQ(text, "example.net");

    ASSERT_TRUE(certificate.Select(testcerts::Thumbprint(dave), FALSE));
    EXPECT_FALSE(certificate.GetEmailName(text));
    EXPECT_EQ(certificate.Description().rdnName, "com, example, Users, Dave Smith");
    ASSERT_TRUE(certificate.GetDomain(text));
    EXPECT_EQ(text, "example");
}

// Each unreadable file must fail to import, the password-protected one with an error that names a
// password, and the store must stay exactly as before; a broken file placed by hand is counted as
// skipped when listing.
TEST_F(CertificateTest, ImportRefusesUnreadableFilesAndChangesNothing) {
    ImportMy(Client("alice"), "Alice");
    const std::set<fs::path> before = FilesUnder(home_ / "certificates");
    const Issued bob = Client("bob");

    const fs::path locked = home_ / "locked.p12";
    ASSERT_TRUE(testcerts::WritePkcs12(locked, bob, "Bob", "secret"));
    const fs::path damaged = home_ / "damaged.p12";
    ASSERT_TRUE(testcerts::WritePkcs12(damaged, bob, "Bob"));
    // Halving the size truncates the PKCS#12 data.
    fs::resize_file(damaged, fs::file_size(damaged) / 2);
    const fs::path notCertificate = home_ / "text.pem";
    std::ofstream(notCertificate)
        << "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";

    std::string error;
    const CertificateStore my = Store(CertificateStore::Kind::kMy);
    EXPECT_FALSE(my.Import(locked, nullptr, &error));
    EXPECT_NE(error.find("password"), std::string::npos) << error;
    EXPECT_FALSE(my.Import(damaged, nullptr, &error));
    EXPECT_FALSE(my.Import(home_ / "missing.p12", nullptr, &error));
    EXPECT_FALSE(my.Import(notCertificate, nullptr, &error));  // not PKCS#12
    EXPECT_FALSE(Store(CertificateStore::Kind::kRoot).Import(notCertificate, nullptr, &error));
    EXPECT_FALSE(Store(CertificateStore::Kind::kRoot).Import(damaged, nullptr, &error));
    EXPECT_EQ(FilesUnder(home_ / "certificates"), before);

    // A damaged file placed in the store by hand is skipped, not fatal.
    fs::copy_file(damaged, home_ / "certificates" / "MY" / "broken.p12");
    int skipped = 0;
    EXPECT_EQ(my.Certificates(&skipped).size(), 1u);
    EXPECT_EQ(skipped, 1);
}

}  // namespace
