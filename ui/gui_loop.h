// The platform message loop of the GUI thread: the one place where the tray program chooses the
// loop backend its adapter objects, adapter list and tray icon timers run on.
#pragma once

#include <memory>

#include "platform/message_loop.h"

// The loop for the calling (GUI) thread, on the current clock.
std::unique_ptr<MessageLoop> CreateGuiLoop();
