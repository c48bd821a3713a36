// Bounds-checked little-endian access to byte buffers: reading what comes from outside the program
// (driver answers, files, blobs) and writing records. Reads and in-place writes never go past the
// buffer: one that would fails and leaves the output alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

// True when [offset, offset + count) lies inside a buffer of size bytes (no overflow).
inline constexpr bool FitsIn(std::size_t size, std::size_t offset, std::size_t count) {
    return offset <= size && count <= size - offset;
}

class LEReader {
  public:
    explicit LEReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t size() const { return bytes_.size(); }
    std::span<const std::uint8_t> bytes() const { return bytes_; }
    bool Has(std::size_t offset, std::size_t count) const {
        return FitsIn(bytes_.size(), offset, count);
    }

    bool U8(std::size_t offset, std::uint8_t& out) const {
        if (!Has(offset, 1))
            return false;
        out = bytes_[offset];
        return true;
    }
    bool U16(std::size_t offset, std::uint16_t& out) const {
        if (!Has(offset, 2))
            return false;
        out = static_cast<std::uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8));
        return true;
    }
    bool U32(std::size_t offset, std::uint32_t& out) const {
        if (!Has(offset, 4))
            return false;
        out = static_cast<std::uint32_t>(bytes_[offset]) |
              (static_cast<std::uint32_t>(bytes_[offset + 1]) << 8) |
              (static_cast<std::uint32_t>(bytes_[offset + 2]) << 16) |
              (static_cast<std::uint32_t>(bytes_[offset + 3]) << 24);
        return true;
    }
    bool U64(std::size_t offset, std::uint64_t& out) const {
        std::uint32_t low = 0;
        std::uint32_t high = 0;
        if (!Has(offset, 8) || !U32(offset, low) || !U32(offset + 4, high))
            return false;
        out = static_cast<std::uint64_t>(high) << 32 | low;
        return true;
    }
    bool I32(std::size_t offset, std::int32_t& out) const {
        std::uint32_t value = 0;
        if (!U32(offset, value))
            return false;
        out = static_cast<std::int32_t>(value);
        return true;
    }
    bool Bytes(std::size_t offset, void* out, std::size_t count) const {
        if (!Has(offset, count))
            return false;
        if (count != 0)
            std::memcpy(out, bytes_.data() + offset, count);
        return true;
    }
    // The sub-range [offset, offset + count), or an empty span when it does not fit.
    std::span<const std::uint8_t> Sub(std::size_t offset, std::size_t count) const {
        if (!Has(offset, count))
            return {};
        return bytes_.subspan(offset, count);
    }

  private:
    std::span<const std::uint8_t> bytes_;
};

// Bounds-checked in-place writes: the low width bytes of value at offset, least significant
// first. A write that would not fit fails and leaves the buffer alone.
inline bool StoreLE(std::span<std::uint8_t> out, std::size_t offset, std::uint64_t value,
                    std::size_t width) {
    if (width > 8 || !FitsIn(out.size(), offset, width))
        return false;
    for (std::size_t i = 0; i < width; ++i)
        out[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return true;
}
inline bool StoreU16(std::span<std::uint8_t> out, std::size_t offset, std::uint16_t value) {
    return StoreLE(out, offset, value, 2);
}
inline bool StoreU32(std::span<std::uint8_t> out, std::size_t offset, std::uint32_t value) {
    return StoreLE(out, offset, value, 4);
}
inline bool StoreU64(std::span<std::uint8_t> out, std::size_t offset, std::uint64_t value) {
    return StoreLE(out, offset, value, 8);
}

// The four bytes of value, least significant first (a REG_DWORD's data, a carried argument).
inline std::array<std::uint8_t, 4> U32Bytes(std::uint32_t value) {
    std::array<std::uint8_t, 4> bytes{};
    StoreU32(bytes, 0, value);
    return bytes;
}

// The 32-bit value at offset of a buffer of length bytes, if it lies inside.
inline std::optional<std::uint32_t> ReadU32(const std::uint8_t* buffer, std::size_t length,
                                            std::size_t offset) {
    std::uint32_t value = 0;
    if (buffer == nullptr || !LEReader({buffer, length}).U32(offset, value))
        return std::nullopt;
    return value;
}

// Writes at offset, growing the vector as needed (tests, writers of files and answers).
inline void PutU16(std::vector<std::uint8_t>& out, std::size_t offset, std::uint16_t value) {
    if (out.size() < offset + 2)
        out.resize(offset + 2);
    StoreU16(out, offset, value);
}
inline void PutU32(std::vector<std::uint8_t>& out, std::size_t offset, std::uint32_t value) {
    if (out.size() < offset + 4)
        out.resize(offset + 4);
    StoreU32(out, offset, value);
}
inline void PutBytes(std::vector<std::uint8_t>& out, std::size_t offset, const void* data,
                     std::size_t count) {
    if (out.size() < offset + count)
        out.resize(offset + count);
    if (count != 0)
        std::memcpy(out.data() + offset, data, count);
}

// Builds a record front to back by appending little-endian values.
class LEWriter {
  public:
    void U8(std::uint8_t value) { bytes_.push_back(value); }
    void U16(std::uint16_t value) { Append(value, 2); }
    void U32(std::uint32_t value) { Append(value, 4); }
    void U64(std::uint64_t value) { Append(value, 8); }
    void Bytes(const std::uint8_t* data, std::size_t size) {
        if (size != 0)
            bytes_.insert(bytes_.end(), data, data + size);
    }
    void Bytes(std::span<const std::uint8_t> data) { Bytes(data.data(), data.size()); }
    void Zeros(std::size_t count) { bytes_.insert(bytes_.end(), count, 0); }
    // Zero bytes up to the next multiple of alignment.
    void Align(std::size_t alignment) {
        while (alignment != 0 && bytes_.size() % alignment != 0)
            U8(0);
    }
    // Overwrites four bytes already written (a length or count known only at the end); false when
    // they were not written yet.
    bool PutU32At(std::size_t offset, std::uint32_t value) {
        return StoreU32(bytes_, offset, value);
    }
    std::size_t size() const { return bytes_.size(); }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t>& bytes() { return bytes_; }
    std::vector<std::uint8_t> Take() { return std::move(bytes_); }

  private:
    void Append(std::uint64_t value, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i)
            bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }

    std::vector<std::uint8_t> bytes_;
};
