/*
 * Deciphers KA-410 key material with OpenSSL's Blowfish, block by block, using the card identifier
 * text as the key. Words are read and written little-endian through the platform byte helpers, so
 * the result does not depend on host byte order.
 */
#include "sim/ka410/ka410_cipher.h"

#include "platform/le_bytes.h"

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>

namespace {

// Reads the four bytes at p as one little-endian word; the caller must supply four readable bytes.
BF_LONG LoadWord(const BYTE* p) {
    std::uint32_t word = 0;
    LEReader(std::span(p, 4)).U32(0, word);
    return word;
}

void StoreWord(BF_LONG word, BYTE* p) {
    StoreU32(std::span(p, 4), 0, static_cast<std::uint32_t>(word));
}

}  // namespace

std::vector<BYTE> Ka410DecipherKey(const std::string& cardId, const std::vector<BYTE>& data) {
    std::vector<BYTE> plain;
    // An empty identifier returns an empty result before any key schedule is built.
    if (cardId.empty())
        return plain;
    BF_KEY key;
    BF_set_key(&key, static_cast<int>(cardId.size()),
               reinterpret_cast<const unsigned char*>(cardId.data()));
    // Integer division drops a trailing partial block: 20 input bytes give 2 blocks and a 16-byte
    // result.
    const std::size_t blocks = data.size() / 8;
    plain.resize(blocks * 8);
    for (std::size_t b = 0; b < blocks; ++b) {
        BF_LONG words[2] = {LoadWord(&data[b * 8]), LoadWord(&data[b * 8 + 4])};
        // Each block is deciphered in place as a left/right word pair, independently of the
        // others.
        BF_decrypt(words, &key);
        StoreWord(words[0], &plain[b * 8]);
        StoreWord(words[1], &plain[b * 8 + 4]);
    }
    return plain;
}
