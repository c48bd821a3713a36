// The installer library as a foreign program sees it: loaded with dlopen from the build folder and
// called by export name, on a simulated machine whose hives lie in one home folder for the whole
// test program (the library keeps the hives it opened for as long as it stays loaded). The test
// opens the same hive files to prepare the machine and to look at what the library did.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/registry_api.h"
#include "platform/registry_key.h"

namespace installer_test {

using Long = std::int32_t;

// The build folder's installer outputs: from CTest's NETPANEL_TEST_BINARY_DIR, else found from
// this program's place (<build>/tests/installer/test_installer).
inline std::filesystem::path BuildFolder() {
    if (const char* folder = std::getenv("NETPANEL_TEST_BINARY_DIR"); folder != nullptr)
        return std::filesystem::path(folder) / "installer";
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return self.parent_path().parent_path().parent_path() / "installer";
}

inline std::filesystem::path LibraryPath() {
    return BuildFolder() / "libNCINST32.so";
}

// The home folder shared by every test of this program, removed at exit.
inline const std::filesystem::path& Home() {
    static const std::filesystem::path home = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "ncinst-test-XXXXXX").string();
        const char* made = ::mkdtemp(pattern.data());
        std::filesystem::path path = made != nullptr ? made : pattern;
        static struct Cleanup {
            std::filesystem::path path;
            ~Cleanup() {
                std::error_code ignored;
                std::filesystem::remove_all(path, ignored);
            }
        } cleanup{path};
        return path;
    }();
    return home;
}

// A loaded copy of a library, freed at the end.
class LoadedLibrary {
  public:
    explicit LoadedLibrary(const std::filesystem::path& path)
        : handle_(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~LoadedLibrary() {
        if (handle_ != nullptr)
            ::dlclose(handle_);
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;
    bool Loaded() const { return handle_ != nullptr; }
    void* Symbol(const char* name) const { return ::dlsym(handle_, name); }
    template <typename Function>
    Function Get(const char* name) const {
        return reinterpret_cast<Function>(Symbol(name));
    }

  private:
    void* handle_;
};

class InstallerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("NETPANEL_HOME", Home().c_str(), 1);
        ::setenv("NETPANEL_CLOCK", "virtual", 1);
        ::setenv("NETPANEL_OS", "xp", 1);
        ::unsetenv("NETPANEL_MACHINE");
        loadLog_ = Home() / "loads.log";
        std::filesystem::remove(loadLog_);
        ::setenv("NETPANEL_LOAD_LOG", loadLog_.c_str(), 1);
        ASSERT_EQ(OpenDefaultHives(Home()), ERROR_SUCCESS);
        // Each test starts from a machine without what the tests change.
        for (const char* path :
             {"System", "Software\\netpanel", "System\\CurrentControlSet\\Control\\Network"})
            DeleteKeyTree(HKEY_LOCAL_MACHINE, path);
        library_ = std::make_unique<LoadedLibrary>(LibraryPath());
        ASSERT_TRUE(library_->Loaded()) << ::dlerror();
    }
    void TearDown() override {
        library_.reset();
        ::unsetenv("NETPANEL_LOAD_LOG");
        CloseHives();
    }

    LoadedLibrary& Library() { return *library_; }

    // What the stand-in system libraries noted as loaded since the test began.
    std::string Loads() const {
        std::ifstream in(loadLog_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // A copy of the installer library alone in a folder of its own, so that nothing it looks for
    // beside itself is there.
    std::filesystem::path LoneLibraryCopy() {
        // A fresh folder each time: a copy still mapped is never overwritten.
        static int copies = 0;
        const std::filesystem::path folder = Home() / ("lone-" + std::to_string(++copies));
        std::filesystem::create_directories(folder);
        const std::filesystem::path copy = folder / "libNCINST32.so";
        std::filesystem::copy_file(LibraryPath(), copy);
        return copy;
    }

    static std::optional<DWORD> Dword(const std::string& path, const char* name) {
        RegistryKey key;
        if (key.Open(HKEY_LOCAL_MACHINE, path) != ERROR_SUCCESS)
            return std::nullopt;
        return key.QueryDword(name);
    }
    static std::optional<std::string> Text(const std::string& path, const char* name) {
        RegistryKey key;
        if (key.Open(HKEY_LOCAL_MACHINE, path) != ERROR_SUCCESS)
            return std::nullopt;
        return key.QueryString(name);
    }
    static bool KeyExists(const std::string& path) {
        RegistryKey key;
        return key.Open(HKEY_LOCAL_MACHINE, path) == ERROR_SUCCESS;
    }
    static void SetText(const std::string& path, const char* name, const std::string& value) {
        RegistryKey key;
        ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, path), ERROR_SUCCESS);
        ASSERT_EQ(key.SetString(name, value), ERROR_SUCCESS);
    }
    static void SetDword(const std::string& path, const char* name, DWORD value) {
        RegistryKey key;
        ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, path), ERROR_SUCCESS);
        ASSERT_EQ(key.SetDword(name, value), ERROR_SUCCESS);
    }

  private:
    std::unique_ptr<LoadedLibrary> library_;
    std::filesystem::path loadLog_;
};

}  // namespace installer_test
