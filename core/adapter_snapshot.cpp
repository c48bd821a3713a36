/*
 * Copies one adapter object into a plain AdapterSnapshot value through its accessors: identity,
 * the static and dynamic properties, the throughput ring, the supplicant state and the TCP/IP
 * settings. The radio state is asked of the adapter only when the caller passes kQuery and the
 * adapter is active. The two predicates compare the copied NDIS values, so they describe the
 * moment of the snapshot rather than the adapter now.
 */
#include "core/adapter_snapshot.h"

#include <algorithm>

#include "adapter/ndis_wlan.h"
#include "adapter/nic.h"

bool AdapterSnapshot::IsConnected() const {
    return mediaState == NdisMediaStateConnected;
}

bool AdapterSnapshot::IsInfrastructure() const {
    return networkMode == Ndis802_11Infrastructure;
}

AdapterSnapshot TakeAdapterSnapshot(CNIC& nic, SnapshotRadio radio) {
    AdapterSnapshot s;
    s.registryKey = nic.GetRegistryKey();
    s.serviceName = nic.GetServiceName();
    s.modelType = nic.GetModelType();
    s.active = nic.IsActive() != FALSE;
    // The order of the && matters: with kSkip or an inactive adapter, IsRadioOn is never called
    // and radioOn stays false.
    s.radioOn = radio == SnapshotRadio::kQuery && s.active && nic.IsRadioOn() != FALSE;

    const CNICStaticProperty& st = nic.GetStaticProperty();
    s.mac = st.m_aucMACAddress;
    s.driverVersion = st.m_strDriverVersion;
    s.driverText = st.m_strDriverText;
    s.firmwareVersion = st.m_strFirmwareVersion;
    s.regulatoryDomain = st.m_wRegulatoryDomain;
    s.channels = st.m_aSupportedChannel;
    s.rates = st.m_auchSupportedRate;
    s.wirelessMode = st.m_dwWirelessMode;
    s.wpaCapable = st.m_bWPACapable != FALSE;
    s.encryptions = st.m_aSupportedEncryption;

    const CNICDynamicProperty& dy = nic.GetDynamicProperty();
    s.mediaState = dy.m_MediaState;
    s.networkMode = dy.m_dwNetworkMode;
    s.ssid = dy.m_strSSID;
    s.bssid = dy.m_aucBSSID;
    s.channel = dy.m_ucCurrentChannel;
    s.txRate = dy.m_ucCurrentTxRate;
    s.rssi = dy.m_lRSSI;
    s.signal = dy.m_ucSignal;
    s.linkQuality = dy.m_ucLinkQuality;
    s.privacy = dy.m_bPrivacyOn != FALSE;
    s.wepStatus = dy.m_dwWEPStatus;
    s.authenticationMode = dy.m_dwAuthenticationMode;
    s.powerMode = dy.m_dwPowerMode;
    s.wzcControl = nic.GetWZCControlState() != FALSE;

    nic.GetLastSample(s.txPerSecond, s.rxPerSecond);
    // The oldest sample sits just after the newest one in the ring.
    const int size = nic.GetThroughputBufSize();
    if (size > 0) {
        // For example, with a ring of 10 and the newest sample at position 3, the oldest is at 4;
        // with the newest at 9, (9 + 1) % 10 wraps to 0.
        const int oldest = (nic.GetThroughputPos() + 1) % size;
        s.txHistory.resize(static_cast<size_t>(size));
        s.rxHistory.resize(static_cast<size_t>(size));
        // Both vectors are first sized to the whole ring so the accessors have room to write, then
        // cut to the count they return; a negative count leaves an empty history.
        s.txHistory.resize(
            static_cast<size_t>(std::max(0, nic.GetTxHistory(oldest, s.txHistory.data()))));
        s.rxHistory.resize(
            static_cast<size_t>(std::max(0, nic.GetRxHistory(oldest, s.rxHistory.data()))));
    }
    if (const CWPASupplicant* supplicant = nic.GetSupplicant()) {
        s.supplicantStatus = supplicant->GetReportedStatus();
        s.supplicantCommand = supplicant->GetCommand();
    }

    const CNICProfileIPSetting& ip = nic.GetIPSetting();
    s.ipValid = ip.m_bIPSettingEnabled != FALSE;
    s.dhcp = ip.m_bDHCP != FALSE;
    // With DHCP the list holds the server-given address and mask, or nothing while that address is
    // 0; without DHCP the profile's list is copied as it stands. Gateways and DNS servers come
    // from the profile in both cases.
    if (s.dhcp) {
        if (nic.GetDhcpIPAddress() != 0)
            s.addresses.push_back({nic.GetDhcpIPAddress(), nic.GetDhcpSubnetMask()});
    } else {
        s.addresses = ip.m_aIPAndMask;
    }
    s.gateways = ip.m_aGateway;
    s.dnsServers = ip.m_aDNS;
    return s;
}
