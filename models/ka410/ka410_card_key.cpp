/*
 * Enciphers a KA410 key with Blowfish, keyed by the card ID's text, and returns it raw or as hex.
 * It also generates random card IDs and checks given ones.
 */
#include "models/ka410/ka410_card_key.h"

#include "config/crypto.h"
#include "config/random_source.h"
#include "config/text_helpers.h"
#include "platform/hex_text.h"

std::vector<BYTE> EncipherKA410Key(std::span<const BYTE> key, std::string_view cardId) {
    if (key.empty() || cardId.empty())
        return {};
    std::vector<BYTE> blocks(key.begin(), key.end());
    // The key is zero-padded to whole 8-byte blocks, so a 13-byte key becomes 16 bytes.
    blocks.resize((blocks.size() + 7) / 8 * 8, 0);
    const CBlowfish cipher(
        std::span<const BYTE>(reinterpret_cast<const BYTE*>(cardId.data()), cardId.size()));
    cipher.EncryptBlocks(blocks);
    return blocks;
}

std::string EncipherKA410KeyHex(std::span<const BYTE> key, std::string_view cardId) {
    const std::vector<BYTE> blocks = EncipherKA410Key(key, cardId);
    // The ciphertext bytes are copied into a string and hex-encoded in place.
    std::string text(blocks.begin(), blocks.end());
    BytesToHex(text);
    return text;
}

std::string GenerateKA410CardId() {
    // Builds a random version-4 UUID, written 8-4-4-4-12 in lower-case hex: 32 digits and 4
    // dashes.
    BYTE bytes[16];
    for (BYTE& b : bytes)
        b = static_cast<BYTE>(RandomNumber() & 0xFF);
    bytes[6] = static_cast<BYTE>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<BYTE>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    std::string text;
    text.reserve(kKA410CardIdLength);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.push_back('-');
        text.push_back(HexDigitChar(bytes[i] >> 4, HexCase::kLower));
        text.push_back(HexDigitChar(bytes[i], HexCase::kLower));
    }
    return text;
}

BOOL IsValidKA410CardId(std::string_view id) {
    if (id.size() != kKA410CardIdLength)
        return FALSE;
    for (char c : id) {
        // Only the length and printable non-space ASCII are checked, not the UUID layout.
        if (c <= ' ' || c > '~')
            return FALSE;
    }
    return TRUE;
}
