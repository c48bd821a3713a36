// Machine descriptions: parsing and validation never crash or read out of bounds; a description
// that validates builds a machine whose drivers answer their scan list.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registry_api.h"
#include "sim/ndis_oids.h"
#include "sim/sim_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    MachineDescription desc;
    std::string error;
    TimelineAction action;
    // The timeline parser runs on the same text only to check it never crashes; its result is
    // ignored.
    ParseTimelineAction(text, 2, &action, &error);
    // Descriptions that fail to parse or have more than four adapters are skipped.
    if (!ParseMachineDescription(text, &desc, &error) || desc.adapters.size() > 4)
        return 0;
    // The static runs UseMemoryHives once per process, before the first machine is created.
    static const bool hives = (UseMemoryHives(), true);
    (void)hives;
    // The machine is built without driver files, installation or RADIUS servers.
    SimMachineOptions options;
    options.writeDriverFiles = false;
    options.install = false;
    options.startRadiusServers = false;
    auto machine = SimMachine::Create(std::move(desc), &error, options);
    if (!machine)
        return 0;
    for (std::size_t i = 0; i < machine->AdapterCount(); ++i) {
        const std::uint64_t device = machine->OpenDevice(machine->DeviceName(i));
        if (device == 0)
            continue;
        std::uint8_t buffer[1];
        // A one-byte buffer makes this a sizing call whose bytesNeeded gives the whole list size
        // for the second request.
        const NdisRequestResult sizing =
            machine->Request(device, true, ndis::OID_802_11_BSSID_LIST, buffer, sizeof buffer);
        std::string list(sizing.bytesNeeded, '\0');
        machine->Request(device, true, ndis::OID_802_11_BSSID_LIST,
                         reinterpret_cast<std::uint8_t*>(list.data()),
                         static_cast<DWORD>(list.size()));
        machine->CloseDevice(device);
    }
    // Describe walks the whole machine after its devices were used.
    machine->Describe();
    return 0;
}
