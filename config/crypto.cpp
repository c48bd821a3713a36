#include "config/crypto.h"

#include "platform/le_bytes.h"

// The low-level Blowfish calls are marked deprecated in libcrypto 3 (in favour of the EVP layer,
// which only offers Blowfish through the optional legacy provider). The block function is exactly
// what is needed here, so the deprecation marks are switched off for this unit only.
#define OPENSSL_SUPPRESS_DEPRECATED 1
#include <openssl/blowfish.h>
#include <openssl/evp.h>

namespace {

DWORD ReadLittleEndian(const BYTE* p) {
    DWORD value = 0;
    LEReader(std::span(p, 4)).U32(0, value);
    return value;
}

void WriteLittleEndian(BYTE* p, DWORD value) {
    StoreU32(std::span(p, 4), 0, value);
}

}  // namespace

struct CBlowfish::Schedule {
    BF_KEY key;
};

CBlowfish::CBlowfish(std::span<const BYTE> key) : m_pSchedule(std::make_unique<Schedule>()) {
    static constexpr BYTE kZeroKey[1] = {0};
    if (key.empty()) {
        key = kZeroKey;
    }
    // The library cycles through the bytes itself and ignores everything past 72 of them.
    const int length = key.size() > 72 ? 72 : static_cast<int>(key.size());
    BF_set_key(&m_pSchedule->key, length, key.data());
}

CBlowfish::~CBlowfish() = default;

void CBlowfish::EncryptBlock(DWORD& left, DWORD& right) const {
    BF_LONG block[2] = {left, right};
    BF_encrypt(block, &m_pSchedule->key);
    left = static_cast<DWORD>(block[0]);
    right = static_cast<DWORD>(block[1]);
}

void CBlowfish::DecryptBlock(DWORD& left, DWORD& right) const {
    BF_LONG block[2] = {left, right};
    BF_decrypt(block, &m_pSchedule->key);
    left = static_cast<DWORD>(block[0]);
    right = static_cast<DWORD>(block[1]);
}

BOOL CBlowfish::EncryptBlocks(std::span<BYTE> data) const {
    if (data.size() % 8 != 0) {
        return FALSE;
    }
    for (size_t offset = 0; offset < data.size(); offset += 8) {
        DWORD left = ReadLittleEndian(&data[offset]);
        DWORD right = ReadLittleEndian(&data[offset + 4]);
        EncryptBlock(left, right);
        WriteLittleEndian(&data[offset], left);
        WriteLittleEndian(&data[offset + 4], right);
    }
    return TRUE;
}

BOOL CBlowfish::DecryptBlocks(std::span<BYTE> data) const {
    if (data.size() % 8 != 0) {
        return FALSE;
    }
    for (size_t offset = 0; offset < data.size(); offset += 8) {
        DWORD left = ReadLittleEndian(&data[offset]);
        DWORD right = ReadLittleEndian(&data[offset + 4]);
        DecryptBlock(left, right);
        WriteLittleEndian(&data[offset], left);
        WriteLittleEndian(&data[offset + 4], right);
    }
    return TRUE;
}

BOOL Md5Digest(std::span<const BYTE> data, Md5Hash& digest) {
    digest.fill(0);
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_md5(), nullptr) != 1 ||
        length != digest.size()) {
        digest.fill(0);
        return FALSE;
    }
    return TRUE;
}
