/*
 * Copies an adapter's state into plain value structs for the pages. ReadAdapterView takes the
 * dynamic status, the latest traffic sample and the static properties. ReadProfileList takes the
 * profile names in store order and copies of the selected and default profiles. A null adapter
 * yields the structs' default values.
 */
#include "ui/adapter_view.h"

#include "adapter/ndis_wlan.h"
#include "adapter/nic.h"

AdapterView ReadAdapterView(CNIC* adapter) {
    AdapterView view;
    if (adapter == nullptr)
        return view;
    view.bActive = adapter->IsActive() != FALSE;
    const CNICDynamicProperty& dynamic = adapter->GetDynamicProperty();
    // Any media state other than disconnected counts as connected.
    view.bConnected = dynamic.m_MediaState != NdisMediaStateDisconnected;
    view.bInfrastructure = dynamic.m_dwNetworkMode == Ndis802_11Infrastructure;
    view.ucSignal = dynamic.m_ucSignal;
    view.ucLinkQuality = dynamic.m_ucLinkQuality;
    view.ucChannel = dynamic.m_ucCurrentChannel;
    view.ucTxRate = dynamic.m_ucCurrentTxRate;
    view.strSSID = dynamic.m_strSSID;
    view.aucBSSID = dynamic.m_aucBSSID;
    adapter->GetLastSample(view.dwTxPerSecond, view.dwRxPerSecond);
    view.bWZCBusy = adapter->GetWZCControlState() != FALSE;
    const CNICStaticProperty& stat = adapter->GetStaticProperty();
    view.strDriverVersion = stat.m_strDriverVersion;
    view.strDriverDate = stat.m_strDriverText;
    view.strFirmwareVersion = stat.m_strFirmwareVersion;
    view.aucMAC = stat.m_aucMACAddress;
    view.aucSupportedRates = stat.m_auchSupportedRate;
    view.wRegulatoryDomain = stat.m_wRegulatoryDomain;
    return view;
}

ProfileListView ReadProfileList(CNIC* adapter) {
    ProfileListView list;
    if (adapter == nullptr)
        return list;
    const int count = adapter->GetProfileCount();
    for (int i = 0; i < count; ++i)
        list.names.push_back(adapter->GetProfile(i).m_strProfileName);
    list.selected = adapter->GetSelectedProfile();
    list.defaultProfile = adapter->GetDefaultProfile();
    // nSelected comes from the selected profile's name, which makes it an index into names. That
    // works because names was filled from GetProfile(i) in the same order.
    list.nSelected = adapter->FindProfileByName(list.selected.m_strProfileName.c_str());
    return list;
}
