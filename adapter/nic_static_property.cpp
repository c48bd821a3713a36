/*
 * Base fallback for reading static adapter properties: it only traces and always returns FALSE.
 */
#include "adapter/nic_static_property.h"

#include "platform/trace.h"

BOOL CNICStaticProperty::UpdateStaticStatus() {
    Trace("error: Inherited UpdateStaticStatus must overwrite this member, and do not call me.");
    return FALSE;
}
