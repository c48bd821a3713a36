// The 802.1X client library's status numbers: their names for the trace, and the attempt state each
// one stands for.
#pragma once

#include <span>

struct AcStatusName {
    int number;
    const char* name;
    bool traced;  // "no status change" comes every few seconds and is not traced
};

// Attempt states, as the status wait returns them.
enum AttemptState : int {
    kAttemptSuccess = 0,
    kAttemptConnecting = 3,
    kAttemptAuthenticating = 4,
    kAttemptFailure = 5,
    kAttemptAdapterRemoved = 7,
    kAttemptInProgress = 8,
    kAttemptCredentialsRequested = 9,
    kAttemptNoChange = 10,
    kAttemptInitial = 15,
};

// Status numbers the supplicant acts on by number.
inline constexpr int kAcStatusRemoveAdapter = 2;
inline constexpr int kAcStatus8021xStopped = 10;
inline constexpr int kAcStatusNoStatusChange = 33;

// Every named status, ending with the row of number 0 named "Unknown".
std::span<const AcStatusName> AcStatusNames();
// The row of a status number; the "Unknown" row for a number that has none.
const AcStatusName& FindAcStatusName(int number);
// The attempt state a status number stands for (credentials requests are no status number).
int AttemptStateForStatus(int number);
