// The TCP/IP part of a profile: whether the profile sets IP at all, DHCP or static addresses, and
// the address helpers (dotted text, validity, default and verified masks).
#pragma once

#include <string>
#include <vector>

#include "platform/win_types.h"

// An address and its mask; the first dotted octet is the most significant byte.
struct LumoIPAndMask {
    DWORD dwIP = 0;
    DWORD dwMask = 0;
    bool operator==(const LumoIPAndMask&) const = default;
};

class CNICProfileIPSetting {
  public:
    CNICProfileIPSetting() = default;
    virtual ~CNICProfileIPSetting() = default;
    CNICProfileIPSetting(const CNICProfileIPSetting&) = default;
    CNICProfileIPSetting& operator=(const CNICProfileIPSetting&) = default;

    virtual BOOL Load(const std::string& path);
    virtual BOOL Save(const std::string& path);

    void Reset();
    void Copy(const CNICProfileIPSetting& other);
    bool operator==(const CNICProfileIPSetting& other) const;
    bool operator!=(const CNICProfileIPSetting& other) const { return !(*this == other); }

    static DWORD IPFromString(const char* text);
    static std::string IPToString(DWORD address);
    static BOOL IsValidIP(DWORD address);
    static DWORD GetDefaultMask(DWORD address);
    static BOOL VerifyIPMask(DWORD address, DWORD mask);

    BOOL m_bIPSettingEnabled = FALSE;
    BOOL m_bDHCP = TRUE;
    std::vector<LumoIPAndMask> m_aIPAndMask;
    std::vector<DWORD> m_aGateway;
    std::vector<DWORD> m_aDNS;

  protected:
    // The part's own load and save, for the whole profile to call without dispatching back to it.
    BOOL LoadIPSetting(const std::string& path);
    BOOL SaveIPSetting(const std::string& path);
};
