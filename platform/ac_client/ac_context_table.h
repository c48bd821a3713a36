// The library's contexts: every handle it gives out names one slot of this table and that slot's
// generation, so a released, forged or stale handle finds nothing instead of freed memory. The
// handle's bits are never dereferenced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/ac_client/ac_client_api.h"
#include "platform/authenticator_wire.h"

struct AcContextRecord {
    std::int32_t type = AC_CONTEXT_NONE;
    ac_wire::Mac mac{};                  // adapter and credentials-request contexts
    std::int32_t status = 0;             // status contexts
    std::vector<ac_wire::Mac> adapters;  // iterator: the adapters listed
    std::size_t next = 0;                // iterator: the next one to hand out
};

class AcContextTable {
  public:
    // More live contexts than this and the table hands out kOutOfHandles, a status context that
    // is never released.
    static constexpr std::size_t kMaxContexts = 4096;
    static AC_HANDLE OutOfHandles();

    AC_HANDLE Add(AcContextRecord record);
    AC_HANDLE AddStatus(std::int32_t status);
    // A copy of the context, or nullopt for the null handle and handles that name none.
    std::optional<AcContextRecord> Find(AC_HANDLE handle);
    // The iterator's next adapter (advancing it); nullopt at the end or for a non-iterator.
    std::optional<ac_wire::Mac> NextAdapter(AC_HANDLE iterator);
    void Release(AC_HANDLE handle);

  private:
    struct Slot {
        std::uint32_t generation = 1;
        bool used = false;
        AcContextRecord record;
    };
    // The slot a handle names, with the mutex held; null when it names none.
    Slot* SlotOf(AC_HANDLE handle);

    std::mutex mutex_;
    std::vector<Slot> slots_;
    std::vector<std::size_t> free_;
};
