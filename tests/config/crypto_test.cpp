#include "config/crypto.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/secret_cipher.h"
#include "platform/hex_text.h"

namespace {

std::vector<BYTE> Bytes(const std::string& text) {
    return std::vector<BYTE>(text.begin(), text.end());
}

std::string Hex(const std::vector<BYTE>& bytes) {
    return HexText(bytes, HexCase::kLower);
}

std::string Printable63() {
    std::string text;
    for (char c = 0x21; c < 0x21 + 63; ++c) {
        text.push_back(c);
    }
    return text;
}

}  // namespace

TEST(Blowfish, PublishedBlockVectors) {
    // Eric Young's Blowfish ECB test vectors (key, plain -> cipher, big-endian halves).
    struct Case {
        std::vector<BYTE> key;
        DWORD left, right, cipherLeft, cipherRight;
    };
    const Case cases[] = {
        {std::vector<BYTE>(8, 0x00), 0, 0, 0x4EF99745, 0x6198DD78},
        {std::vector<BYTE>(8, 0xFF), 0xFFFFFFFF, 0xFFFFFFFF, 0x51866FD5, 0xB85ECB8A},
        {{0x30, 0, 0, 0, 0, 0, 0, 0}, 0x10000000, 0x00000001, 0x7D856F9A, 0x613063F2},
    };
    for (const Case& c : cases) {
        CBlowfish cipher(c.key);
        DWORD left = c.left;
        DWORD right = c.right;
        cipher.EncryptBlock(left, right);
        EXPECT_EQ(left, c.cipherLeft);
        EXPECT_EQ(right, c.cipherRight);
        cipher.DecryptBlock(left, right);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(right, c.right);
    }
}

TEST(Blowfish, BlocksAreLittleEndianWordPairs) {
    // Expected bytes from the openssl command line, which loads words big-endian, so each 4-byte
    // group is reversed on the way in and out:
    //   printf 'pmetlena' | openssl enc -bf-ecb -nopad -provider legacy -provider default
    //       -K 0123456789ABCDEFF0E1D2C3B4A59687 | xxd -p     ->  3893eb52cb908d61
    // ("netpanel" with each word reversed), reversed back per word: 52eb9338618d90cb.
    const std::vector<BYTE> key = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                   0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5, 0x96, 0x87};
    CBlowfish cipher(key);
    std::vector<BYTE> data = Bytes("netpanelnetpanel");
    ASSERT_TRUE(cipher.EncryptBlocks(data));
    EXPECT_EQ(Hex(data), "52eb9338618d90cb52eb9338618d90cb");
    ASSERT_TRUE(cipher.DecryptBlocks(data));
    EXPECT_EQ(data, Bytes("netpanelnetpanel"));
}

TEST(Blowfish, PartialBlocksAreRefusedUntouched) {
    CBlowfish cipher(Bytes("key"));
    std::vector<BYTE> data = Bytes("seven!!");
    EXPECT_FALSE(cipher.EncryptBlocks(data));
    EXPECT_FALSE(cipher.DecryptBlocks(data));
    EXPECT_EQ(data, Bytes("seven!!"));
    std::vector<BYTE> empty;
    EXPECT_TRUE(cipher.EncryptBlocks(empty));
}

TEST(Blowfish, EmptyKeyIsUsable) {
    CBlowfish cipher(std::span<const BYTE>{});
    DWORD left = 1;
    DWORD right = 2;
    cipher.EncryptBlock(left, right);
    cipher.DecryptBlock(left, right);
    EXPECT_EQ(left, 1u);
    EXPECT_EQ(right, 2u);
}

TEST(Md5, Rfc1321Vectors) {
    // From the test suite in RFC 1321 (also: printf abc | openssl md5).
    Md5Hash digest;
    ASSERT_TRUE(Md5Digest({}, digest));
    EXPECT_EQ(Hex(std::vector<BYTE>(digest.begin(), digest.end())),
              "d41d8cd98f00b204e9800998ecf8427e");
    const std::vector<BYTE> abc = Bytes("abc");
    ASSERT_TRUE(Md5Digest(abc, digest));
    EXPECT_EQ(Hex(std::vector<BYTE>(digest.begin(), digest.end())),
              "900150983cd24fb0d6963f7d28e17f72");
}

// Expected cipher texts were computed with Python: ctypes into libcrypto's BF_set_key (first 72
// bytes of the key phrase; the openssl command line cannot take a Blowfish key that long) and
// BF_ecb_encrypt, reversing each 4-byte word before and after, zero padding, hex upper-cased.
TEST(SecretCipher, KnownAnswers) {
    struct Case {
        std::string plain;
        std::string stored;
    };
    const Case cases[] = {
        {"hello", "D41DED826D15BB53BFBFFBFBF"},
        {"Secret-Pass1", "217B12E82F3AD5EA71508FD6FD34DFF4BFBFFBFBF"},
        {Printable63(),
         "89C20344B344D4FDA048D811146FBF6FFD4136160358DBF1CB0C23845966773894630B6B909F2A7D998"
         "3C9AF06A85DA56F9409541D07BC7909E90CAFC720C4BBBFBFFBFBF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncryptSecret(c.plain), c.stored) << c.plain;
        EXPECT_EQ(DecryptSecret(c.stored), c.plain);
    }
}

TEST(SecretCipher, Lengths) {
    EXPECT_EQ(EncryptSecret(""), "");
    EXPECT_EQ(EncryptSecret("abcde").size(), 16u + 9u);
    EXPECT_EQ(EncryptSecret("12345678").size(), 16u + 9u);
    EXPECT_EQ(EncryptSecret("123456789").size(), 32u + 9u);
    const std::string stored63 = EncryptSecret(Printable63());
    EXPECT_EQ(stored63.size(), 128u + 9u);
    EXPECT_TRUE(IsEncipheredSecret(stored63));
    // 64 characters and more are kept in clear, and read back unchanged.
    const std::string clear64 = Printable63() + "x";
    EXPECT_EQ(EncryptSecret(clear64), clear64);
    EXPECT_EQ(DecryptSecret(clear64), clear64);
    const std::string hexKey(64, 'A');
    EXPECT_EQ(EncryptSecret(hexKey), hexKey);
    EXPECT_EQ(DecryptSecret(hexKey), hexKey);
}

TEST(SecretCipher, RoundTripStopsAtFirstZeroByte) {
    EXPECT_EQ(DecryptSecret(EncryptSecret(std::string("ab\0cd", 5))), "ab");
    EXPECT_EQ(DecryptSecret(EncryptSecret("x")), "x");
}

TEST(SecretCipher, TextsNotRecognisedAreReturnedUnchanged) {
    const std::string good = "D41DED826D15BB53BFBFFBFBF";
    const char* const unchanged[] = {
        "plain password",
        "D41DED826D15BB53",                   // no marker
        "D41DED826D15BB53BFBFFBFBF0",         // marker not at the end (and even length)
        "D41DED826D15BB5BFBFFBFBFA",          // marker one place early
        "d41ded826d15bb53BFBFFBFBF",          // lower-case hex
        "D41DED826D15BB5GBFBFFBFBF",          // not a hex digit
        "BFBFFBFBFD41DED826D15BB5BFBFFBFBF",  // first marker is not the last one
        "BFBFFBFB",                           // shorter than the marker
    };
    for (const char* text : unchanged) {
        EXPECT_FALSE(IsEncipheredSecret(text)) << text;
        EXPECT_EQ(DecryptSecret(text), text);
    }
    EXPECT_TRUE(IsEncipheredSecret(good));
}

TEST(SecretCipher, PartialBlocksAndOverlongTextsAreNotDeciphered) {
    // Recognised by form, but not a whole number of 8-byte blocks: deciphering would need bytes
    // the text does not have, so it is taken as clear text.
    const char* const partial[] = {
        "ABBFBFFBFBF",
        "D41DED826D15BBBFBFFBFBF",
        "D41DED826D15BB53D4BFBFFBFBF",
    };
    for (const char* text : partial) {
        EXPECT_TRUE(IsEncipheredSecret(text)) << text;
        EXPECT_EQ(DecryptSecret(text), text);
    }
    // No hex digits at all: zero blocks, the empty secret.
    EXPECT_EQ(DecryptSecret("BFBFFBFBF"), "");
    // 136 hex digits plus the marker is longer than anything EncryptSecret writes.
    const std::string overlong = std::string(136, 'A') + "BFBFFBFBF";
    EXPECT_TRUE(IsEncipheredSecret(overlong));
    EXPECT_EQ(DecryptSecret(overlong), overlong);
}
