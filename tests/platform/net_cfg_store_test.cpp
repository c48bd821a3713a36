// The network configuration store: first-use contents, bindings kept across loads, adapters that
// arrive later, removal, and the write lock shared between processes.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/net_cfg_store.h"
#include "platform/platform_state_scope.h"
#include "platform/registry_key.h"

namespace {

// Two GUID-shaped bind names, used as the NetCfgInstanceId values of two adapters.
constexpr const char* kFirst = "{11111111-0000-0000-0000-000000000001}";
constexpr const char* kSecond = "{11111111-0000-0000-0000-000000000002}";

class NetCfgStoreTest : public ::testing::Test {
  protected:
    // Each test starts from fresh in-memory hives and a virtual clock. Stored bindings and the
    // write lock therefore begin empty, and waits take no real time.
    PlatformStateScope platform_{PlatformStateScope::Hives::kFreshMemory};
    ScopedVirtualClock clock_;

    // Registers an adapter by creating its key under kNetClassKeyPath with a NetCfgInstanceId
    // value. A failed ASSERT here returns from this helper only, and the test goes on.
    static void Adapter(const char* instance, const char* bindName) {
        RegistryKey key;
        ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, std::string(kNetClassKeyPath) + "\\" + instance),
                  ERROR_SUCCESS);
        ASSERT_EQ(key.SetString("NetCfgInstanceId", bindName), ERROR_SUCCESS);
    }
};

TEST_F(NetCfgStoreTest, FirstUseHoldsTheStandardComponentsBoundToEachAdapter) {
    Adapter("0000", kFirst);
    NetCfgStore store;
    // With nothing stored yet, Load binds the tcpip, client and server components to the single
    // adapter. Component ids match regardless of case.
    ASSERT_TRUE(store.Load());
    for (const char* id : {"ms_tcpip", "MS_MSCLIENT", "ms_server"})
        EXPECT_TRUE(store.IsBound(id, kFirst)) << id;
    const auto adapters = store.OfClass(kNetClassGuid);
    ASSERT_EQ(adapters.size(), 1u);
    EXPECT_TRUE(adapters[0]->hardware);
    EXPECT_FALSE(store.Remove(adapters[0]->id));  // devices are not removed here
}

TEST_F(NetCfgStoreTest, UnbindingLastsAndALaterAdapterIsBoundOnFirstSight) {
    Adapter("0000", kFirst);
    {
        NetCfgStore store;
        ASSERT_TRUE(store.Load());
        // The first Unbind changes something and returns true; the second finds nothing left to
        // unbind.
        EXPECT_TRUE(store.Unbind("ms_tcpip", kFirst));
        EXPECT_FALSE(store.Unbind("ms_tcpip", kFirst));
        ASSERT_TRUE(store.Save());
    }
    // An adapter registered after the save gets the standard bindings on the next Load. kFirst
    // keeps its tcpip unbinding and its other bindings.
    Adapter("0001", kSecond);
    NetCfgStore store;
    ASSERT_TRUE(store.Load());
    EXPECT_FALSE(store.IsBound("ms_tcpip", kFirst));
    EXPECT_TRUE(store.IsBound("ms_tcpip", kSecond));
    EXPECT_TRUE(store.IsBound("ms_server", kFirst));
}

TEST_F(NetCfgStoreTest, AddedComponentsBindByClassAndRemovalDropsTheirBindings) {
    Adapter("0000", kFirst);
    NetCfgStore store;
    ASSERT_TRUE(store.Load());
    NetComponent protocol{"x_proto", std::string(kNetTransClassGuid), "", "X", {}, false};
    // A protocol-class component binds to the existing adapter, and its bind name is its id.
    EXPECT_EQ(store.Add(protocol).bindName, "x_proto");
    EXPECT_TRUE(store.IsBound("x_proto", kFirst));
    // A virtual adapter gets the protocols, clients and services bound to it.
    NetComponent virtualAdapter{"x_miniport", std::string(kNetClassGuid), kSecond, "V", {}, false};
    store.Add(virtualAdapter);
    EXPECT_TRUE(store.IsBound("ms_tcpip", kSecond));
    EXPECT_TRUE(store.IsBound("x_proto", kSecond));
    // Removal matches the id regardless of case and drops the adapter's bindings; Save carries
    // that through a new Load.
    ASSERT_TRUE(store.Remove("X_MINIPORT"));
    EXPECT_FALSE(store.IsBound("ms_tcpip", kSecond));
    ASSERT_TRUE(store.Save());
    NetCfgStore again;
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.Find("x_miniport"), nullptr);
    EXPECT_NE(again.Find("x_proto"), nullptr);
}

TEST_F(NetCfgStoreTest, TheWriteLockWaitsItsTimeoutAndAGoneHolderLosesIt) {
    std::uint32_t mine = 0;
    std::string holder;
    // A zero timeout takes the free lock at once, and mine receives the token that later releases
    // it.
    ASSERT_TRUE(NetCfgStore::AcquireWriteLock(0, "first", &mine, &holder));
    EXPECT_EQ(NetCfgStore::WriteLockHolder(), "first");

    const std::uint64_t before = clock_.clock().NowMs();
    std::uint32_t second = 0;
    // Under the virtual clock, the failed wait advances time by exactly 5000 ms, and holder names
    // who has the lock.
    EXPECT_FALSE(NetCfgStore::AcquireWriteLock(5000, "second", &second, &holder));
    EXPECT_EQ(clock_.clock().NowMs() - before, 5000u);
    EXPECT_EQ(holder, "first");

    NetCfgStore::ReleaseWriteLock(second);  // not the holder: nothing happens
    EXPECT_TRUE(NetCfgStore::WriteLockHolder().has_value());
    NetCfgStore::ReleaseWriteLock(mine);
    EXPECT_FALSE(NetCfgStore::WriteLockHolder().has_value());

    // A lock left by a process that has gone is free.
    RegistryKey lock;
    ASSERT_EQ(lock.Create(HKEY_LOCAL_MACHINE, std::string(kNetCfgKeyPath) + "\\WriteLock"),
              ERROR_SUCCESS);
    // Writes a lock by hand whose Process value names no running process. WriteLockHolder then
    // reports no holder, and a zero-timeout acquire succeeds.
    lock.SetString("Holder", "crashed setup");
    lock.SetDword("Process", 0x7FFFFFF0);
    lock.SetDword("Token", 7);
    EXPECT_FALSE(NetCfgStore::WriteLockHolder().has_value());
    EXPECT_TRUE(NetCfgStore::AcquireWriteLock(0, "third", &second, &holder));
}

}  // namespace
