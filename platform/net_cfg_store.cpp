/*
 * Keeps the network configuration in memory between Load and Save. Load reads the component list,
 * or seeds the three standard components when that list is absent, adds the machine's adapters
 * from their device keys, and binds every protocol, client and service to each adapter not yet in
 * KnownAdapters. Add, Remove, Bind and Unbind change only the vectors; Save writes the
 * non-hardware components, deletes the keys of removed ids and stores KnownAdapters in one hive
 * transaction. The static write-lock functions work directly on the WriteLock key and need no
 * loaded store.
 */
#include "platform/net_cfg_store.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <random>

#include "platform/clock.h"
#include "platform/registry_key.h"

namespace {

// One seed row: the values a first-time store gives a component, with empty bindings until Load
// binds it to the adapters.
struct StandardComponent {
    std::string_view id;
    std::string_view classGuid;
    std::string_view bindName;
    std::string_view displayName;
};

// What a fresh Windows 2000/XP machine has installed.
constexpr std::array<StandardComponent, 3> kStandardComponents{{
    {"ms_tcpip", kNetTransClassGuid, "Tcpip", "Internet Protocol (TCP/IP)"},
    {"ms_msclient", kNetClientClassGuid, "LanmanWorkstation", "Client for Microsoft Networks"},
    {"ms_server", kNetServiceClassGuid, "LanmanServer",
     "File and Printer Sharing for Microsoft Networks"},
}};

// Longest sleep between two lock checks; a shorter remaining timeout shortens the last sleep.
constexpr DWORD kLockPollMs = 100;

std::string ComponentsPath() {
    return std::string(kNetCfgKeyPath) + "\\Components";
}
std::string LockPath() {
    return std::string(kNetCfgKeyPath) + "\\WriteLock";
}

// Protocols, clients and services bind to adapters; adapters themselves (the net class) and
// unknown classes do not.
bool BindsToAdapters(std::string_view classGuid) {
    return EqualsIgnoringCase(classGuid, kNetTransClassGuid) ||
           EqualsIgnoringCase(classGuid, kNetClientClassGuid) ||
           EqualsIgnoringCase(classGuid, kNetServiceClassGuid);
}

// Membership is case-insensitive, so "Tcpip" and "TCPIP" count as one binding.
bool Contains(const std::vector<std::string>& names, std::string_view name) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& each) { return EqualsIgnoringCase(each, name); });
}

// Signal 0 only probes: success, or EPERM for a process owned by another user, means the pid
// exists. Pid 0 is treated as gone, which also covers a lock without a "Process" value.
bool ProcessAlive(DWORD pid) {
    return pid != 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

}  // namespace

// std::equal with both ranges compares lengths first, so "ms_tcp" and "ms_tcpip" differ; only A-Z
// are folded, so "MS_TcpIp" equals "ms_tcpip".
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        return lower(x) == lower(y);
    });
}

// Clearing all three vectors first makes a reload replace, not merge with, what an earlier Load or
// edit left.
BOOL NetCfgStore::Load() {
    components_.clear();
    knownAdapters_.clear();
    removedIds_.clear();
    // Opening the root only tests that the machine hive can be read; this is the single FALSE
    // case.
    RegistryKey probe;
    if (probe.Open(HKEY_LOCAL_MACHINE, "") != ERROR_SUCCESS)
        return FALSE;
    probe.Close();

    // The store exists once its component list does (the write lock may be there before).
    RegistryKey list;
    if (list.Open(HKEY_LOCAL_MACHINE, ComponentsPath()) == ERROR_SUCCESS) {
        RegistryKey root;
        if (root.Open(HKEY_LOCAL_MACHINE, kNetCfgKeyPath) == ERROR_SUCCESS)
            knownAdapters_ =
                root.QueryMultiString("KnownAdapters").value_or(std::vector<std::string>{});
        for (const std::string& id : list.SubKeyNames()) {
            RegistryKey key;
            if (key.Open(list.Handle(), id) != ERROR_SUCCESS)
                continue;
            NetComponent component;
            component.id = id;
            component.classGuid = key.QueryString("ClassGuid", 80).value_or("");
            // Missing values fall back: bind name and display name to the id, class to an empty
            // text that matches no class.
            component.bindName = key.QueryString("BindName", 512).value_or(id);
            component.displayName = key.QueryString("DisplayName").value_or(id);
            component.bindings =
                key.QueryMultiString("Bindings").value_or(std::vector<std::string>{});
            components_.push_back(std::move(component));
        }
    } else {
        // With no component list yet, the three standard components start unbound and pick up
        // adapter bindings in the first-time pass below.
        for (const StandardComponent& standard : kStandardComponents) {
            components_.push_back(NetComponent{std::string(standard.id),
                                               std::string(standard.classGuid),
                                               std::string(standard.bindName),
                                               std::string(standard.displayName),
                                               {},
                                               false});
        }
    }

    // The machine's adapters, from its device keys.
    RegistryKey adapters;
    if (adapters.Open(HKEY_LOCAL_MACHINE, kNetClassKeyPath) == ERROR_SUCCESS) {
        for (const std::string& instance : adapters.SubKeyNames()) {
            RegistryKey key;
            if (key.Open(adapters.Handle(), instance) != ERROR_SUCCESS)
                continue;
            const auto bindName = key.QueryString("NetCfgInstanceId", 80);
            // Devices without a bind name are not adapters here; a device whose bind name equals
            // an id already listed is skipped.
            if (!bindName || bindName->empty() || Find(*bindName) != nullptr)
                continue;
            NetComponent adapter;
            // The id falls back to the device key's own name when MatchingDeviceId is missing.
            adapter.id = key.QueryString("MatchingDeviceId", 512).value_or(instance);
            adapter.classGuid = std::string(kNetClassGuid);
            adapter.bindName = *bindName;
            adapter.displayName = key.QueryString("DriverDesc").value_or(adapter.id);
            adapter.hardware = true;
            components_.push_back(std::move(adapter));
        }
    }
    // Adapters seen for the first time get the standard bindings.
    for (const NetComponent* adapter : OfClass(kNetClassGuid)) {
        if (!Contains(knownAdapters_, adapter->bindName)) {
            // Copied so BindAllTo gets a string separate from the components it edits.
            const std::string bindName = adapter->bindName;
            BindAllTo(bindName);
        }
    }
    return TRUE;
}

// Hardware adapters are not written, since Load rebuilds them from the device keys; each FALSE
// return leaves before Commit.
BOOL NetCfgStore::Save() const {
    HiveTransaction transaction;
    RegistryKey root;
    if (root.Create(HKEY_LOCAL_MACHINE, kNetCfgKeyPath) != ERROR_SUCCESS)
        return FALSE;
    root.SetMultiString("KnownAdapters", knownAdapters_);
    RegistryKey list;
    if (list.Create(HKEY_LOCAL_MACHINE, ComponentsPath()) != ERROR_SUCCESS)
        return FALSE;
    // Keys of components removed since Load are deleted; an id re-added by Add is no longer in
    // removedIds_ and is written instead.
    for (const std::string& id : removedIds_)
        DeleteKeyTree(HKEY_LOCAL_MACHINE, ComponentsPath() + "\\" + id);
    for (const NetComponent& component : components_) {
        if (component.hardware)
            continue;
        RegistryKey key;
        if (key.Create(HKEY_LOCAL_MACHINE, ComponentsPath() + "\\" + component.id) != ERROR_SUCCESS)
            return FALSE;
        key.SetString("ClassGuid", component.classGuid);
        key.SetString("BindName", component.bindName);
        key.SetString("DisplayName", component.displayName);
        key.SetMultiString("Bindings", component.bindings);
    }
    return transaction.Commit();
}

const NetComponent* NetCfgStore::Find(std::string_view id) const {
    for (const NetComponent& component : components_) {
        if (EqualsIgnoringCase(component.id, id))
            return &component;
    }
    return nullptr;
}

NetComponent* NetCfgStore::FindMutable(std::string_view id) {
    return const_cast<NetComponent*>(Find(id));
}

std::vector<const NetComponent*> NetCfgStore::OfClass(std::string_view classGuid) const {
    std::vector<const NetComponent*> found;
    for (const NetComponent& component : components_) {
        if (EqualsIgnoringCase(component.classGuid, classGuid))
            found.push_back(&component);
    }
    return found;
}

// Appends without duplicates and records the adapter as known, so a later Load will not bind it
// again.
void NetCfgStore::BindAllTo(const std::string& adapterBindName) {
    for (NetComponent& component : components_) {
        if (BindsToAdapters(component.classGuid) && !Contains(component.bindings, adapterBindName))
            component.bindings.push_back(adapterBindName);
    }
    if (!Contains(knownAdapters_, adapterBindName))
        knownAdapters_.push_back(adapterBindName);
}

// The returned reference points into components_ and stays valid only until that vector next grows
// or shrinks (a later Add, Remove or Load). An existing id wins unchanged.
const NetComponent& NetCfgStore::Add(const NetComponent& component) {
    if (const NetComponent* existing = Find(component.id))
        return *existing;
    // A re-added id must leave removedIds_, or Save would delete its key.
    std::erase_if(removedIds_,
                  [&](const std::string& id) { return EqualsIgnoringCase(id, component.id); });
    NetComponent added = component;
    added.hardware = false;
    if (added.bindName.empty())
        added.bindName = added.id;
    // The caller's bindings are ignored. A protocol, client or service starts bound to every
    // adapter present, e.g. {A, B} on a machine with adapters A and B; other classes start
    // unbound.
    added.bindings.clear();
    if (BindsToAdapters(added.classGuid)) {
        for (const NetComponent* adapter : OfClass(kNetClassGuid))
            added.bindings.push_back(adapter->bindName);
    }
    components_.push_back(std::move(added));
    const NetComponent& result = components_.back();
    // A new adapter gets every protocol, client and service bound to it and joins KnownAdapters.
    // The copies, and the lookup by id afterwards, hold no reference into the component across
    // BindAllTo.
    if (EqualsIgnoringCase(result.classGuid, kNetClassGuid)) {
        const std::string bindName = result.bindName;
        const std::string id = result.id;
        BindAllTo(bindName);
        return *Find(id);
    }
    return result;
}

// Adapters from device keys cannot be removed; store-installed adapters can.
BOOL NetCfgStore::Remove(std::string_view id) {
    const NetComponent* component = Find(id);
    if (component == nullptr || component->hardware)
        return FALSE;
    // Copied before erase_if destroys the component this bind name lives in.
    const std::string bindName = component->bindName;
    removedIds_.push_back(component->id);
    std::erase_if(components_,
                  [&](const NetComponent& each) { return EqualsIgnoringCase(each.id, id); });
    for (NetComponent& other : components_) {
        std::erase_if(other.bindings,
                      [&](const std::string& name) { return EqualsIgnoringCase(name, bindName); });
    }
    // Dropping the bind name means an adapter with that name seen later counts as new and gets the
    // standard bindings.
    std::erase_if(knownAdapters_,
                  [&](const std::string& name) { return EqualsIgnoringCase(name, bindName); });
    return TRUE;
}

// FALSE for an unknown id or an existing binding, so bindings hold no duplicates; the lower bind
// name itself is not checked against any component.
BOOL NetCfgStore::Bind(std::string_view id, std::string_view lowerBindName) {
    NetComponent* component = FindMutable(id);
    if (component == nullptr || Contains(component->bindings, lowerBindName))
        return FALSE;
    component->bindings.emplace_back(lowerBindName);
    return TRUE;
}

BOOL NetCfgStore::Unbind(std::string_view id, std::string_view lowerBindName) {
    NetComponent* component = FindMutable(id);
    if (component == nullptr)
        return FALSE;
    // TRUE when at least one matching entry was erased.
    return std::erase_if(
               component->bindings,
               [&](const std::string& name) { return EqualsIgnoringCase(name, lowerBindName); }) > 0
               ? TRUE
               : FALSE;
}

BOOL NetCfgStore::IsBound(std::string_view id, std::string_view lowerBindName) const {
    const NetComponent* component = Find(id);
    return component != nullptr && Contains(component->bindings, lowerBindName) ? TRUE : FALSE;
}

// Waits on the calling thread's clock, so a virtual clock drives the waits. A lock held by this
// same process counts as live, so a second acquire in one process waits like any other.
BOOL NetCfgStore::AcquireWriteLock(DWORD timeoutMs, const std::string& client, std::uint32_t* token,
                                   std::string* holder) {
    static thread_local std::mt19937 generator{std::random_device{}()};
    Clock& clock = CurrentClock();
    const std::uint64_t start = clock.NowMs();
    for (;;) {
        {
            // The check and the claim share one transaction, which is committed only after the new
            // values are written.
            HiveTransaction transaction;
            RegistryKey lock;
            bool free = lock.Open(HKEY_LOCAL_MACHINE, LockPath()) != ERROR_SUCCESS;
            if (!free) {
                const DWORD pid = lock.QueryDword("Process").value_or(0);
                // A lock whose process has gone is treated as free and overwritten.
                free = !ProcessAlive(pid);
                if (!free && holder != nullptr)
                    *holder = lock.QueryString("Holder").value_or("");
            }
            lock.Close();
            if (free) {
                std::uint32_t mine = 0;
                // Zero is skipped because ReleaseWriteLock reads a missing Token as 0.
                while (mine == 0)
                    mine = generator();
                if (lock.Create(HKEY_LOCAL_MACHINE, LockPath()) != ERROR_SUCCESS)
                    return FALSE;
                lock.SetString("Holder", client);
                lock.SetDword("Process", static_cast<DWORD>(::getpid()));
                lock.SetDword("Token", mine);
                lock.Close();
                if (!transaction.Commit())
                    return FALSE;
                *token = mine;
                return TRUE;
            }
        }
        // With timeout 250, checks run at 0, 100, 200 and 250 ms (the last sleep cut to 50), then
        // FALSE; timeout 0 makes one attempt and never sleeps.
        const std::uint64_t waited = clock.NowMs() - start;
        if (waited >= timeoutMs)
            return FALSE;
        clock.Sleep(static_cast<DWORD>(std::min<std::uint64_t>(kLockPollMs, timeoutMs - waited)));
    }
}

// Deletes the lock only when its Token matches, so a repeated or late release leaves another
// holder's lock in place. A mismatch or a missing key is a silent no-op.
void NetCfgStore::ReleaseWriteLock(std::uint32_t token) {
    HiveTransaction transaction;
    RegistryKey lock;
    if (lock.Open(HKEY_LOCAL_MACHINE, LockPath()) != ERROR_SUCCESS ||
        lock.QueryDword("Token").value_or(0) != token)
        return;
    lock.Close();
    DeleteKeyTree(HKEY_LOCAL_MACHINE, LockPath());
    transaction.Commit();
}

// Reports nothing for a lock whose process is gone, as AcquireWriteLock treats such a lock as
// free; a live lock without a Holder value gives an empty text.
std::optional<std::string> NetCfgStore::WriteLockHolder() {
    RegistryKey lock;
    if (lock.Open(HKEY_LOCAL_MACHINE, LockPath()) != ERROR_SUCCESS ||
        !ProcessAlive(lock.QueryDword("Process").value_or(0)))
        return std::nullopt;
    return lock.QueryString("Holder").value_or("");
}
