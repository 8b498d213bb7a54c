/*
 * Picks a file or folder through the shell's browse dialog, or through whatever chooser a
 * ScopedFolderChooser has installed; CurrentFolderChooser returns the installed one, else the
 * shell one. Scopes stack: each remembers the chooser before it and puts it back on destruction,
 * so nested scopes must end in reverse order.
 */
#include "client/main/exclusions/folder_chooser.h"

#include <shlobj.h>

#include "client/common/ansi_text.h"
#include "win/unique.h"

namespace olvex {
namespace {

class ShellFolderChooser final : public FolderChooser {
  public:
    FolderChoice Choose(HWND owner, const std::wstring& title) const override {
        BROWSEINFOW info{};
        info.hwndOwner = owner;
        info.lpszTitle = title.c_str();
        info.ulFlags = BIF_BROWSEINCLUDEFILES | BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN;
        // The wrapper frees the returned item list; null means the user cancelled, which gives
        // chosen false.
        const win::UniqueTaskMemory<PIDLIST_ABSOLUTE> items(SHBrowseForFolderW(&info));
        if (!items)
            return {};
        FolderChoice choice{.chosen = true, .path = {}};
        wchar_t path[MAX_PATH] = {};
        // An item with no file-system path keeps chosen true but leaves the path empty.
        if (SHGetPathFromIDListW(items.get(), path))
            choice.path = ToAnsi(path);
        return choice;
    }
};

const FolderChooser* current_chooser = nullptr;

}  // namespace

const FolderChooser& SystemFolderChooser() {
    static const ShellFolderChooser chooser;
    return chooser;
}

const FolderChooser& CurrentFolderChooser() {
    return current_chooser != nullptr ? *current_chooser : SystemFolderChooser();
}

ScopedFolderChooser::ScopedFolderChooser(const FolderChooser& chooser)
    : previous_(current_chooser) {
    current_chooser = &chooser;
}

ScopedFolderChooser::~ScopedFolderChooser() {
    current_chooser = previous_;
}

}  // namespace olvex
