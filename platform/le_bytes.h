// Bounds-checked little-endian access to byte buffers that come from outside the program (driver
// answers, files, blobs). Reads never go past the buffer: a read that would fails and leaves the
// output alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// Little-endian writers for building records (tests, writers of files and answers).
inline void PutU16(std::vector<std::uint8_t>& out, std::size_t offset, std::uint16_t value) {
    if (out.size() < offset + 2)
        out.resize(offset + 2);
    out[offset] = static_cast<std::uint8_t>(value);
    out[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}
inline void PutU32(std::vector<std::uint8_t>& out, std::size_t offset, std::uint32_t value) {
    if (out.size() < offset + 4)
        out.resize(offset + 4);
    for (int i = 0; i < 4; ++i)
        out[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
inline void PutBytes(std::vector<std::uint8_t>& out, std::size_t offset, const void* data,
                     std::size_t count) {
    if (out.size() < offset + count)
        out.resize(offset + count);
    if (count != 0)
        std::memcpy(out.data() + offset, data, count);
}
