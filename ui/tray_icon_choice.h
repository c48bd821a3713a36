// Which tray icon shows an adapter's state: the application icon while the adapter is not active,
// Not connected while it has no link, Good in ad hoc mode, else by the signal percentage.
#pragma once

#include "core/adapter_snapshot.h"
#include "ui/resource_ids.h"

inline constexpr int kGoodSignal = 60;
inline constexpr int kFairSignal = 30;

constexpr int TrayIconForSignal(bool infrastructure, int signal) {
    if (!infrastructure)
        return IDI_GOOD;
    if (signal == 0 || signal > 100)
        return IDI_NOT_CONNECTED;
    if (signal >= kGoodSignal)
        return IDI_GOOD;
    if (signal >= kFairSignal)
        return IDI_FAIR;
    return IDI_POOR;
}

inline int TrayIconFor(const AdapterSnapshot& adapter) {
    if (!adapter.active)
        return IDI_APP;
    if (!adapter.IsConnected())
        return IDI_NOT_CONNECTED;
    return TrayIconForSignal(adapter.IsInfrastructure(), adapter.signal);
}
