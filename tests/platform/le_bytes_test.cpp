/*
 * Checks the little-endian byte helpers. A growing writer's output must be decoded back by a
 * reader at fixed offsets. In-place patching must refuse ranges past the bytes already written.
 * The free store and read functions work on fixed buffers and must report failure, leaving the
 * buffer unchanged, when a value would not fit.
 */
#include "platform/le_bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

TEST(LEBytes, WriterAndReaderAgree) {
    LEWriter writer;
    writer.U8(0x01);
    writer.U16(0x0302);
    writer.U32(0x07060504);
    writer.U64(0x0F0E0D0C0B0A0908ull);
    // Fifteen bytes are written so far, so aligning to 4 adds one zero byte, and Zeros(2) then
    // brings the size to 18.
    writer.Align(4);
    writer.Zeros(2);
    const std::vector<std::uint8_t> expected = {1,  2,  3,  4,  5,  6,  7, 8, 9,
                                                10, 11, 12, 13, 14, 15, 0, 0, 0};
    ASSERT_EQ(writer.bytes(), expected);

    const LEReader reader(writer.bytes());
    std::uint16_t u16 = 0;
    std::uint32_t u32 = 0;
    std::uint64_t u64 = 0;
    // Offsets follow the write order: the U8 takes byte 0, the U16 bytes 1–2, the U32 bytes 3–6
    // and the U64 bytes 7–14.
    ASSERT_TRUE(reader.U16(1, u16) && reader.U32(3, u32) && reader.U64(7, u64));
    EXPECT_EQ(u16, 0x0302);
    EXPECT_EQ(u32, 0x07060504u);
    EXPECT_EQ(u64, 0x0F0E0D0C0B0A0908ull);

    // Bytes 14 to 17 are the last four of the 18, so this patch fits exactly; starting at 15 it
    // would need byte 18.
    EXPECT_TRUE(writer.PutU32At(14, 0xA1B2C3D4));
    EXPECT_EQ(*ReadU32(writer.bytes().data(), writer.size(), 14), 0xA1B2C3D4u);
    // Patching bytes not written yet fails and changes nothing.
    EXPECT_FALSE(writer.PutU32At(15, 1));
    EXPECT_EQ(writer.size(), expected.size());
}

TEST(LEBytes, InPlaceWritesStayInsideTheBuffer) {
    struct Case {
        std::size_t offset;
        std::size_t width;
        bool ok;
        std::array<std::uint8_t, 6> after;
    };
    // Each case stores 0x11223344 into six 0xEE bytes. A failing case must leave all six as they
    // were, and width 0 succeeds by writing nothing.
    const Case cases[] = {
        {0, 4, true, {0x44, 0x33, 0x22, 0x11, 0xEE, 0xEE}},
        {2, 4, true, {0xEE, 0xEE, 0x44, 0x33, 0x22, 0x11}},
        {4, 2, true, {0xEE, 0xEE, 0xEE, 0xEE, 0x44, 0x33}},  // the low bytes of the value
        {0, 0, true, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {3, 4, false, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},             // one byte over the end
        {0, 9, false, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},             // wider than any value
        {SIZE_MAX - 1, 4, false, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},  // offset overflows
    };
    for (const Case& c : cases) {
        std::array<std::uint8_t, 6> buffer;
        buffer.fill(0xEE);
        EXPECT_EQ(StoreLE(buffer, c.offset, 0x11223344, c.width), c.ok) << c.offset;
        EXPECT_EQ(buffer, c.after) << c.offset << "+" << c.width;
    }
    EXPECT_EQ(U32Bytes(0x11223344), (std::array<std::uint8_t, 4>{0x44, 0x33, 0x22, 0x11}));
    const std::array<std::uint8_t, 3> shortBuffer = {1, 2, 3};
    EXPECT_FALSE(ReadU32(shortBuffer.data(), shortBuffer.size(), 0));
    EXPECT_FALSE(ReadU32(nullptr, 4, 0));
}

}  // namespace
