#include "config/secret_cipher.h"

#include <vector>

#include "config/crypto.h"
#include "config/text_helpers.h"

namespace {

// Only the first 72 bytes take effect in the key schedule; the whole phrase is kept as it is.
constexpr std::string_view kKeyPhrase =
    "Gqt yockp ni q uibewnf file ucu tavod yubxa the shore and rest itself. Only when you bring it "
    "your quiet patience can you find it glow..";
static_assert(kKeyPhrase.size() == 136);

constexpr size_t kClearTextLength = 64;

const CBlowfish& SecretCipher() {
    static const CBlowfish cipher(
        std::span<const BYTE>(reinterpret_cast<const BYTE*>(kKeyPhrase.data()), kKeyPhrase.size()));
    return cipher;
}

// Enciphered secrets are written in upper case only: a digit counts when HexText writes it so.
bool IsUpperHexDigit(char c) {
    const int value = HexDigitValue(c);
    return value >= 0 && HexDigitChar(static_cast<unsigned>(value)) == c;
}

}  // namespace

std::string EncryptSecret(std::string_view plain) {
    if (plain.empty()) {
        return {};
    }
    if (plain.size() >= kClearTextLength) {
        return std::string(plain);
    }
    std::vector<BYTE> blocks(plain.begin(), plain.end());
    blocks.resize((blocks.size() + 7) / 8 * 8, 0);
    SecretCipher().EncryptBlocks(blocks);
    std::string text(blocks.begin(), blocks.end());
    BytesToHex(text);
    text.append(kSecretMarker);
    return text;
}

BOOL IsEncipheredSecret(std::string_view text) {
    if (text.size() % 2 == 0 || text.size() < kSecretMarker.size()) {
        return FALSE;
    }
    for (char c : text) {
        if (!IsUpperHexDigit(c)) {
            return FALSE;
        }
    }
    return text.find(kSecretMarker) == text.size() - kSecretMarker.size() ? TRUE : FALSE;
}

std::string DecryptSecret(std::string_view stored) {
    if (stored.size() > kMaxSecretText || !IsEncipheredSecret(stored)) {
        return std::string(stored);
    }
    std::string bytes(stored.substr(0, stored.size() - kSecretMarker.size()));
    HexToBytes(bytes);
    // Only whole blocks can be deciphered; anything else was not written by EncryptSecret.
    if (bytes.size() % 8 != 0) {
        return std::string(stored);
    }
    std::vector<BYTE> blocks(bytes.begin(), bytes.end());
    SecretCipher().DecryptBlocks(blocks);
    std::string plain;
    for (BYTE byte : blocks) {
        if (byte == 0) {
            break;
        }
        plain.push_back(static_cast<char>(byte));
    }
    return plain;
}
