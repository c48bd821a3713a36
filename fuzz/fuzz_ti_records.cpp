// Feeds arbitrary bytes to the TI-family decoders: the same input is read as a tally block, a
// channel list, an item answer and an SSID item. Besides memory safety it checks what the decoders
// promise: a block only of its exact size, channels only from known frequencies with their mask
// bits, item data inside the answer, SSIDs of at most 32 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "models/ti/ti_records.h"
#include "platform/le_bytes.h"

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

void Tally(std::span<const std::uint8_t> bytes) {
    TITallyBlock block;
    const bool ok = DecodeTITallyBlock(bytes, block) != FALSE;
    Check(ok == (bytes.size() == kTITallySize));
    if (!ok)
        return;
    DWORD word = 0;
    LEReader(bytes).U32(kTITallyRxBytes, word);
    Check(block.At(kTITallyRxBytes) == word);
}

void ChannelList(std::span<const std::uint8_t> bytes) {
    const auto list = DecodeTIChannelList(bytes);
    const bool shaped =
        !bytes.empty() && bytes.size() % 4 == 0 && bytes.size() <= kTIChannelListMax;
    Check(list.has_value() == shaped);
    if (!list)
        return;
    Check(list->channels.size() <= bytes.size() / 4);
    for (BYTE channel : list->channels) {
        Check(channel != 0);
        if (channel <= 32)
            Check((list->mask & (1u << (channel - 1))) != 0);
    }
    if (const auto domain = TIDomainOfChannelMask(list->mask))
        Check(*domain == 0x10 || *domain == 0x30 || *domain == 0x31 || *domain == 0x32 ||
              *domain == 0x41);
}

void Items(std::span<const std::uint8_t> bytes) {
    const auto data = DecodeTIItemAnswer(bytes);
    if (data) {
        Check(!data->empty());
        Check(data->data() == bytes.data() + kTIItemQueryData);
        Check(data->size() + kTIItemQueryData <= bytes.size());
    }
    if (const auto ssid = DecodeTISSIDItem(bytes)) {
        Check(ssid->size() <= 32);
        Check(ssid->size() + 2 <= bytes.size());
    }
    TIItemSetSucceeded(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    Tally(bytes);
    ChannelList(bytes);
    Items(bytes);
    return 0;
}
