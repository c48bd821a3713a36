// The network configuration object of the COM runtime stand-in: INetCfg with INetCfgLock, its
// components (INetCfgComponent with INetCfgComponentBindings), their enumeration and the class
// setup object, all over a NetCfgStore. Changes stay in the object until Apply writes them; the
// write lock is the store's, shared by every process of the machine.
#pragma once

#include "platform/net_cfg_com.h"

// Creates the network configuration object and returns the interface iid of it in *object
// (E_NOINTERFACE for an interface it does not have). The caller owns one reference.
HRESULT CreateNetCfgObject(const IID& iid, void** object);

// Text returned through an LPWSTR out parameter: allocated as the COM task allocator does, freed
// with CoTaskMemFree (FreeComText).
LPWSTR AllocComText(std::string_view text);
void FreeComText(void* text);
