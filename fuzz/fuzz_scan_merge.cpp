// Feeds arbitrary bytes to both scan-list merges. Input: one flag byte (time step and channel
// policy), the 32-bit item count, then the list items. Each input is merged as a plain list, then
// as an extended list, then as a plain list again (updates over extended entries), and every entry
// is read back.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "adapter/nic_available_bss.h"
#include "platform/clock.h"
#include "platform/le_bytes.h"

namespace {

class FuzzBSSList : public CNICAvailableBSS {
  public:
    explicit FuzzBSSList(bool anyChannel) : anyChannel_(anyChannel) {}
    BOOL IsValidChannel(BYTE channel) override {
        return anyChannel_ || (channel >= 1 && channel <= 14) ? TRUE : FALSE;
    }

  private:
    bool anyChannel_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ScopedVirtualClock clock(0xFFFFE000u);
    const LEReader input(std::span<const std::uint8_t>(data, size));
    std::uint8_t flags = 0;
    std::uint32_t count = 0;
    if (!input.U8(0, flags) || !input.U32(1, count))
        return 0;
    const std::span<const std::uint8_t> items = input.bytes().subspan(5);

    FuzzBSSList list((flags & 1) != 0);
    list.UpdateBSSList(count, items);
    clock.clock().Advance(static_cast<DWORD>(flags) * 40);
    list.UpdateBSSListEx(count, items);
    clock.clock().Advance(static_cast<DWORD>(flags) * 40);
    list.UpdateBSSList(count, items);

    std::size_t sum = 0;
    std::string ssid;
    for (int i = 0; i < list.GetBSSCount(); ++i) {
        const CNICBSSDescription& entry = list.GetBSS(i);
        SSIDToString(entry.Ssid, ssid);
        sum += ssid.size() + entry.m_ucChannel + entry.m_dwWPAAuthMask;
        for (std::uint8_t b : entry.GetIEs())
            sum += b;
        if (list.FindBSS(entry.MacAddress) < 0)
            __builtin_trap();
    }
    list.GetBSS(list.GetBSSCount());
    [[maybe_unused]] static volatile std::size_t sink;
    sink = sum;
    return 0;
}
