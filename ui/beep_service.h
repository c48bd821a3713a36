// Beeps: the controls signal a refused key with a tone of a given pitch and length. The program
// rings the desktop's bell; tests install a recording fake.
#pragma once

class BeepService {
  public:
    virtual ~BeepService() = default;
    virtual void Beep(int frequencyHz, int durationMs) = 0;
};

// The service in use (the desktop bell unless a test installed another); never null.
BeepService& GetBeepService();
// Installs service (not owned; null restores the bell). Returns the previous one.
BeepService* SetBeepService(BeepService* service);
