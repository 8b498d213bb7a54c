// A fresh folder for one test, removed with everything in it afterwards.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace olvex::testing {

// Owns one temporary folder for its whole lifetime and cannot be copied, so only one object ever
// removes the folder.
class ScratchDir {
  public:
    // The name joins the steady_clock tick count with a process-wide counter, so two folders made
    // in the same tick still differ: stamp 123 gives olvex-test-123-0, then olvex-test-123-1.
    ScratchDir() {
        static std::atomic<unsigned> counter{0};
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        path_ = std::filesystem::temp_directory_path() /
                ("olvex-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        // Owner permissions are added first so that a folder the test made read-only can still be
        // removed; errors are ignored rather than thrown.
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The path of a file inside, as the narrow string the engine's APIs take.
    std::string File(const std::string& name) const { return (path_ / name).string(); }

    std::string Write(const std::string& name, const std::vector<unsigned char>& bytes) const {
        // Parent folders are created, so a name such as "a/b.txt" works; an existing file is
        // overwritten, and write failures are not reported.
        const auto full = path_ / name;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream out(full, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return full.string();
    }
    std::string Write(const std::string& name, const std::string& text) const {
        // The characters are copied as bytes unchanged.
        return Write(name, std::vector<unsigned char>(text.begin(), text.end()));
    }

  private:
    std::filesystem::path path_;
};

inline std::vector<unsigned char> ReadFileBytes(const std::filesystem::path& path) {
    // A file that cannot be opened gives an empty vector.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Puts files back as they were: restored when they existed, removed when not.
class FilesRestored {
  public:
    explicit FilesRestored(std::vector<std::filesystem::path> paths) {
        // Each file is read now; nullopt marks a file that was absent, which is distinct from an
        // empty file.
        for (auto& path : paths) {
            std::optional<std::vector<unsigned char>> bytes;
            if (std::filesystem::exists(path))
                bytes = ReadFileBytes(path);
            saved_.emplace_back(std::move(path), std::move(bytes));
        }
    }
    ~FilesRestored() {
        std::error_code ignored;
        // Each file is always removed first, so one created during the test is gone; only files
        // that existed get their saved bytes written back.
        for (const auto& [path, bytes] : saved_) {
            std::filesystem::remove(path, ignored);
            if (bytes) {
                std::ofstream out(path, std::ios::binary);
                out.write(reinterpret_cast<const char*>(bytes->data()),
                          static_cast<std::streamsize>(bytes->size()));
            }
        }
    }
    FilesRestored(const FilesRestored&) = delete;
    FilesRestored& operator=(const FilesRestored&) = delete;

  private:
    std::vector<std::pair<std::filesystem::path, std::optional<std::vector<unsigned char>>>> saved_;
};

}  // namespace olvex::testing
