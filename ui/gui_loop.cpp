#include "ui/gui_loop.h"

std::unique_ptr<MessageLoop> CreateGuiLoop() {
    // The standalone loop on this thread: messages sent on this thread are handled at once. Its
    // timers are driven by whoever runs the loop; the Qt event loop backend takes over here.
    return std::make_unique<MessageLoop>();
}
