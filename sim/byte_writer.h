// Little-endian record building and bounds-checked reading of request buffers.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/win_types.h"

// Appends values least significant byte first. The wider writers are built from U8, so they share
// that order; for example, U32(0x11223344) appends 44 33 22 11.
class ByteWriter {
  public:
    void U8(BYTE value) { bytes_.push_back(value); }
    void U16(WORD value) {
        U8(static_cast<BYTE>(value));
        U8(static_cast<BYTE>(value >> 8));
    }
    void U32(DWORD value) {
        U16(static_cast<WORD>(value));
        U16(static_cast<WORD>(value >> 16));
    }
    void U64(ULONGLONG value) {
        U32(static_cast<DWORD>(value));
        U32(static_cast<DWORD>(value >> 32));
    }
    void Bytes(const BYTE* data, std::size_t size) {
        bytes_.insert(bytes_.end(), data, data + size);
    }
    void Bytes(const std::vector<BYTE>& data) { Bytes(data.data(), data.size()); }
    void Zeros(std::size_t count) { bytes_.insert(bytes_.end(), count, 0); }
    // Zero bytes up to the next multiple of alignment.
    void Align(std::size_t alignment) {
        // Example: at size 6, Align(4) appends two zeros; at size 8 it appends none.
        while (bytes_.size() % alignment != 0)
            U8(0);
    }
    // Overwrites four bytes already written, for values known only after later parts are built.
    // at() throws std::out_of_range if any of the four lies past the end.
    void PutU32At(std::size_t offset, DWORD value) {
        for (int i = 0; i < 4; ++i)
            bytes_.at(offset + i) = static_cast<BYTE>(value >> (8 * i));
    }
    std::size_t size() const { return bytes_.size(); }
    const std::vector<BYTE>& bytes() const { return bytes_; }
    // Moves the buffer out; the moved-from vector is left empty.
    std::vector<BYTE> Take() { return std::move(bytes_); }

  private:
    std::vector<BYTE> bytes_;
};

// The 32-bit value at offset of a buffer of length bytes, if it lies inside.
inline std::optional<DWORD> ReadU32(const BYTE* buffer, DWORD length, DWORD offset) {
    // offset > length is tested first so that length - offset cannot wrap. Example: length 6 and
    // offset 3 leave 3 bytes, fewer than 4, so the result is nullopt.
    if (buffer == nullptr || offset > length || length - offset < 4)
        return std::nullopt;
    return static_cast<DWORD>(buffer[offset]) | static_cast<DWORD>(buffer[offset + 1]) << 8 |
           static_cast<DWORD>(buffer[offset + 2]) << 16 |
           static_cast<DWORD>(buffer[offset + 3]) << 24;
}
