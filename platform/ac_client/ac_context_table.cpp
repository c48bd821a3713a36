/*
 * Keeps every context record in a slot of a vector behind one mutex, and hands out handles that
 * hold the slot number plus one in the low 16 bits and the slot's generation above them. Add
 * reuses released slots from a free list before growing the vector, up to kMaxContexts. Find,
 * NextAdapter and Release all decode a handle through SlotOf, which rejects a slot number out of
 * range, an unused slot or a generation that differs. Release moves the slot to the next
 * generation, so a handle kept after release misses even once the slot is reused.
 */
#include "platform/ac_client/ac_context_table.h"

namespace {

// A handle is (generation << 16) | (slot + 1): the null handle names no slot, and a slot's
// generation changes whenever it is released.
constexpr std::uintptr_t kSlotBits = 16;
constexpr std::uintptr_t kSlotMask = (std::uintptr_t{1} << kSlotBits) - 1;
// Slot numbers run 1 to 4096, so they stay below kSlotMask and the out-of-handles value 0xFFFF
// never names a real slot.
static_assert(AcContextTable::kMaxContexts < kSlotMask);
// The out-of-handles context: a slot number no table slot has.
constexpr std::uintptr_t kOutOfHandlesValue = kSlotMask;

AC_HANDLE ToHandle(std::uintptr_t value) {
    return reinterpret_cast<AC_HANDLE>(value);
}

std::uintptr_t ValueOf(AC_HANDLE handle) {
    return reinterpret_cast<std::uintptr_t>(handle);
}

// Generations wrap within the bits left above the slot number, and are never 0.
std::uint32_t NextGeneration(std::uint32_t generation) {
    // The top bit of the handle is left out of the generation; a generation is also capped at 32
    // bits because Slot stores it in a uint32, so on a 64-bit build 0xFFFFFFFF wraps to 1.
    constexpr std::uintptr_t kGenerationLimit =
        (std::uintptr_t{1} << (sizeof(std::uintptr_t) * 8 - kSlotBits - 1)) - 1;
    const std::uintptr_t next = generation + std::uintptr_t{1};
    return next > kGenerationLimit || next > 0xFFFFFFFFu ? 1u : static_cast<std::uint32_t>(next);
}

}  // namespace

AC_HANDLE AcContextTable::OutOfHandles() {
    return ToHandle(kOutOfHandlesValue);
}

AC_HANDLE AcContextTable::Add(AcContextRecord record) {
    std::lock_guard lock(mutex_);
    std::size_t index = 0;
    if (!free_.empty()) {
        // Freed slots are reused last-released-first.
        index = free_.back();
        free_.pop_back();
    } else if (slots_.size() < kMaxContexts) {
        index = slots_.size();
        slots_.emplace_back();
    } else {
        // Past the limit every caller gets the same out-of-handles value, and Release ignores it
        // because 0xFFFF exceeds slots_.size().
        return OutOfHandles();
    }
    Slot& slot = slots_[index];
    slot.used = true;
    slot.record = std::move(record);
    // Example: slot index 2 at generation 3 gives (3 << 16) | 3 = 0x30003.
    return ToHandle((std::uintptr_t{slot.generation} << kSlotBits) | (index + 1));
}

AC_HANDLE AcContextTable::AddStatus(std::int32_t status) {
    AcContextRecord record;
    record.type = AC_CONTEXT_STATUS;
    record.status = status;
    return Add(std::move(record));
}

AcContextTable::Slot* AcContextTable::SlotOf(AC_HANDLE handle) {
    const std::uintptr_t value = ValueOf(handle);
    const std::uintptr_t number = value & kSlotMask;
    // Slot number 0 covers the null handle; SlotOf itself does not lock, so callers hold mutex_.
    if (number == 0 || number > slots_.size())
        return nullptr;
    Slot& slot = slots_[number - 1];
    if (!slot.used || (value >> kSlotBits) != slot.generation)
        return nullptr;
    return &slot;
}

std::optional<AcContextRecord> AcContextTable::Find(AC_HANDLE handle) {
    // The out-of-handles value is answered without the lock, as a status record built on the spot,
    // since no slot holds it.
    if (handle == OutOfHandles()) {
        AcContextRecord record;
        record.type = AC_CONTEXT_STATUS;
        record.status = ac_status::kOutOfHandles;
        return record;
    }
    std::lock_guard lock(mutex_);
    if (Slot* slot = SlotOf(handle))
        return slot->record;
    return std::nullopt;
}

std::optional<ac_wire::Mac> AcContextTable::NextAdapter(AC_HANDLE iterator) {
    std::lock_guard lock(mutex_);
    Slot* slot = SlotOf(iterator);
    if (slot == nullptr || slot->record.type != AC_CONTEXT_ITERATOR)
        return std::nullopt;
    AcContextRecord& r = slot->record;
    if (r.next >= r.adapters.size())
        return std::nullopt;
    // Reading and advancing under the same lock means two callers never get the same adapter.
    return r.adapters[r.next++];
}

void AcContextTable::Release(AC_HANDLE handle) {
    std::lock_guard lock(mutex_);
    Slot* slot = SlotOf(handle);
    if (slot == nullptr)
        return;
    slot->used = false;
    // Clearing the record frees the iterator's adapter list; the new generation makes the handle
    // just released miss from now on.
    slot->record = {};
    slot->generation = NextGeneration(slot->generation);
    free_.push_back(static_cast<std::size_t>(slot - slots_.data()));
}
