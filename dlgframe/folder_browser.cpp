// The folder browser: template 233 under the dialog host with a tree of the
// shell namespace from the desktop down. It shows folders only, leaves out
// the network and control-panel folders, shows a virtual folder only when it
// holds file-system folders, and fills each level when it is expanded.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "dlgframe/framework_exports.h"
#include "dlgframe/module_paths.h"
#include "dlgframe/resource_ids.h"
#include "win/com_ptr.h"
#include "win/unique.h"

namespace olvex::dlgframe {
namespace {

// Runs a modal folder picker. FrameworkBrowseForFolder packs the caller's buffer and caption into
// a BrowseBlock and opens the dialog with BrowserProcedure; on WM_INITDIALOG, Start creates a
// Browser, stores it in DWLP_USER and builds a tree-view control with id kTreeId. Each tree item
// owns a heap ItemData that the tree keeps in lParam and that TVN_DELETEITEM frees. Expanding an
// item binds its folder, then enumerates, filters and sorts its subfolders, while collapsing
// discards them so the next expansion reads the folder again. Names and icons are supplied on
// demand through TVN_GETDISPINFO, OK writes the selected path, and WM_DESTROY deletes every item
// before the Browser goes.
constexpr int kTreeId = 2000;

// The caller's request, which lives on FrameworkBrowseForFolder's stack for the whole modal
// dialog; buffer_chars is the capacity in characters, terminator included, as lstrcpynW uses it on
// OK.
struct BrowseBlock {
    const wchar_t* caption = nullptr;
    wchar_t* buffer = nullptr;
    int buffer_chars = 0;
};

// One per tree item: identifier lists come from the shell's allocator.
struct ItemData {
    win::ComPtr<IShellFolder> parent;  // none for the desktop
    LPITEMIDLIST absolute = nullptr;   // owned
    LPITEMIDLIST relative = nullptr;   // owned, relative to the parent
};

// Per-dialog state, created in Start and reached through DWLP_USER until Finish deletes it.
// network and controls are the special folders' absolute lists; Finish frees them through
// allocator, and each stays null when its lookup fails.
struct Browser {
    BrowseBlock* block = nullptr;
    win::ComPtr<IMalloc> allocator;
    win::ComPtr<IShellFolder> desktop;
    LPITEMIDLIST network = nullptr;
    LPITEMIDLIST controls = nullptr;
    HWND tree = nullptr;
};

// Null before Start stores the pointer and after Finish clears it, so every caller checks the
// result.
Browser* BrowserOf(HWND dialog) {
    return reinterpret_cast<Browser*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

// Walks the list as a chain of entries, each starting with a USHORT byte count that includes
// itself, up to a zero count. The result leaves out the two-byte terminator: entries of 20 and 14
// bytes give 34. memcpy reads the count because entries need not be aligned.
std::size_t IdListSize(LPCITEMIDLIST list) {
    std::size_t size = 0;
    if (list == nullptr)
        return 0;
    const auto* bytes = reinterpret_cast<const BYTE*>(list);
    for (;;) {
        USHORT cb = 0;
        memcpy(&cb, bytes + size, sizeof(cb));
        if (cb == 0)
            break;
        size += cb;
    }
    return size;
}

// `first` followed by `second` (either may be empty), in one new list.
LPITEMIDLIST JoinIdLists(IMalloc* allocator, LPCITEMIDLIST first, LPCITEMIDLIST second) {
    const std::size_t a = IdListSize(first);
    const std::size_t b = IdListSize(second);
    auto* joined = static_cast<BYTE*>(allocator->Alloc(a + b + sizeof(USHORT)));
    if (joined == nullptr)
        return nullptr;
    if (a > 0)
        memcpy(joined, first, a);
    if (b > 0)
        memcpy(joined + a, second, b);
    memset(joined + a + b, 0, sizeof(USHORT));
    return reinterpret_cast<LPITEMIDLIST>(joined);
}

// Returns the ItemData pointer the tree keeps in the item's lParam, or null for a null item or a
// failed query; the tree keeps ownership.
ItemData* DataOf(HWND tree, HTREEITEM item) {
    TVITEMW query{};
    query.mask = TVIF_PARAM;
    query.hItem = item;
    if (item == nullptr || !SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&query)))
        return nullptr;
    return reinterpret_cast<ItemData*>(query.lParam);
}

// Compares absolute lists through the desktop folder. CompareIDs puts the ordering in the low word
// of a success code, so a signed zero there means the same item. A null list, such as a special
// folder that was not found, never matches.
bool SameFolder(const Browser& browser, LPCITEMIDLIST a, LPCITEMIDLIST b) {
    if (a == nullptr || b == nullptr)
        return false;
    const HRESULT result = browser.desktop->CompareIDs(0, a, b);
    return SUCCEEDED(result) && static_cast<short>(HRESULT_CODE(result)) == 0;
}

// The desktop item has no parent and is the desktop folder itself; every other item is bound from
// its parent with its relative list. An empty pointer means the bind failed.
win::ComPtr<IShellFolder> BindFolder(const Browser& browser, const ItemData& data) {
    if (!data.parent)
        return browser.desktop;
    win::ComPtr<IShellFolder> folder;
    if (FAILED(
            data.parent->BindToObject(data.relative, nullptr, IID_IShellFolder, folder.PutVoid())))
        return {};
    return folder;
}

// Whether a folder that is no file-system object holds one: the computer
// folder holds the drives; the recycle bin holds none.
bool HoldsFileSystemFolder(IShellFolder* parent, LPCITEMIDLIST child, HWND owner) {
    // Stops at the first child the folder reports as a file-system object. A failed bind, a failed
    // enumeration or an S_FALSE empty result all count as holding none.
    win::ComPtr<IShellFolder> folder;
    if (FAILED(parent->BindToObject(child, nullptr, IID_IShellFolder, folder.PutVoid())))
        return false;
    bool found = false;
    win::ComPtr<IEnumIDList> items;
    if (folder->EnumObjects(owner, SHCONTF_FOLDERS | SHCONTF_INCLUDEHIDDEN, items.Put()) == S_OK &&
        items) {
        LPITEMIDLIST fetched_item = nullptr;
        ULONG fetched = 0;
        // Next hands over each list, and UniqueTaskMemory frees it at the end of that iteration.
        while (!found && items->Next(1, &fetched_item, &fetched) == S_OK && fetched == 1) {
            const win::UniqueTaskMemory<LPITEMIDLIST> item(fetched_item);
            // GetAttributesOf reads the requested bits from attributes and writes back only those
            // that apply.
            SFGAOF attributes = SFGAO_FILESYSTEM;
            LPCITEMIDLIST one = item.get();
            if (SUCCEEDED(folder->GetAttributesOf(1, &one, &attributes)) &&
                (attributes & SFGAO_FILESYSTEM) != 0)
                found = true;
        }
    }
    return found;
}

// Text and images are on callback, so FillDisplayInfo supplies them when the tree draws. children
// set to true shows an expand button before any child exists, which is what lets the first
// expansion fill the level. shared puts overlay image 1 on the item.
HTREEITEM InsertItem(HWND tree, HTREEITEM parent, std::unique_ptr<ItemData> data, bool children,
                     bool shared) {
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN | TVIF_PARAM;
    insert.item.pszText = LPSTR_TEXTCALLBACKW;
    insert.item.iImage = I_IMAGECALLBACK;
    insert.item.iSelectedImage = I_IMAGECALLBACK;
    insert.item.cChildren = children ? 1 : 0;
    if (shared) {
        insert.item.mask |= TVIF_STATE;
        insert.item.state = INDEXTOOVERLAYMASK(1);
        insert.item.stateMask = TVIS_OVERLAYMASK;
    }
    insert.item.lParam = reinterpret_cast<LPARAM>(data.get());
    const auto item = reinterpret_cast<HTREEITEM>(
        SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    if (item != nullptr)
        data.release();  // the tree's item data now; freed on TVN_DELETEITEM
    return item;
}

// Takes ownership of raw and deletes it on return, which drops its parent folder reference; both
// lists go back to the shell allocator. A null raw does nothing.
void FreeItemData(const Browser& browser, ItemData* raw) {
    const std::unique_ptr<ItemData> data(raw);
    if (data == nullptr)
        return;
    if (browser.allocator) {
        browser.allocator->Free(data->absolute);
        browser.allocator->Free(data->relative);
    }
}

// Sort callback: a and b are the items' lParams, and folder_param is the folder all the siblings
// share, so their relative lists compare through it. Column 0 and the signed low word give a
// negative, zero or positive order. A failure or a missing pointer counts as equal.
int CALLBACK CompareChildren(LPARAM a, LPARAM b, LPARAM folder_param) {
    auto* folder = reinterpret_cast<IShellFolder*>(folder_param);
    const auto* first = reinterpret_cast<const ItemData*>(a);
    const auto* second = reinterpret_cast<const ItemData*>(b);
    if (folder == nullptr || first == nullptr || second == nullptr)
        return 0;
    const HRESULT result = folder->CompareIDs(0, first->relative, second->relative);
    return FAILED(result) ? 0 : static_cast<short>(HRESULT_CODE(result));
}

// Reads every subfolder of item's folder, hidden ones included, appends the ones that pass the
// filters under item, and then sorts the whole level once.
void FillChildren(HWND dialog, Browser& browser, HTREEITEM item, ItemData& data) {
    const win::ComPtr<IShellFolder> folder = BindFolder(browser, data);
    if (!folder)
        return;
    win::ComPtr<IEnumIDList> children;
    if (folder->EnumObjects(dialog, SHCONTF_FOLDERS | SHCONTF_INCLUDEHIDDEN, children.Put()) !=
            S_OK ||
        !children)
        return;
    LPITEMIDLIST fetched_child = nullptr;
    ULONG fetched = 0;
    while (children->Next(1, &fetched_child, &fetched) == S_OK && fetched == 1) {
        const win::UniqueTaskMemory<LPITEMIDLIST> child(fetched_child);
        // These are the requested attributes. On failure all of them are cleared, so the child
        // then counts as neither a file-system object nor a folder with subfolders.
        SFGAOF attributes = SFGAO_FOLDER | SFGAO_HASSUBFOLDER | SFGAO_FILESYSTEM | SFGAO_SHARE |
                            SFGAO_LINK | SFGAO_FILESYSANCESTOR;
        LPCITEMIDLIST one = child.get();
        if (FAILED(folder->GetAttributesOf(1, &one, &attributes)))
            attributes = 0;
        auto entry = std::make_unique<ItemData>();
        // relative is copied because the enumerator's list is freed at the end of each iteration;
        // absolute is the parent's absolute list with the child appended.
        entry->relative = JoinIdLists(browser.allocator.Get(), nullptr, child.get());
        entry->absolute = JoinIdLists(browser.allocator.Get(), data.absolute, child.get());
        // A child is freed and skipped when an allocation fails, when it is the network or
        // control-panel folder, or when it is not a file-system object and holds no file-system
        // folder. That last test binds and enumerates the child, which costs one extra enumeration
        // per such child.
        if (entry->relative == nullptr || entry->absolute == nullptr ||
            SameFolder(browser, entry->absolute, browser.network) ||
            SameFolder(browser, entry->absolute, browser.controls) ||
            ((attributes & SFGAO_FILESYSTEM) == 0 &&
             !HoldsFileSystemFolder(folder.Get(), entry->relative, dialog))) {
            FreeItemData(browser, entry.release());
            continue;
        }
        // Each kept child holds a reference to this folder, which BindFolder and ChoosablePath use
        // later.
        entry->parent = folder;
        InsertItem(browser.tree, item, std::move(entry), (attributes & SFGAO_HASSUBFOLDER) != 0,
                   (attributes & SFGAO_SHARE) != 0);
    }
    children.Reset();
    TVSORTCB sort{};
    sort.hParent = item;
    sort.lpfnCompare = CompareChildren;
    // The local folder keeps the folder alive through the synchronous sort.
    sort.lParam = reinterpret_cast<LPARAM>(folder.Get());
    SendMessageW(browser.tree, TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(&sort));
}

// Fills a level only on its first expansion. An existing first child means the level is already
// filled; a collapse with reset deletes the children, so the next expansion fills the level again.
void Expand(HWND dialog, Browser& browser, HTREEITEM item) {
    ItemData* data = DataOf(browser.tree, item);
    if (data == nullptr)
        return;
    if (SendMessageW(browser.tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)))
        return;  // filled already
    // Redraw stays off while the items are inserted and sorted, and the wait cursor shows until
    // the previous cursor is restored.
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    SendMessageW(browser.tree, WM_SETREDRAW, FALSE, 0);
    FillChildren(dialog, browser, item, *data);
    SendMessageW(browser.tree, WM_SETREDRAW, TRUE, 0);
    SetCursor(previous);
}

// Deleting TVI_ROOT removes every item, each through TVN_DELETEITEM, before the desktop becomes
// the only root. relative takes the shell's list as it is and absolute is a copy, so the item owns
// two separate lists. Expanding the root right away fills the first level through
// TVN_ITEMEXPANDING.
void FillRoot(HWND dialog, Browser& browser) {
    SendMessageW(browser.tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    LPITEMIDLIST desktop_list = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(dialog, CSIDL_DESKTOP, &desktop_list)))
        return;
    auto data = std::make_unique<ItemData>();
    data->absolute = JoinIdLists(browser.allocator.Get(), nullptr, desktop_list);
    data->relative = desktop_list;
    const HTREEITEM root = InsertItem(browser.tree, TVI_ROOT, std::move(data), true, false);
    if (root != nullptr)
        SendMessageW(browser.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root));
    // Sets the tree's scroll time to 100 milliseconds.
    SendMessageW(browser.tree, TVM_SETSCROLLTIME, 100, 0);
}

// Places the tree 10 pixels in from the left and right client edges and 42 from the top. Its
// height is the OK button's top, measured from the window's top edge, minus 82: an OK top 300
// pixels down gives a tree 218 high. Nothing moves when the button or the tree is missing.
void LayOut(HWND dialog, const Browser& browser) {
    RECT client{};
    RECT window{};
    RECT ok{};
    GetClientRect(dialog, &client);
    GetWindowRect(dialog, &window);
    HWND ok_button = GetDlgItem(dialog, IDC_FRAME_FOLDER_OK);
    if (ok_button == nullptr || browser.tree == nullptr)
        return;
    GetWindowRect(ok_button, &ok);
    SetWindowPos(browser.tree, nullptr, 10, 42, client.right - 20, ok.top - window.top - 82,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// The item's path when it may be chosen: a file-system folder other than the
// desktop root whose path fits the caller's buffer.
std::optional<std::wstring> ChoosablePath(const Browser& browser, HTREEITEM item) {
    const ItemData* data = DataOf(browser.tree, item);
    if (data == nullptr)
        return std::nullopt;
    // Only a non-root item with SFGAO_FILESYSTEM gets a path. length stays empty otherwise or when
    // SHGetPathFromIDListW fails, and CanChooseFolder decides from these values and buffer_chars.
    // wcsnlen caps the count at MAX_PATH.
    const bool root = !data->parent;
    SFGAOF attributes = SFGAO_FILESYSTEM;
    bool file_system = false;
    if (!root) {
        LPCITEMIDLIST one = data->relative;
        file_system = SUCCEEDED(data->parent->GetAttributesOf(1, &one, &attributes)) &&
                      (attributes & SFGAO_FILESYSTEM) != 0;
    }
    std::array<wchar_t, MAX_PATH> path{};
    std::optional<std::size_t> length;
    if (file_system && !root && SHGetPathFromIDListW(data->absolute, path.data()))
        length = wcsnlen(path.data(), path.size());
    if (!CanChooseFolder(file_system, root, length, browser.block->buffer_chars))
        return std::nullopt;
    return std::wstring(path.data(), *length);
}

// Returns the caret item, or null when nothing is selected.
HTREEITEM Selected(const Browser& browser) {
    return reinterpret_cast<HTREEITEM>(SendMessageW(browser.tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
}

// SHGFI_PIDL makes SHGetFileInfoW read its first argument as an identifier list, hence the cast of
// the absolute list. Each field is filled only when the tree asks for it: the name is cut to
// cchTextMax, the image carries the link overlay, and the selected image is the open icon. The
// indices refer to the system small image list that Start sets on the tree.
void FillDisplayInfo(NMTVDISPINFOW& info) {
    const auto* data = reinterpret_cast<const ItemData*>(info.item.lParam);
    if (data == nullptr)
        return;
    SHFILEINFOW file{};
    const auto list = reinterpret_cast<LPCWSTR>(data->absolute);
    if ((info.item.mask & TVIF_TEXT) != 0 && info.item.pszText != nullptr &&
        info.item.cchTextMax > 0) {
        SHGetFileInfoW(list, 0, &file, sizeof(file), SHGFI_PIDL | SHGFI_DISPLAYNAME);
        lstrcpynW(info.item.pszText, file.szDisplayName, info.item.cchTextMax);
    }
    if ((info.item.mask & TVIF_IMAGE) != 0) {
        SHGetFileInfoW(list, 0, &file, sizeof(file),
                       SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_LINKOVERLAY);
        info.item.iImage = file.iIcon;
    }
    if ((info.item.mask & TVIF_SELECTEDIMAGE) != 0) {
        SHGetFileInfoW(list, 0, &file, sizeof(file),
                       SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_OPENICON);
        info.item.iSelectedImage = file.iIcon;
    }
}

// Acts only on the tree's notifications and always returns FALSE, which for TVN_ITEMEXPANDING lets
// the expansion go ahead.
INT_PTR Notify(HWND dialog, Browser& browser, NMHDR& header) {
    if (header.hwndFrom != browser.tree)
        return FALSE;
    switch (header.code) {
        case TVN_ITEMEXPANDINGW: {
            auto& view = reinterpret_cast<NMTREEVIEWW&>(header);
            if ((view.action & TVE_COLLAPSE) != 0) {
                // TVE_COLLAPSERESET deletes the children and their data, so memory is held only
                // for expanded levels and a later expansion reads the folder again.
                SendMessageW(browser.tree, TVM_EXPAND, TVE_COLLAPSE | TVE_COLLAPSERESET,
                             reinterpret_cast<LPARAM>(view.itemNew.hItem));
            } else if ((view.action & TVE_EXPAND) != 0) {
                Expand(dialog, browser, view.itemNew.hItem);
            }
            return FALSE;
        }
        case TVN_GETDISPINFOW:
            FillDisplayInfo(reinterpret_cast<NMTVDISPINFOW&>(header));
            return FALSE;
        // OK is enabled only when the new selection yields a path; the OK handler repeats the same
        // check.
        case TVN_SELCHANGEDW: {
            auto& view = reinterpret_cast<NMTREEVIEWW&>(header);
            EnableWindow(GetDlgItem(dialog, IDC_FRAME_FOLDER_OK),
                         ChoosablePath(browser, view.itemNew.hItem).has_value());
            return FALSE;
        }
        // Frees each deleted item's ItemData, whether the deletion comes from a collapse reset,
        // FillRoot or Finish.
        case TVN_DELETEITEMW: {
            auto& view = reinterpret_cast<NMTREEVIEWW&>(header);
            FreeItemData(browser, reinterpret_cast<ItemData*>(view.itemOld.lParam));
            return FALSE;
        }
        default:
            return FALSE;
    }
}

// Builds the state and the tree on WM_INITDIALOG. If the shell allocator or the desktop folder is
// unavailable, the unique_ptr deletes the Browser and DWLP_USER is never set, so later handlers
// find no browser.
void Start(HWND dialog, BrowseBlock* block) {
    auto browser = std::make_unique<Browser>();
    browser->block = block;
    SetWindowTextW(dialog, block->caption != nullptr ? block->caption : L"");
    if (FAILED(SHGetMalloc(browser->allocator.Put())) ||
        FAILED(SHGetDesktopFolder(browser->desktop.Put())))
        return;
    SHGetSpecialFolderLocation(dialog, CSIDL_NETWORK, &browser->network);
    SHGetSpecialFolderLocation(dialog, CSIDL_CONTROLS, &browser->controls);
    SHFILEINFOW file{};
    // With SHGFI_SYSICONINDEX, SHGetFileInfoW returns the system image list handle; with
    // SHGFI_SMALLICON it is the small list that FillDisplayInfo's indices refer to.
    const auto images = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoW(L"C:\\", 0, &file, sizeof(file), SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    // Created at 10 by 10; LayOut sizes it at the end of Start and again on every WM_SIZE.
    browser->tree = CreateWindowExW(
        WS_EX_CLIENTEDGE, WC_TREEVIEWW, L"",
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, 0, 0,
        10, 10, dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTreeId)),
        reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(dialog, GWLP_HINSTANCE)), nullptr);
    // Stored before FillRoot because expanding the root sends TVN_ITEMEXPANDING to this dialog,
    // whose handler finds the browser through DWLP_USER. The window owns the Browser from here
    // until Finish.
    SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(browser.get()));
    Browser& b = *browser.release();
    if (b.tree == nullptr)
        return;
    SendMessageW(b.tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
    SendMessageW(b.tree, TVM_SETUNICODEFORMAT, TRUE, 0);
    // OK starts disabled because nothing is selected yet.
    EnableWindow(GetDlgItem(dialog, IDC_FRAME_FOLDER_OK), FALSE);
    FillRoot(dialog, b);
    LayOut(dialog, b);
    SetFocus(b.tree);
}

// Takes back the Browser that Start stored and deletes it on return.
void Finish(HWND dialog) {
    const std::unique_ptr<Browser> browser(BrowserOf(dialog));
    if (browser == nullptr)
        return;
    // Items are freed while the allocator is still held.
    if (browser->tree != nullptr)
        SendMessageW(browser->tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    // Cleared only after the items are deleted, because each TVN_DELETEITEM reaches Notify through
    // BrowserOf.
    SetWindowLongPtrW(dialog, DWLP_USER, 0);
    if (browser->allocator) {
        browser->allocator->Free(browser->network);
        browser->allocator->Free(browser->controls);
    }
}

INT_PTR CALLBACK BrowserProcedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    Browser* browser = BrowserOf(dialog);
    switch (message) {
        case WM_INITDIALOG:
            Start(dialog, reinterpret_cast<BrowseBlock*>(lparam));
            return FALSE;  // the focus is on the tree
        case WM_SIZE:
            if (browser != nullptr)
                LayOut(dialog, *browser);
            return FALSE;
        case WM_NOTIFY:
            if (browser == nullptr || browser->tree == nullptr)
                return FALSE;
            return Notify(dialog, *browser, *reinterpret_cast<NMHDR*>(lparam));
        case WM_COMMAND:
            switch (LOWORD(wparam)) {
                case IDC_FRAME_FOLDER_OK: {
                    if (browser == nullptr || browser->tree == nullptr)
                        return TRUE;
                    const HTREEITEM item = Selected(*browser);
                    if (item == nullptr)
                        return TRUE;
                    // OK ends the dialog only once a path has been written.
                    const auto path = ChoosablePath(*browser, item);
                    if (!path)
                        return TRUE;
                    // lstrcpynW writes at most buffer_chars - 1 characters plus the terminator.
                    lstrcpynW(browser->block->buffer, path->c_str(), browser->block->buffer_chars);
                    // The result 0 means a path was written; cancel and close end with 1.
                    EndDialog(dialog, 0);
                    return TRUE;
                }
                case IDCANCEL:
                case IDC_FRAME_FOLDER_CLOSE:
                    EndDialog(dialog, 1);
                    return TRUE;
                default:
                    return FALSE;
            }
        case WM_DESTROY:
            Finish(dialog);
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace
}  // namespace olvex::dlgframe

using namespace olvex::dlgframe;

extern "C" {

// Returns -1 without showing a dialog when buffer is null or has no room; otherwise it returns
// what FrameworkDialogBox returns, where the procedure ends with 0 after writing a path and 1 on
// cancel or close. block outlives the modal call that uses it.
int __cdecl FrameworkBrowseForFolder(HWND parent, WCHAR* buffer, int bufferChars,
                                     const WCHAR* caption) {
    if (buffer == nullptr || bufferChars <= 0)
        return -1;
    BrowseBlock block{caption, buffer, bufferChars};
    return static_cast<int>(FrameworkDialogBox(nullptr, IDD_FRAME_FOLDER_BROWSER, parent,
                                               BrowserProcedure, reinterpret_cast<LPARAM>(&block),
                                               FRAMEWORK_HOST_SMALL_BANNER | 0x8));
}

}  // extern "C"
