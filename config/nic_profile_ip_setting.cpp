/*
 * Keeps a profile's TCP/IP choices, moves them between memory and one registry key, and offers
 * static helpers for dotted text and address checks. Load resets to the defaults, then reads only
 * as deep as the stored flags allow: nothing more when IP setting is off, and no addresses under
 * DHCP. Save mirrors this. It writes addresses as numbered values such as IPAddress0, IPMask0,
 * Geteway0 and DNS0, and leaves out any mask equal to its address's default, which Load derives
 * again. GetDefaultMask and VerifyIPMask both refuse any address IsValidIP rejects.
 */
#include "config/nic_profile_ip_setting.h"

#include <cstdio>

#include "config/registry.h"
#include "platform/registry_api.h"
#include "platform/trace.h"

namespace {

// Builds a value name from a prefix and an index, e.g. "DNS" and 2 give "DNS2".
std::string Indexed(const char* prefix, std::size_t index) {
    return prefix + std::to_string(index);
}

// Reads prefix0, prefix1, ... until the first missing index.
std::vector<DWORD> LoadAddressList(CRegistry& reg, const char* prefix) {
    std::vector<DWORD> list;
    for (std::size_t i = 0;; ++i) {
        const std::string name = Indexed(prefix, i);
        if (!reg.ValueExists(name))
            break;
        list.push_back(reg.GetDWORD(name));
    }
    return list;
}

}  // namespace

// These defaults are what Load assumes for absent values: IP setting off, DHCP on, no addresses.
void CNICProfileIPSetting::Reset() {
    m_bIPSettingEnabled = FALSE;
    m_bDHCP = TRUE;
    m_aIPAndMask.clear();
    m_aGateway.clear();
    m_aDNS.clear();
}

void CNICProfileIPSetting::Copy(const CNICProfileIPSetting& other) {
    // Self copy is skipped because Reset would clear the source before it is read.
    if (&other == this)
        return;
    Reset();
    m_bIPSettingEnabled = other.m_bIPSettingEnabled;
    m_bDHCP = other.m_bDHCP;
    m_aIPAndMask = other.m_aIPAndMask;
    m_aGateway = other.m_aGateway;
    m_aDNS = other.m_aDNS;
}

bool CNICProfileIPSetting::operator==(const CNICProfileIPSetting& other) const {
    if (m_bIPSettingEnabled != other.m_bIPSettingEnabled || m_bDHCP != other.m_bDHCP)
        return false;
    // With IP setting off or DHCP on, the address lists are never stored, so they take no part in
    // equality; two such profiles that differ only in leftover addresses compare equal.
    if (!m_bIPSettingEnabled || m_bDHCP)
        return true;
    return m_aIPAndMask == other.m_aIPAndMask && m_aGateway == other.m_aGateway &&
           m_aDNS == other.m_aDNS;
}

BOOL CNICProfileIPSetting::Load(const std::string& path) {
    return LoadIPSetting(path);
}

BOOL CNICProfileIPSetting::Save(const std::string& path) {
    return SaveIPSetting(path);
}

BOOL CNICProfileIPSetting::LoadIPSetting(const std::string& path) {
    // Resets first so absent values keep their defaults rather than those of an earlier load; a
    // key that cannot be opened also leaves the defaults, with FALSE.
    Reset();
    CRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (!reg.OpenKeyReadOnly(path))
        return FALSE;
    if (reg.ValueExists("IPSettingEnabled"))
        m_bIPSettingEnabled = reg.GetBool("IPSettingEnabled");
    if (!m_bIPSettingEnabled)
        return TRUE;
    if (reg.ValueExists("DHCP"))
        m_bDHCP = reg.GetBool("DHCP");
    if (m_bDHCP)
        return TRUE;
    for (std::size_t i = 0;; ++i) {
        const std::string name = Indexed("IPAddress", i);
        if (!reg.ValueExists(name))
            break;
        LumoIPAndMask entry;
        entry.dwIP = reg.GetDWORD(name);
        const std::string maskName = Indexed("IPMask", i);
        entry.dwMask =
            reg.ValueExists(maskName) ? reg.GetDWORD(maskName) : GetDefaultMask(entry.dwIP);
        m_aIPAndMask.push_back(entry);
    }
    m_aGateway = LoadAddressList(reg, "Geteway");
    m_aDNS = LoadAddressList(reg, "DNS");
    return TRUE;
}

BOOL CNICProfileIPSetting::SaveIPSetting(const std::string& path) {
    // With IP setting off nothing is written; Load then finds no IPSettingEnabled and keeps the
    // setting off.
    if (!m_bIPSettingEnabled)
        return TRUE;
    // The values land together, and a write that fails fails the whole part.
    HiveTransaction transaction;
    CRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (!reg.OpenKey(path, TRUE))
        return FALSE;
    BOOL ok = TRUE;
    // Each write runs even after an earlier one failed, since ok sits on the right of &&; ok still
    // records any failure.
    ok = reg.SetBool("IPSettingEnabled", m_bIPSettingEnabled) && ok;
    // Under DHCP only the enable flag is stored; Load finds no DHCP value and keeps its default
    // TRUE.
    if (m_bDHCP)
        return ok && transaction.Commit();
    ok = reg.SetBool("DHCP", FALSE) && ok;
    for (std::size_t i = 0; i < m_aIPAndMask.size(); ++i) {
        const LumoIPAndMask& entry = m_aIPAndMask[i];
        ok = reg.SetDWORD(Indexed("IPAddress", i), entry.dwIP) && ok;
        if (entry.dwMask != GetDefaultMask(entry.dwIP)) {
            ok = reg.SetDWORD(Indexed("IPMask", i), entry.dwMask) && ok;
        }
    }
    for (std::size_t i = 0; i < m_aGateway.size(); ++i) {
        ok = reg.SetDWORD(Indexed("Geteway", i), m_aGateway[i]) && ok;
    }
    for (std::size_t i = 0; i < m_aDNS.size(); ++i)
        ok = reg.SetDWORD(Indexed("DNS", i), m_aDNS[i]) && ok;
    return ok && transaction.Commit();
}

namespace {

// Reads one decimal number as "%d" does: optional white space and sign, then digits. Values far
// out of range saturate, which the caller refuses anyway. Runs every status cycle, so no sscanf.
bool ReadDecimal(const char*& p, long long& value) {
    // Skips white space as isspace defines it: blank, tab, newline, vertical tab, form feed and
    // carriage return.
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (*p < '0' || *p > '9')
        return false;
    value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // Accumulation stops once value reaches 1000000, so a long run of digits cannot overflow;
        // the digits are still consumed.
        if (value < 1000000)
            value = value * 10 + (*p - '0');
    }
    if (negative)
        value = -value;
    return true;
}

}  // namespace

DWORD CNICProfileIPSetting::IPFromString(const char* text) {
    if (text == nullptr)
        return 0;
    DWORD address = 0;
    const char* p = text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && *p++ != '.')
            return 0;
        long long value;
        if (!ReadDecimal(p, value) || value < 0 || value > 255)
            return 0;
        address = (address << 8) | static_cast<DWORD>(value);
    }
    return address;
}

std::string CNICProfileIPSetting::IPToString(DWORD address) {
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", static_cast<int>(address >> 24),
                  static_cast<int>((address >> 16) & 0xFF), static_cast<int>((address >> 8) & 0xFF),
                  static_cast<int>(address & 0xFF));
    return text;
}

BOOL CNICProfileIPSetting::IsValidIP(DWORD address) {
    const DWORD first = address >> 24;
    const DWORD last = address & 0xFF;
    if (first < 1 || first > 223) {
        Trace("First octet of IP must be between 1 and 223\n");
        return FALSE;
    }
    if (first == 127) {
        Trace("First octet 127 is reserved for loop back\n");
        return FALSE;
    }
    if (last == 0 || last == 255) {
        Trace("Last octet 0 and 255 are reserved for broadcast\n");
        return FALSE;
    }
    return TRUE;
}

DWORD CNICProfileIPSetting::GetDefaultMask(DWORD address) {
    if (!IsValidIP(address))
        return 0;
    const DWORD first = address >> 24;
    if (first < 128)
        return 0xFF000000u;
    if (first < 192)
        return 0xFFFF0000u;
    return 0xFFFFFF00u;
}

BOOL CNICProfileIPSetting::VerifyIPMask(DWORD address, DWORD mask) {
    if (!IsValidIP(address))
        return FALSE;
    if (mask == 0 || (mask & 1u) != 0)
        return FALSE;  // c must be between 1 and 31
    int c = 0;
    // c counts the mask's zero bits from the bottom, and the next check requires every bit above
    // them to be one: 0xFFFFFF00 gives c = 8 and passes, while 0xFFFF0F00 fails.
    while ((mask & (1u << c)) == 0)
        ++c;
    if (mask != ~((1u << c) - 1u))
        return FALSE;  // a one-bit below a zero-bit
    int i = 0;
    while ((address & (1u << i)) == 0)
        ++i;  // the address is non-zero: it is valid
    const DWORD top = address >> 31;
    // p is the highest bit below bit 31 that differs from bit 31, or -1 when none does; i above is
    // the address's lowest set bit.
    int p = -1;
    for (int bit = 30; bit >= 0; --bit) {
        if (((address >> bit) & 1u) != top) {
            p = bit;
            break;
        }
    }
    return i < c && c <= p ? TRUE : FALSE;
}
