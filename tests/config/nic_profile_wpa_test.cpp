/*
 * Exercises the WPA and 802.1X part of a NIC profile: setters that range-check their input and
 * return FALSE on refusal, the key-method rules behind IsValid, equality and Copy, and storage
 * through CRegistry. Three helpers build complete pre-shared key, PEAP and TLS profiles, which the
 * table tests and the store tests reuse. Before each store test, the WPAPartStore fixture switches
 * to empty in-memory hives. The tests then check Save/Load and SaveToAdapterKey/LoadFromAdapterKey
 * by reading the stored values back through one shared CRegistry cursor. They also check that
 * secrets are written through EncryptSecret, except a 64-hex-digit pre-shared key, and that no
 * secret reaches the trace.
 */
#include "config/nic_profile_wpa.h"

#include <gtest/gtest.h>

#include <string>

#include "config/registry.h"
#include "config/secret_cipher.h"
#include "platform/registry_api.h"
#include "platform/trace.h"

namespace {

// The setters' results are ignored, so a passphrase the setter refuses leaves the key empty.
// IsValid then fails, as in the "PSK empty" case. Passphrases of 8 to 63 characters, including
// spaces, pass.
CNICProfileWPA PSKProfile(const std::string& passphrase) {
    CNICProfileWPA wpa;
    wpa.SetWPAEnabled(TRUE);
    wpa.SetKeyMethod(kKeyMethodPSK);
    wpa.SetPSKPassphrase(passphrase);
    // Mode and status are set away from their default of 5, so a round trip that dropped them
    // would fail the equality check.
    wpa.SetWPAAuthenticationMode(4);
    wpa.SetEncryptionStatus(4);
    return wpa;
}

// Turns on 802.1X without WPA, and turns certificate verification off so the stored
// WPAVerifyCertAuth (checked as 0 later) differs from the default TRUE.
CNICProfileWPA PEAPProfile() {
    CNICProfileWPA wpa;
    wpa.Set8021XEnabled(TRUE);
    wpa.SetKeyMethod(kKeyMethodPEAPMSCHAPv2);
    wpa.SetUserName("alice");
    wpa.SetPassword("s3cret!");
    wpa.SetCAName("00112233445566778899AABBCCDDEEFF00112233");
    wpa.SetDomainName("CORP");
    wpa.SetLoginName("alice@corp");
    wpa.SetVerifyCertAuth(FALSE);
    return wpa;
}

// TLS needs a login name to be valid. The "TLS without login" case clears it to show this.
CNICProfileWPA TLSProfile() {
    CNICProfileWPA wpa;
    wpa.SetWPAEnabled(TRUE);
    wpa.Set8021XEnabled(TRUE);
    wpa.SetKeyMethod(kKeyMethodTLS);
    wpa.SetLoginName("bob");
    wpa.SetCertificateName("FFEEDDCCBBAA99887766554433221100FFEEDDCC");
    wpa.SetWPAAuthenticationMode(3);
    return wpa;
}

}  // namespace

TEST(WPAPart, Defaults) {
    CNICProfileWPA wpa;
    EXPECT_TRUE(wpa.GetVerifyCertAuth());
    EXPECT_FALSE(wpa.IsWPAEnabled());
    EXPECT_FALSE(wpa.Is8021XEnabled());
    EXPECT_EQ(wpa.GetKeyMethod(), 0);
    EXPECT_EQ(wpa.GetWPAAuthenticationMode(), 5);
    EXPECT_EQ(wpa.GetEncryptionStatus(), 5);
    // Key records come preset: slot 0 carries 0x80000000 in KeyIndex, other slots carry their
    // plain index (3 for slot 3), and every BSSID byte is 0xFF.
    const NICWPAKey& key0 = wpa.GetWPAKeyRecord(0);
    EXPECT_EQ(key0.Key.Length, 26u);
    EXPECT_EQ(key0.Key.KeyIndex, 0x80000000u);
    EXPECT_EQ(wpa.GetWPAKeyRecord(3).Key.KeyIndex, 3u);
    for (UCHAR b : key0.Key.BSSID) {
        EXPECT_EQ(b, 0xFF);
    }
    // A default profile is valid because neither WPA nor 802.1X is on and the key method is 0.
    EXPECT_TRUE(wpa.IsValid());
}

// Each refused value returns FALSE and leaves the field at its default. The accepted edges are key
// method 7, mode 0 and status 7.
TEST(WPAPart, RangeSetters) {
    CNICProfileWPA wpa;
    EXPECT_FALSE(wpa.SetKeyMethod(8));
    EXPECT_FALSE(wpa.SetKeyMethod(-1));
    EXPECT_FALSE(wpa.SetWPAAuthenticationMode(6));
    EXPECT_FALSE(wpa.SetEncryptionStatus(8));
    EXPECT_EQ(wpa.GetKeyMethod(), 0);
    EXPECT_EQ(wpa.GetWPAAuthenticationMode(), 5);
    EXPECT_EQ(wpa.GetEncryptionStatus(), 5);
    EXPECT_TRUE(wpa.SetKeyMethod(7));
    EXPECT_TRUE(wpa.SetWPAAuthenticationMode(0));
    EXPECT_TRUE(wpa.SetEncryptionStatus(7));
}

TEST(WPAPart, PreSharedKeyRules) {
    CNICProfileWPA wpa;
    ASSERT_TRUE(wpa.SetKeyMethod(kKeyMethodPSK));
    // Refused: 7 characters (too short), 65 (too long), and 64 characters with a non-hex 'g'.
    EXPECT_FALSE(wpa.SetPSKPassphrase("1234567"));
    EXPECT_FALSE(wpa.SetPSKPassphrase(std::string(65, 'a')));
    EXPECT_FALSE(wpa.SetPSKPassphrase(std::string(63, 'a') + "g"));
    EXPECT_TRUE(wpa.SetPSKPassphrase("12345678"));
    EXPECT_FALSE(wpa.IsPSKBinary());
    // Exactly 64 hex digits is taken as a binary key, so IsPSKBinary turns TRUE and the length is
    // 64.
    EXPECT_TRUE(wpa.SetPSKPassphrase(std::string(64, 'c')));
    EXPECT_TRUE(wpa.IsPSKBinary());
    EXPECT_EQ(wpa.GetPSKLength(), 64);
    std::string text;
    EXPECT_TRUE(wpa.GetPSKPassphrase(text));
    EXPECT_EQ(text, std::string(64, 'c'));

    // Leaving the method keeps the key (it is only handed out under the pre-shared key method);
    // coming back from another method empties it.
    ASSERT_TRUE(wpa.SetKeyMethod(kKeyMethodPEAPMSCHAPv2));
    // The getter refuses outside the pre-shared key method, but the stored length and binary flag
    // stay as they were.
    EXPECT_FALSE(wpa.GetPSKPassphrase(text));
    EXPECT_EQ(wpa.GetPSKLength(), 64);
    EXPECT_TRUE(wpa.IsPSKBinary());
    ASSERT_TRUE(wpa.SetKeyMethod(kKeyMethodPSK));
    text = "unchanged";
    // A refused get leaves the output string untouched, which is why "unchanged" survives.
    EXPECT_FALSE(wpa.GetPSKPassphrase(text));
    EXPECT_EQ(text, "unchanged");
    EXPECT_EQ(wpa.GetPSKLength(), 0);
    EXPECT_FALSE(wpa.IsPSKBinary());
}

TEST(WPAPart, KeysAndUniqueKey) {
    CNICProfileWPA wpa;
    // FALSE marks the key as hex. Ten hex digits hold 40 bits, and the getter hands the digits
    // back in upper case.
    EXPECT_TRUE(wpa.SetUniqueKey(FALSE, "a1b2c3d4e5"));
    EXPECT_TRUE(wpa.GetUseUniqueKey());
    BOOL ascii = TRUE;
    std::string text;
    EXPECT_TRUE(wpa.GetUniqueKey(&ascii, text));
    EXPECT_FALSE(ascii);
    EXPECT_EQ(text, "A1B2C3D4E5");
    // The unique key is held apart from the records, so record 0 keeps its reset length of 26.
    EXPECT_EQ(wpa.GetWPAKeyRecord(0).Key.Length, 26u);  // left as the reset put it

    // Six ASCII characters hold 48 bits, a size that is refused. Because the records were reset
    // before the check, the earlier unique key is gone too.
    EXPECT_FALSE(wpa.SetUniqueKey(TRUE, "123456"));  // 48 bits
    EXPECT_FALSE(wpa.IsWPAKeyDefined(0));            // the records were reset first
    EXPECT_FALSE(wpa.GetUniqueKey(&ascii, text));

    // Thirteen ASCII characters hold 104 bits and are accepted. Then 32 hex digits go into slot 2.
    EXPECT_TRUE(wpa.SetUniqueKey(TRUE, "abcdefghijklm"));
    EXPECT_TRUE(wpa.SetWPAKey(2, FALSE, std::string(32, '9')));
    EXPECT_FALSE(wpa.GetUseUniqueKey());  // a plain key ends unique-key use
    EXPECT_FALSE(wpa.GetUniqueKey(&ascii, text));
    EXPECT_TRUE(wpa.GetWPAKeyString(2, &ascii, text));
    EXPECT_EQ(text, std::string(32, '9'));
    // Slot 4 is out of range. Default index 1 is refused because slot 1 holds no key, while slot 2
    // now does.
    EXPECT_FALSE(wpa.SetWPAKey(4, FALSE, "0123456789"));
    EXPECT_FALSE(wpa.SetDefaultWPAKeyIndex(1));
    EXPECT_TRUE(wpa.SetDefaultWPAKeyIndex(2));
    EXPECT_EQ(wpa.GetDefaultWPAKeyIndex(), 2);

    // An empty unique key is accepted but is not usable.
    EXPECT_TRUE(wpa.SetUniqueKey(TRUE, ""));
    EXPECT_TRUE(wpa.GetUseUniqueKey());
    // With unique-key use on and the key empty, IsValid fails even though the setter accepted the
    // empty string.
    EXPECT_FALSE(wpa.IsValid());
}

// Each case names a setup and the IsValid result it should give; the name is streamed on failure.
TEST(WPAPart, IsValidByKeyMethod) {
    struct Case {
        const char* name;
        void (*setup)(CNICProfileWPA&);
        BOOL valid;
    };
    const Case cases[] = {
        {"none, WPA off", [](CNICProfileWPA&) {}, TRUE},
        {"none, WPA on", [](CNICProfileWPA& w) { w.SetWPAEnabled(TRUE); }, FALSE},
        {"LEAP complete",
         [](CNICProfileWPA& w) {
             w.Set8021XEnabled(TRUE);
             w.SetKeyMethod(kKeyMethodLEAP);
             w.SetUserName("u");
             w.SetPassword("p");
         },
         TRUE},
        {"MD5 without password",
         [](CNICProfileWPA& w) {
             w.Set8021XEnabled(TRUE);
             w.SetKeyMethod(kKeyMethodMD5);
             w.SetUserName("u");
         },
         FALSE},
        {"TTLS with 802.1X off",
         [](CNICProfileWPA& w) {
             // With 802.1X off, credentials do not make TTLS valid.
             w.SetKeyMethod(kKeyMethodTTLS);
             w.SetUserName("u");
             w.SetPassword("p");
         },
         FALSE},
        {"PEAP-GTC bare", [](CNICProfileWPA& w) { w.SetKeyMethod(kKeyMethodPEAPGTC); }, TRUE},
        {"TLS with login", [](CNICProfileWPA& w) { w = TLSProfile(); }, TRUE},
        {"TLS without login",
         [](CNICProfileWPA& w) {
             w = TLSProfile();
             w.SetLoginName("");
         },
         FALSE},
        {"PSK 8 characters", [](CNICProfileWPA& w) { w = PSKProfile("12345678"); }, TRUE},
        {"PSK empty",
         [](CNICProfileWPA& w) {
             w.SetWPAEnabled(TRUE);
             w.SetKeyMethod(kKeyMethodPSK);
         },
         FALSE},
        {"unique key usable", [](CNICProfileWPA& w) { w.SetUniqueKey(TRUE, "abcde"); }, TRUE},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh profile, so no setup leaks into the next case.
        CNICProfileWPA wpa;
        c.setup(wpa);
        EXPECT_EQ(wpa.IsValid(), c.valid) << c.name;
    }
}

// a is built once, and b is re-copied from it before each single change. Each inequality is
// therefore due to that one field: password, domain name or key record.
TEST(WPAPart, EqualityAndCopy) {
    const CNICProfileWPA a = PEAPProfile();
    CNICProfileWPA b;
    b.Copy(a);
    EXPECT_TRUE(a == b);
    b.SetPassword("other");
    EXPECT_TRUE(a != b);
    b.Copy(a);
    b.SetDomainName("ELSEWHERE");
    EXPECT_TRUE(a != b);
    b.Copy(a);
    ASSERT_TRUE(b.SetWPAKey(1, TRUE, "abcde"));
    EXPECT_TRUE(a != b);
    CNICProfileWPA c;
    CNICProfileWPA d;
    // Both keys are accepted but stored with different ASCII flags.
    ASSERT_TRUE(c.SetWPAKey(1, TRUE, "ABCDE"));
    ASSERT_TRUE(d.SetWPAKey(1, FALSE, "4142434445"));
    EXPECT_TRUE(c != d);  // the ASCII flag counts here
}

class WPAPartStore : public ::testing::Test {
  protected:
    // Every test starts on empty in-memory hives, so values from other tests cannot satisfy a
    // Load.
    void SetUp() override { UseMemoryHives(); }
    static constexpr char kPath[] = "\\Software\\Test\\Profiles\\0000";
    static constexpr char kAdapterPath[] = "\\SYSTEM\\CurrentControlSet\\Services\\Adapter0";

    // A fresh cursor on the profile key (or, with HKLM, the adapter key), created if missing.
    CRegistry& Open(HKEY root = HKEY_CURRENT_USER) {
        // The cursor is a single member that is reset and reopened here. Every reference returned
        // by Open is therefore the same cursor, and reads after a later Save see the current
        // values.
        m_registry.SetRootKey(root);
        m_registry.OpenKey(root == HKEY_CURRENT_USER ? kPath : kAdapterPath, TRUE);
        return m_registry;
    }
    CRegistry m_registry;
};

TEST_F(WPAPartStore, ProfilesRoundTripWithSecretsEnciphered) {
    const CNICProfileWPA profiles[] = {PSKProfile("correct horse battery"), PEAPProfile(),
                                       TLSProfile(), PSKProfile(std::string(64, 'E'))};
    for (const CNICProfileWPA& wpa : profiles) {
        // The hives are cleared per profile, so values left by an earlier key method cannot make
        // Load pass.
        UseMemoryHives();
        CNICProfileWPA saved = wpa;
        ASSERT_TRUE(saved.Save(kPath));
        CNICProfileWPA loaded;
        ASSERT_TRUE(loaded.Load(kPath));
        // On failure, the key method identifies which profile broke.
        EXPECT_TRUE(loaded == wpa) << wpa.GetKeyMethod();
    }

    UseMemoryHives();
    CNICProfileWPA peap = PEAPProfile();
    ASSERT_TRUE(peap.Save(kPath));
    CRegistry& stored = Open();
    // The password is compared against EncryptSecret's own output, so the test does not depend on
    // the cipher's form.
    EXPECT_EQ(stored.GetString("WPAPassword"), EncryptSecret("s3cret!"));
    EXPECT_EQ(stored.GetString("User Name"), "alice");
    // The key method is stored as its number under WPAType.
    EXPECT_EQ(stored.GetDWORD("WPAType"), 3u);
    EXPECT_EQ(stored.GetDWORD("WPAVerifyCertAuth"), 0u);
    // Values that belong to other key methods are not written at all.
    EXPECT_FALSE(stored.ValueExists("Certificate Name"));
    EXPECT_FALSE(stored.ValueExists("WPAPSKPassphrase"));
}

TEST_F(WPAPartStore, InvalidProfileWritesNothing) {
    CNICProfileWPA wpa;
    wpa.SetWPAEnabled(TRUE);
    ASSERT_TRUE(wpa.SetKeyMethod(kKeyMethodPSK));
    EXPECT_FALSE(wpa.SetPSKPassphrase("1234567"));
    // Save checks the profile first. The refused passphrase left the key empty, so the profile is
    // invalid and not even the profile key is created.
    EXPECT_FALSE(wpa.Save(kPath));
    CRegistry registry;
    registry.SetRootKey(HKEY_CURRENT_USER);
    EXPECT_FALSE(registry.KeyExists(kPath));
}

TEST_F(WPAPartStore, LongPreSharedKeyIsStoredInClear) {
    CNICProfileWPA wpa = PSKProfile(std::string(64, 'e'));
    ASSERT_TRUE(wpa.Save(kPath));
    // A 64-hex-digit pre-shared key is written as given, not enciphered.
    EXPECT_EQ(Open().GetString("WPAPSKPassphrase"), std::string(64, 'e'));
    CNICProfileWPA loaded;
    ASSERT_TRUE(loaded.Load(kPath));
    EXPECT_TRUE(loaded.IsPSKBinary());
    std::string text;
    EXPECT_TRUE(loaded.GetPSKPassphrase(text));
    EXPECT_EQ(text, std::string(64, 'e'));
}

// Load reads values in order and stops at the first failure, reporting FALSE.
TEST_F(WPAPartStore, KeyMethodOutOfRangeOrMissingFailsTheLoad) {
    CRegistry& stored = Open();
    stored.SetDWORD("IsWPAEnabled", 1);
    stored.SetDWORD("Is8021XEnabled", 1);
    stored.SetDWORD("WPAEncryptionStatus", 4);
    stored.SetString("User Name", "carol");
    CNICProfileWPA wpa;
    // The required WPAType is missing here. On the next call, 9 is outside the 0 to 7 range.
    EXPECT_FALSE(wpa.Load(kPath));  // no "WPAType"
    stored.SetDWORD("WPAType", 9);
    EXPECT_FALSE(wpa.Load(kPath));
    // What was read before the failure stays over the defaults.
    EXPECT_TRUE(wpa.IsWPAEnabled());
    EXPECT_EQ(wpa.GetEncryptionStatus(), 4);
    EXPECT_EQ(wpa.GetKeyMethod(), 0);
    // The user name comes after WPAType, so it is never read and keeps its default.
    EXPECT_EQ(wpa.GetUserName(), "");
}

// With WPA off, a stored combination of 802.1X and key method that do not fit is corrected, and
// reading stops there.
TEST_F(WPAPartStore, MismatchRulesWhileWPAIsOff) {
    CRegistry& stored = Open();
    stored.SetDWORD("IsWPAEnabled", 0);
    stored.SetDWORD("Is8021XEnabled", 1);
    stored.SetDWORD("WPAType", 0);
    stored.SetString("User Name", "dave");
    CNICProfileWPA wpa;
    // With the key method 0, 802.1X is turned off. Load still reports success.
    EXPECT_TRUE(wpa.Load(kPath));
    EXPECT_FALSE(wpa.Is8021XEnabled());
    EXPECT_EQ(wpa.GetUserName(), "");  // the load ends at the rule

    stored.SetDWORD("Is8021XEnabled", 0);
    stored.SetDWORD("WPAType", 3);
    // With 802.1X off, key method 3 is reset to 0, and again nothing after it is read.
    EXPECT_TRUE(wpa.Load(kPath));
    EXPECT_EQ(wpa.GetKeyMethod(), 0);
    EXPECT_EQ(wpa.GetUserName(), "");

    // With 802.1X on, the method stands and the rest is read.
    stored.SetDWORD("Is8021XEnabled", 1);
    EXPECT_TRUE(wpa.Load(kPath));
    EXPECT_EQ(wpa.GetKeyMethod(), 3);
    EXPECT_EQ(wpa.GetUserName(), "dave");
}

// A unique key alone round-trips. Loading the same object again later shows Load overwrites
// everything it reads.
TEST_F(WPAPartStore, UniqueKeyRoundTripsAndMustBePresent) {
    CNICProfileWPA wpa;
    ASSERT_TRUE(wpa.SetUniqueKey(TRUE, "abcdefghijklm"));
    ASSERT_TRUE(wpa.Save(kPath));
    CNICProfileWPA loaded;
    ASSERT_TRUE(loaded.Load(kPath));
    EXPECT_TRUE(loaded == wpa);

    // Together with a pre-shared key under WPA, the unique key is kept too.
    UseMemoryHives();
    CNICProfileWPA psk = PSKProfile("12345678");
    ASSERT_TRUE(psk.SetUniqueKey(FALSE, "0102030405"));
    ASSERT_TRUE(psk.Save(kPath));
    // The unique key is stored enciphered, like the other secrets.
    EXPECT_EQ(Open().GetString("WPAUniqueKey"), EncryptSecret("0102030405"));
    ASSERT_TRUE(loaded.Load(kPath));
    EXPECT_TRUE(loaded == psk);

    Open().DeleteValue("WPAUniqueKey");
    // Once the profile uses a unique key, its stored value is required, and Load fails without it.
    EXPECT_FALSE(loaded.Load(kPath));
}

TEST_F(WPAPartStore, AdapterKeyDropsValuesOfAnEarlierMethod) {
    CNICProfileWPA peap = PEAPProfile();
    ASSERT_TRUE(peap.SaveToAdapterKey(kAdapterPath));
    CRegistry& stored = Open(HKEY_LOCAL_MACHINE);
    // Plants a passphrase that no profile saved, to see whether the next adapter save clears it.
    stored.SetString("WPAPSKPassphrase", EncryptSecret("left over"));
    EXPECT_TRUE(stored.ValueExists("WPAPassword"));

    CNICProfileWPA tls = TLSProfile();
    // Saving TLS removes the PEAP password and user name as well as the planted passphrase, while
    // its own login name is written.
    ASSERT_TRUE(tls.SaveToAdapterKey(kAdapterPath));
    EXPECT_FALSE(stored.ValueExists("WPAPassword"));
    EXPECT_FALSE(stored.ValueExists("User Name"));
    EXPECT_FALSE(stored.ValueExists("WPAPSKPassphrase"));
    EXPECT_EQ(stored.GetString("Login Name"), "bob");

    CNICProfileWPA loaded;
    ASSERT_TRUE(loaded.LoadFromAdapterKey(kAdapterPath));
    EXPECT_TRUE(loaded == tls);
    // The adapter key lives in the machine hive, not with the profiles.
    EXPECT_FALSE(loaded.Load(kAdapterPath));

    // The settings in force are written even when they would not pass as a profile.
    CNICProfileWPA invalid;
    invalid.SetWPAEnabled(TRUE);
    ASSERT_FALSE(invalid.IsValid());
    // SaveToAdapterKey does not check IsValid. It also removes the login name, since key method 0
    // has none.
    EXPECT_TRUE(invalid.SaveToAdapterKey(kAdapterPath));
    EXPECT_EQ(stored.GetDWORD("IsWPAEnabled"), 1u);
    EXPECT_FALSE(stored.ValueExists("Login Name"));
}

TEST_F(WPAPartStore, TLSProfileWritesNoPassword) {
    CNICProfileWPA tls = TLSProfile();
    // Setting a password does not make TLS write one. Only the certificate name is stored.
    tls.SetPassword("not for TLS");
    ASSERT_TRUE(tls.Save(kPath));
    CRegistry& stored = Open();
    EXPECT_FALSE(stored.ValueExists("WPAPassword"));
    EXPECT_EQ(stored.GetString("Certificate Name"), "FFEEDDCCBBAA99887766554433221100FFEEDDCC");
}

TEST_F(WPAPartStore, SecretsStayOutOfTheTrace) {
    std::string trace;
    // Every trace line is collected while the following saves, loads, setter calls and a failing
    // load run.
    SetTraceCapture([&trace](std::string_view text) { trace.append(text); });
    CNICProfileWPA peap = PEAPProfile();
    ASSERT_TRUE(peap.Save(kPath));
    CNICProfileWPA psk = PSKProfile("pskSecret99");
    ASSERT_TRUE(psk.SetUniqueKey(TRUE, "wepSecretKey1"));
    ASSERT_TRUE(psk.SaveToAdapterKey(kAdapterPath));
    CNICProfileWPA loaded;
    // Results are ignored here; only what reaches the trace matters.
    loaded.Load(kPath);
    loaded.LoadFromAdapterKey(kAdapterPath);
    loaded.SetPSKPassphrase("short");
    loaded.SetWPAKey(0, TRUE, "wepSecretKey");
    // An out-of-range stored key method forces the failure path of Load to be traced too.
    Open().SetDWORD("WPAType", 9);
    loaded.Load(kPath);
    // The capture is cleared before checks, so later trace output does not append to a string that
    // is about to go away.
    SetTraceCapture({});
    // A non-empty trace shows the capture worked, so the absence checks below mean something.
    EXPECT_FALSE(trace.empty());
    // "wepSecretKey" is also a prefix of the unique key, so this one check covers both.
    for (const char* secret : {"s3cret!", "pskSecret99", "wepSecretKey", "short"}) {
        EXPECT_EQ(trace.find(secret), std::string::npos) << secret;
    }
}
