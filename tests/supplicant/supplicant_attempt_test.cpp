// One authentication attempt against the scripted library: binding the adapter by MAC address,
// starting authentication, the status wait, and the status-name table.
#include <gtest/gtest.h>

#include <string>

#include "config/nic_profile.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "supplicant/ac_status_names.h"
#include "supplicant/create_key_method.h"
#include "supplicant/supplicant.h"
#include "tests/support/fake_ac_library.h"

namespace {

// Builds the key method from a profile with key method 1, user alice and password secret. The
// first test expects these to reach the library as AcContextConfigWpa(1) followed by
// AcContextConfigLeapCredentialsA(alice,secret).
std::unique_ptr<CKeyMethod> LeapKeyMethod() {
    CNICProfile profile(2);
    profile.SetKeyMethod(1);
    profile.SetUserName("alice");
    profile.SetPassword("secret");
    return CreateKeyMethod(profile);
}

// Each test starts with the virtual clock at 1000 and two listed adapters, so binding has to skip
// an adapter whose MAC differs.
class SupplicantAttemptTest : public testing::Test {
  protected:
    void SetUp() override {
        // The non-matching ...:07 adapter is added first and ...:01 second. Every listed adapter
        // has its MAC read, which is why binding to ...:01 counts two AcAdapterGetMacAddress
        // calls, and only the match is copied, giving one AcContextCopyHandle.
        library_.AddAdapter({0x00, 0x0B, 0x6B, 0x00, 0x00, 0x07});
        library_.AddAdapter({0x00, 0x0B, 0x6B, 0x00, 0x00, 0x01});
    }

    ScopedVirtualClock clock_{1000};
    FakeAcLibrary library_;
};

TEST_F(SupplicantAttemptTest, BindsTheAdapterWithTheSameMacAndReleasesEverything) {
    {
        // The inner scope destroys the attempt before the call log is read, so the calls made on
        // destruction (stopping authentication, releasing both contexts) fall within what is
        // checked after the block.
        CSupplicant attempt(*FakeAcLibrary::Table());
        ASSERT_TRUE(attempt.SetAdapter("Test adapter", "00-0B-6B-00-00-01"));
        EXPECT_EQ(library_.Count("AcContextCopyHandle"), 1);
        EXPECT_EQ(library_.Count("AcAdapterGetMacAddress"), 2);
        EXPECT_EQ(library_.CallsTo("AcGlobalOpenContextA"),
                  std::vector<std::string>{"AcGlobalOpenContextA(a_string)"});
        ASSERT_TRUE(attempt.SetKeyMethod(LeapKeyMethod(), TRUE));
        ASSERT_TRUE(attempt.setAuthenticationState(TRUE));
        // The global context and the copied adapter handle are kept for the attempt.
        EXPECT_EQ(library_.OpenContexts(), 2u);
    }
    // Taken after the destructor has run, so calls.back() is the last library call the destructor
    // made.
    const std::vector<std::string> calls = library_.Calls();
    EXPECT_EQ(library_.CallsTo("AcContextConfig"),
              (std::vector<std::string>{"AcContextConfigWpa(1)",
                                        "AcContextConfigLeapCredentialsA(alice,secret)"}));
    EXPECT_EQ(library_.Count("AcAdapterAuthenticate(1)"), 1);
    EXPECT_EQ(calls.back(), "AcAdapterAuthenticateStop()") << "destruction stops authentication";
    EXPECT_EQ(library_.OpenContexts(), 0u);
    // The count under "bad release" must be zero as well as the open contexts.
    EXPECT_EQ(library_.Count("bad release"), 0);
}

// Binding fails in four cases: a MAC that is not listed, lower-case text that differs from the
// upper-case formatted MAC, or a forced failure of the global context or of the adapter iteration.
// In every case starting authentication fails too and no context stays open.
TEST_F(SupplicantAttemptTest, FailsToBind) {
    struct Case {
        const char* mac;
        const char* failing;
    } const cases[] = {
        {"00-0B-6B-00-00-02", ""},  // no such adapter
        {"00-0b-6b-00-00-01", ""},  // the text is compared as formatted, upper case
        {"00-0B-6B-00-00-01", "AcGlobalOpenContextA"},
        {"00-0B-6B-00-00-01", "AcIterateAdapters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mac) + " " + c.failing);
        // A fresh library for each case keeps one case's forced failure and open-context count out
        // of the next.
        FakeAcLibrary library;
        library.AddAdapter({0x00, 0x0B, 0x6B, 0x00, 0x00, 0x01});
        // An empty name means the case forces no failure.
        if (*c.failing != '\0')
            library.Fail(c.failing);
        {
            CSupplicant attempt(*FakeAcLibrary::Table());
            EXPECT_FALSE(attempt.SetAdapter("Test adapter", c.mac));
            EXPECT_FALSE(attempt.setAuthenticationState(TRUE));
        }
        EXPECT_EQ(library.OpenContexts(), 0u);
    }
}

// Binding and the key method both succeed here, yet a failure of either the credentials call or
// AcAdapterAuthenticate makes setAuthenticationState(TRUE) return false.
TEST_F(SupplicantAttemptTest, RejectedStartFailsTheAttempt) {
    for (const char* failing : {"AcContextConfigLeapCredentialsA", "AcAdapterAuthenticate"}) {
        FakeAcLibrary library;
        library.AddAdapter({0x00, 0x0B, 0x6B, 0x00, 0x00, 0x01});
        library.Fail(failing);
        CSupplicant attempt(*FakeAcLibrary::Table());
        ASSERT_TRUE(attempt.SetAdapter("Test adapter", "00-0B-6B-00-00-01"));
        ASSERT_TRUE(attempt.SetKeyMethod(LeapKeyMethod(), FALSE));
        EXPECT_FALSE(attempt.setAuthenticationState(TRUE)) << failing;
    }
}

// Each step scripts one answer and checks the returned state together with the current and
// previous states afterwards. Before any status the previous state is 15, so status 13 gives 3, 3,
// 15. Status 33 returns 10 but leaves current at 9 and previous at 4, so a no-change answer does
// not move the states. Status 99, absent from the table, yields 8.
TEST_F(SupplicantAttemptTest, StatusWaitTurnsStatusesIntoStates) {
    CSupplicant attempt(*FakeAcLibrary::Table());
    ASSERT_TRUE(attempt.SetAdapter("Test adapter", "00-0B-6B-00-00-01"));
    ASSERT_TRUE(attempt.SetKeyMethod(LeapKeyMethod(), FALSE));
    struct Step {
        FakeAcLibrary::Answer answer;
        int state;
        int current;  // the attempt's current state afterwards
        int previous;
    } const steps[] = {
        {{13}, 3, 3, 15}, {{18}, 4, 4, 3}, {{19}, 4, 4, 4}, {{0, true}, 9, 9, 4},
        {{33}, 10, 9, 4}, {{10}, 8, 8, 9}, {{72}, 8, 8, 8}, {{99}, 8, 8, 8},
        {{62}, 5, 5, 8},  {{16}, 0, 0, 5}, {{2}, 7, 7, 0},
    };
    for (const Step& step : steps) {
        // Index 1 is the position of the bound ...:01 adapter in the fixture's list.
        library_.Script({step.answer}, 1);
        SCOPED_TRACE(step.answer.number);
        EXPECT_EQ(attempt.WaitStatus(), step.state);
        EXPECT_EQ(attempt.GetCurrentState(), step.current);
        EXPECT_EQ(attempt.GetPreviousState(), step.previous);
    }
    // Status 10 restarted authentication once; every query waited up to 5000 ms.
    EXPECT_EQ(library_.Count("AcAdapterAuthenticate(1)"), 1);
    // Each WaitStatus call issues exactly one AcAdapterQuery with a 5000 ms wait, so the count
    // equals the 11 steps.
    EXPECT_EQ(library_.Count("AcAdapterQuery(5000)"), static_cast<int>(std::size(steps)));
    // Only the copied adapter handle and the global context remain.
    EXPECT_EQ(library_.OpenContexts(), 2u);
}

// The table ends with a catch-all row numbered 0 and named Unknown, 54 rows in all. Numbers
// missing from it (44, 77, -1) resolve to that row, traced and mapped to state 8. Among these
// cases only 33 is untraced.
TEST(AcStatusNamesTest, TableRowsAndLookup) {
    const std::span<const AcStatusName> names = AcStatusNames();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back().number, 0);
    EXPECT_STREQ(names.back().name, "Unknown");
    EXPECT_EQ(names.size(), 54u);
    struct Case {
        int number;
        const char* name;
        bool traced;
        int state;
    } const cases[] = {
        {1, "AcStatusNewAdapter", true, 8},
        {2, "AcStatusRemoveAdapter", true, 7},
        {10, "AcStatus8021xStopped", true, 8},
        {12, "AcStatus8021xGenericSuccess", true, 0},
        {13, "AcStatus8021xConnecting", true, 3},
        {15, "AcStatus8021xHeld", true, 5},
        {16, "AcStatus8021xAuthenticated", true, 0},
        {18, "AcStatus8021xAcquired", true, 4},
        {19, "AcStatus8021xAuthenticating", true, 4},
        {20, "AcStatus8021xLogoff", true, 5},
        {30, "AcStatusSuccess", true, 0},
        {33, "AcStatusNoStatusChange", false, 10},
        {43, "AcErrorKernelOutOfEventHandles", true, 5},
        {51, "AcErrorNullFunctionParamater", true, 5},
        {56, "AcErrorOnlyOneRemoveContext", true, 8},
        {57, "AcErrorOnlyOneStatusContext", true, 5},
        {59, "AcErrorInvalidParameter", true, 8},
        {62, "AcStatus8021xClientPasswordRejected", true, 5},
        {68, "AcStatus8021xSuccessButInvalidKey", true, 5},
        {69, "AcStatus8021xSuccessKeyReceived", true, 0},
        {72, "AcStatus8021xUnknown", true, 8},
        {73, "AcStatus8021xWaitingForKey", true, 8},
        {74, "AcStatus8021xLeapChallengeToApFailed", true, 5},
        {76, "AcStatus8021xIntelAuthenticationTimeout", true, 8},
        {44, "Unknown", true, 8},
        {77, "Unknown", true, 8},
        {-1, "Unknown", true, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_STREQ(FindAcStatusName(c.number).name, c.name);
        EXPECT_EQ(FindAcStatusName(c.number).traced, c.traced);
        // AttemptStateForStatus agrees with WaitStatus in the status-wait test, for example 13 to
        // 3, 62 to 5 and 10 to 8.
        EXPECT_EQ(AttemptStateForStatus(c.number), c.state);
    }
}

// With a null library InitializeLibrary fails, and the trace captured during the call has to name
// the missing 802.1X client library.
TEST(SupplicantLibraryTest, WithoutLibraryNothingRunsAndTheTraceSaysWhy) {
    std::string trace;
    SetTraceCapture([&](std::string_view text) { trace += text; });
    EXPECT_FALSE(CSupplicant::InitializeLibrary(nullptr));
    // The capture is cleared before asserting so that later traces cannot append to this local
    // string after it goes out of scope.
    SetTraceCapture(nullptr);
    EXPECT_NE(trace.find("no 802.1X client library"), std::string::npos) << trace;
}

}  // namespace
