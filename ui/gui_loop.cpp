#include "ui/gui_loop.h"

#include "platform/qt/qt_loop_backend.h"

std::unique_ptr<MessageLoop> CreateGuiLoop() {
    // Window timers and sent messages are handled among Qt's own events on the GUI thread: an idle
    // program wakes only when a timer is due or another thread sends.
    return std::make_unique<MessageLoop>(CurrentClock(), std::make_unique<QtLoopBackend>());
}
