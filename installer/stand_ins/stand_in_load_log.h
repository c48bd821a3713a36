// The stand-in system libraries note each load in the file NETPANEL_LOAD_LOG names (one module
// name a line), so a test can tell whether a call loaded anything.
#pragma once

void NoteStandInLoad(const char* moduleName);
