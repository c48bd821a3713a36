#include "ui/beep_service.h"

#include <QApplication>

namespace {

// The desktop bell has no pitch or length of its own; the request's tone is only a hint there.
class BellBeepService final : public BeepService {
  public:
    void Beep(int, int) override { QApplication::beep(); }
};

BellBeepService g_bell;
BeepService* g_service = &g_bell;

}  // namespace

BeepService& GetBeepService() {
    return *g_service;
}

BeepService* SetBeepService(BeepService* service) {
    BeepService* previous = g_service;
    g_service = service != nullptr ? service : &g_bell;
    return previous;
}
