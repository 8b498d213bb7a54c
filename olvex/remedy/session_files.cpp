#include "olvex/remedy/session_files.h"

#include <windows.h>

#include <array>
#include <limits>

#include "olvex/remedy/regedit4.h"
#include "olvex/remedy/session_archive.h"

namespace olvex {

ZipBudget SessionBudget() {
    ZipBudget budget;
    budget.max_directory_bytes = 64u << 20;
    budget.max_entry_bytes = 0xFFFFFFFFu;
    budget.max_total_bytes = std::numeric_limits<std::uint64_t>::max();
    return budget;
}

std::string SessionNameOf(const std::string& archive) {
    const auto slash = archive.find_last_of('\\');
    std::string name = slash == std::string::npos ? archive : archive.substr(slash + 1);
    if (name.size() > 4)
        name.resize(name.size() - 4);
    return name;
}

TemporaryRegistryFile::TemporaryRegistryFile(const std::string& folder) {
    std::array<char, MAX_PATH + 1> name{};
    if (GetTempFileNameA(folder.c_str(), kTemporaryRegistryFilePrefix, 0, name.data()))
        path_ = name.data();
}

TemporaryRegistryFile::~TemporaryRegistryFile() {
    if (!path_.empty())
        DeleteFileA(path_.c_str());
}

MountedHives MountHiveOf(const std::string& key_text) {
    MountedHives hives;
    std::string mount_name;
    if (ExtractHiveMountName(key_text, mount_name))
        EnsureUserHiveLoaded(mount_name, hives);
    return hives;
}

std::optional<std::string> RegistryTextRefusal(const std::vector<std::uint8_t>& text,
                                               const std::string& key_text,
                                               const MultiByteText& mb) {
    const auto parsed = ParseRegedit4(std::string(text.begin(), text.end()));
    if (!parsed.ok)
        return "its registry data cannot be read back (line " + std::to_string(parsed.line) + ": " +
               parsed.error + ")";
    if (!RegistryContainerStaysUnder(parsed, key_text, mb))
        return "its registry data do not belong to " + key_text;
    return std::nullopt;
}

}  // namespace olvex
