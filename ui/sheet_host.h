// What a page asks of the main sheet: the current adapter (as a value view, or as the object the
// page's actions go to), enabling the sheet around a sub-dialog, and the window dialogs belong to.
#pragma once

#include "core/adapter_snapshot.h"

class CNIC;
class CNICProfile;
class QWidget;

class SheetHost {
  public:
    virtual ~SheetHost() = default;
    // The current adapter; the never-attached default object when none is current. Never null.
    virtual CNIC* GetCurrentAdapter() = 0;
    // A value snapshot of the current adapter (no driver request is made for it).
    virtual AdapterSnapshot GetCurrentSnapshot() = 0;
    virtual void EnableSheet(bool enable) = 0;
    virtual bool IsSheetEnabled() const = 0;
    virtual QWidget* GetDialogParent() = 0;
    virtual void ActivatePage(int index) = 0;
    // The Configuration page's default profile for a new network (stored defaults, radio values
    // switched off), and the reload of its profile list after a profile was stored elsewhere.
    virtual void FillDefaultProfile(CNICProfile& profile) = 0;
    virtual void ReloadConfigurationProfiles() = 0;
};
