// Key methods made from profiles, and the credentials they hand to the 802.1X client library.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config/nic_profile.h"
#include "config/registry.h"
#include "platform/certificate_store.h"
#include "platform/registry_api.h"
#include "supplicant/create_key_method.h"
#include "tests/support/fake_ac_library.h"
#include "tests/support/test_certificates.h"

namespace {

namespace fs = std::filesystem;

// Any handle: the fake library does not look at the adapter of a credential call.
const AC_HANDLE kAdapter = reinterpret_cast<AC_HANDLE>(std::uintptr_t{0x5A});

// One profile and the exact text of the credential call the fake library is expected to record for
// it; method is the profile's key method number, and an empty psk sets no key.
struct ProfileCase {
    const char* name;
    int method;
    const char* user;
    const char* password;
    const char* login;
    const char* domain;
    const char* psk;
    // The credential call Configure makes; empty when no key method results.
    const char* call;
};

// WPA and 802.1X are switched on for every case, and the key is set only when one is given; the
// method and key setters are expected to accept their values.
CNICProfile MakeProfile(const ProfileCase& c) {
    CNICProfile profile(2);
    profile.SetWPAEnabled(TRUE);
    profile.Set8021XEnabled(TRUE);
    EXPECT_TRUE(profile.SetKeyMethod(c.method));
    profile.SetUserName(c.user);
    profile.SetPassword(c.password);
    profile.SetLoginName(c.login);
    profile.SetDomainName(c.domain);
    if (*c.psk != '\0') {
        EXPECT_TRUE(profile.SetPSKPassphrase(c.psk));
    }
    return profile;
}

class KeyMethodTest : public testing::Test {
  protected:
    // Records the calls key methods make; tests compare the recorded texts and count the contexts
    // left open.
    FakeAcLibrary library_;
};

// Profiles lacking what their method needs give no key method: LEAP without password, MD5 without
// user, PEAP without login name, TTLS without domain, TLS without certificate, and methods 0 and
// 2. A 64-digit hex key is passed as 32 bytes, upper-cased, its zero bytes included.
TEST_F(KeyMethodTest, ProfilesGiveTheirKeyMethodAndCredentialCall) {
    const std::string zeros = "00a1ff0000000000000000000000000000000000000000000000000000000000";
    const ProfileCase cases[] = {
        {"leap", 1, "alice", "secret", "", "", "", "AcContextConfigLeapCredentialsA(alice,secret)"},
        {"leap without password", 1, "alice", "", "", "", "", ""},
        {"md5", 6, "bob", "pw", "", "", "", "AcContextConfigMd5CredentialsA(bob,pw)"},
        {"md5 without user", 6, "", "pw", "", "", "", ""},
        {"peap-mschapv2 without domain", 3, "inner", "pw", "outer", "", "",
         "AcContextConfigPeapCredentialsA(outer,ca=-,client=-,3,inner,pw,,1,0)"},
        {"peap-mschapv2 with domain", 3, "inner", "pw", "outer", "CORP", "",
         "AcContextConfigPeapCredentialsA(outer,ca=-,client=-,3,inner,pw,CORP,1,0)"},
        {"peap without login name", 3, "inner", "pw", "", "CORP", "", ""},
        {"peap-gtc has no identity", 2, "inner", "pw", "outer", "CORP", "", ""},
        {"ttls without domain", 5, "inner", "pw", "outer", "", "", ""},
        {"ttls", 5, "inner", "pw", "outer", "CORP", "",
         "AcContextConfigTTLSCredentialsA(outer,ca=-,client=-,3,inner,pw,CORP,1,0)"},
        {"tls without certificate", 4, "", "", "outer", "CORP", "", ""},
        {"psk of 8 characters", 7, "", "", "", "", "12345678",
         "AcContextConfigWpaPskAscii(12345678)"},
        {"binary psk with zero bytes", 7, "", "", "", "", zeros.c_str(),
         "AcContextConfigWpaPskBinary("
         "00A1FF0000000000000000000000000000000000000000000000000000000000,32)"},
        {"no key method", 0, "alice", "secret", "outer", "", "", ""},
    };
    for (const ProfileCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CKeyMethod> method = CreateKeyMethod(MakeProfile(c));
        if (*c.call == '\0') {
            EXPECT_EQ(method, nullptr);
            continue;
        }
        ASSERT_NE(method, nullptr);
        // Counts every call so far, since earlier cases used the same fake; each Configure must
        // add exactly two, the WPA setting with 0 and then the credential call.
        const int before = library_.Count("");
        EXPECT_TRUE(method->Configure(kAdapter));
        const std::vector<std::string> calls = library_.Calls();
        ASSERT_EQ(calls.size(), static_cast<std::size_t>(before + 2));
        EXPECT_EQ(calls[before], "AcContextConfigWpa(0)");
        EXPECT_EQ(calls[before + 1], c.call);
    }
    // Every context opened across all cases has been released.
    EXPECT_EQ(library_.OpenContexts(), 0u);
}

// The profiles above enable WPA yet the library got AcContextConfigWpa(0); the 1 comes only from
// SetWPA on the key method.
TEST_F(KeyMethodTest, WPAFlagIsPassedToTheLibrary) {
    CNICProfile profile(2);
    profile.SetKeyMethod(1);
    profile.SetUserName("alice");
    profile.SetPassword("secret");
    std::unique_ptr<CKeyMethod> method = CreateKeyMethod(profile);
    ASSERT_NE(method, nullptr);
    method->SetWPA(TRUE);
    EXPECT_TRUE(method->Configure(kAdapter));
    EXPECT_EQ(library_.CallsTo("AcContextConfigWpa"),
              std::vector<std::string>{"AcContextConfigWpa(1)"});
}

// A stored 64-character key counts as binary; one that is not hex digits would turn into a wrong
// key, so it gives no key method.
TEST_F(KeyMethodTest, StoredBinaryKeyThatIsNotHexGivesNoKeyMethod) {
    // Registry writes go to in-memory hives. 63 A's and a G make 64 characters, which marks the
    // key binary, but G is no hex digit; 64 a's give a key passed as 64 upper-case A's with length
    // 32.
    UseMemoryHives();
    const std::string path = "\\Software\\KeyMethodTest\\Psk";
    CRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(path, TRUE));
    ASSERT_TRUE(reg.SetDWORD("WPAType", 7));
    ASSERT_TRUE(reg.SetDWORD("IsWPAEnabled", 1));
    ASSERT_TRUE(reg.SetDWORD("Is8021XEnabled", 1));
    // 64 characters and more are stored in clear.
    ASSERT_TRUE(reg.SetString("WPAPSKPassphrase", std::string(63, 'A') + "G"));
    CNICProfileWPA wpa;
    ASSERT_TRUE(wpa.Load(path));
    ASSERT_TRUE(wpa.IsPSKBinary());
    EXPECT_EQ(CreateKeyMethod(wpa), nullptr);
    ASSERT_TRUE(reg.SetString("WPAPSKPassphrase", std::string(64, 'a')));
    ASSERT_TRUE(wpa.Load(path));
    std::unique_ptr<CKeyMethod> method = CreateKeyMethod(wpa);
    ASSERT_NE(method, nullptr);
    EXPECT_TRUE(method->Configure(kAdapter));
    EXPECT_EQ(library_.CallsTo("AcContextConfigWpaPskBinary").back(),
              "AcContextConfigWpaPskBinary(" + std::string(64, 'A') + ",32)");
}

// Which calls the library rejects, and whether Configure still succeeds.
TEST_F(KeyMethodTest, RejectedCallsFailConfigure) {
    // For LEAP a failing WPA call is tolerated and only the credential call decides, while PEAP
    // fails if either fails; each case uses its own fake, and no context may stay open even after
    // a failure.
    struct Case {
        int method;
        const char* failing;
        bool configured;
    } const cases[] = {
        {1, "AcContextConfigLeapCredentialsA", false},
        {1, "AcContextConfigWpa", true},  // only the credential call decides
        {3, "AcContextConfigPeapCredentialsA", false},
        {3, "AcContextConfigWpa", false},  // PEAP needs both
        {7, "AcContextConfigWpaPskAscii", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.failing) + " method " + std::to_string(c.method));
        FakeAcLibrary library;
        library.Fail(c.failing);
        CNICProfile profile(2);
        profile.SetKeyMethod(c.method);
        profile.SetUserName("inner");
        profile.SetPassword("pw");
        profile.SetLoginName("outer");
        if (c.method == 7) {
            ASSERT_TRUE(profile.SetPSKPassphrase("passphrase"));
        }
        std::unique_ptr<CKeyMethod> method = CreateKeyMethod(profile);
        ASSERT_NE(method, nullptr);
        EXPECT_EQ(method->Configure(kAdapter), c.configured ? TRUE : FALSE);
        EXPECT_EQ(library.OpenContexts(), 0u);
    }
}

TEST_F(KeyMethodTest, NoLibraryConfiguresNothing) {
    CNICProfile profile(2);
    profile.SetKeyMethod(1);
    profile.SetUserName("alice");
    profile.SetPassword("secret");
    std::unique_ptr<CKeyMethod> method = CreateKeyMethod(profile);
    ASSERT_NE(method, nullptr);
    // With no library set, Configure fails when none can be bound, and either way library_ records
    // no call.
    SetAcClientLibrary(nullptr);
    // The bound library may or may not exist in the test's environment; a rejected table must not
    // be reached either way.
    library_.Fail("AcContextConfigLeapCredentialsA");
    if (GetAcClientLibrary() == nullptr) {
        EXPECT_FALSE(method->Configure(kAdapter));
    }
    EXPECT_EQ(library_.Count(""), 0);
}

// Certificates from the stores: the TLS identity and the thumbprints handed to the library.
class KeyMethodCertificateTest : public KeyMethodTest {
  protected:
    // A private store root per test, as in the certificate tests, removed with its contents
    // afterwards.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "npkmXXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
        CertificateStore::SetRootFolder(home_ / "certificates");
    }
    void TearDown() override {
        CertificateStore::SetRootFolder({});
        std::error_code ignored;
        fs::remove_all(home_, ignored);
    }
    // Issues a client certificate with digitalSignature and imports it straight into MY under its
    // common name, so key methods can find it by thumbprint.
    testcerts::Issued Client(const std::string& commonName, std::optional<std::string> email) {
        testcerts::Request request;
        request.subject = {{"CN", commonName}};
        request.emailAltName = std::move(email);
        request.keyUsage = "digitalSignature";
        request.serial = ++serial_;
        testcerts::Issued issued = testcerts::Make(request, &authority_);
        const fs::path file = home_ / "in.p12";
        EXPECT_TRUE(testcerts::WritePkcs12(file, issued, commonName.c_str()));
        std::string error;
        EXPECT_TRUE(
            CertificateStore::Open(CertificateStore::Kind::kMy)->Import(file, nullptr, &error))
            << error;
        return issued;
    }
    // Puts the test authority into ROOT so its thumbprint resolves as the CA.
    void ImportAuthority() {
        const fs::path file = home_ / "ca.pem";
        ASSERT_TRUE(testcerts::WriteCertificate(file, authority_, true));
        std::string error;
        ASSERT_TRUE(
            CertificateStore::Open(CertificateStore::Kind::kRoot)->Import(file, nullptr, &error))
            << error;
    }

    fs::path home_;
    testcerts::Issued authority_ = testcerts::MakeAuthority("Test Root CA");
    long serial_ = 1;
};

// Without a login name the TLS identity is the certificate's e-mail name, a given login name wins,
// and a certificate without an e-mail name gives no key method; the call carries the identity,
// both thumbprints and the domain.
TEST_F(KeyMethodCertificateTest, TLSWithoutLoginNameUsesTheCertificatesName) {
    const testcerts::Issued alice = Client("Alice", "alice@corp.example.com");
    const testcerts::Issued nobody = Client("Nobody", std::nullopt);
    ImportAuthority();
    const std::string ca = testcerts::Thumbprint(authority_);
    struct Case {
        const char* login;
        const testcerts::Issued* certificate;
        const char* identity;  // empty: no key method
    } const cases[] = {
        {"", &alice, "alice@corp.example.com"},
        {"given", &alice, "given"},
        {"", &nobody, ""},  // no e-mail name to take
    };
    for (const Case& c : cases) {
        CNICProfile profile(2);
        profile.Set8021XEnabled(TRUE);
        profile.SetKeyMethod(4);
        profile.SetLoginName(c.login);
        profile.SetCertificateName(testcerts::Thumbprint(*c.certificate));
        profile.SetCAName(ca);
        profile.SetDomainName("CORP");
        std::unique_ptr<CKeyMethod> method = CreateKeyMethod(profile);
        if (*c.identity == '\0') {
            EXPECT_EQ(method, nullptr);
            continue;
        }
        ASSERT_NE(method, nullptr);
        EXPECT_EQ(method->GetIdentity(), c.identity);
        EXPECT_TRUE(method->Configure(kAdapter));
        EXPECT_EQ(library_.CallsTo("AcContextConfigTLSCredentialsA").back(),
                  "AcContextConfigTLSCredentialsA(" + std::string(c.identity) + ",ca=" + ca +
                      ",client=" + testcerts::Thumbprint(*c.certificate) + ",CORP,1,0)");
    }
}

// A CA thumbprint found in no store is passed as ca=-, and the PEAP call is the same as with no CA
// set.
TEST_F(KeyMethodCertificateTest, UnknownCertificatesArePassedAsNone) {
    CNICProfile profile(2);
    profile.SetKeyMethod(3);
    profile.SetLoginName("outer");
    profile.SetUserName("inner");
    profile.SetPassword("pw");
    profile.SetCAName("00112233445566778899AABBCCDDEEFF00112233");
    std::unique_ptr<CKeyMethod> method = CreateKeyMethod(profile);
    ASSERT_NE(method, nullptr);
    EXPECT_TRUE(method->Configure(kAdapter));
    EXPECT_EQ(library_.CallsTo("AcContextConfigPeapCredentialsA").back(),
              "AcContextConfigPeapCredentialsA(outer,ca=-,client=-,3,inner,pw,,1,0)");
}

}  // namespace
