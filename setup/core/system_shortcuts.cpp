/*
 * Creates .lnk shell links and .url Internet shortcuts through the shell's in-process COM objects.
 * Each public function builds the file path with ShortcutPath, holds a ComScope while it works,
 * creates the object with CoCreateInstance and fills it. It then passes the object to Save, which
 * writes it through IPersistFile. The result is E_INVALIDARG when no path can be formed, otherwise
 * the HRESULT of the first failing creation, SetURL or save step.
 */
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
// After objbase.h, whose interface macros it uses.
#include <intshcut.h>

#include "setup/core/setup_text.h"
#include "setup/core/system_utilities.h"
#include "setup/core/win_text.h"
#include "win/com_ptr.h"
#include "win/com_scope.h"

namespace olvex::setup::util {
namespace {

// folder\name with the extension added unless the name carries it.
std::optional<std::u16string> ShortcutPath(std::u16string_view folder, std::u16string_view name,
                                           std::u16string_view extension) {
    std::u16string file(name);
    // The comparison ignores case: "App.LNK" is kept as it is, "App" becomes "App.lnk", and
    // "App.txt" becomes "App.txt.lnk".
    if (file.size() < extension.size() ||
        !EqualsNoCase(std::u16string_view(file).substr(file.size() - extension.size()),
                      extension)) {
        file += extension;
    }
    return AppendPath(folder, file);
}

HRESULT Save(IUnknown* object, const std::u16string& path) {
    win::ComPtr<IPersistFile> file;
    HRESULT result = object->QueryInterface(IID_IPersistFile, file.PutVoid());
    if (SUCCEEDED(result)) {
        // TRUE makes the saved file the object's current file. The result is from whichever step
        // fails first: QueryInterface or Save.
        result = file->Save(W(path), TRUE);
    }
    return result;
}

}  // namespace

HRESULT CreateShortcut(std::u16string_view folder, std::u16string_view name,
                       std::u16string_view target, std::u16string_view arguments,
                       std::u16string_view working_folder, std::u16string_view description,
                       std::u16string_view icon_file, int icon_index) {
    const auto path = ShortcutPath(folder, name, u".lnk");
    if (!path) {
        return E_INVALIDARG;
    }
    // COM for this call; a thread that has it already keeps it as it was.
    const win::ComScope com;
    win::ComPtr<IShellLinkW> link;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IShellLinkW, link.PutVoid());
    if (FAILED(result)) {
        return result;
    }
    const std::u16string target_text(target), arguments_text(arguments),
        working_text(working_folder), description_text(description), icon_text(icon_file);
    // The setters' results are not examined; only creation and saving decide the returned HRESULT.
    link->SetPath(W(target_text));
    link->SetArguments(W(arguments_text));
    // An empty working folder or icon file is not set, which leaves the link's default.
    if (!working_text.empty()) {
        link->SetWorkingDirectory(W(working_text));
    }
    link->SetDescription(W(description_text));
    if (!icon_text.empty()) {
        link->SetIconLocation(W(icon_text), icon_index);
    }
    return Save(link.Get(), *path);
}

HRESULT CreateInternetShortcut(std::u16string_view folder, std::u16string_view name,
                               std::u16string_view address) {
    const auto path = ShortcutPath(folder, name, u".url");
    if (!path) {
        return E_INVALIDARG;
    }
    const win::ComScope com;
    win::ComPtr<IUniformResourceLocatorW> shortcut;
    HRESULT result = CoCreateInstance(CLSID_InternetShortcut, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IUniformResourceLocatorW, shortcut.PutVoid());
    if (FAILED(result)) {
        return result;
    }
    const std::u16string url(address);
    // Unlike the link setters, a failed SetURL stops before anything is saved.
    result = shortcut->SetURL(W(url), 0);
    if (FAILED(result)) {
        return result;
    }
    return Save(shortcut.Get(), *path);
}

}  // namespace olvex::setup::util
