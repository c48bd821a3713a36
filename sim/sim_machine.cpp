/*
 * Runs one simulated machine: it sets the platform version, builds the registry and driver files,
 * and creates one SimDriver per described adapter, plus the services, the RADIUS servers and the
 * authenticator. Machine time is the platform clock minus the start reading, and it never goes
 * backwards. Before answering, most public calls run SyncLocked under the one mutex. SyncLocked
 * plays every timeline action and scan completion that has come due, in time order, and then
 * brings the counters and associations up to now. Device handles route NDIS requests to drivers.
 * The service, IP helper, device restart and authenticator facades read and change the same state
 * under that mutex.
 */
#include "sim/sim_machine.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>

#include "platform/authenticator_transport.h"
#include "platform/case_fold.h"
#include "platform/clock.h"
#include "platform/file_version.h"
#include "platform/private_files.h"
#include "platform/system_paths.h"
#include "platform/trace.h"
#include "sim/machine_registry.h"
#include "sim/ndis_oids.h"
#include "sim/radius/radius_eap_backend.h"

namespace {

// Lowercase names for Describe; a value outside the listed enumerators yields "?".
const char* SecurityName(Security security) {
    switch (security) {
        case Security::kOpen:
            return "open";
        case Security::kWep:
            return "wep";
        case Security::kWpaPsk:
            return "wpa-psk";
        case Security::kWpaEap:
            return "wpa-eap";
        case Security::kWpaNone:
            return "wpa-none";
    }
    return "?";
}

// kG and any value not listed both print as "g".
const char* BandName(Band band) {
    switch (band) {
        case Band::kB:
            return "b";
        case Band::kA:
            return "a";
        case Band::kG:
            break;
    }
    return "g";
}

// Sets a file's modification time to noon (UTC) of a YYYY-MM-DD date.
bool SetFileDate(const std::filesystem::path& path, const std::string& isoDate) {
    // Needs all three numeric fields, or the call fails; the values are not range-checked.
    std::tm date{};
    if (std::sscanf(isoDate.c_str(), "%d-%d-%d", &date.tm_year, &date.tm_mon, &date.tm_mday) != 3) {
        return false;
    }
    // struct tm counts years from 1900 and months from 0, so the parsed values are shifted to
    // match.
    date.tm_year -= 1900;
    date.tm_mon -= 1;
    date.tm_hour = 12;
    // timegm reads the fields as UTC, so the result does not depend on the local time zone. Noon
    // keeps the same calendar day under any offset up to twelve hours.
    const time_t seconds = timegm(&date);
    // The first entry sets the access time and the second the modification time, both to the same
    // instant; with flag 0, symbolic links are followed.
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

std::string ActionText(const TimelineAction& action) {
    using Kind = TimelineAction::Kind;
    // "0x" plus eight hex digits plus the terminator needs 11 bytes, so 16 is enough. It is
    // formatted for every action, though only kFailOid prints it.
    char oid[16];
    std::snprintf(oid, sizeof oid, "0x%08X", action.oid);
    switch (action.kind) {
        case Kind::kUnplug:
            return "unplug adapter " + std::to_string(action.adapter);
        case Kind::kPlug:
            return "plug adapter " + std::to_string(action.adapter);
        case Kind::kAddNetwork:
            return "add network " + FormatMacAddress(action.network.bssid);
        case Kind::kRemoveNetwork:
            return "remove network " + FormatMacAddress(action.bssid);
        case Kind::kSetRssi:
            return "set rssi of " + FormatMacAddress(action.bssid) + " to " +
                   std::to_string(action.rssi);
        case Kind::kFailOid:
            return "fail " + std::to_string(action.count) + " request(s) for " + oid +
                   " on adapter " + std::to_string(action.adapter);
        case Kind::kService:
            return "service " + action.service + (action.running ? " running" : " stopped");
        case Kind::kTraffic:
            return "traffic on adapter " + std::to_string(action.adapter) + ": tx " +
                   std::to_string(action.txBps) + " bit/s, rx " + std::to_string(action.rxBps) +
                   " bit/s";
    }
    return "?";
}

}  // namespace

// Only stores the description; Build does the work, so machines come from Create or FromFile.
SimMachine::SimMachine(MachineDescription desc) : desc_(std::move(desc)) {}

std::unique_ptr<SimMachine> SimMachine::Create(MachineDescription desc, std::string* error,
                                               SimMachineOptions options) {
    std::unique_ptr<SimMachine> machine(new SimMachine(std::move(desc)));
    // A failing step leaves its reason in error, and the half-built machine is destroyed.
    if (!machine->Build(options, error))
        return nullptr;
    return machine;
}

std::unique_ptr<SimMachine> SimMachine::FromFile(const std::string& path, std::string* error,
                                                 SimMachineOptions options) {
    MachineDescription desc;
    // A description that fails to load stops here, and the loader's message is passed on.
    if (!LoadMachineDescription(path, &desc, error))
        return nullptr;
    return Create(std::move(desc), error, options);
}

bool SimMachine::Build(const SimMachineOptions& options, std::string* error) {
    // The version is set and the family cache reset before the family is computed, so family
    // lookups made after this reflect this machine.
    SetMachinePlatformVersion(desc_.version);
    ResetOSFamilyCache();
    family_ = FamilyOfVersion(desc_.version);
    if (options.buildRegistry && !BuildMachineRegistry(desc_, family_, error))
        return false;
    if (options.writeDriverFiles && !WriteDriverFiles(error))
        return false;

    // From here the members shared with the facades and SyncLocked are filled in, so the mutex is
    // held.
    std::lock_guard lock(mutex_);
    // startMs_ is the clock reading that machine time 0 stands for; SyncLocked subtracts it.
    startMs_ = CurrentClock().NowMs();
    lastMs_ = 0;
    networks_ = desc_.networks;
    for (const ServiceDesc& service : desc_.services)
        services_.Install(service);
    // Every adapter loaded here sees the described networks at machine time 0.
    const SimEnvironment env = EnvironmentLocked(0);
    for (const AdapterDesc& adapter : desc_.adapters) {
        // A model with no emulator still gets a SimDriver; its hasDriver() is false, so OpenDevice
        // and the authenticator skip it.
        auto driver = std::make_unique<SimDriver>(adapter, AdapterDeviceName(adapter, family_),
                                                  AdapterRegistryKey(adapter, family_),
                                                  CreateDriverEmulator(adapter.model));
        // Adapters described as absent stay unloaded until a plug action loads them.
        if (adapter.present)
            driver->Load(env);
        drivers_.push_back(std::move(driver));
        // ipRegistered_ runs parallel to drivers_ by index, and each adapter starts registered
        // with the IP helper view.
        ipRegistered_.push_back(true);
    }
    // A non-empty NETPANEL_CAPTURE opens a request capture at that path; if it cannot open, Build
    // fails.
    if (const char* capture = std::getenv("NETPANEL_CAPTURE");
        capture != nullptr && *capture != '\0') {
        if (!capture_.Open(capture, error))
            return false;
    }
    if (options.startRadiusServers && !radius_.Start(desc_, error))
        return false;
    // Networks with a RADIUS server are decided by a real exchange against it; the others by
    // their description.
    authenticator_.SetEapBackendFactory(
        [this](const NetworkDesc& network) -> std::unique_ptr<EapBackend> {
            if (const RadiusServer* server = radius_.Find(network.bssid))
                return std::make_unique<RadiusEapBackend>(server->endpoint(), EapPeerOptions{});
            return MakeDescriptionEapBackend(network);
        });
    // Registers the facades as the current providers. The two flags tell the destructor which
    // registrations it must take back.
    if (options.install) {
        SetCurrentServiceControl(&serviceFacade_);
        SetCurrentIpHelper(&ipFacade_);
        SetCurrentDeviceRestart(&deviceFacade_);
        installed_ = true;
        SetAuthenticatorTransport(&Authenticator::Transport, &authenticator_);
        transportRegistered_ = true;
    }
    return true;
}

SimMachine::~SimMachine() {
    // Calls waiting in the authenticator end first, so taking the registration back never waits
    // for a query that waits on a clock nobody advances any more.
    authenticator_.Shutdown();
    if (transportRegistered_)
        ClearAuthenticatorTransport(&Authenticator::Transport, &authenticator_);
    // Each provider is cleared only while it is still this machine's facade, so a registration
    // made later by another machine is left in place.
    if (installed_) {
        if (CurrentServiceControl() == &serviceFacade_)
            SetCurrentServiceControl(nullptr);
        if (CurrentIpHelper() == &ipFacade_)
            SetCurrentIpHelper(nullptr);
        if (CurrentDeviceRestart() == &deviceFacade_)
            SetCurrentDeviceRestart(nullptr);
    }
}

bool SimMachine::WriteDriverFiles(std::string* error) {
    // Without a simulated home there is nowhere to map Windows paths, so writing nothing counts as
    // success.
    if (GetSimulatedHome().empty())
        return true;  // no simulated drive to write to
    // The 9x family keeps drivers in SYSTEM32\Drivers beside its SYSTEM folder.
    const std::string folder =
        SystemDirectoryOfFamily(family_) + (IsNTFamily(family_) ? "\\Drivers\\" : "32\\Drivers\\");
    for (const AdapterDesc& adapter : desc_.adapters) {
        const std::filesystem::path path = MapWindowsPath(folder + adapter.driverFile);
        const bool folderMade = CreatePrivateFolders(path.parent_path(), nullptr);
        // The four driverVersion parts become both the file and the product version of the image.
        PEImageVersion version;
        const auto& v = adapter.driverVersion;
        version.file = MakeFileVersion(v[0], v[1], v[2], v[3]);
        version.product = version.file;
        // The first failing adapter stops the loop; files already written for earlier adapters
        // remain.
        if (!folderMade || !WriteVersionedPEImage(path, version) ||
            !SetFileDate(path, adapter.driverDate)) {
            *error = path.string() + ": the driver file cannot be written";
            return false;
        }
    }
    return true;
}

// The caller holds mutex_. If the clock reads before startMs_, elapsed time is 0. The max keeps
// time monotonic: with lastMs_ 500 and 480 ms elapsed, now stays 500.
std::uint64_t SimMachine::SyncLocked() {
    const std::uint64_t clock = CurrentClock().NowMs();
    const std::uint64_t now = std::max(lastMs_, clock >= startMs_ ? clock - startMs_ : 0);
    lastMs_ = now;
    // Everything due by now, in time order; a timeline action before a scan due at the same time.
    for (;;) {
        std::optional<std::uint64_t> next;
        if (nextTimeline_ < desc_.timeline.size())
            next = desc_.timeline[nextTimeline_].atMs;
        for (const auto& driver : drivers_) {
            if (auto due = driver->scanDueMs(); due && (!next || *due < *next))
                next = due;
        }
        // Events later than now stay pending for a later sync.
        if (!next || *next > now)
            break;
        // Counters advance to the event time first, so traffic accrues at the old rate and
        // association up to the instant the event changes them.
        for (const auto& driver : drivers_)
            driver->AdvanceCounters(*next);
        const SimEnvironment env = EnvironmentLocked(*next);
        // An instant that is not the timeline entry's belongs to scans. All drivers whose scan is
        // due exactly then complete together.
        if (nextTimeline_ < desc_.timeline.size() && desc_.timeline[nextTimeline_].atMs == *next) {
            const TimelineEntry& entry = desc_.timeline[nextTimeline_++];
            std::string error;
            // The index has already advanced, so a failed action is traced and never retried.
            if (!ApplyLocked(entry.action, *next, &error))
                Trace("wlansim: timeline: %s\n", error.c_str());
        } else {
            for (const auto& driver : drivers_) {
                if (driver->scanDueMs() == *next)
                    driver->CompleteScan(env);
            }
        }
        // The association is re-evaluated after each event, so the next event sees its effect.
        for (const auto& driver : drivers_)
            driver->UpdateAssociation(env);
    }
    // After the last due event, counters and associations are brought up to now itself.
    for (const auto& driver : drivers_)
        driver->AdvanceCounters(now);
    const SimEnvironment env = EnvironmentLocked(now);
    for (const auto& driver : drivers_)
        driver->UpdateAssociation(env);
    return now;
}

std::uint64_t SimMachine::NowMs() {
    std::lock_guard lock(mutex_);
    return SyncLocked();
}

void SimMachine::Tick() {
    std::lock_guard lock(mutex_);
    SyncLocked();
}

std::optional<std::uint64_t> SimMachine::NextEventMs() {
    std::lock_guard lock(mutex_);
    SyncLocked();
    // The same choice of earliest event as in SyncLocked, taken after the sync has consumed
    // everything due; nullopt when nothing is pending.
    std::optional<std::uint64_t> next;
    if (nextTimeline_ < desc_.timeline.size())
        next = desc_.timeline[nextTimeline_].atMs;
    for (const auto& driver : drivers_) {
        if (auto due = driver->scanDueMs(); due && (!next || *due < *next))
            next = due;
    }
    return next;
}

bool SimMachine::Apply(const TimelineAction& action, std::string* error) {
    std::lock_guard lock(mutex_);
    const std::uint64_t now = SyncLocked();
    // The action is applied at the current machine time, outside the timeline. ApplyLocked does
    // not update associations, so that is done here.
    const bool ok = ApplyLocked(action, now, error);
    const SimEnvironment env = EnvironmentLocked(now);
    for (const auto& driver : drivers_)
        driver->UpdateAssociation(env);
    return ok;
}

bool SimMachine::ApplyLocked(const TimelineAction& action, std::uint64_t nowMs,
                             std::string* error) {
    using Kind = TimelineAction::Kind;
    // Only these kinds index drivers_, so only they need the adapter index range-checked.
    const bool adapterAction = action.kind == Kind::kUnplug || action.kind == Kind::kPlug ||
                               action.kind == Kind::kFailOid || action.kind == Kind::kTraffic;
    if (adapterAction &&
        (action.adapter < 0 || static_cast<std::size_t>(action.adapter) >= drivers_.size())) {
        *error = "no adapter " + std::to_string(action.adapter);
        return false;
    }
    // Built at the action time; only a plug uses it, to load the driver.
    const SimEnvironment env = EnvironmentLocked(nowMs);
    auto findNetwork = [&](const MacAddress& bssid) {
        return std::find_if(networks_.begin(), networks_.end(),
                            [&](const NetworkDesc& n) { return n.bssid == bssid; });
    };
    switch (action.kind) {
        case Kind::kUnplug:
            drivers_[action.adapter]->Unplug();
            return true;
        case Kind::kPlug:
            drivers_[action.adapter]->Plug(env);
            return true;
        case Kind::kAddNetwork:
            // A network whose BSSID is already listed is replaced in place rather than added
            // twice.
            if (auto it = findNetwork(action.network.bssid); it != networks_.end()) {
                *it = action.network;
            } else {
                networks_.push_back(action.network);
            }
            return true;
        // Removing or changing the RSSI of an unknown BSSID is an error that leaves the networks
        // unchanged.
        case Kind::kRemoveNetwork:
            if (auto it = findNetwork(action.bssid); it != networks_.end()) {
                networks_.erase(it);
                return true;
            }
            *error = "no network " + FormatMacAddress(action.bssid);
            return false;
        case Kind::kSetRssi:
            if (auto it = findNetwork(action.bssid); it != networks_.end()) {
                it->rssi = action.rssi;
                return true;
            }
            *error = "no network " + FormatMacAddress(action.bssid);
            return false;
        case Kind::kFailOid:
            drivers_[action.adapter]->FailOid(action.oid, action.count);
            return true;
        case Kind::kService:
            // Any service name is passed on; this action itself never fails.
            services_.SetRunning(action.service, action.running);
            return true;
        case Kind::kTraffic:
            drivers_[action.adapter]->SetTraffic(action.txBps, action.rxBps);
            return true;
    }
    // Reached only for a kind not listed above.
    return false;
}

// Opens the first driver that has an emulator, is present and matches the name ignoring case.
// Returns 0 when none qualifies.
std::uint64_t SimMachine::OpenDevice(const std::string& deviceName) {
    std::lock_guard lock(mutex_);
    SyncLocked();
    for (std::size_t i = 0; i < drivers_.size(); ++i) {
        SimDriver& driver = *drivers_[i];
        if (!driver.hasDriver() || !driver.present() ||
            !EqualsFolded(driver.deviceName(), deviceName)) {
            continue;
        }
        // The handle keeps the generation seen at open, so a later unplug or restart makes it
        // stale.
        const std::uint64_t handle = nextHandle_++;
        handles_[handle] = OpenHandle{i, driver.generation(), deviceName};
        return handle;
    }
    return 0;
}

void SimMachine::CloseDevice(std::uint64_t device) {
    std::lock_guard lock(mutex_);
    // Closing an unknown handle does nothing.
    handles_.erase(device);
}

NdisRequestResult SimMachine::Request(std::uint64_t device, bool query, DWORD oid, BYTE* buffer,
                                      DWORD bufferLength) {
    std::lock_guard lock(mutex_);
    const std::uint64_t now = SyncLocked();
    NdisRequestResult result;
    std::string name;
    std::vector<BYTE> input;
    // The set input is copied before the driver handles the request, because the driver may write
    // into the same buffer.
    if (capture_.active() && !query && buffer != nullptr)
        input.assign(buffer, buffer + bufferLength);
    auto it = handles_.find(device);
    if (it == handles_.end()) {
        result.status = NDIS_STATUS_FAILURE;
    } else {
        name = it->second.name;
        SimDriver& driver = *drivers_[it->second.adapter];
        // A handle opened before the device went away answers NDIS_STATUS_ADAPTER_REMOVED, even
        // after the device is back under a new generation.
        if (driver.generation() != it->second.generation || !driver.present()) {
            result.status = NDIS_STATUS_ADAPTER_REMOVED;  // the device went away under this handle
        } else {
            result = driver.Request(EnvironmentLocked(now), query, oid, buffer, bufferLength);
            // The count is clamped to the caller's length before the capture uses it.
            result.bytesWritten = std::min(result.bytesWritten, bufferLength);
            const SimEnvironment env = EnvironmentLocked(now);
            // A request can change a driver's configuration, so every driver's association is
            // re-evaluated at once.
            for (const auto& other : drivers_)
                other->UpdateAssociation(env);
        }
    }
    if (capture_.active()) {
        // Output bytes are recorded only for successful queries; sets and failures record none.
        const DWORD outSize =
            query && result.status == NDIS_STATUS_SUCCESS ? result.bytesWritten : 0;
        capture_.Record(now, name, query, oid, bufferLength, input.data(),
                        static_cast<DWORD>(input.size()), buffer, outSize, result);
    }
    return result;
}

bool SimMachine::StartCapture(const std::string& path, std::string* error) {
    return capture_.Open(path, error);
}

void SimMachine::StopCapture() {
    capture_.Close();
}

// Reads without the lock or a sync; an out-of-range index gives an empty name.
std::string SimMachine::DeviceName(std::size_t adapter) const {
    return adapter < drivers_.size() ? drivers_[adapter]->deviceName() : std::string();
}

std::string SimMachine::RegistryKey(std::size_t adapter) const {
    return adapter < drivers_.size() ? drivers_[adapter]->registryKey() : std::string();
}

bool SimMachine::IsPresent(std::size_t adapter) {
    std::lock_guard lock(mutex_);
    SyncLocked();
    // An out-of-range index counts as not present.
    return adapter < drivers_.size() && drivers_[adapter]->present();
}

DriverState SimMachine::AdapterState(std::size_t adapter) {
    std::lock_guard lock(mutex_);
    SyncLocked();
    // Returns a copy made after the sync; an out-of-range index gives a default DriverState.
    return adapter < drivers_.size() ? drivers_[adapter]->state() : DriverState{};
}

std::vector<NetworkDesc> SimMachine::Networks() {
    std::lock_guard lock(mutex_);
    SyncLocked();
    return networks_;
}

// Out-of-range indexes are ignored; no time sync is needed, because no event reads this flag.
void SimMachine::SetIpRegistered(std::size_t adapter, bool registered) {
    std::lock_guard lock(mutex_);
    if (adapter < ipRegistered_.size())
        ipRegistered_[adapter] = registered;
}

bool SimMachine::RestartAdapter(std::size_t adapter) {
    std::lock_guard lock(mutex_);
    const std::uint64_t now = SyncLocked();
    // Only a present adapter can restart; an unplugged or unknown one reports false.
    if (adapter >= drivers_.size() || !drivers_[adapter]->present())
        return false;
    drivers_[adapter]->Restart(EnvironmentLocked(now));
    return true;
}

// The caller holds the mutex and passes an index in range. A matching id "pci\ven_1&dev_2" with
// instance "3" gives "PCI\VEN_1&DEV_2\NP&3".
std::string SimMachine::InstanceIdLocked(std::size_t adapter) const {
    return UpperCase(drivers_[adapter]->desc().matchingId) + "\\NP&" +
           drivers_[adapter]->desc().instance;
}

LONG SimMachine::ServiceFacade::QueryServiceStatus(const std::string& name,
                                                   SERVICE_STATUS* status) {
    std::lock_guard lock(machine_.mutex_);
    // Each service call syncs first and passes the current machine time, so service state is
    // judged at that moment.
    return machine_.services_.Query(name, machine_.SyncLocked(), status);
}

LONG SimMachine::ServiceFacade::StartService(const std::string& name) {
    std::lock_guard lock(machine_.mutex_);
    return machine_.services_.Start(name, machine_.SyncLocked());
}

LONG SimMachine::ServiceFacade::StopService(const std::string& name, SERVICE_STATUS* status) {
    std::lock_guard lock(machine_.mutex_);
    return machine_.services_.Stop(name, machine_.SyncLocked(), status);
}

LONG SimMachine::ServiceFacade::DeleteService(const std::string& name) {
    std::lock_guard lock(machine_.mutex_);
    // Deleting needs no time, but the sync still plays due timeline actions, which may change
    // services.
    machine_.SyncLocked();
    return machine_.services_.Delete(name);
}

// Lists only adapters that are present and registered with IP, numbered by their index in
// drivers_.
BOOL SimMachine::IpFacade::GetAdaptersInfo(std::vector<IpAdapterInfo>* adapters) {
    std::lock_guard lock(machine_.mutex_);
    machine_.SyncLocked();
    adapters->clear();
    for (std::size_t i = 0; i < machine_.drivers_.size(); ++i) {
        const SimDriver& driver = *machine_.drivers_[i];
        if (!driver.present() || !machine_.ipRegistered_[i])
            continue;
        IpAdapterInfo info;
        info.adapterName = AdapterServiceName(driver.desc(), machine_.family_);
        info.description = driver.desc().description;
        info.address = driver.desc().mac;
        info.index = static_cast<DWORD>(i + 2);  // index 1 is the loopback interface
        adapters->push_back(info);
    }
    return TRUE;
}

// Built on GetAdaptersInfo, which locks and syncs itself. An adapter named X becomes
// "\DEVICE\TCPIP_X" with the same index.
BOOL SimMachine::IpFacade::GetInterfaceInfo(std::vector<IpInterfaceInfo>* interfaces) {
    std::vector<IpAdapterInfo> adapters;
    GetAdaptersInfo(&adapters);
    interfaces->clear();
    for (const IpAdapterInfo& adapter : adapters) {
        interfaces->push_back({adapter.index, "\\DEVICE\\TCPIP_" + adapter.adapterName});
    }
    return TRUE;
}

// Each device lists its full uppercase matching id and, when it has one, the id cut before
// "&REV_": "PCI\VEN_1&DEV_2&REV_01" also yields "PCI\VEN_1&DEV_2".
BOOL SimMachine::DeviceFacade::ListPresentNetDevices(std::vector<NetDeviceInfo>* devices) {
    std::lock_guard lock(machine_.mutex_);
    machine_.SyncLocked();
    devices->clear();
    for (std::size_t i = 0; i < machine_.drivers_.size(); ++i) {
        const SimDriver& driver = *machine_.drivers_[i];
        if (!driver.present())
            continue;
        NetDeviceInfo info;
        info.instanceId = machine_.InstanceIdLocked(i);
        const std::string id = UpperCase(driver.desc().matchingId);
        info.hardwareIds.push_back(id);
        if (auto rev = id.find("&REV_"); rev != std::string::npos)
            info.hardwareIds.push_back(id.substr(0, rev));
        devices->push_back(std::move(info));
    }
    return TRUE;
}

// The search runs under the lock, and the lock is released before RestartAdapter, which takes the
// mutex itself. When several ids match, the last one wins.
BOOL SimMachine::DeviceFacade::RestartDevice(const std::string& instanceId) {
    std::size_t found = machine_.drivers_.size();
    {
        std::lock_guard lock(machine_.mutex_);
        machine_.SyncLocked();
        for (std::size_t i = 0; i < machine_.drivers_.size(); ++i) {
            if (EqualsFolded(machine_.InstanceIdLocked(i), instanceId))
                found = i;
        }
    }
    return found < machine_.drivers_.size() && machine_.RestartAdapter(found) ? TRUE : FALSE;
}

// The caller holds the mutex. Returns the first driver with that MAC that has an emulator, present
// or not.
SimDriver* SimMachine::AuthFacade::DriverLocked(const MacAddress& mac) {
    for (const auto& driver : machine_.drivers_) {
        if (driver->desc().mac == mac && driver->hasDriver())
            return driver.get();
    }
    return nullptr;
}

// Only adapters with an emulator that are present are offered to the authenticator.
std::vector<MacAddress> SimMachine::AuthFacade::PresentAdapters() {
    std::lock_guard lock(machine_.mutex_);
    machine_.SyncLocked();
    std::vector<MacAddress> macs;
    for (const auto& driver : machine_.drivers_) {
        if (driver->hasDriver() && driver->present())
            macs.push_back(driver->desc().mac);
    }
    return macs;
}

std::optional<AuthenticatorHost::AdapterView> SimMachine::AuthFacade::Adapter(
    const MacAddress& mac) {
    std::lock_guard lock(machine_.mutex_);
    machine_.SyncLocked();
    SimDriver* driver = DriverLocked(mac);
    if (driver == nullptr)
        return std::nullopt;
    AdapterView view;
    view.present = driver->present();
    view.generation = driver->generation();
    view.configuration = driver->configuration();
    const DriverState& s = driver->state();
    // A driver that is unconfigured, has no SSID or is in ad hoc mode gets a view with no target
    // network.
    if (!s.configured || s.desiredSsid.empty() || s.infrastructureMode == ndis::kIBSS)
        return view;
    // The driver's WPA mode says which kind of network it authenticates to; any other mode
    // (802.1X over WEP) looks for an EAP network.
    const Security wanted = s.authMode == ndis::kAuthWPAPSK ? Security::kWpaPsk : Security::kWpaEap;
    // Takes the strongest RSSI among the networks in infrastructure mode that the radio hears and
    // whose SSID and security match; on a tie the first listed stays.
    const NetworkDesc* best = nullptr;
    for (const NetworkDesc& net : machine_.networks_) {
        if (net.ssid == s.desiredSsid && net.security == wanted &&
            net.mode == NetworkMode::kInfrastructure && driver->Hears(net) &&
            (best == nullptr || net.rssi > best->rssi)) {
            best = &net;
        }
    }
    if (best != nullptr)
        view.target = *best;
    return view;
}

void SimMachine::AuthFacade::InstallKeys(const MacAddress& mac, const std::vector<BYTE>& ssid) {
    std::lock_guard lock(machine_.mutex_);
    const std::uint64_t now = machine_.SyncLocked();
    // An unknown MAC is ignored. The association is updated at once, so the link follows the keys
    // without waiting for the next sync.
    if (SimDriver* driver = DriverLocked(mac)) {
        driver->InstallKeys(ssid);
        driver->UpdateAssociation(machine_.EnvironmentLocked(now));
    }
}

void SimMachine::AuthFacade::DropKeys(const MacAddress& mac) {
    std::lock_guard lock(machine_.mutex_);
    const std::uint64_t now = machine_.SyncLocked();
    // Dropping keys re-evaluates the association immediately, so a WPA link that depended on them
    // ends now.
    if (SimDriver* driver = DriverLocked(mac)) {
        driver->DropKeys();
        driver->UpdateAssociation(machine_.EnvironmentLocked(now));
    }
}

std::string SimMachine::Describe() {
    std::lock_guard lock(mutex_);
    const std::uint64_t now = SyncLocked();
    std::ostringstream out;
    // A text dump of the machine at the current time; the timeline is listed whole, including
    // entries already played.
    out << "os " << desc_.os << " (family " << family_ << ")\n";
    for (std::size_t i = 0; i < drivers_.size(); ++i) {
        const SimDriver& driver = *drivers_[i];
        const AdapterDesc& a = driver.desc();
        const auto& v = a.driverVersion;
        out << "adapter " << i << ": " << a.model << " \"" << a.description << "\" "
            << FormatMacAddress(a.mac) << (driver.present() ? ", present" : ", unplugged")
            << (a.radio ? ", radio on" : ", radio off") << (a.wpa ? ", wpa" : "")
            << (driver.hasDriver() ? "" : ", no driver") << "\n";
        out << "  key     HKLM\\" << driver.registryKey() << "\n";
        out << "  device  " << driver.deviceName() << "\n";
        out << "  ids     service " << AdapterServiceName(a, family_) << ", matching "
            << a.matchingId << "\n";
        out << "  driver  " << a.driverFile << " " << v[0] << "." << v[1] << "." << v[2] << "."
            << v[3] << " of " << a.driverDate << ", firmware " << a.firmwareVersion
            << ", regulatory domain " << a.regulatoryDomainJson << "\n";
    }
    for (std::size_t i = 0; i < networks_.size(); ++i) {
        const NetworkDesc& n = networks_[i];
        out << "network " << i << ": \"" << std::string(n.ssid.begin(), n.ssid.end()) << "\" "
            << FormatMacAddress(n.bssid) << " channel " << n.channel << " (" << n.frequencyKhz
            << " kHz) " << BandName(n.band) << " "
            << (n.mode == NetworkMode::kAdhoc ? "adhoc" : "infrastructure") << " rssi " << n.rssi
            << " " << SecurityName(n.security) << (n.hidden ? " hidden" : "") << "\n";
    }
    for (const std::string& line : services_.Describe(now))
        out << "service " << line << "\n";
    for (const TimelineEntry& entry : desc_.timeline) {
        out << "at " << entry.atMs << " ms: " << ActionText(entry.action) << "\n";
    }
    return out.str();
}
