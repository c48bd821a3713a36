// Key records in the layouts of the NDIS 802.11 key requests, with the ASCII flag the profile
// parts keep beside each key. Our own definitions, fixed in size and offsets.
#pragma once

#include <cstddef>

#include "platform/win_types.h"

// Bit 31 of KeyIndex marks the transmit key; bits 0..30 are the key index.
inline constexpr ULONG kTransmitKeyBit = 0x80000000u;

// The index of the first key record marked as transmit key, or -1 (WEP and WPA key arrays).
template <typename KeyRecord, std::size_t N>
int FindTransmitKey(const KeyRecord (&keys)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
        if (keys[i].Key.KeyIndex & kTransmitKeyBit)
            return static_cast<int>(i);
    }
    return -1;
}

// Marks keys[index] as the transmit key and no other.
template <typename KeyRecord, std::size_t N>
void MarkTransmitKey(KeyRecord (&keys)[N], int index) {
    for (std::size_t i = 0; i < N; ++i) {
        if (static_cast<int>(i) == index)
            keys[i].Key.KeyIndex |= kTransmitKeyBit;
        else
            keys[i].Key.KeyIndex &= ~kTransmitKeyBit;
    }
}

// The WEP key request (OID_802_11_ADD_WEP) with room for 36 bytes of key material.
struct NDIS_802_11_WEP {
    ULONG Length;
    ULONG KeyIndex;
    ULONG KeyLength;
    UCHAR KeyMaterial[36];
};
static_assert(sizeof(NDIS_802_11_WEP) == 48);
static_assert(offsetof(NDIS_802_11_WEP, KeyIndex) == 4);
static_assert(offsetof(NDIS_802_11_WEP, KeyLength) == 8);
static_assert(offsetof(NDIS_802_11_WEP, KeyMaterial) == 12);

// The general key request with room for 44 bytes of key material (4-byte packing).
#pragma pack(push, 4)
struct NDIS_802_11_KEY {
    ULONG Length;
    ULONG KeyIndex;
    ULONG KeyLength;
    UCHAR BSSID[6];
    ULONGLONG KeyRSC;
    UCHAR KeyMaterial[44];
};
#pragma pack(pop)
static_assert(sizeof(NDIS_802_11_KEY) == 72);
static_assert(offsetof(NDIS_802_11_KEY, KeyIndex) == 4);
static_assert(offsetof(NDIS_802_11_KEY, KeyLength) == 8);
static_assert(offsetof(NDIS_802_11_KEY, BSSID) == 12);
static_assert(offsetof(NDIS_802_11_KEY, KeyRSC) == 20);
static_assert(offsetof(NDIS_802_11_KEY, KeyMaterial) == 28);

// One WEP key of a profile.
struct NICWEPKey {
    NDIS_802_11_WEP Key;
    BOOL ASCII;  // entered as ASCII text rather than hex digits
};
static_assert(sizeof(NICWEPKey) == 52);
static_assert(offsetof(NICWEPKey, ASCII) == 48);

// One key of a profile's WPA part.
struct NICWPAKey {
    NDIS_802_11_KEY Key;
    BOOL ASCII;
};
static_assert(sizeof(NICWPAKey) == 76);
static_assert(offsetof(NICWPAKey, ASCII) == 72);

// WEP key sizes: 40, 104, 128 and 232 bits.
inline constexpr int kValidKeyBits[] = {40, 104, 128, 232};
constexpr bool IsValidKeyBits(long long bits) {
    for (int valid : kValidKeyBits) {
        if (bits == valid) {
            return true;
        }
    }
    return false;
}
