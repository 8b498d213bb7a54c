#include "olvex/core/special_folders.h"

#include <windows.h>
#include <shlobj.h>

#include <array>

#include "olvex/core/os_utilities.h"
#include "olvex/core/system_path_name.h"
#include "win/ansi_text.h"
#include "win/unique.h"

namespace olvex {
namespace {

constexpr DWORD kFolderBuffer = 4096;

// A folder the system names in UTF-16 as the engine names it; nullopt when
// it has no name the engine can open.
std::optional<std::string> EngineFolder(std::wstring_view folder) {
    SystemName named = EngineSystemPath(folder);
    if (!named)
        return std::nullopt;
    return std::move(*named);
}

HKEY RootKey(ShellFoldersRoot root) {
    return root == ShellFoldersRoot::kCurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

// The "Shell Folders" key, open for reading, closed when it goes.
class ShellFoldersKey {
  public:
    explicit ShellFoldersKey(ShellFoldersRoot root) {
        const std::string path(kShellFoldersKey);
        if (RegOpenKeyExA(RootKey(root), path.c_str(), 0, KEY_READ, key_.put()) != ERROR_SUCCESS)
            key_.release();
    }
    ShellFoldersKey(const ShellFoldersKey&) = delete;
    ShellFoldersKey& operator=(const ShellFoldersKey&) = delete;

    bool IsOpen() const { return static_cast<bool>(key_); }
    std::optional<std::string> Value(std::string_view name) const {
        if (!key_)
            return std::nullopt;
        // The value names are the key's fixed ASCII names.
        const std::wstring value_name(name.begin(), name.end());
        std::array<wchar_t, kFolderBuffer> data{};
        DWORD type = 0;
        // Room for a terminator the value may lack.
        DWORD size = static_cast<DWORD>((kFolderBuffer - 1) * sizeof(wchar_t));
        if (RegQueryValueExW(key_.get(), value_name.c_str(), nullptr, &type,
                             reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS ||
            (type != REG_SZ && type != REG_EXPAND_SZ))
            return std::nullopt;
        return EngineFolder(data.data());
    }

  private:
    win::UniqueKey key_;
};

template <typename Call>
std::optional<std::string> FolderFrom(Call call) {
    std::array<char, kFolderBuffer> buffer{};
    const UINT length = call(buffer.data(), kFolderBuffer);
    if (length == 0 || length >= kFolderBuffer)
        return std::nullopt;
    return std::string(buffer.data(), length);
}

}  // namespace

std::optional<std::string> SystemSpecialFolders::ShellFolder(int csidl) const {
    std::array<wchar_t, kFolderBuffer> buffer{};
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer.data())))
        return std::nullopt;
    return EngineFolder(buffer.data());
}

bool SystemSpecialFolders::ShellFoldersKeyOpens(ShellFoldersRoot root) const {
    return ShellFoldersKey(root).IsOpen();
}

std::optional<std::string> SystemSpecialFolders::ShellFoldersValue(ShellFoldersRoot root,
                                                                   std::string_view name) const {
    return ShellFoldersKey(root).Value(name);
}

std::optional<std::string> SystemSpecialFolders::WindowsFolder() const {
    return FolderFrom([](char* buffer, UINT size) { return GetWindowsDirectoryA(buffer, size); });
}

std::optional<std::string> SystemSpecialFolders::SystemFolder() const {
    return FolderFrom([](char* buffer, UINT size) { return GetSystemDirectoryA(buffer, size); });
}

std::optional<std::string> SystemSpecialFolders::UserName() const {
    // A name, not a place: it has no short form, so a name the code page
    // cannot hold is no name to build a folder from.
    std::array<wchar_t, 257> buffer{};
    DWORD size = static_cast<DWORD>(buffer.size());
    if (!GetUserNameW(buffer.data(), &size))
        return std::nullopt;
    return win::ToAnsiExactly(buffer.data());
}

bool SystemSpecialFolders::IsWin9x() const {
    return IsWin9xPlatform();
}

bool SystemSpecialFolders::IsNt4OrOlder() const {
    return GetWindowsVersionCode() == 6;
}

const SpecialFolderSource& TheSpecialFolders() {
    static const SystemSpecialFolders folders;
    return folders;
}

}  // namespace olvex
