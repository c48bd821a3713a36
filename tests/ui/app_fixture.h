// Starts the tray program's application object in the test process: in-memory hives, the embedded
// demo machine or one given as JSON, the virtual clock, a fake notification area and a lock folder
// of the test's own.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/registry_api.h"
#include "tests/ui/ui_fakes.h"
#include "ui/pt560_utl_app.h"

inline constexpr char kNoAdaptersMachine[] = R"({"os": "xp", "adapters": [], "networks": []})";

class AppFixture {
  public:
    AppFixture() {
        SetCurrentClock(std::make_shared<VirtualClock>());
        folder_ = std::filesystem::temp_directory_path() /
                  ("netpanel-ui-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
    }
    ~AppFixture() {
        app_.reset();
        CloseHives();
        SetCurrentClock(std::make_shared<RealClock>());
        std::filesystem::remove_all(folder_);
    }
    AppFixture(const AppFixture&) = delete;
    AppFixture& operator=(const AppFixture&) = delete;

    // machineJson empty: the embedded demo machine.
    CPT560UTLApp::StartResult Start(const std::string& machineJson = {}) {
        UseMemoryHives();
        CoreStartupOptions options;
        options.openHives = false;
        options.home = (folder_ / "home").string();
        if (!machineJson.empty()) {
            options.machine = (folder_ / "machine.json").string();
            std::ofstream(options.machine) << machineJson;
        }
        app_ = std::make_unique<CPT560UTLApp>();
        return app_->InitInstance(options, folder_.string(),
                                  std::make_unique<FakeStatusIcon>(tray));
    }
    // A second application object on the same lock.
    CPT560UTLApp::StartResult StartSecond(FakeStatusIcon::State& secondTray) {
        CPT560UTLApp second;
        return second.InitInstance(CoreStartupOptions{}, folder_.string(),
                                   std::make_unique<FakeStatusIcon>(secondTray));
    }

    CPT560UTLApp& App() { return *app_; }
    void Run(DWORD ms) { app_->GetLoop().RunFor(ms); }
    void Reset() { app_.reset(); }

    FakeStatusIcon::State tray;

  private:
    std::filesystem::path folder_;
    std::unique_ptr<CPT560UTLApp> app_;
};
