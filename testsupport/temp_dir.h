/*
 * Creates a folder with a random name under the system's temporary folder and removes it, with
 * everything in it, when the object goes out of scope. Copying is deleted, so exactly one object
 * owns each folder and its removal.
 */
#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it at the
// end of its scope.

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace fixtures {

class TempDir
{
public:
    TempDir()
    {
        std::random_device entropy;
        // create_directory returns false when the name already exists, so a clash simply draws
        // another random name, up to 100 times.
        for (int attempt = 0; attempt < 100; ++attempt) {
            const auto candidate = std::filesystem::temp_directory_path() /
                                   ("weryfikator-" + std::to_string(entropy()));
            std::error_code ec;
            if (std::filesystem::create_directory(candidate, ec)) {
                path_ = candidate;
                return;
            }
        }
        throw std::filesystem::filesystem_error("cannot create a temporary folder",
                                                std::make_error_code(std::errc::file_exists));
    }
    ~TempDir()
    {
        // The error_code overload keeps the destructor from throwing; a failed removal is ignored.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const
    {
        return path_ / name;
    }

private:
    std::filesystem::path path_;
};

}  // namespace fixtures
