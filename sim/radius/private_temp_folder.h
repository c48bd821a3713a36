// A folder of this process's own under the temporary folder ($TMPDIR, else /tmp), mode 0700, with
// files written 0600. The destructor removes it with everything in it, so a server's keys and a
// peer's passwords do not outlive their run.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

class PrivateTempFolder {
  public:
    // A new, empty folder named after prefix; null with *error set when it cannot be made.
    static std::unique_ptr<PrivateTempFolder> Create(std::string_view prefix, std::string* error);
    explicit PrivateTempFolder(std::filesystem::path path) : m_path(std::move(path)) {}
    ~PrivateTempFolder();
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

    // Writes a file of the folder (created 0600). False with *error set on failure.
    bool Write(std::string_view name, std::string_view content, std::string* error) const;
    // Copies a file into the folder (the copy 0600). False with *error set on failure.
    bool Copy(const std::filesystem::path& from, std::string_view name, std::string* error) const;

    std::filesystem::path File(std::string_view name) const { return m_path / name; }
    const std::filesystem::path& path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};
