// The folder browser, driven through its tree's own messages (a mouse
// button sent to Wine's tree view stays in its drag tracking).
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dlgframe/resource_ids.h"
#include "dlgframe/tests/frametest_support.h"

namespace olvex::frametest {
namespace {

// Passed to browse_for_folder as the caption and then used to find the browser window by its
// title.
constexpr wchar_t kCaption[] = L"Choose the install folder";
// Control ID of the browser's tree view.
constexpr int kTreeId = 2000;

// Reads an item's label into a MAX_PATH buffer; because the buffer starts zeroed, an item that
// cannot be read gives an empty string.
std::wstring ItemText(HWND tree, HTREEITEM item) {
    wchar_t text[MAX_PATH]{};
    TVITEMW query{};
    query.mask = TVIF_TEXT;
    query.hItem = item;
    query.pszText = text;
    query.cchTextMax = MAX_PATH;
    Send(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&query));
    return text;
}

// Returns the item in the given relation to item (child, next sibling or root), or null when there
// is none.
HTREEITEM Next(HWND tree, UINT relation, HTREEITEM item) {
    return reinterpret_cast<HTREEITEM>(
        Send(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
}

// Lists the direct children currently in the tree, in order; a collapsed folder can give an empty
// list, as the collapse step below expects.
std::vector<std::pair<HTREEITEM, std::wstring>> Children(HWND tree, HTREEITEM parent) {
    std::vector<std::pair<HTREEITEM, std::wstring>> children;
    for (HTREEITEM child = Next(tree, TVGN_CHILD, parent); child != nullptr;
         child = Next(tree, TVGN_NEXT, child))
        children.emplace_back(child, ItemText(tree, child));
    return children;
}

// Exact match, and the first hit wins; null when no child matches.
HTREEITEM ChildNamed(HWND tree, HTREEITEM parent, const std::wstring& name) {
    for (const auto& [item, text] : Children(tree, parent)) {
        if (text == name)
            return item;
    }
    return nullptr;
}

// Substring match, so a label such as "Local Disk (C:)" is found by "C:"; the first hit wins.
HTREEITEM ChildContaining(HWND tree, HTREEITEM parent, const std::wstring& part) {
    for (const auto& [item, text] : Children(tree, parent)) {
        if (text.find(part) != std::wstring::npos)
            return item;
    }
    return nullptr;
}

// The display name the shell gives a special folder.
std::wstring SpecialName(int csidl) {
    // Returns an empty string when the folder has no location. With SHGFI_PIDL the item list is
    // passed in place of a path, and the list is freed once the name has been read.
    LPITEMIDLIST list = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &list)))
        return {};
    SHFILEINFOW info{};
    SHGetFileInfoW(reinterpret_cast<LPCWSTR>(list), 0, &info, sizeof(info),
                   SHGFI_PIDL | SHGFI_DISPLAYNAME);
    CoTaskMemFree(list);
    return info.szDisplayName;
}

// TVGN_CARET makes the item the selection, as a user's click would; the browser's OK state follows
// that selection.
void Select(HWND tree, HTREEITEM item) {
    Send(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
}

void Expand(HWND tree, HTREEITEM item, UINT how = TVE_EXPAND) {
    Send(tree, TVM_EXPAND, how, reinterpret_cast<LPARAM>(item));
}

// Handles found for one showing. Tree items are valid only while the tree holds them, which is why
// drive_c is looked up again after a collapse.
struct BrowserParts {
    HWND dialog = nullptr;
    HWND tree = nullptr;
    HWND ok = nullptr;
    HTREEITEM root = nullptr;
    HTREEITEM computer = nullptr;
    HTREEITEM drive_c = nullptr;
};

// Finds the browser, the computer folder under the desktop and drive C:.
bool Open(BrowserParts& parts) {
    // Order matters here: the computer folder is expanded before drive C: is searched for, because
    // its children enter the tree on expansion.
    parts.dialog = WaitForWindow(kCaption);
    if (parts.dialog == nullptr)
        return false;
    parts.tree = GetDlgItem(parts.dialog, kTreeId);
    parts.ok = GetDlgItem(parts.dialog, IDC_FRAME_FOLDER_OK);
    parts.root = Next(parts.tree, TVGN_ROOT, nullptr);
    parts.computer = ChildNamed(parts.tree, parts.root, SpecialName(CSIDL_DRIVES));
    if (parts.computer == nullptr)
        return false;
    Expand(parts.tree, parts.computer);
    parts.drive_c = ChildContaining(parts.tree, parts.computer, L"C:");
    return parts.drive_c != nullptr;
}

// The buffer starts as "unchanged" so that any write shows; after OK on drive C: the call returns
// 0 and the buffer holds "C:\".
TEST(FrameworkFolderBrowserTest, ListsTheComputerButNotTheNetworkOrControlPanel) {
    Session session(nullptr, nullptr);
    wchar_t buffer[MAX_PATH] = L"unchanged";
    const INT_PTR result =
        Drive([&] { return Api().browse_for_folder(nullptr, buffer, MAX_PATH, kCaption); },
              [&] {
                  BrowserParts parts;
                  ASSERT_TRUE(Open(parts)) << "no browser, computer folder or drive C:";
                  EXPECT_EQ(ItemText(parts.tree, parts.root), SpecialName(CSIDL_DESKTOP));
                  std::wstring first_level;
                  // The first-level names are joined with '|' only for the failure messages.
                  for (const auto& child : Children(parts.tree, parts.root))
                      first_level += child.second + L"|";
                  const std::wstring network = SpecialName(CSIDL_NETWORK);
                  const std::wstring controls = SpecialName(CSIDL_CONTROLS);
                  // An empty name would match nothing and let the absence checks pass trivially,
                  // so both names must be found first.
                  ASSERT_FALSE(network.empty());
                  ASSERT_FALSE(controls.empty());
                  EXPECT_EQ(ChildNamed(parts.tree, parts.root, network), nullptr) << first_level;
                  EXPECT_EQ(ChildNamed(parts.tree, parts.root, controls), nullptr) << first_level;

                  // OK only for a file-system folder: not the root, not the computer.
                  EXPECT_FALSE(IsWindowEnabled(parts.ok));
                  Select(parts.tree, parts.computer);
                  EXPECT_FALSE(IsWindowEnabled(parts.ok));
                  Select(parts.tree, parts.root);
                  EXPECT_FALSE(IsWindowEnabled(parts.ok));
                  Select(parts.tree, parts.drive_c);
                  EXPECT_TRUE(IsWindowEnabled(parts.ok));
                  Screenshot(parts.dialog, "folder-browser");

                  // Collapsing and expanding by keys, as a user does, enumerates
                  // the folder again (the tree notifies no expansion it was told
                  // to make after the first).
                  Select(parts.tree, parts.computer);
                  // Keys are used here instead of TVM_EXPAND, as the note above explains: the
                  // keyed collapse empties the computer folder and the keyed expand fills it
                  // again.
                  Send(parts.tree, WM_KEYDOWN, VK_LEFT, 0);
                  EXPECT_TRUE(Children(parts.tree, parts.computer).empty());
                  Send(parts.tree, WM_KEYDOWN, VK_RIGHT, 0);
                  parts.drive_c = ChildContaining(parts.tree, parts.computer, L"C:");
                  ASSERT_NE(parts.drive_c, nullptr);
                  Select(parts.tree, parts.drive_c);
                  Send(parts.ok, BM_CLICK);
              });
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(buffer, L"C:\\");
}

TEST(FrameworkFolderBrowserTest, APathThatWouldNotFitKeepsOkDisabled) {
    Session session(nullptr, nullptr);
    // The path "C:\" needs four characters with its terminator, but the buffer holds two, so OK
    // stays disabled and the 'Q' must survive.
    wchar_t buffer[2] = {L'Q', L'\0'};
    const INT_PTR result =
        Drive([&] { return Api().browse_for_folder(nullptr, buffer, 2, kCaption); },
              [&] {
                  BrowserParts parts;
                  ASSERT_TRUE(Open(parts));
                  Select(parts.tree, parts.drive_c);
                  EXPECT_FALSE(IsWindowEnabled(parts.ok));
                  // OK sent anyway does not end the dialog.
                  Send(parts.dialog, WM_COMMAND, IDC_FRAME_FOLDER_OK, 0);
                  // Waits 300 ms for the dialog to close; false means it is still open.
                  EXPECT_FALSE(WaitGone(parts.dialog, 300));
                  Send(GetDlgItem(parts.dialog, IDCANCEL), BM_CLICK);
              });
    // Cancel returns 1 and leaves the buffer as it was.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(buffer[0], L'Q');
    EXPECT_EQ(buffer[1], L'\0');
}

TEST(FrameworkFolderBrowserTest, CancelAndTheSecondCancellingControlLeaveTheBuffer) {
    Session session(nullptr, nullptr);
    // Both controls end the dialog with 1 and write nothing, even though drive C: is selected.
    for (const int control : {IDCANCEL, IDC_FRAME_FOLDER_CLOSE}) {
        wchar_t buffer[MAX_PATH] = L"unchanged";
        const INT_PTR result =
            Drive([&] { return Api().browse_for_folder(nullptr, buffer, MAX_PATH, kCaption); },
                  [&] {
                      BrowserParts parts;
                      ASSERT_TRUE(Open(parts));
                      Select(parts.tree, parts.drive_c);
                      Send(GetDlgItem(parts.dialog, control), BM_CLICK);
                  });
        EXPECT_EQ(result, 1) << control;
        EXPECT_STREQ(buffer, L"unchanged") << control;
    }
}

TEST(FrameworkFolderBrowserTest, MissingTemplateOrBufferGivesMinusOne) {
    {
        // Neither DLL holds template 233.
        Session session(L"tprodover.dll", L"tfolder.dll");
        wchar_t buffer[MAX_PATH] = L"unchanged";
        // Called without Drive because the failure is expected before any dialog shows; the call
        // returns -1 and the buffer is untouched.
        EXPECT_EQ(Api().browse_for_folder(nullptr, buffer, MAX_PATH, kCaption), -1);
        EXPECT_STREQ(buffer, L"unchanged");
    }
    Session session(nullptr, nullptr);
    // A null buffer and a zero size are each refused with -1.
    EXPECT_EQ(Api().browse_for_folder(nullptr, nullptr, MAX_PATH, kCaption), -1);
    wchar_t buffer[4] = L"abc";
    EXPECT_EQ(Api().browse_for_folder(nullptr, buffer, 0, kCaption), -1);
}

}  // namespace
}  // namespace olvex::frametest
