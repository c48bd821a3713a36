// Runs request-channel tests against both transports: the fake endpoint in this process, or the
// same fake served over a Unix socket in a temporary folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "platform/ndis_request.h"
#include "platform/ndis_socket_server.h"
#include "platform/platform_state_scope.h"
#include "tests/support/fake_ndis_endpoint.h"

enum class Transport { kInProcess, kSocket };

inline std::string TransportName(const testing::TestParamInfo<Transport>& info) {
    return info.param == Transport::kInProcess ? "InProcess" : "Socket";
}

// A private temporary folder, removed with its contents.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "npchanXXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

class ChannelTest : public testing::TestWithParam<Transport> {
  protected:
    void SetUp() override {
        if (GetParam() == Transport::kSocket) {
            ASSERT_FALSE(dir_.Path().empty());
            socketPath_ = dir_.File("sim.sock");
            server_ = std::make_unique<NdisSocketServer>(endpoint_, machineMutex_);
            std::string error;
            ASSERT_TRUE(server_->Start(socketPath_, &error)) << error;
            W32N_UseSocketTransport(socketPath_);
        } else {
            W32N_SetInProcessEndpoint(&endpoint_);
        }
    }
    void TearDown() override {
        W32N_ResetTransport();
        server_.reset();
    }

    PlatformStateScope state_;  // puts every process-wide setting back after the test
    FakeNdisEndpoint endpoint_;
    std::mutex machineMutex_;
    TempDir dir_;
    std::string socketPath_;
    std::unique_ptr<NdisSocketServer> server_;
};
