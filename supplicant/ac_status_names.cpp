/*
 * Gives the 802.1X client library's status numbers a name, a trace flag and an attempt state, all
 * from two constant tables. FindAcStatusName searches kNames one row at a time and falls back to
 * its last row, number 0 named "Unknown". AttemptStateForStatus scans kStates for the first
 * inclusive range that holds the number and otherwise answers in progress. Neither function keeps
 * state, so calls can come in any order.
 */
#include "supplicant/ac_status_names.h"

#include <algorithm>

namespace {

// The "Unknown" row must stay last: FindAcStatusName searches only the rows before it and returns
// it when nothing matches. Status 33 is the only row with traced false.
constexpr AcStatusName kNames[] = {
    {1, "AcStatusNewAdapter", true},
    {2, "AcStatusRemoveAdapter", true},
    {3, "AcStatusNotAssociated", true},
    {4, "AcStatusNotConnected", true},
    {10, "AcStatus8021xStopped", true},
    {11, "AcStatus8021xGenericInvalid", true},
    {12, "AcStatus8021xGenericSuccess", true},
    {13, "AcStatus8021xConnecting", true},
    {14, "AcStatus8021xDisconnected", true},
    {15, "AcStatus8021xHeld", true},
    {16, "AcStatus8021xAuthenticated", true},
    {18, "AcStatus8021xAcquired", true},
    {19, "AcStatus8021xAuthenticating", true},
    {20, "AcStatus8021xLogoff", true},
    {30, "AcStatusSuccess", true},
    {31, "AcStatusEventAttached", true},
    {32, "AcStatusEventDetached", true},
    {33, "AcStatusNoStatusChange", false},
    {40, "AcErrorBufferTooSmall", true},
    {41, "AcErrorFailure", true},
    {42, "AcErrorInitializationFailure", true},
    {43, "AcErrorKernelOutOfEventHandles", true},
    {45, "AcErrorNoMoreAdapters", true},
    {46, "AcErrorNotAdapterContext", true},
    {47, "AcErrorNotCorrectContext", true},
    {48, "AcErrorNotCorrectContextForEvent", true},
    {49, "AcErrorNotGlobalContext", true},
    {50, "AcErrorNotIteratorContext", true},
    {51, "AcErrorNullFunctionParamater", true},
    {52, "AcErrorNullContext", true},
    {53, "AcErrorOnlyOneCredentialsContext", true},
    {54, "AcErrorOnlyOneGlobalContext", true},
    {55, "AcErrorOnlyOneIteratorContext", true},
    {56, "AcErrorOnlyOneRemoveContext", true},
    {57, "AcErrorOnlyOneStatusContext", true},
    {59, "AcErrorInvalidParameter", true},
    {60, "AcStatus8021xClientGenericRejected", true},
    {61, "AcStatus8021xClientIdentityRejected", true},
    {62, "AcStatus8021xClientPasswordRejected", true},
    {63, "AcStatus8021xEapMethodRejected", true},
    {64, "AcStatus8021xInvalidServerCertificate", true},
    {65, "AcStatus8021xInvalidServerGeneric", true},
    {66, "AcStatus8021xInvalidServerIdentity", true},
    {67, "AcStatus8021xNoAAAServer", true},
    {68, "AcStatus8021xSuccessButInvalidKey", true},
    {69, "AcStatus8021xSuccessKeyReceived", true},
    {70, "AcStatus8021xTlsCertificateRejected", true},
    {71, "AcStatus8021xUnexpectedEarlySuccess", true},
    {72, "AcStatus8021xUnknown", true},
    {73, "AcStatus8021xWaitingForKey", true},
    {74, "AcStatus8021xLeapChallengeToApFailed", true},
    {75, "AcStatus8021xRogueAuthenticationTimeout", true},
    {76, "AcStatus8021xIntelAuthenticationTimeout", true},
    {0, "Unknown", true},
};

// Status numbers that end an attempt as failed, succeeded, or give another fixed state; every
// number not listed means the attempt is still in progress.
struct StateRange {
    // Both bounds are inclusive, so {14, 15} covers 14 and 15, and a single number has first equal
    // to last.
    int first;
    int last;
    int state;
};

// The ranges do not overlap, so their order does not change any answer. Numbers that fall in no
// range, such as 1, 3, 4, 17, 44, 56, 58, 59, 72, 73, 75 and 76, reach the in-progress fallback.
constexpr StateRange kStates[] = {
    {2, 2, kAttemptAdapterRemoved},
    // 10: the library stopped; authentication is restarted.
    {10, 10, kAttemptInProgress},
    {11, 11, kAttemptFailure},
    {12, 12, kAttemptSuccess},
    {13, 13, kAttemptConnecting},
    {14, 15, kAttemptFailure},
    {16, 16, kAttemptSuccess},
    {18, 19, kAttemptAuthenticating},
    {20, 20, kAttemptFailure},
    {30, 30, kAttemptSuccess},
    {31, 32, kAttemptFailure},
    {33, 33, kAttemptNoChange},
    {40, 43, kAttemptFailure},
    {45, 55, kAttemptFailure},
    {57, 57, kAttemptFailure},
    {60, 68, kAttemptFailure},
    {69, 69, kAttemptSuccess},
    {70, 71, kAttemptFailure},
    {74, 74, kAttemptFailure},
};

}  // namespace

// The span covers the whole table, the trailing "Unknown" row included.
std::span<const AcStatusName> AcStatusNames() {
    return kNames;
}

const AcStatusName& FindAcStatusName(int number) {
    // Stopping the search one row short means the "Unknown" row is never matched by its own
    // number; a search for 0 still ends there through the fallback.
    const auto* end = std::end(kNames) - 1;  // the "Unknown" row
    const auto* row = std::find_if(std::begin(kNames), end,
                                   [number](const AcStatusName& r) { return r.number == number; });
    // Example: 44 has no row, so find_if returns end and the caller gets the "Unknown" row, with
    // traced true.
    return row != end ? *row : *end;
}

int AttemptStateForStatus(int number) {
    for (const StateRange& range : kStates) {
        if (number >= range.first && number <= range.last)
            return range.state;
    }
    // Example: 56 lies between the ranges {45, 55} and {57, 57}, so it answers kAttemptInProgress.
    return kAttemptInProgress;
}
