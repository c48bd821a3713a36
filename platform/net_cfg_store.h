// NetCfgStore: the machine's network configuration (the NT network setup library's and the INetCfg
// interfaces' view): installed network components with their setup class, bind name and the bind
// names they are bound to, plus the configuration's write lock.
//
// Kept in the machine hive under HKLM\System\CurrentControlSet\Control\Network\NetCfg:
//   Components\<id>  "ClassGuid", "BindName", "DisplayName", "Bindings" (REG_MULTI_SZ)
//   KnownAdapters    (REG_MULTI_SZ) bind names of the adapters already bound on arrival
//   WriteLock        "Holder", "Process", "Token"
// The network adapters are the machine's devices of the network class: the keys under
// Control\Class\{4D36E972-E325-11CE-BFC1-08002BE10318} with a "NetCfgInstanceId" (their bind
// name), plus adapters installed through the store. A store seen for the first time holds the
// standard TCP/IP protocol, client and server; like Windows, every protocol, client and service
// is bound to each adapter the first time the adapter is seen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win_types.h"

inline constexpr const char* kNetCfgKeyPath = "System\\CurrentControlSet\\Control\\Network\\NetCfg";
inline constexpr const char* kNetClassKeyPath =
    "System\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}";

// Setup classes in the registry's text form.
inline constexpr std::string_view kNetClassGuid = "{4D36E972-E325-11CE-BFC1-08002BE10318}";
inline constexpr std::string_view kNetClientClassGuid = "{4D36E973-E325-11CE-BFC1-08002BE10318}";
inline constexpr std::string_view kNetServiceClassGuid = "{4D36E974-E325-11CE-BFC1-08002BE10318}";
inline constexpr std::string_view kNetTransClassGuid = "{4D36E975-E325-11CE-BFC1-08002BE10318}";

struct NetComponent {
    std::string id;         // "ms_tcpip"; compared case-insensitively
    std::string classGuid;  // one of the four setup classes above
    std::string bindName;   // adapters: the NetCfgInstanceId
    std::string displayName;
    std::vector<std::string> bindings;  // bind names this component is bound to
    bool hardware = false;              // an adapter of the machine's device keys
};

class NetCfgStore {
  public:
    // Reads the configuration (seeding it on first use). FALSE when the hive cannot be read.
    BOOL Load();
    // Writes the components back in one hive transaction. FALSE when that fails.
    BOOL Save() const;

    const std::vector<NetComponent>& Components() const { return components_; }
    const NetComponent* Find(std::string_view id) const;
    std::vector<const NetComponent*> OfClass(std::string_view classGuid) const;

    // Adds a component (bound as a newly installed component is); the existing one if the id is
    // taken. Returns the component.
    const NetComponent& Add(const NetComponent& component);
    // Removes a component and every binding to its bind name. FALSE if it is not there or is an
    // adapter of the machine's device keys.
    BOOL Remove(std::string_view id);
    // Binding of an upper component to a lower bind name: FALSE when nothing changed.
    BOOL Bind(std::string_view id, std::string_view lowerBindName);
    BOOL Unbind(std::string_view id, std::string_view lowerBindName);
    BOOL IsBound(std::string_view id, std::string_view lowerBindName) const;

    // The write lock, shared by every process of the machine. Acquire waits up to timeoutMs on the
    // calling thread's clock while another live holder has it; on success *token identifies this
    // holder, otherwise *holder names the one that has it. A holder whose process has gone loses
    // the lock.
    static BOOL AcquireWriteLock(DWORD timeoutMs, const std::string& client, std::uint32_t* token,
                                 std::string* holder);
    static void ReleaseWriteLock(std::uint32_t token);
    // The current holder's description, if the lock is held.
    static std::optional<std::string> WriteLockHolder();

  private:
    NetComponent* FindMutable(std::string_view id);
    // Binds the components that bind to adapters (protocols, clients, services) to an adapter.
    void BindAllTo(const std::string& adapterBindName);

    std::vector<NetComponent> components_;
    std::vector<std::string> knownAdapters_;
    std::vector<std::string> removedIds_;
};

// Case-insensitive ASCII comparison used for ids, bind names and class texts.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
