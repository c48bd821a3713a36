// The cryptographic primitives of the configuration store: the Blowfish block cipher (used to
// encipher stored secrets, with a key chosen by the caller) and the MD5 digest (104-bit WEP key
// generation). Backed by libcrypto; this unit is the only one that sees its headers.
#pragma once

#include <array>
#include <memory>
#include <span>

#include "platform/win_types.h"

class CBlowfish {
  public:
    // Standard Blowfish key schedule over the key bytes (cycled; only the first 72 take effect).
    // An empty key is taken as a single zero byte.
    explicit CBlowfish(std::span<const BYTE> key);
    ~CBlowfish();
    CBlowfish(const CBlowfish&) = delete;
    CBlowfish& operator=(const CBlowfish&) = delete;

    // One 64-bit block given as its left and right 32-bit halves.
    void EncryptBlock(DWORD& left, DWORD& right) const;
    void DecryptBlock(DWORD& left, DWORD& right) const;

    // Electronic code book over data whose 8-byte blocks each hold the left word (bytes 0..3) and
    // the right word (bytes 4..7) in little-endian order. FALSE, with data unchanged, when the size
    // is not a multiple of 8.
    BOOL EncryptBlocks(std::span<BYTE> data) const;
    BOOL DecryptBlocks(std::span<BYTE> data) const;

  private:
    struct Schedule;
    std::unique_ptr<Schedule> m_pSchedule;
};

using Md5Hash = std::array<BYTE, 16>;
// The MD5 digest of data. FALSE (digest zeroed) if the library refused.
BOOL Md5Digest(std::span<const BYTE> data, Md5Hash& digest);
