// Recording stand-ins for the desktop services the tray program uses: message boxes, beeps and the
// notification area (which can also play a tray host that goes away and comes back).
#pragma once

#include <utility>
#include <vector>

#include "ui/beep_service.h"
#include "ui/message_box_service.h"
#include "ui/status_icon_backend.h"

class RecordingMessageBoxes final : public MessageBoxService {
  public:
    RecordingMessageBoxes() { previous_ = SetMessageBoxService(this); }
    ~RecordingMessageBoxes() override { SetMessageBoxService(previous_); }
    void Show(QWidget*, const QString& text, MessageBoxIcon icon) override {
        shown.emplace_back(text, icon);
    }
    std::vector<std::pair<QString, MessageBoxIcon>> shown;

  private:
    MessageBoxService* previous_;
};

class RecordingBeeps final : public BeepService {
  public:
    RecordingBeeps() { previous_ = SetBeepService(this); }
    ~RecordingBeeps() override { SetBeepService(previous_); }
    void Beep(int frequencyHz, int durationMs) override {
        beeps.emplace_back(frequencyHz, durationMs);
    }
    std::vector<std::pair<int, int>> beeps;

  private:
    BeepService* previous_;
};

// The notification area as a record of requests. `present` is whether the icon is in the tray.
class FakeStatusIcon final : public StatusIconBackend {
  public:
    struct State {
        bool present = false;
        TrayIconRecord record;
        int adds = 0;
        int modifies = 0;
        int deletes = 0;
        std::vector<QString> balloons;
        bool refuseVersion = false;
        ActionSink action;
        HostRestartSink hostRestart;
    };

    explicit FakeStatusIcon(State& state) : state_(state) {}
    bool Add(const TrayIconRecord& record) override {
        state_.present = true;
        state_.record = record;
        ++state_.adds;
        return true;
    }
    bool Modify(const TrayIconRecord& record) override {
        if (!state_.present)
            return false;
        state_.record = record;
        ++state_.modifies;
        if (record.bBalloon && !record.balloonText.isEmpty())
            state_.balloons.push_back(record.balloonText);
        return true;
    }
    bool Delete() override {
        const bool was = state_.present;
        state_.present = false;
        ++state_.deletes;
        return was;
    }
    bool SetVersion(UINT) override { return !state_.refuseVersion; }
    void SetSinks(ActionSink action, HostRestartSink hostRestart) override {
        state_.action = std::move(action);
        state_.hostRestart = std::move(hostRestart);
    }

  private:
    State& state_;
};

// The tray host goes away (taking every icon with it) and a new one starts.
inline void RestartTrayHost(FakeStatusIcon::State& state) {
    state.present = false;
    if (state.hostRestart)
        state.hostRestart();
}
