/*
 * Snapshots every process-wide setting at construction and writes each one back at destruction, so
 * changes made during the scope's lifetime are undone.
 */
#include "adapter/process_state_scope.h"

#include "adapter/app_identity.h"
#include "adapter/nic.h"
#include "config/random_source.h"

ProcessStateScope::ProcessStateScope(PlatformStateScope::Hives hives)
    : platform_(hives),
      random_(GetRandomSource()),
      appKey_(GetAppRegistryKey()),
      appName_(GetAppName()),
      modelFactory_(GetNICModelFactory()),
      supplicantFactory_(GetSupplicantFactory()),
      statusPeriod_(GetNICStatusPeriod()),
      scanPeriod_(GetNICScanPeriod()),
      waitCursor_(GetWaitCursorHook()),
      registrations_(CNICList::GetRegisteredNICs()) {}

ProcessStateScope::~ProcessStateScope() {
    // Clearing first drops registrations added during the scope before the saved ones are
    // registered again. The setters then run in reverse order of capture, and platform_, being a
    // member, is restored only after this body ends.
    CNICList::ClearRegisteredNICs();
    for (const NICEnumerateInfo& info : registrations_) {
        CNICList::RegisterNIC(info.strMatchingId.c_str(), info.nModelType, info.strText1.c_str(),
                              info.strText2.c_str());
    }
    SetWaitCursorHook(waitCursor_);
    SetNICScanPeriod(scanPeriod_);
    SetNICStatusPeriod(statusPeriod_);
    SetSupplicantFactory(supplicantFactory_);
    SetNICModelFactory(modelFactory_);
    SetAppIdentity(appKey_, appName_);
    SetRandomSource(random_);
}
