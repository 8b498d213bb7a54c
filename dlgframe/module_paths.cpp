/*
 * Text-only path helpers with no file access. UsableInstallFolder screens the registry install
 * folder. ResourceDllCandidates orders the folder-plus-name paths the resource DLL loader tries.
 * There are also help file paths and the folder browser's acceptance test. FitsBuffer is the
 * single length rule, applied against kPathChars.
 */
#include "dlgframe/module_paths.h"

#include "win/path_rule.h"

namespace olvex::dlgframe {
namespace {

// The '/' is added even when the folder ends in a backslash, giving "C:\fw\/XJVProd.dll". An empty
// folder is skipped so the result never becomes "/name" at the current drive's root. A
// 250-character folder with "/" and a 9-character name makes 260, which does not fit.
void AddCandidate(std::vector<std::wstring>& out, std::wstring_view folder,
                  std::wstring_view name) {
    if (folder.empty())
        return;
    std::wstring path(folder);
    path += L'/';
    path += name;
    if (FitsBuffer(path.size(), static_cast<long long>(kPathChars)))
        out.push_back(std::move(path));
}

// Lowers ASCII letters only; every other character is compared as it is.
wchar_t Lower(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c;
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    }
    return true;
}

}  // namespace

// The size floor of 3 keeps "C:\" from being cut down to "C:". ReadFullPath then applies the
// product path rule, and its fault text becomes the refusal.
win::Verdict<std::wstring> UsableInstallFolder(std::wstring_view value,
                                               std::wstring_view windows_folder) {
    while (value.size() > 3 && value.back() == L'\\')
        value.remove_suffix(1);
    const auto read = win::ReadFullPath(value, win::kSetupFullPathForm);
    if (!read)
        return win::Refuse(std::string(win::PathFaultText(read.reason().fault)));
    // Windows would take "." and ".." steps where the value did not mean.
    if (*read != value)
        return win::Refuse("has a \".\" or \"..\" part");
    // The prefix must end at a backslash or at the value's end. That way "C:\WINDOWSAPPS\Vuvu" is
    // not taken as inside "C:\WINDOWS", while "c:\WINDOWS\system32" is refused without regard to
    // case.
    while (!windows_folder.empty() && windows_folder.back() == L'\\')
        windows_folder.remove_suffix(1);
    if (!windows_folder.empty() && value.size() >= windows_folder.size() &&
        EqualsNoCase(value.substr(0, windows_folder.size()), windows_folder) &&
        (value.size() == windows_folder.size() || value[windows_folder.size()] == L'\\'))
        return win::Refuse("lies in the Windows folder");
    return std::wstring(value);
}

// A zero or negative buffer fits nothing, and that check also makes the unsigned cast exact.
// FitsBuffer(3, 4) is true and (3, 3) is false, as the terminator needs the last character.
bool FitsBuffer(std::size_t length, long long buffer_chars) {
    return buffer_chars > 0 && length < static_cast<unsigned long long>(buffer_chars);
}

// The backslash wins over the colon: "C:\a:b\x.dll" gives "C:\a:b\", and "C:ulmfrm.dll" gives
// "C:".
std::wstring_view FolderOfPath(std::wstring_view file_path) {
    std::size_t cut = file_path.rfind(L'\\');
    if (cut == std::wstring_view::npos)
        cut = file_path.rfind(L':');
    if (cut == std::wstring_view::npos)
        return {};
    return file_path.substr(0, cut + 1);
}

bool IsAbsolutePath(std::wstring_view name) {
    if (name.size() >= 2 && name[1] == L':')
        return true;
    return name.size() >= 2 && name[0] == L'\\' && name[1] == L'\\';
}

// A full path is returned alone, never joined to a folder. Otherwise the order is framework
// folder, program folder, install folder, each passed through AddCandidate's checks.
std::vector<std::wstring> ResourceDllCandidates(const ResourceDllPlaces& places,
                                                std::wstring_view name) {
    std::vector<std::wstring> candidates;
    if (name.empty())
        return candidates;
    if (IsAbsolutePath(name)) {
        if (FitsBuffer(name.size(), static_cast<long long>(kPathChars)))
            candidates.emplace_back(name);
        return candidates;
    }
    if (places.framework_file)
        AddCandidate(candidates, FolderOfPath(*places.framework_file), name);
    if (places.program_file)
        AddCandidate(candidates, FolderOfPath(*places.program_file), name);
    if (places.install_folder)
        AddCandidate(candidates, *places.install_folder, name);
    return candidates;
}

// "C:" gives "C:XJVHelp.CHM", and an empty folder gives the bare name.
std::wstring HelpFilePath(std::wstring_view folder) {
    std::wstring path(folder);
    if (!path.empty() && path.back() != L'\\' && path.back() != L':')
        path += L'\\';
    return path + L"XJVHelp.CHM";
}

std::wstring HelpPopupTopic(std::wstring_view help_file) {
    return std::wstring(help_file) + L"::/popup.txt";
}

}  // namespace olvex::dlgframe

namespace olvex::dlgframe {

// An unknown or zero path length refuses. A 3-character "C:\" is accepted with a buffer of 4 but
// not with a buffer of 2.
bool CanChooseFolder(bool file_system, bool desktop_root, std::optional<std::size_t> path_length,
                     long long buffer_chars) {
    return file_system && !desktop_root && path_length && *path_length > 0 &&
           FitsBuffer(*path_length, buffer_chars);
}

}  // namespace olvex::dlgframe
