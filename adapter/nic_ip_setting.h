// CNICIPSetting: where the platform's TCP/IP stack keeps the adapter's address settings, reading
// them once per status tick (raising kNICEventIPSetting when they change), and writing a profile's
// IP part there followed by a restart of the adapter device. Works on the 2000/XP and 9x families;
// NT 4 has no location and nothing is read or written there.
#pragma once

#include <cstdint>

#include <functional>
#include <string>

#include "config/nic_profile_ip_setting.h"
#include "platform/win_types.h"

// Shown while the adapter device restarts (a wait cursor where a user interface exists).
using WaitCursorHook = std::function<void(bool busy)>;
void SetWaitCursorHook(WaitCursorHook hook);
WaitCursorHook GetWaitCursorHook();

class CNICIPSetting {
  public:
    CNICIPSetting() = default;
    virtual ~CNICIPSetting() = default;
    CNICIPSetting(const CNICIPSetting&) = delete;
    CNICIPSetting& operator=(const CNICIPSetting&) = delete;

    // Raises an adapter event; the adapter object delivers it, the base drops it.
    virtual void Notify(DWORD code);

    // Once per object: the service name and "MatchingDeviceId" of the adapter key, then a first
    // read. FALSE when already set.
    BOOL SetAdapter(const std::string& registryKey);
    // The TCP/IP settings key below HKEY_LOCAL_MACHINE (absolute, leading backslash); FALSE and an
    // empty out when there is none.
    BOOL GetTcpipKey(std::string& out);
    // Re-reads the settings; raises kNICEventIPSetting on any change.
    const CNICProfileIPSetting& UpdateIPSetting();
    // Writes ip (null: nothing) unless it is off or equals what is there; TRUE only when written
    // and the device was restarted.
    BOOL ApplyIPSetting(const CNICProfileIPSetting* ip);
    // Restarts the present network device whose hardware id contains the matching id.
    BOOL RestartDevice();

    const CNICProfileIPSetting& GetIPSetting() const { return m_CurrentIPSetting; }
    DWORD GetDhcpIPAddress() const { return m_dwDhcpIPAddress; }
    DWORD GetDhcpSubnetMask() const { return m_dwDhcpSubnetMask; }
    const std::string& GetMatchingDeviceId() const { return m_strMatchingDeviceId; }

  protected:
    std::string m_strNICServiceName;
    std::string m_strMatchingDeviceId;
    CNICProfileIPSetting m_CurrentIPSetting;
    DWORD m_dwDhcpIPAddress = 0;
    DWORD m_dwDhcpSubnetMask = 0;

  private:
    // What the last read was made under: while the registry stamp, the service name and the
    // family are the same, the TCP/IP values cannot have changed and are not read again.
    std::uint64_t m_registryStamp = 0;
    std::string m_strStampServiceName;
    int m_nStampFamily = -1;

  private:
    BOOL FindTcpipKey9x(std::string& out);
};
