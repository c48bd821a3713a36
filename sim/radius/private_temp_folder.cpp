/*
 * Creates a uniquely named temporary folder with mkdtemp, writes files into it through
 * OpenPrivateFile, copies size-bounded files into it, and removes it with all its contents on
 * destruction.
 */
#include "sim/radius/private_temp_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/bounded_file.h"
#include "platform/private_files.h"

std::unique_ptr<PrivateTempFolder> PrivateTempFolder::Create(std::string_view prefix,
                                                             std::string* error) {
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    std::filesystem::path base = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
    // mkdtemp replaces the trailing XXXXXX in place, so afterwards pattern holds the created path.
    std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp makes the folder 0700 under a name nobody else can have taken.
    if (::mkdtemp(pattern.data()) == nullptr) {
        *error =
            "cannot create a private folder under " + base.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<PrivateTempFolder>(pattern);
}

PrivateTempFolder::~PrivateTempFolder() {
    std::error_code ignored;
    // Errors are ignored so the destructor cannot throw.
    std::filesystem::remove_all(m_path, ignored);
}

bool PrivateTempFolder::Write(std::string_view name, std::string_view content,
                              std::string* error) const {
    FILE* file = OpenPrivateFile(File(name), "w", error);
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    // The file is closed even after a short write, and a failed fclose also counts as failure,
    // since buffered data may not have reached the file.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        *error = "cannot write " + File(name).string();
        return false;
    }
    return true;
}

bool PrivateTempFolder::Copy(const std::filesystem::path& from, std::string_view name,
                             std::string* error) const {
    // Certificates and key files are a few KiB; anything near this size is not one.
    constexpr std::size_t kLargestCopied = 1024 * 1024;
    std::string content;
    // A file above the bound, or one that cannot be read, fails here before anything is written
    // into the folder.
    if (!ReadBoundedFile(from.string(), kLargestCopied, &content, error))
        return false;
    return Write(name, content, error);
}
