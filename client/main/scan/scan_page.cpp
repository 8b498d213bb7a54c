/*
 * Runs the scan page, where a standard or custom choice decides whether a checkable tree of drives
 * and folders is shown or a greyed copy of it that cannot be changed. The live tree fills as it is
 * used: each drive or folder with subfolders gets an empty placeholder child, which is swapped for
 * a real listing on the first expand and brought in line with the disk on later ones. Clicks and
 * the space key spread a check state down the subtree, and CollectCustomFolders turns the topmost
 * checked items into engine path names in the shared scan state. Scan Now checks the engine,
 * claims two named mutexes and runs the Scan dialog. Two timers refresh the history labels and
 * pick up scan requests made elsewhere.
 */
#include "client/main/scan/scan_page.h"

#include <commctrl.h>

#include <string>
#include <vector>

#include "client/common/activity_log_file.h"
#include "client/common/ansi_text.h"
#include "client/common/client_environment.h"
#include "client/common/engine/engine_session.h"
#include "client/common/named_mutex.h"
#include "client/common/program_names.h"
#include "client/common/ui/controls.h"
#include "client/common/ui/drawing.h"
#include "client/common/ui/text_file.h"
#include "client/main/scan/scan_dialog.h"
#include "client/main/scan/scan_page_ids.h"
#include "client/main/scan/scan_rules.h"
#include "client/main/shared/display_texts.h"
#include "client/main/shared/message_rules.h"
#include "client/main/shared/page_look_ids.h"
#include "client/main/shared/program_dialogs.h"
#include "client/main/shared/program_ids.h"
#include "client/main/shared/program_trace.h"
#include "client/main/shared/start_up_rules.h"
#include "olvex/core/system_path_name.h"
#include "win/unique.h"

namespace olvex {
namespace {

// Every 250 ms OnTimer looks for a pending scan request.
constexpr UINT_PTR kRequestTimer = 1;
constexpr UINT kRequestTimerMs = 250;
// Every 5 seconds the history labels are read again, so a scan finished by another program shows
// up.
constexpr UINT_PTR kHistoryTimer = 3;
constexpr UINT kHistoryTimerMs = 5000;

// Images of bitmap 140.
constexpr int kFolderImage = 0;
constexpr int kCdRomImage = 1;
constexpr int kFixedDiskImage = 2;
// Used as the selected image of folder items, so the selected folder shows as open.
constexpr int kOpenFolderImage = 3;
constexpr int kRemovableImage = 4;
constexpr int kNetworkImage = 5;

// The subfolders of a folder by their real names (links left out: a walk
// must not leave its tree); nullopt when it cannot be listed at all. Listed
// in UTF-16: a name outside the code page would come back as "??", which
// names no folder.
std::optional<std::vector<std::wstring>> ListSubfolders(std::wstring path, bool first_only) {
    // Adds a separator so the pattern lands inside the folder. For example "C:\Windows" becomes
    // "C:\Windows\*.*", while a drive root "C:\" stays as it is.
    if (path.empty() || path.back() != L'\\')
        path += L'\\';
    WIN32_FIND_DATAW found{};
    // UniqueFind closes the search handle on every return path, including the early break.
    const win::UniqueFind search(FindFirstFileW((path + L"*.*").c_str(), &found));
    // nullopt means the folder could not be searched at all. An empty vector means it was searched
    // and has no subfolders, so callers can tell the two apart.
    if (!search)
        return std::nullopt;
    std::vector<std::wstring> folders;
    do {
        const std::wstring name = found.cFileName;
        // Skips plain files, reparse points (junctions and symbolic links) and the "." and ".."
        // entries.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
            (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || name == L"." ||
            name == L"..")
            continue;
        folders.push_back(name);
        // HasSubfolder only needs to know whether one subfolder exists, so it stops at the first
        // match instead of reading the whole folder.
        if (first_only)
            break;
    } while (FindNextFileW(search.get(), &found));
    return folders;
}

// Returns false both for a folder that cannot be listed and for one with no subfolders. In either
// case no placeholder is added, so the item shows no expand button.
bool HasSubfolder(const std::wstring& path) {
    const auto folders = ListSubfolders(path, true);
    return folders && !folders->empty();
}

// Inserts in sorted order. value is stored as the item's data: roots carry their DriveKind and
// folders carry 0. With checked empty, no state image is set, which is how the greyed tree gets
// items without boxes. Returns the new item, or null if the tree refused it.
HTREEITEM InsertItem(HWND tree, HTREEITEM parent, const std::wstring& text, LPARAM value, int image,
                     int selected_image, std::optional<bool> checked) {
    // The text is copied because pszText is a non-const pointer.
    std::wstring item_text = text;
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_SORT;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    insert.item.pszText = item_text.data();
    insert.item.lParam = value;
    insert.item.iImage = image;
    insert.item.iSelectedImage = selected_image;
    if (checked) {
        // An explicit state image: some systems show no box otherwise.
        insert.item.mask |= TVIF_STATE;
        insert.item.stateMask = TVIS_STATEIMAGEMASK;
        // State image 1 is the unchecked box and 2 the checked box, following the common-controls
        // checkbox convention.
        insert.item.state = INDEXTOSTATEIMAGEMASK(*checked ? 2 : 1);
    }
    return reinterpret_cast<HTREEITEM>(
        SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

// An item with empty text marks a folder that has not been read. OnItemExpanding treats an
// empty-text first child as this marker and replaces it with the real listing.
void InsertPlaceholder(HWND tree, HTREEITEM parent, std::optional<bool> checked) {
    InsertItem(tree, parent, L"", 0, kFolderImage, kFolderImage, checked);
}

// Sorts the page's control ids into the roles that CPage styles: fonts, colours, plain text,
// clickable links, and the content area.
PageLook ScanLook() {
    PageLook look;
    look.own_navigation = IDC_SCAN_NAV_SCAN;
    look.title_font = {IDC_SCAN_NAV_HOME, IDC_SCAN_NAV_SCAN, IDC_SCAN_NAV_CONFIG};
    look.heading_font = {IDC_SCAN_OPTIONS_HEADING, IDC_SCAN_HISTORY_HEADING};
    look.link_font = {IDC_SCAN_HELP, IDC_SCAN_ABOUT, IDC_SCAN_STANDARD_DETAILS,
                      IDC_SCAN_CUSTOM_DETAILS};
    look.heading_colour = {IDC_SCAN_NAV_HOME, IDC_SCAN_NAV_CONFIG, IDC_SCAN_OPTIONS_HEADING,
                           IDC_SCAN_HISTORY_HEADING};
    look.link_colour = {IDC_SCAN_STANDARD_DETAILS, IDC_SCAN_CUSTOM_DETAILS, IDC_SCAN_HELP,
                        IDC_SCAN_ABOUT};
    look.plain = {IDC_SCAN_STANDARD,      IDC_SCAN_CUSTOM,    IDC_SCAN_STANDARD_TEXT,
                  IDC_SCAN_CUSTOM_TEXT,   IDC_SCAN_LAST_SCAN, IDC_SCAN_PESTS_DETECTED,
                  IDC_SCAN_ITEMS_DETECTED};
    look.clickable = {
        IDC_SCAN_STANDARD_DETAILS, IDC_SCAN_CUSTOM_DETAILS, IDC_SCAN_NOW,  IDC_SCAN_NAV_HOME,
        IDC_SCAN_NAV_CONFIG,       IDC_SCAN_SCHEDULE,       IDC_SCAN_HELP, IDC_SCAN_ABOUT};
    // Takes every id from IDC_SCAN_OPTIONS_HEADING through IDC_SCAN_SCHEDULE, so a new id placed
    // inside that range joins the content automatically.
    for (int id = IDC_SCAN_OPTIONS_HEADING; id <= IDC_SCAN_SCHEDULE; ++id)
        look.content.push_back(id);
    look.content.push_back(IDC_SCAN_HELP);
    look.content.push_back(IDC_SCAN_ABOUT);
    return look;
}

}  // namespace

// Each handler is only registered here; none runs until the dialog exists. services_ is a
// reference, so the services must outlive the page.
CScanView::CScanView(const ProgramServices& services)
    : CPage(IDD_SCAN_PAGE, ScanLook(), services.facts.install_folder), services_(services) {
    OnClicked(IDC_SCAN_NAV_HOME, [this] { services_.shell.SwitchView(kHomePage); });
    OnClicked(IDC_SCAN_NAV_CONFIG, [this] { services_.shell.SwitchView(kConfigurationPage); });
    OnClicked(IDC_SCAN_HELP, [this] { OpenHelp(); });
    OnClicked(IDC_SCAN_STANDARD, [this] { OnStandardScan(); });
    OnClicked(IDC_SCAN_CUSTOM, [this] { OnCustomScan(); });
    OnClicked(IDC_SCAN_NOW, [this] { RunScanNow(IsItemChecked(IDC_SCAN_CUSTOM)); });
    // Both the wide and the narrow expand notifications go to the same handler.
    for (const UINT code : {TVN_ITEMEXPANDINGW, TVN_ITEMEXPANDINGA})
        OnNotify(IDC_SCAN_DRIVE_TREE, code,
                 [this](NMHDR& header) { return OnItemExpanding(header); });
    OnNotify(IDC_SCAN_DRIVE_TREE, NM_CLICK, [this](NMHDR& header) { return OnTreeClick(header); });
    OnNotify(IDC_SCAN_DRIVE_TREE, TVN_KEYDOWN,
             [this](NMHDR& header) { return OnTreeKeyDown(header); });
    OnClicked(IDC_SCAN_STANDARD_DETAILS,
              [this] { services_.messages.ShowMessage(IDS_STANDARD_SCAN_DETAILS, kSoundWarning); });
    OnClicked(IDC_SCAN_CUSTOM_DETAILS,
              [this] { services_.messages.ShowMessage(IDS_CUSTOM_SCAN_DETAILS, kSoundWarning); });
    OnClicked(IDC_SCAN_ABOUT, [this] { services_.shell.OnAppAbout(); });
    // Does nothing while the Task Scheduler is unavailable, even if the button is enabled.
    OnClicked(IDC_SCAN_SCHEDULE, [this] {
        if (services_.facts.task_scheduler_available)
            services_.dialogs.MakeSchedule()->RunModal();
    });
}

// The image list is attached before FillDriveTrees, so the items have their images from the start.
// The timers start last, after the trees and history labels are in place.
bool CScanView::OnInitDialog() {
    CPage::OnInitDialog();
    CheckItem(IDC_SCAN_STANDARD, true);
    // If the bitmap fails to load, the trees are filled anyway and show no images.
    drive_images_ = ui::ImageList::FromBitmap(instance(), IDB_DRIVE_IMAGES, 20, RGB(255, 0, 255));
    if (drive_images_)
        TreeView_SetImageList(Item(IDC_SCAN_DRIVE_TREE), drive_images_.handle(), TVSIL_NORMAL);
    // FillDriveTrees clears both trees first, so it is safe to call again.
    FillDriveTrees();
    TreeView_SetBkColor(Item(IDC_SCAN_DRIVE_TREE), ColorFromResource(IDS_DRIVE_TREE_COLOUR));
    TreeView_SetBkColor(Item(IDC_SCAN_DRIVE_TREE_GREY), RGB(203, 201, 191));
    // Standard Scan is chosen: the drives show greyed.
    ShowItem(IDC_SCAN_DRIVE_TREE, false);
    ShowItem(IDC_SCAN_DRIVE_TREE_GREY, true);
    ShowSchedulingAvailability();
    ShowScanHistory();
    StartTimer(kRequestTimer, kRequestTimerMs);
    StartTimer(kHistoryTimer, kHistoryTimerMs);
    return true;
}

void CScanView::ShowSchedulingAvailability() {
    EnableItem(IDC_SCAN_SCHEDULE, services_.facts.task_scheduler_available);
}

// Fills two parallel trees. The live tree has check boxes and stores each root's DriveKind as item
// data. The greyed tree only mirrors the drives and their placeholders, with data 0 and no state
// image.
void CScanView::FillDriveTrees() {
    const HWND tree = Item(IDC_SCAN_DRIVE_TREE);
    const HWND grey = Item(IDC_SCAN_DRIVE_TREE_GREY);
    TreeView_DeleteAllItems(tree);
    TreeView_DeleteAllItems(grey);
    const DWORD drives = GetLogicalDrives();
    for (int letter = 0; letter < 26; ++letter) {
        if ((drives & (1u << letter)) == 0)
            continue;
        std::wstring root = L"?:\\";
        root[0] = static_cast<wchar_t>(L'A' + letter);
        DriveKind kind = DriveKind::kFixedOrFolder;
        int image = kFixedDiskImage;
        switch (GetDriveTypeW(root.c_str())) {
            // Letters with no usable root are left out of both trees.
            case DRIVE_UNKNOWN:
            case DRIVE_NO_ROOT_DIR:
                continue;
            case DRIVE_CDROM:
                kind = DriveKind::kCdRom;
                image = kCdRomImage;
                break;
            case DRIVE_REMOVABLE:
                kind = DriveKind::kRemovable;
                image = kRemovableImage;
                break;
            case DRIVE_REMOTE:
                kind = DriveKind::kNetwork;
                image = kNetworkImage;
                break;
            // DRIVE_FIXED, DRIVE_RAMDISK and any other type are treated as a fixed disk.
            default:
                break;
        }
        const HTREEITEM item =
            InsertItem(tree, TVI_ROOT, root, static_cast<LPARAM>(kind), image, image, false);
        const HTREEITEM shown = InsertItem(grey, TVI_ROOT, root, 0, image, image, std::nullopt);
        // A disc is not read until the drive is opened.
        if (kind == DriveKind::kCdRom || HasSubfolder(root)) {
            InsertPlaceholder(tree, item, false);
            InsertPlaceholder(grey, shown, std::nullopt);
        }
    }
}

// Climbs from the item to its root, putting each text in front, then joins them. For example,
// "System32" under "Windows" under "C:\" gives {"C:\", "Windows", "System32"} and then
// "C:\Windows\System32". It always reads the live tree, never the greyed one.
std::wstring CScanView::FullPath(HTREEITEM item) const {
    const ui::TreeView tree(handle(), IDC_SCAN_DRIVE_TREE);
    std::vector<std::wstring> texts;
    for (HTREEITEM at = item; at != nullptr; at = TreeView_GetParent(tree.handle(), at))
        texts.insert(texts.begin(), tree.ItemText(at));
    return FullTreePath(texts);
}

// A new folder takes the check state passed in, which is its parent's. It gets a placeholder only
// when it has a subfolder of its own. If the insert fails, null is returned and no placeholder is
// added.
HTREEITEM CScanView::InsertFolder(HTREEITEM parent, const std::wstring& name,
                                  const std::wstring& path, bool checked) {
    const HWND tree = Item(IDC_SCAN_DRIVE_TREE);
    const HTREEITEM item =
        InsertItem(tree, parent, name, 0, kFolderImage, kOpenFolderImage, checked);
    std::wstring folder = path;
    if (folder.empty() || folder.back() != L'\\')
        folder += L'\\';
    if (item != nullptr && HasSubfolder(folder + name))
        InsertPlaceholder(tree, item, checked);
    return item;
}

// The parent's check state is read before any child is added, so every new child copies it.
bool CScanView::FillFolder(HTREEITEM item, const std::wstring& path) {
    const HWND tree = Item(IDC_SCAN_DRIVE_TREE);
    const ui::TreeView view(tree);
    const bool checked = view.IsChecked(item);
    const auto folders = ListSubfolders(path, false);
    if (!folders) {
        // Only a drive (an item with no parent) gets the "No Files Found" child, placed first and
        // carrying the drive's check state. A folder that cannot be listed simply stays empty. The
        // text is not empty, so it is never mistaken for a placeholder.
        if (TreeView_GetParent(tree, item) == nullptr) {
            std::wstring text = ui::LoadText(IDS_NO_FILES_FOUND);
            TVINSERTSTRUCTW insert{};
            insert.hParent = item;
            insert.hInsertAfter = TVI_FIRST;
            insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_STATE;
            insert.item.pszText = text.data();
            insert.item.stateMask = TVIS_STATEIMAGEMASK;
            insert.item.state = INDEXTOSTATEIMAGEMASK(checked ? 2 : 1);
            SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert));
        }
        return false;
    }
    for (const std::wstring& name : *folders)
        InsertFolder(item, name, path, checked);
    return true;
}

// Brings an expanded folder in line with the disk. Children still present keep their items, their
// expansion and their checks. Children gone from the disk are deleted, and new folders are added
// with the parent's check state. Returns false, changing nothing, when the folder cannot be
// listed.
bool CScanView::SyncFolder(HTREEITEM item, const std::wstring& path) {
    const ui::TreeView tree(handle(), IDC_SCAN_DRIVE_TREE);
    const auto folders = ListSubfolders(path, false);
    if (!folders)
        return false;
    const std::vector<HTREEITEM> children = tree.Children(item);
    std::vector<std::wstring> names;
    for (const HTREEITEM child : children)
        names.push_back(tree.ItemText(child));
    // The indexes in sync.removed refer to the children captured above. Deleting those handles one
    // by one does not shift the rest.
    const FolderSync sync = SyncFolderChildren(names, *folders);
    for (const std::size_t index : sync.removed)
        TreeView_DeleteItem(tree.handle(), children[index]);
    const bool checked = tree.IsChecked(item);
    for (const std::wstring& name : sync.added)
        InsertFolder(item, name, path, checked);
    return true;
}

// Sets every descendant present in the tree, placeholders included, but not the item itself. The
// click and key handlers rely on the tree's own toggle for the item.
void CScanView::SetSubtreeChecks(HTREEITEM item, bool checked) const {
    const ui::TreeView tree(handle(), IDC_SCAN_DRIVE_TREE);
    for (const HTREEITEM child : tree.Children(item)) {
        tree.SetChecked(child, checked);
        if (TreeView_GetChild(tree.handle(), child) != nullptr)
            SetSubtreeChecks(child, checked);
    }
}

// Returning TRUE cancels the expansion. A collapse passes through untouched. The first expand
// replaces the placeholder with a full listing. Each later expand then follows the item's data: 0
// for folders (set by InsertFolder), and the DriveKind for drives.
LRESULT CScanView::OnItemExpanding(NMHDR& header) {
    const auto& notice = reinterpret_cast<const NMTREEVIEWW&>(header);
    if ((notice.action & TVE_EXPAND) == 0)
        return FALSE;
    const HTREEITEM item = notice.itemNew.hItem;
    const ui::TreeView tree(handle(), IDC_SCAN_DRIVE_TREE);
    const std::wstring path = FullPath(item);
    const bool checked = tree.IsChecked(item);
    const HTREEITEM first = TreeView_GetChild(tree.handle(), item);
    // Only an empty-text first child is a placeholder, so a folder that has already been read
    // skips this step.
    if (first != nullptr && tree.ItemText(first).empty()) {
        TreeView_DeleteItem(tree.handle(), first);
        // If the listing fails, the placeholder is already gone, and the item stays unexpanded
        // with no children.
        if (!FillFolder(item, path))
            return TRUE;
        TreeView_SortChildren(tree.handle(), item, FALSE);
        // Forces the whole new subtree to the item's state, including any grandchild placeholders
        // added by InsertFolder.
        SetSubtreeChecks(item, checked);
    }
    switch (static_cast<DriveKind>(tree.Data(item))) {
        case DriveKind::kFixedOrFolder:
            // Fixed disks and folders are read again on every expand, so folders made or deleted
            // since the last look appear or vanish.
            if (!SyncFolder(item, path))
                return TRUE;
            TreeView_SortChildren(tree.handle(), item, FALSE);
            break;
        case DriveKind::kCdRom:
        case DriveKind::kRemovable:
            // Discs and removable media change: read them every time.
            for (const HTREEITEM child : tree.Children(item))
                TreeView_DeleteItem(tree.handle(), child);
            if (!FillFolder(item, path))
                return TRUE;
            TreeView_SortChildren(tree.handle(), item, FALSE);
            SetSubtreeChecks(item, checked);
            break;
        case DriveKind::kNetwork:
            // Network drives keep whatever the first expand read, with no further listing.
            break;
    }
    return FALSE;
}

// GetMessagePos gives screen coordinates. They are cast through short so that negative positions
// on a monitor left of or above the primary one keep their sign. Only a click on the box or the
// icon counts as a check change.
LRESULT CScanView::OnTreeClick(NMHDR&) {
    const ui::TreeView tree(handle(), IDC_SCAN_DRIVE_TREE);
    const DWORD position = GetMessagePos();
    const ui::TreeView::Hit hit = tree.HitTestScreen(
        {static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))});
    if (hit.item == nullptr || (hit.flags & (TVHT_ONITEMSTATEICON | TVHT_ONITEMICON)) == 0)
        return FALSE;
    const bool checked = tree.IsChecked(hit.item);
    const HTREEITEM parent = TreeView_GetParent(tree.handle(), hit.item);
    // When CheckClickRefused decides against the click, returning TRUE stops the tree's default
    // handling, so the box does not change.
    if (CheckClickRefused(checked, parent != nullptr && tree.IsChecked(parent)))
        return TRUE;
    // The subtree takes the state the item is about to get. The tree then flips the item itself
    // after this notification returns.
    SetSubtreeChecks(hit.item, !checked);
    return FALSE;
}

// Space is the tree's keyboard toggle for the selected item. Other keys are left to the tree.
LRESULT CScanView::OnTreeKeyDown(NMHDR& header) {
    const auto& key = reinterpret_cast<const NMTVKEYDOWN&>(header);
    if (key.wVKey != VK_SPACE)
        return FALSE;
    const ui::TreeView tree(handle(), IDC_SCAN_DRIVE_TREE);
    const HTREEITEM item = tree.Selected();
    if (item == nullptr)
        return FALSE;
    const HTREEITEM parent = TreeView_GetParent(tree.handle(), item);
    // Under a checked parent the item is cleared first, so the tree's own
    // toggle that follows ticks it again.
    if (tree.IsChecked(item) && parent != nullptr && tree.IsChecked(parent))
        tree.SetChecked(item, false);
    // Reads the state after any clearing above. For a checked item under a checked parent: it is
    // cleared, its subtree is set checked, and the tree's toggle checks the item again, so the
    // item stays checked.
    SetSubtreeChecks(item, !tree.IsChecked(item));
    return FALSE;
}

// Takes the custom folders from the tree before it is hidden. The two choices then act like radio
// buttons: checking standard clears custom and swaps in the greyed tree.
void CScanView::OnStandardScan() {
    CollectCustomFolders();
    const bool standard = IsItemChecked(IDC_SCAN_STANDARD);
    ShowItem(IDC_SCAN_DRIVE_TREE, !standard);
    ShowItem(IDC_SCAN_DRIVE_TREE_GREY, standard);
    if (standard)
        CheckItem(IDC_SCAN_CUSTOM, false);
}

// The mirror of OnStandardScan, except that it does not collect the folders. RunScanNow collects
// them itself for a custom scan.
void CScanView::OnCustomScan() {
    const bool custom = IsItemChecked(IDC_SCAN_CUSTOM);
    ShowItem(IDC_SCAN_DRIVE_TREE, custom);
    ShowItem(IDC_SCAN_DRIVE_TREE_GREY, !custom);
    if (custom)
        CheckItem(IDC_SCAN_STANDARD, false);
}

// Works in two stages. First it takes a snapshot of the tree as plain nodes. Then the window-free
// CollectCheckedFolders picks the topmost checked paths. A folder under a checked drive is
// therefore named only through that drive.
void CScanView::CollectCustomFolders() {
    const ui::TreeView tree(handle(), IDC_SCAN_DRIVE_TREE);
    // The tree as far as the walk needs it: below a checked item nothing.
    const auto node = [&](const auto& self, HTREEITEM item) -> DriveTreeNode {
        // A checked node's children are not read, since the scan covers them through the node.
        DriveTreeNode read{FullPath(item), tree.IsChecked(item), {}};
        if (!read.checked) {
            for (const HTREEITEM child : tree.Children(item))
                read.children.push_back(self(self, child));
        }
        return read;
    };
    std::vector<DriveTreeNode> drives;
    for (const HTREEITEM root : tree.Roots())
        drives.push_back(node(node, root));
    // The tree shows real names; the engine is handed each folder by the
    // name it opens (its code-page form, else its short form). A folder with
    // neither is named once in the activity log and not scanned.
    services_.scan.custom_folders.clear();
    for (const std::wstring& folder : CollectCheckedFolders(drives)) {
        SystemName name = EngineSystemPath(folder);
        if (name) {
            ProgramTrace()(*name);
            services_.scan.custom_folders.push_back(std::move(*name));
            continue;
        }
        const std::string problem = name.reason().shown +
                                    ": not scanned: its name has no form in the code page and its "
                                    "volume keeps no short name for it";
        ProgramTrace()(problem);
        // Under limited rights the problem goes only to the trace, not to the activity log.
        if (!services_.facts.limited_rights)
            services_.activity_log.With(
                [&](CLogFile& log) { LogProblemLine(log, problem, "Scan problem"); });
    }
}

// The engine checks come before any mutex is claimed, so an early return leaves nothing held.
void CScanView::RunScanNow(bool custom) {
    services_.scan.trace.Start();
    // Without the engine's objects there is nothing to scan with: message
    // 127, no dialog.
    if (!services_.engine.RequireEngineObjects())
        return;
    // A scanner that could not load the definitions at start-up scans
    // nothing: say so, and what mends it, instead of opening a Scan dialog
    // that could only fail.
    IScanner* scanner = services_.engine.scanner();
    // EngineAnswersTrue asks the scanner whether it is initialised.
    if (!EngineAnswersTrue(scanner, &IScanner::IsInitialized)) {
        services_.messages.ShowMessageText(
            EngineFailureText(ui::LoadText(IDS_SCANNER_CANNOT_START), scanner) + L" " +
                ui::LoadText(IDS_DEFINITIONS_REMEDY),
            kSoundWarning);
        return;
    }
    CScanDlg dialog(services_.facts, services_.engine, services_.scan, services_.activity_log,
                    services_.messages);
    // StandardScanChoice builds the scan options for the dialog from the custom flag.
    dialog.m_options = StandardScanChoice(custom);
    // No scan beside another program's scan or clean, nor beside another
    // Scan dialog.
    NamedMutex activity = ClaimNamedMutex(names::kPestActivityMutex.c_str());
    // The mutexes are claimed one after the other. If the second fails, the first was already
    // claimed and the same message is shown.
    if (activity.claim != MutexClaim::kClaimed) {
        services_.messages.ShowMessage(IDS_OTHER_PEST_ACTIVITY, kSoundDone);
        return;
    }
    NamedMutex scanner_window = ClaimNamedMutex(names::kScannerWindowMutex.c_str());
    if (scanner_window.claim != MutexClaim::kClaimed) {
        services_.messages.ShowMessage(IDS_OTHER_PEST_ACTIVITY, kSoundDone);
        return;
    }
    // release() hands both handles to the dialog, which gives them up when its scan ends.
    dialog.TakeMutexes(activity.handle.release(), scanner_window.handle.release());
    // Only a custom scan reads the drive tree's checked folders.
    if (custom)
        CollectCustomFolders();
    dialog.RunModal();
    // exit_requested is set when the main window was closed during the scan. The mutexes are given
    // up before the program ends.
    if (services_.scan.exit_requested) {
        dialog.CloseMutexes();
        services_.shell.EndAfterClosedScan();
    }
    // Refreshes the history labels so the scan that just finished shows at once.
    ShowScanHistory();
    dialog.CloseMutexes();
}

// Limited rights or no product data folder leave the labels as they are. The first three lines of
// the file become the three labels, each after its caption. A label with no line of its own keeps
// its current text.
void CScanView::ShowScanHistory() {
    if (services_.facts.limited_rights)
        return;
    const std::optional<std::string> folder = services_.messages.ProductDataFolderOrWarn();
    if (!folder)
        return;
    const std::string path = *folder + AnsiResourceText(IDS_SCAN_HISTORY_FILE_NAME);
    // One read: a file another program holds keeps the old texts until the
    // next refresh, with no box and no wait on this thread.
    if (!win::UniqueHandle(CreateFileA(path.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr)))
        return;
    const ui::TextFileLines read = ui::ReadTextFileLines(path);
    if (read.error)
        return;
    const std::vector<std::string>& lines = read.lines;
    const int ids[] = {IDC_SCAN_LAST_SCAN, IDC_SCAN_PESTS_DETECTED, IDC_SCAN_ITEMS_DETECTED};
    const UINT captions[] = {IDS_LAST_SCAN_CAPTION, IDS_PESTS_DETECTED_CAPTION,
                             IDS_ITEMS_DETECTED_CAPTION};
    std::wstring texts[3];
    for (int i = 0; i < 3; ++i) {
        // Starts from the current text, so a short file only changes the labels it has lines for.
        texts[i] = ItemText(ids[i]);
        if (static_cast<std::size_t>(i) < lines.size())
            texts[i] = ui::LoadText(captions[i]) + FromAnsi(lines[static_cast<std::size_t>(i)]);
    }
    // Blank the transparent labels and repaint the background under them.
    for (const int id : ids)
        SetItemText(id, std::wstring(ItemText(id).size(), L' '));
    RECT first{};
    RECT last{};
    GetWindowRect(Item(IDC_SCAN_LAST_SCAN), &first);
    GetWindowRect(Item(IDC_SCAN_ITEMS_DETECTED), &last);
    // Joins the top-left of the first label to the bottom-right of the last one, which assumes the
    // three labels sit one below the other. The result is a screen rectangle.
    RECT area{first.left, first.top, last.right, last.bottom};
    // Converts both corners of the rectangle from screen to page client coordinates.
    MapWindowPoints(nullptr, handle(), reinterpret_cast<POINT*>(&area), 2);
    InvalidateRect(handle(), &area, TRUE);
    for (int i = 0; i < 3; ++i)
        SetItemText(ids[i], texts[i]);
}

// Both timers arrive here. The history timer refreshes the labels. On any tick, a pending scan
// request switches to this page and runs a scan with the current standard or custom choice.
void CScanView::OnTimer(UINT_PTR timer_id) {
    if (timer_id == kHistoryTimer)
        ShowScanHistory();
    // A start-up message still open runs its own message loop, in which this
    // timer goes on: the scan waits until the start-up has ended.
    if (services_.requests.started && services_.requests.requests.scan == 1) {
        // The request is cleared before the scan starts, because the timer keeps firing inside the
        // Scan dialog's modal loop and would otherwise start the scan again.
        services_.requests.requests.scan = 0;
        services_.shell.SwitchView(kScanPage);
        RunScanNow(IsItemChecked(IDC_SCAN_CUSTOM));
    }
}

}  // namespace olvex
