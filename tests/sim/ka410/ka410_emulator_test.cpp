// The KA-410 driver emulator, driven with raw requests whose bytes are laid out here from the
// driver's record formats.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>

#include <algorithm>

#include "platform/registry_api.h"
#include "sim/ka410/ka410_regulatory.h"
#include "sim/machine_registry.h"
#include "tests/sim/sim_test_util.h"
#include "tests/support/ac_session.h"

namespace {

using namespace ndis;

constexpr DWORD kOidRadio = 0xFF300000;
constexpr DWORD kOidConfig = 0xFF300001;
constexpr DWORD kOidStatus = 0xFF100004;
constexpr DWORD kOidStatistics = 0xFF00001E;
constexpr DWORD kOidBandList = 0xFF000019;
constexpr DWORD kOidOutdoor = 0xFF100301;

// kCardId is the CardCfgId that Machine writes into the adapter's registry. Records use it both as
// their card identifier and as the Blowfish key for their key slots. kOtherCardId never matches an
// adapter unless a test writes it into the registry, so keys enciphered under it do not decipher
// to the network's key.
constexpr char kCardId[] = "6B29FC40-CA47-1067-B31D-00DD010662DA";
constexpr char kOtherCardId[] = "0F8FAD5B-D9CB-469F-A165-70867728950E";

// Blowfish ECB with each block as two little-endian 32-bit words, left word first.
std::vector<BYTE> Encipher(const std::string& key, std::vector<BYTE> data) {
    // The data is zero-padded up to whole 8-byte blocks. A 5-byte WEP key becomes (5 + 7) / 8 * 8
    // = 8 bytes, and empty data stays empty, so the loop below does not run.
    data.resize((data.size() + 7) / 8 * 8, 0);
    BF_KEY schedule;
    BF_set_key(&schedule, static_cast<int>(key.size()),
               reinterpret_cast<const unsigned char*>(key.data()));
    for (std::size_t at = 0; at < data.size(); at += 8) {
        BF_LONG words[2] = {0, 0};
        for (int w = 0; w < 2; ++w) {
            // Byte 3 of each half is shifted in first, so byte 0 ends up least significant. The
            // bytes 00 00 00 10 load as the word 0x10000000.
            for (int i = 3; i >= 0; --i)
                words[w] = words[w] << 8 | data[at + 4 * w + i];
        }
        BF_encrypt(words, &schedule);
        for (int w = 0; w < 2; ++w) {
            // The word is written back least significant byte first, which is the reverse of the
            // load above. The enciphered bytes therefore keep the same little-endian word order.
            for (int i = 0; i < 4; ++i)
                data[at + 4 * w + i] = static_cast<BYTE>(words[w] >> (8 * i));
        }
    }
    // The padded length is returned. A 5-byte key comes back as 8 bytes, and Record::Bytes copies
    // at most 16 of them into a slot.
    return data;
}

// Each byte becomes two uppercase hex digits, high nibble first. The result is used both to
// compare cipher output and as the text form of the key0 driver value.
std::string Hex(const std::vector<BYTE>& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (BYTE b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

// The configuration record as the program sends it.
struct Record {
    // The defaults describe a version 4 record for kCardId with privacy off. Tests change only the
    // fields a case is about.
    DWORD version = 4;
    std::string cardId = kCardId;
    std::string cipherKey = kCardId;  // what the key slots are enciphered with; empty: in clear
    std::string ssid;
    DWORD bssType = 1;
    DWORD powerMode = 0;
    DWORD privacy = 0;
    DWORD defaultKey = 0;
    std::vector<BYTE> keys[5];
    DWORD txPower = 0;
    BYTE qos = 0;
    DWORD adhocChannel = 0;
    DWORD bandMask = 0x0D;  // a, b, g
    DWORD preamble = 2;
    DWORD wpaInUse = 0;
    DWORD auth = 0;
    DWORD cipher = 1;

    std::vector<BYTE> Bytes() const {
        // A version 3 record is 440 bytes; every other version is 452. Only the longer layout has
        // the three WPA words at 440-451.
        std::vector<BYTE> r(version == 3 ? 440 : 452, 0);
        // Writes a little-endian DWORD at a byte offset. For example, put(76, 6) stores 06 00 00
        // 00 at bytes 76-79.
        auto put = [&r](std::size_t at, DWORD v) {
            for (int i = 0; i < 4; ++i)
                r[at + i] = static_cast<BYTE>(v >> (8 * i));
        };
        put(0, version);
        // At most 36 identifier bytes are copied, from offset 4. Byte 40 is left zero.
        std::copy_n(cardId.data(), std::min<std::size_t>(cardId.size(), 36), &r[4]);
        // The SSID text starts at 41 with no terminator. Its length goes separately into the word
        // at 76.
        std::copy_n(ssid.data(), ssid.size(), &r[41]);
        put(76, static_cast<DWORD>(ssid.size()));
        put(80, bssType);
        put(84, powerMode);
        put(88, privacy);
        put(92, defaultKey);
        // There are five 16-byte slots from offset 96, with their lengths in DWORDs from 176. A
        // slot with no key keeps zero bytes and a zero length.
        for (int i = 0; i < 5; ++i) {
            if (keys[i].empty())
                continue;
            const std::vector<BYTE> slot =
                cipherKey.empty() ? keys[i] : Encipher(cipherKey, keys[i]);
            std::copy_n(slot.data(), std::min<std::size_t>(slot.size(), 16), &r[96 + 16 * i]);
            // The length written is the clear key's length (5), not the padded cipher length (8).
            put(176 + 4 * i, static_cast<DWORD>(keys[i].size()));
        }
        // The driver answers the same 2 at offset 336 when the record is queried.
        put(336, 2);
        put(340, txPower);
        r[344] = qos;
        put(348, adhocChannel);
        put(352, bandMask);
        put(356, preamble);
        // The WPA fields are written only when the layout has room for them, which is every
        // version except 3.
        if (version != 3) {
            put(440, wpaInUse);
            put(444, auth);
            put(448, cipher);
        }
        return r;
    }
};

// These bytes are the same as the "0102030405" key the "Secure" network expects in kNetworks.
const std::vector<BYTE> kWepKey = {0x01, 0x02, 0x03, 0x04, 0x05};

// One KA-410 with its card identifier; adapterExtra adds adapter keys, machineExtra machine keys.
std::string Machine(const std::string& adapterExtra, const std::string& networks,
                    const std::string& machineExtra = "") {
    // adapterExtra is spliced inside the adapter object after "registry", and machineExtra after
    // the networks array, so both must start with a comma. For example, ", \"radio\": false"
    // becomes a key of the adapter.
    return R"({"adapters": [{"model": "KA-410", "mac": "00:0B:6B:12:34:56",
                "registry": {"CardCfgId": ")" +
           std::string(kCardId) + "\"}" + adapterExtra + "}], \"networks\": [" + networks + "]" +
           machineExtra + "}";
}

// There are five access points with distinct BSSIDs. "Far" on channel 13 and "Five" on 5 GHz
// channel 36 are the ones the regulatory and band-mask tests use to show filtering.
constexpr char kNetworks[] = R"(
    {"ssid": "Office", "bssid": "00:0F:66:00:00:01", "channel": 6, "rssi": -55},
    {"ssid": "Secure", "bssid": "00:0F:66:00:00:02", "channel": 11, "rssi": -60, "security": "wep",
     "wep_auth": "shared", "wep_keys": ["0102030405"], "wep_key_index": 0},
    {"ssid": "Psk", "bssid": "00:0F:66:00:00:03", "channel": 1, "band": "b", "rssi": -70,
     "security": "wpa-psk", "psk": "passphrase"},
    {"ssid": "Far", "bssid": "00:0F:66:00:00:04", "channel": 13, "rssi": -40},
    {"ssid": "Five", "bssid": "00:0F:66:00:00:05", "band": "a", "channel": 36, "rssi": -65})";

class Ka410Test : public SimTest {
  protected:
    // Each call builds a new machine from the description and replaces handle_. Looping tests
    // therefore call Start once per case to begin from a fresh driver.
    std::uint64_t Start(const std::string& adapterExtra = "") {
        Build(Machine(adapterExtra, kNetworks));
        handle_ = Open();
        // A zero handle means the open failed. EXPECT_NE only records the failure and lets the
        // test continue.
        EXPECT_NE(handle_, 0u);
        return handle_;
    }
    NdisRequestResult SetRecord(const Record& record) {
        return Set(handle_, kOidConfig, record.Bytes());
    }
    // The adapter's MAC is taken from the machine description for the PSK handshake, byte by byte
    // into the fixed-size Mac.
    AcSession::Mac AdapterMac() {
        AcSession::Mac mac{};
        const auto& address = machine_->description().adapters[0].mac;
        std::copy(address.begin(), address.end(), mac.begin());
        return mac;
    }
    bool Connected() {
        return AsU32(Query(handle_, OID_GEN_MEDIA_CONNECT_STATUS, 4).bytes) == kMediaConnected;
    }
    std::vector<BYTE> Status() { return Query(handle_, kOidStatus, 272).bytes; }
    // The record carries privacy, the given auth value (2 unless given) and the key in slot 0. Its
    // cardId and cipherKey keep kCardId, so the key is enciphered as the driver expects.
    static Record WepRecord(std::vector<BYTE> key, DWORD auth = 2) {
        Record r;
        r.ssid = "Secure";
        r.privacy = 1;
        r.auth = auth;
        r.keys[0] = std::move(key);
        return r;
    }
    void SetDriverValue(const char* name, const std::string& text) {
        HKEY key{};
        // ASSERT_EQ in a void helper returns only from this helper on failure. The calling test
        // goes on with the value not written.
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, machine_->RegistryKey(0).c_str(),
                                KEY_ALL_ACCESS, &key),
                  ERROR_SUCCESS);
        // The value is stored as a REG_SZ string. Its size counts the terminating zero, so "5" is
        // written as 2 bytes.
        RegSetValueExA(key, name, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>(text.size() + 1));
        RegCloseKey(key);
    }

    // Holds the handle from the latest Open. Start and every restart test overwrite it, because an
    // adapter restart needs a new open.
    std::uint64_t handle_ = 0;
};

// Encipher loads each 4-byte half as a little-endian word, so the bytes 00 00 00 10 01 00 00 00
// are the words 10000000 and 00000001. The output words 7D856F9A and 613063F2 are written back as
// 9A 6F 85 7D F2 63 30 61.
TEST(Ka410Cipher, TestCipherMatchesPublishedVectorsInLittleEndianWords) {
    // Key 30 00.., plain (big-endian words) 10000000 00000001 -> 7D856F9A 613063F2.
    const std::string key("\x30\0\0\0\0\0\0\0", 8);
    const std::vector<BYTE> plain = {0x00, 0x00, 0x00, 0x10, 0x01, 0x00, 0x00, 0x00};
    EXPECT_EQ(Hex(Encipher(key, plain)), "9A6F857DF2633061");
}

TEST(Ka410Regulatory, DomainsSelectTheirChannelTables) {
    // Produces an inclusive arithmetic list. steps(2412, 2462, 5) yields the 11 values 2412, 2417,
    // ..., 2462.
    auto steps = [](int first, int last, int step) {
        std::vector<int> list;
        for (int mhz = first; mhz <= last; mhz += step)
            list.push_back(mhz);
        return list;
    };
    const Ka410Channels fcc = Ka410ChannelsOfDomain(0x10);
    EXPECT_EQ(fcc.mhz24, steps(2412, 2462, 5));  // channels 1-11
    std::vector<int> a = steps(5180, 5320, 20);  // 36-64
    for (int mhz : steps(5745, 5825, 20))        // 149-165
        a.push_back(mhz);
    EXPECT_EQ(fcc.mhz5, a);
    // Turbo channels 42, 50, 54, 58, 152, 156, 160.
    EXPECT_EQ(fcc.turbo, (std::vector<int>{5210, 5250, 5270, 5290, 5760, 5780, 5800}));
    EXPECT_EQ(Ka410SupportedBands(0x10), 0x0Fu);

    // A 2.4 GHz range outside 2412-2484 MHz ends the list; 0x00 has channel 14.
    EXPECT_EQ(Ka410ChannelsOfDomain(0x49).mhz24, steps(2412, 2472, 5));
    EXPECT_EQ(Ka410ChannelsOfDomain(0x00).mhz24.back(), 2484);
    // 0x240's range below 5000 MHz is skipped.
    std::vector<int> japan = steps(5040, 5080, 20);
    for (int mhz : steps(5170, 5230, 20))
        japan.push_back(mhz);
    EXPECT_EQ(Ka410ChannelsOfDomain(0x43).mhz5, japan);
    EXPECT_EQ(Ka410SupportedBands(0x43), 0x0Du);
    // Unknown codes and the self-named 0x60-0x67 give nothing.
    for (DWORD code : {0x60u, 0x67u, 0x99u}) {
        const Ka410Channels none = Ka410ChannelsOfDomain(code);
        EXPECT_TRUE(none.mhz24.empty() && none.mhz5.empty() && none.turbo.empty()) << code;
    }
}

TEST_F(Ka410Test, ConfigurationRecordSizeFollowsTheDriverVersion) {
    struct Case {
        DWORD version;
        DWORD size;
    };
    for (const Case c : {Case{3, 440}, Case{4, 452}}) {
        SCOPED_TRACE(c.version);
        Start(R"(, "config_version": )" + std::to_string(c.version));
        // A 452-byte buffer fits either layout, so bytesWritten reveals the version's size: 440
        // for version 3 and 452 for version 4.
        const Answer full = Query(handle_, kOidConfig, 452);
        ASSERT_EQ(full.result.status, NDIS_STATUS_SUCCESS);
        EXPECT_EQ(full.result.bytesWritten, c.size);
        EXPECT_EQ(AsU32(full.bytes, 0), c.version);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&full.bytes[4])), kCardId);
        EXPECT_EQ(AsU32(full.bytes, 336), 2u);
        // A 4-byte buffer is too small for both layouts and only reports the needed size.
        EXPECT_EQ(Query(handle_, kOidConfig, 4).result.bytesNeeded, c.size);

        Record record;
        record.version = c.version;
        record.ssid = "Office";
        std::vector<BYTE> bytes = record.Bytes();
        ASSERT_EQ(bytes.size(), c.size);
        // The record is one byte short of the version's size. The driver rejects it with the full
        // size as bytesNeeded and does not join.
        bytes.pop_back();
        const NdisRequestResult shortSet = Set(handle_, kOidConfig, bytes);
        EXPECT_EQ(shortSet.status, NDIS_STATUS_INVALID_LENGTH);
        EXPECT_EQ(shortSet.bytesNeeded, c.size);
        EXPECT_FALSE(Connected());

        // The record is built for the other version and then cut or zero-padded to this version's
        // size. The length is right but the version word is wrong, which gives
        // NDIS_STATUS_INVALID_DATA rather than a length error.
        Record otherVersion = record;
        otherVersion.version = c.version == 3 ? 4 : 3;
        std::vector<BYTE> mismatched = otherVersion.Bytes();
        mismatched.resize(c.size, 0);
        EXPECT_EQ(Set(handle_, kOidConfig, mismatched).status, NDIS_STATUS_INVALID_DATA);

        EXPECT_EQ(SetRecord(record).status, NDIS_STATUS_SUCCESS);
        EXPECT_TRUE(Connected());
        EXPECT_EQ(Bssid(handle_), Mac("00:0F:66:00:00:01"));
        const Answer after = Query(handle_, kOidConfig, 452);
        // The SSID length (6) and text at 41 are handed back as they were set.
        EXPECT_EQ(AsU32(after.bytes, 76), 6u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&after.bytes[41]), 6), "Office");
    }
    // A version this driver frame has no layout for is reported, and its records refused.
    Start(R"(, "config_version": 5)");
    EXPECT_EQ(AsU32(Query(handle_, kOidConfig, 452).bytes, 0), 5u);
    Record five;
    five.ssid = "Office";
    // five.version stays 4, so Bytes() makes a 452-byte record and only its version byte is
    // patched to 5.
    std::vector<BYTE> bytes = five.Bytes();
    bytes[0] = 5;
    EXPECT_EQ(Set(handle_, kOidConfig, bytes).status, NDIS_STATUS_NOT_SUPPORTED);
}

TEST_F(Ka410Test, WepKeyEncipheredUnderTheCardIdentifierJoinsSharedKeyNetwork) {
    struct Case {
        const char* name;
        std::string cipherKey;
        std::vector<BYTE> key;
        DWORD version;
        bool joins;
    };
    // Only the first two cases join: the key must be enciphered under the adapter's own identifier
    // and equal the network's key. A key sent in clear deciphers to other bytes and fails like a
    // wrong key.
    const Case cases[] = {
        {"right key, version 4 shared", kCardId, kWepKey, 4, true},
        {"right key, version 3", kCardId, kWepKey, 3, true},
        {"enciphered under another identifier", kOtherCardId, kWepKey, 4, false},
        {"wrong key", kCardId, {0x01, 0x02, 0x03, 0x04, 0x06}, 4, false},
        {"sent in clear", "", kWepKey, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(R"(, "config_version": )" + std::to_string(c.version));
        Record record = WepRecord(c.key);
        record.version = c.version;
        record.cipherKey = c.cipherKey;
        ASSERT_EQ(SetRecord(record).status, NDIS_STATUS_SUCCESS);
        EXPECT_EQ(Connected(), c.joins);
        if (c.joins) {
            EXPECT_EQ(Bssid(handle_), Mac("00:0F:66:00:00:02"));
            EXPECT_EQ(AsU32(Query(handle_, OID_802_11_WEP_STATUS, 4).bytes), kEncryption1Enabled);
            // The driver never hands its keys back.
            const Answer config = Query(handle_, kOidConfig, 452);
            // The stored key length 5 is reported, but slot 0 at 96-111 reads back as zeros.
            EXPECT_EQ(AsU32(config.bytes, 176), 5u);
            EXPECT_EQ(std::vector<BYTE>(config.bytes.begin() + 96, config.bytes.begin() + 112),
                      std::vector<BYTE>(16, 0));
        }
    }
}

TEST_F(Ka410Test, KeysFollowTheIdentifierInTheDriverKeyAtTheTimeOfTheSet) {
    Start();
    // The program replaced the identifier after the driver loaded.
    SetDriverValue("CardCfgId", kOtherCardId);
    Record record = WepRecord(kWepKey);
    record.cardId = kOtherCardId;
    record.cipherKey = kOtherCardId;
    ASSERT_EQ(SetRecord(record).status, NDIS_STATUS_SUCCESS);
    EXPECT_TRUE(Connected());
    const Answer config = Query(handle_, kOidConfig, 452);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&config.bytes[4])), kOtherCardId);
}

TEST_F(Ka410Test, RecordFieldsAreValidated) {
    Start();
    struct Case {
        const char* name;
        void (*change)(Record&);
    };
    // Each case changes one field of an otherwise valid Office record. Every case must fail with
    // NDIS_STATUS_INVALID_DATA and leave the adapter disconnected.
    const Case cases[] = {
        {"SSID length", [](Record& r) { r.ssid = std::string(33, 'x'); }},
        {"BSS type", [](Record& r) { r.bssType = 3; }},
        {"power mode", [](Record& r) { r.powerMode = 3; }},
        {"key length",
         [](Record& r) {
             r.privacy = 1;
             // Slot 1 gets an 8-byte key. Enciphered it stays 8 bytes, and its length word at 180
             // says 8.
             r.keys[1] = std::vector<BYTE>(8, 1);
         }},
        {"transmit power", [](Record& r) { r.txPower = 5; }},
        {"ad hoc channel",
         [](Record& r) {
             r.bssType = 2;
             // The ad hoc channel word keeps MHz in its upper 16 bits, as in
             // AdhocRecordStartsACellOnItsChannel. 2400 MHz is not in the channel lists the
             // regulatory test shows.
             r.adhocChannel = 2400u << 16;
         }},
        {"authentication", [](Record& r) { r.auth = 6; }},
        {"cipher",
         [](Record& r) {
             r.privacy = 1;
             r.cipher = 2;
         }},
        {"default key",
         [](Record& r) {
             r.privacy = 1;
             r.defaultKey = 4;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record record;
        record.ssid = "Office";
        c.change(record);
        std::vector<BYTE> bytes = record.Bytes();
        // Bytes() would write a 33-byte SSID and length 33. Instead the test sends a default
        // record with an empty SSID and patches only the length byte at 76 to 33, so the length
        // alone must trigger the rejection.
        if (record.ssid.size() > 32) {
            bytes = Record{}.Bytes();
            bytes[76] = 33;
        }
        EXPECT_EQ(Set(handle_, kOidConfig, bytes).status, NDIS_STATUS_INVALID_DATA);
        EXPECT_FALSE(Connected());
    }
}

TEST_F(Ka410Test, WpaRecordMeetsTheNetworkCipher) {
    Start();
    Record record;
    record.ssid = "Psk";
    record.privacy = 1;
    record.wpaInUse = 1;
    record.auth = 5;
    record.cipher = 3;  // AES: the network offers TKIP only
    // The set succeeds even though its cipher differs from the network's. The mismatch shows up
    // only as no connection after the PSK handshake.
    ASSERT_EQ(SetRecord(record).status, NDIS_STATUS_SUCCESS);
    ASSERT_TRUE(AuthenticateWithPsk(AdapterMac(), "passphrase"));
    EXPECT_FALSE(Connected());
    record.cipher = 5;  // TKIP
    ASSERT_EQ(SetRecord(record).status, NDIS_STATUS_SUCCESS);
    // Setting a record again drops the association, even with a matching cipher, until the
    // handshake is run once more.
    EXPECT_FALSE(Connected()) << "a new configuration needs new keys";
    ASSERT_TRUE(AuthenticateWithPsk(AdapterMac(), "passphrase"));
    EXPECT_TRUE(Connected());
    EXPECT_EQ(AsU32(Query(handle_, OID_802_11_AUTHENTICATION_MODE, 4).bytes), kAuthWPAPSK);
    EXPECT_EQ(AsU32(Query(handle_, OID_802_11_WEP_STATUS, 4).bytes), kEncryption2Enabled);
}

TEST_F(Ka410Test, StatusBlockDescribesTheLink) {
    for (DWORD version : {3u, 4u}) {
        SCOPED_TRACE(version);
        Start(R"(, "config_version": )" + std::to_string(version));
        // A 271-byte buffer is one byte short of the 272-byte status block.
        EXPECT_EQ(Query(handle_, kOidStatus, 271).result.bytesNeeded, 272u);
        std::vector<BYTE> block = Status();
        ASSERT_EQ(block.size(), 272u);
        // Before any record, offset 140 is 0 and offset 220 carries the domain code 0x10 in its
        // upper half.
        EXPECT_EQ(AsU32(block, 140), 0u);
        EXPECT_EQ(AsU32(block, 220), 0x10u << 16);
        EXPECT_EQ(AsU32(block, 260), 0x0Fu);  // a, a turbo, b, g

        Record record;
        record.version = version;
        record.ssid = "Office";
        record.powerMode = 2;
        ASSERT_EQ(SetRecord(record).status, NDIS_STATUS_SUCCESS);
        block = Status();
        const DWORD gFlags = version == 3 ? 0x0C00 : 0x1400;
        // Office is on channel 6, so the low half of the word at 132 is 2437 MHz. The upper half
        // holds flags that differ between versions 3 and 4.
        EXPECT_EQ(AsU32(block, 132), 2437u | gFlags << 16);
        EXPECT_EQ(AsU32(block, 140), 1u);
        EXPECT_EQ(AsU32(block, 92), 54u);
        EXPECT_EQ(AsU32(block, 96), 40u);  // -55 dBm
        // Offset 144 echoes the record's powerMode of 2.
        EXPECT_EQ(AsU32(block, 144), 2u);
        EXPECT_EQ(std::vector<BYTE>(block.begin() + 148, block.begin() + 154),
                  Mac("00:0F:66:00:00:01"));
        // The SSID at 154 is read as a zero-terminated string.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&block[154])), "Office");
        EXPECT_EQ(AsU32(block, 188), 0u);
        EXPECT_EQ(AsU32(block, 192), 0u);

        // An 802.11b network and a WEP one.
        record.ssid = "Secure";
        record.privacy = 1;
        record.auth = 2;
        record.keys[0] = kWepKey;
        ASSERT_EQ(SetRecord(record).status, NDIS_STATUS_SUCCESS);
        block = Status();
        // Secure is on channel 11, which is 2462 MHz. With privacy on, offset 188 becomes 1.
        EXPECT_EQ(AsU32(block, 132) & 0xFFFF, 2462u);
        EXPECT_EQ(AsU32(block, 188), 1u);
    }
}

TEST_F(Ka410Test, RadioOffDropsTheAssociationAndOnRejoins) {
    Start();
    Record record;
    record.ssid = "Office";
    ASSERT_EQ(SetRecord(record).status, NDIS_STATUS_SUCCESS);
    ASSERT_TRUE(Connected());
    EXPECT_EQ(AsU32(Query(handle_, kOidRadio, 4).bytes), 1u);
    // A 2-byte buffer is too short for the 4-byte radio word.
    EXPECT_EQ(Query(handle_, kOidRadio, 2).result.bytesNeeded, 4u);

    ASSERT_EQ(Set(handle_, kOidRadio, U32(0)).status, NDIS_STATUS_SUCCESS);
    EXPECT_EQ(AsU32(Query(handle_, kOidRadio, 4).bytes), 0u);
    EXPECT_FALSE(Connected());
    // With the radio off, the status block reports channel 0 and the band list writes nothing.
    // Advancing 5 seconds does not rejoin.
    EXPECT_EQ(AsU32(Status(), 132), 0u);  // operating on no channel
    EXPECT_EQ(Query(handle_, kOidBandList, 72).result.bytesWritten, 0u);
    clock_.clock().Advance(5000);
    EXPECT_FALSE(Connected());

    // Turning the radio back on rejoins the last configured network without a new record.
    ASSERT_EQ(Set(handle_, kOidRadio, U32(1)).status, NDIS_STATUS_SUCCESS);
    EXPECT_TRUE(Connected());
    EXPECT_EQ(Bssid(handle_), Mac("00:0F:66:00:00:01"));
}

TEST_F(Ka410Test, RadioStartsAsTheDescriptionSays) {
    // The adapter description starts the radio off. A record is still accepted, but nothing is
    // joined.
    Start(R"(, "radio": false)");
    EXPECT_EQ(AsU32(Query(handle_, kOidRadio, 4).bytes), 0u);
    Record record;
    record.ssid = "Office";
    ASSERT_EQ(SetRecord(record).status, NDIS_STATUS_SUCCESS);
    EXPECT_FALSE(Connected());
}

TEST_F(Ka410Test, ReloadDefaultsDisconnectsUntilTheNextRecord) {
    Start();
    Record record = WepRecord(kWepKey);
    ASSERT_EQ(SetRecord(record).status, NDIS_STATUS_SUCCESS);
    ASSERT_TRUE(Connected());
    // A reload value of 1 is refused and the association is kept. Only 0 resets the driver.
    EXPECT_EQ(Set(handle_, OID_802_11_RELOAD_DEFAULTS, U32(1)).status, NDIS_STATUS_INVALID_DATA);
    EXPECT_TRUE(Connected());
    ASSERT_EQ(Set(handle_, OID_802_11_RELOAD_DEFAULTS, U32(0)).status, NDIS_STATUS_SUCCESS);
    EXPECT_FALSE(Connected());
    // Ten seconds and a machine tick later, the driver still has not rejoined by itself.
    clock_.clock().Advance(10000);
    machine_->Tick();
    EXPECT_FALSE(Connected());
    EXPECT_EQ(AsU32(Query(handle_, kOidConfig, 452).bytes, 176), 0u);  // the keys are gone
    // Sending the same record again restores the keys and the association.
    ASSERT_EQ(SetRecord(record).status, NDIS_STATUS_SUCCESS);
    EXPECT_TRUE(Connected());
}

TEST_F(Ka410Test, StatisticsGrowWithTrafficWhileAssociated) {
    // The timeline starts traffic at time 0 for adapter 0. Bytes are counted only while the
    // adapter is associated.
    Build(Machine("", kNetworks, R"(, "timeline": [{"at_ms": 0, "traffic":
                  {"adapter": 0, "tx_bps": 120000, "rx_bps": 1200000}}])"));
    handle_ = Open();
    // Reads a 64-bit counter stored as two little-endian DWORDs, low word first.
    auto u64 = [](const std::vector<BYTE>& b, std::size_t at) {
        return static_cast<std::uint64_t>(AsU32(b, at)) |
               static_cast<std::uint64_t>(AsU32(b, at + 4)) << 32;
    };
    EXPECT_EQ(Query(handle_, kOidStatistics, 167).result.bytesNeeded, 168u);
    clock_.clock().Advance(2000);
    std::vector<BYTE> block = Query(handle_, kOidStatistics, 168).bytes;
    ASSERT_EQ(block.size(), 168u);
    EXPECT_EQ(u64(block, 32), 0u);  // nothing counts off the network

    Record record;
    record.ssid = "Office";
    ASSERT_EQ(SetRecord(record).status, NDIS_STATUS_SUCCESS);
    clock_.clock().Advance(2000);
    block = Query(handle_, kOidStatistics, 168).bytes;
    // Two seconds at 120000 bit/s is 30000 bytes, or 20 frames of 1500 bytes. At 1200000 bit/s the
    // same two seconds give 300000 bytes, or 200 frames.
    EXPECT_EQ(u64(block, 0), 20u);            // frames sent: 120 kbit/s, 1500-byte frames
    EXPECT_EQ(u64(block, 32), 20u * 1500);    // bytes sent
    EXPECT_EQ(u64(block, 72), 200u);          // frames received
    EXPECT_EQ(u64(block, 104), 200u * 1500);  // bytes received
    const Answer xmit = Query(handle_, OID_GEN_XMIT_OK, 8);
    EXPECT_EQ(u64(xmit.bytes, 0), u64(block, 0));  // the same counter as the standard one

    clock_.clock().Advance(1000);
    const std::vector<BYTE> later = Query(handle_, kOidStatistics, 168).bytes;
    // One more second adds 120000 / 8 = 15000 bytes sent and 1200000 / 8 = 150000 bytes received.
    EXPECT_EQ(u64(later, 32) - u64(block, 32), 15000u);     // 120 kbit/s for a second
    EXPECT_EQ(u64(later, 104) - u64(block, 104), 150000u);  // 1.2 Mbit/s
    // These other counters are only required not to shrink.
    for (std::size_t at : {8u, 48u, 80u, 128u})
        EXPECT_GE(u64(later, at), u64(block, at)) << at;
}

TEST_F(Ka410Test, ScanAndBandListFollowTheRegulatoryDomain) {
    struct Case {
        const char* domain;
        std::vector<std::string> heard;  // BSSIDs in description order
    };
    // Each case lists the BSSIDs the radio should hear under its domain code. "16" and "96" are
    // JSON numbers and "0x49" is a JSON string. Domain 16 misses Far (channel 13); 0x49 has Far
    // but not Five (channel 36).
    const Case cases[] = {
        // 0x10: 2.4 GHz channels 1-11, 5 GHz 36-64 and 149-165.
        {"16",
         {"00:0F:66:00:00:01", "00:0F:66:00:00:02", "00:0F:66:00:00:03", "00:0F:66:00:00:05"}},
        // 0x49: 2.4 GHz channels 1-13, 5 GHz 149-161 only.
        {"\"0x49\"",
         {"00:0F:66:00:00:01", "00:0F:66:00:00:02", "00:0F:66:00:00:03", "00:0F:66:00:00:04"}},
        // A code with no channel tables: the radio hears nothing.
        {"96", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.domain);
        Start(std::string(R"(, "regulatory_domain": )") + c.domain);
        // Each heard network takes 72 bytes in the band list. The same count appears in the
        // standard BSSID list.
        const DWORD needed = Query(handle_, kOidBandList, 1).result.bytesNeeded;
        EXPECT_EQ(needed, c.heard.size() * 72);
        const Answer list = Query(handle_, kOidBandList, 1024);
        ASSERT_EQ(list.bytes.size(), c.heard.size() * 72);
        const Answer bssids = Query(handle_, OID_802_11_BSSID_LIST, 4096);
        EXPECT_EQ(AsU32(bssids.bytes, 0), c.heard.size());
        for (std::size_t i = 0; i < c.heard.size(); ++i) {
            const std::vector<BYTE> entry(list.bytes.begin() + 72 * i,
                                          list.bytes.begin() + 72 * (i + 1));
            EXPECT_EQ(std::vector<BYTE>(entry.begin(), entry.begin() + 6), Mac(c.heard[i]));
            // The word at offset 56 of an entry keeps MHz in its low half and flags in its high
            // half, the same packing as the status block's channel word.
            const DWORD word = AsU32(entry, 56);
            const DWORD mhz = word & 0xFFFF;
            const DWORD flags = word >> 16;
            if (c.heard[i] == "00:0F:66:00:00:03") {
                EXPECT_EQ(mhz, 2412u);
                EXPECT_EQ(flags & 0x400, 0u);  // 802.11b
            } else if (c.heard[i] == "00:0F:66:00:00:05") {
                EXPECT_EQ(mhz, 5180u);
                EXPECT_EQ(flags & 0x100, 0u);  // 802.11a, not turbo
            } else {
                EXPECT_LT(mhz, 2500u);
                EXPECT_NE(flags & 0x400, 0u);  // 802.11g
            }
        }
    }
    // A network outside the domain cannot be joined even when named.
    Start();
    Record record;
    record.ssid = "Far";
    ASSERT_EQ(SetRecord(record).status, NDIS_STATUS_SUCCESS);
    EXPECT_FALSE(Connected());
}

TEST_F(Ka410Test, BandMaskLimitsWhatTheDriverJoins) {
    Start();
    Record record;
    record.ssid = "Five";
    // A mask of 0x0C leaves out 5 GHz, so Five is not joined. A mask of 0x01 allows Five.
    record.bandMask = 0x0C;  // b and g only
    ASSERT_EQ(SetRecord(record).status, NDIS_STATUS_SUCCESS);
    EXPECT_FALSE(Connected());
    record.bandMask = 0x01;
    ASSERT_EQ(SetRecord(record).status, NDIS_STATUS_SUCCESS);
    EXPECT_TRUE(Connected());
    EXPECT_EQ(AsU32(Status(), 132), 5180u | 0x2400u << 16);
    // Under mask 0x01 the 2.4 GHz Office network is not joined.
    record.ssid = "Office";
    ASSERT_EQ(SetRecord(record).status, NDIS_STATUS_SUCCESS);
    EXPECT_FALSE(Connected());
}

TEST_F(Ka410Test, AdhocRecordStartsACellOnItsChannel) {
    Start();
    Record record;
    record.ssid = "Party";
    record.bssType = 2;
    // The ad hoc channel word is MHz << 16 | mode, so 2484 << 16 | 3 here. Unlike a network that
    // cannot be heard, a channel outside the domain makes the set itself fail.
    record.adhocChannel = 2484u << 16 | 3;  // channel 14, 802.11g: not in domain 0x10
    EXPECT_EQ(SetRecord(record).status, NDIS_STATUS_INVALID_DATA);
    EXPECT_FALSE(Connected());

    // Domain 0 includes 2484 MHz, as the regulatory test shows, so the same record starts a cell.
    // The record's channel word is echoed at 348.
    Start(R"(, "regulatory_domain": 0)");
    ASSERT_EQ(SetRecord(record).status, NDIS_STATUS_SUCCESS);
    EXPECT_TRUE(Connected());
    const std::vector<BYTE> block = Status();
    EXPECT_EQ(AsU32(block, 132), 2484u | 0x1400u << 16);
    EXPECT_EQ(AsU32(block, 192), 1u);
    EXPECT_EQ(AsU32(Query(handle_, kOidConfig, 452).bytes, 348), 2484u << 16 | 3);
}

// The outdoor value can only be set, to 0 or 1. Other values are invalid, a 2-byte buffer needs 4,
// and a query does not succeed.
TEST_F(Ka410Test, OutdoorModeIsASetOfZeroOrOne) {
    Start();
    EXPECT_EQ(Set(handle_, kOidOutdoor, U32(1)).status, NDIS_STATUS_SUCCESS);
    EXPECT_EQ(Set(handle_, kOidOutdoor, U32(0)).status, NDIS_STATUS_SUCCESS);
    EXPECT_EQ(Set(handle_, kOidOutdoor, U32(2)).status, NDIS_STATUS_INVALID_DATA);
    EXPECT_EQ(Set(handle_, kOidOutdoor, {1, 0}).bytesNeeded, 4u);
    EXPECT_NE(Query(handle_, kOidOutdoor, 4).result.status, NDIS_STATUS_SUCCESS);
}

// For each request code, a buffer one byte short gets BUFFER_TOO_SHORT, the exact needed size and
// nothing written. An exact-size buffer is filled completely. The band list is 4 * 72 because the
// default domain hears four networks.
TEST_F(Ka410Test, ShortQueryBuffersAnswerTheNeededLength) {
    Start();
    struct Case {
        DWORD oid;
        DWORD size;
    };
    for (const Case c : {Case{kOidRadio, 4}, Case{kOidConfig, 452}, Case{kOidStatus, 272},
                         Case{kOidStatistics, 168}, Case{kOidBandList, 4 * 72}}) {
        const Answer shortAnswer = Query(handle_, c.oid, c.size - 1);
        EXPECT_EQ(shortAnswer.result.status, NDIS_STATUS_BUFFER_TOO_SHORT) << std::hex << c.oid;
        EXPECT_EQ(shortAnswer.result.bytesNeeded, c.size) << std::hex << c.oid;
        EXPECT_EQ(shortAnswer.result.bytesWritten, 0u);
        EXPECT_EQ(Query(handle_, c.oid, c.size).result.bytesWritten, c.size) << std::hex << c.oid;
    }
}

TEST_F(Ka410Test, DriverParametersAreReadAgainAtRestart) {
    Start();
    EXPECT_FALSE(Connected());
    // Parameters are written as strings. key0 is the hex of the enciphered key (8 bytes, so 16
    // digits) and keyLength0 is the clear length 5.
    SetDriverValue("ssid", "Secure");
    SetDriverValue("bssType", "1");
    SetDriverValue("privacyInvoked", "1");
    SetDriverValue("key0", Hex(Encipher(kCardId, kWepKey)));
    SetDriverValue("keyLength0", "5");
    SetDriverValue("defaultKey", "0");
    SetDriverValue("sleepMode", "1");
    SetDriverValue("tpc", "3");
    SetDriverValue("NetBand", "12");
    SetDriverValue("shortPreamble", "0");
    SetDriverValue("QoS", "1");
    EXPECT_FALSE(Connected());  // a running driver does not look at its parameters
    // A restart rereads the parameters. The old handle is replaced by a new open before querying.
    ASSERT_TRUE(machine_->RestartAdapter(0));
    handle_ = Open();
    EXPECT_TRUE(Connected());
    EXPECT_EQ(Bssid(handle_), Mac("00:0F:66:00:00:02"));
    const Answer config = Query(handle_, kOidConfig, 452);
    // Each parameter appears in the record: sleepMode at 84, privacyInvoked at 88, keyLength0 at
    // 176, tpc at 340, QoS at byte 344, NetBand at 352 and shortPreamble at 356.
    EXPECT_EQ(AsU32(config.bytes, 84), 1u);
    EXPECT_EQ(AsU32(config.bytes, 88), 1u);
    EXPECT_EQ(AsU32(config.bytes, 176), 5u);
    EXPECT_EQ(AsU32(config.bytes, 340), 3u);
    EXPECT_EQ(config.bytes[344], 1u);
    EXPECT_EQ(AsU32(config.bytes, 352), 12u);
    EXPECT_EQ(AsU32(config.bytes, 356), 0u);

    // A key stored under another identifier does not decipher to the network's key.
    SetDriverValue("key0", Hex(Encipher(kOtherCardId, kWepKey)));
    ASSERT_TRUE(machine_->RestartAdapter(0));
    handle_ = Open();
    EXPECT_FALSE(Connected());
}

// The WPA cipher a restarted driver runs is the record's code stored as "EncryptionAlg".
TEST_F(Ka410Test, RestartedWpaDriverRunsTheStoredCipher) {
    Start();
    SetDriverValue("ssid", "Psk");
    SetDriverValue("privacyInvoked", "1");
    SetDriverValue("wpaEnabled", "1");
    SetDriverValue("authType", "5");
    struct {
        const char* algorithm;
        DWORD cipher;
        DWORD encryption;
    } const cases[] = {{"5", 5, kEncryption2Enabled},
                       {"3", 3, kEncryption3Enabled},
                       {"1", 1, kEncryption1KeyAbsent},  // WEP, and no key stored
                       {"7", 3, kEncryption3Enabled}};
    // Each case restarts with only EncryptionAlg changed, and the handshake succeeds in each. The
    // cipher reported at 448 is 3 for the stored value "7", and only cipher 5 matches the network,
    // so only that case connects.
    for (const auto& c : cases) {
        SetDriverValue("EncryptionAlg", c.algorithm);
        ASSERT_TRUE(machine_->RestartAdapter(0));
        handle_ = Open();
        ASSERT_TRUE(AuthenticateWithPsk(AdapterMac(), "passphrase"));
        EXPECT_EQ(AsU32(Query(handle_, kOidConfig, 452).bytes, 448), c.cipher) << c.algorithm;
        EXPECT_EQ(AsU32(Query(handle_, OID_802_11_WEP_STATUS, 4).bytes), c.encryption)
            << c.algorithm;
        // The network offers TKIP only.
        EXPECT_EQ(Connected(), c.cipher == 5) << c.algorithm;
    }
}

TEST_F(Ka410Test, Nt4DriverParametersAsNumbers) {
    // The parameters are JSON numbers here, and no CardCfgId is given. The driver reads them when
    // it starts, so it joins Office right after the first open with no restart.
    Build(R"({"os": "nt4", "adapters": [{"model": "KA-410", "registry": {"ssid": "Office",
               "bssType": 1, "sleepMode": 2, "tpc": 4}}], "networks": [)" +
          std::string(kNetworks) + "]}");
    handle_ = Open();
    EXPECT_TRUE(Connected());
    const Answer config = Query(handle_, kOidConfig, 452);
    // sleepMode 2 is echoed at 84 and tpc 4 at 340.
    EXPECT_EQ(AsU32(config.bytes, 84), 2u);
    EXPECT_EQ(AsU32(config.bytes, 340), 4u);
}

}  // namespace
