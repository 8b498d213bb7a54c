/*
 * Runs the Manage Exclusions dialog. When it opens, and after every add or remove, it reads all
 * exclusions into two check-box trees, from a newly initialised excluder when one can be made. It
 * also keeps a map from each tree item to its exclusion's exact stored text. Clicks and the space
 * bar update Remove and Select All through the rule functions, and the controls themselves hold
 * that state. Removal sends the mapped texts to the program's excluder, adding a path fills a new
 * item, and the report is formatted from the trees' text.
 */
#include "client/main/exclusions/exclusions_dialog.h"

#include <commctrl.h>
#include <windowsx.h>

#include <optional>
#include <vector>

#include "client/common/ansi_text.h"
#include "client/common/client_environment.h"
#include "client/common/ui/dialog_layout.h"
#include "client/main/exclusions/exclusions_dialog_ids.h"
#include "client/main/exclusions/folder_chooser.h"
#include "client/main/shared/dialog_actions.h"
#include "client/main/shared/display_texts.h"
#include "client/main/shared/message_rules.h"
#include "client/main/shared/page_look_ids.h"
#include "client/main/shared/program_ids.h"
#include "olvex/com/bstr.h"
#include "olvex/com/com_ptr.h"

namespace olvex {
namespace {

// Posted after a click on an item's check box, so that the box has changed
// by the time the buttons are worked out: wParam the tree's id, lParam the
// item.
constexpr UINT kItemBoxClicked = WM_APP + 1;
// Sent by a tree for the space bar on an item (ui::SendSpaceToOwner), whose
// box the dialog toggles itself: wParam the tree's id, lParam the item.
constexpr UINT kSpaceOnItem = WM_APP + 2;

// The item data of the two trees' items.
constexpr LPARAM kPestTreeData = 0;
constexpr LPARAM kPathTreeData = 1;

// A path exclusion is written with PestId "None", which ClassifyExclusion sorts into the paths
// tree.
constexpr char kPestIdAttribute[] = "PestId";
constexpr char kPestNameAttribute[] = "PestName";
constexpr char kPathAttribute[] = "Path";
constexpr char kPathPestId[] = "None";
// The category and pest name written in the activity-log line when a path is added.
constexpr char kPathCategory[] = "(File/Folder)";
constexpr char kPathPestName[] = "None";
// Passed to SaveReport as the report's default extension, file name and file-type filter.
constexpr wchar_t kReportExtension[] = L"txt";
constexpr wchar_t kReportFileName[] = L"ExclusionReport";
constexpr wchar_t kReportFilter[] = L"Text Files (*.txt)|*.txt||";

constexpr int kArrangedControls[] = {
    IDCANCEL,
    IDC_EXCLUSIONS_PESTS_FRAME,
    IDC_EXCLUSIONS_PESTS,
    IDC_EXCLUSIONS_SELECT_PESTS,
    IDC_EXCLUSIONS_REMOVE_PESTS,
    IDC_EXCLUSIONS_PATHS_FRAME,
    IDC_EXCLUSIONS_PATHS,
    IDC_EXCLUSIONS_SELECT_PATHS,
    IDC_EXCLUSIONS_ADD_PATH,
    IDC_EXCLUSIONS_REMOVE_PATHS,
    IDC_EXCLUSIONS_SAVE_REPORT,
    IDC_EXCLUSIONS_HELP,
};

// A failed call and a null BSTR both give nullopt, which ClassifyExclusion turns into a hidden
// exclusion; the value comes back as ANSI text.
std::optional<std::string> Attribute(IExcludedItem& item, const char* name) {
    com::UniqueBstr value;
    const com::UniqueBstr attribute = com::BstrFromAnsi(name);
    if (FAILED(item.GetAttributeValue(attribute.Get(), value.Put())) || value.Get() == nullptr)
        return std::nullopt;
    return com::AnsiFromBstr(value.Get());
}

// Reads the exact stored text that removal uses as its key; a failed read gives an empty string.
std::string StoredText(IExcludedItem& item) {
    com::UniqueBstr text;
    if (FAILED(item.GetString(text.Put())))
        return {};
    return com::AnsiFromBstr(text.Get());
}

// Returns an empty pointer when the engine object cannot be made; both callers test it before use.
com::ComPtr<IExcludedItem> NewExcludedItem() {
    com::ComPtr<IExcludedItem> item;
    MakeEngineObject(CLSID_ExcludedItem, item);
    return item;
}

// A whole number in the system locale's format, without decimals.
std::string SystemNumberText(std::size_t number) {
    // Starts from the system's number format and drops the decimals. With an English locale, for
    // example, 1234 comes out as "1,234" rather than with a fraction. If GetNumberFormatA fails or
    // the result does not fit the 64-char buffer, the plain digits "1234" are used.
    SystemNumberFormat system;
    NUMBERFMTA format = system.Format();
    format.NumDigits = 0;
    const std::string digits = std::to_string(number);
    char text[64] = {};
    if (GetNumberFormatA(LOCALE_SYSTEM_DEFAULT, 0, digits.c_str(), &format, text, sizeof(text)) ==
        0)
        return digits;
    return text;
}

// Builds one report item per root, with its children's texts beneath it, converted to ANSI and
// kept in the tree's order.
std::vector<ReportItem> ReportItems(const ui::TreeView& tree) {
    std::vector<ReportItem> items;
    for (const HTREEITEM root : tree.Roots()) {
        ReportItem item{ToAnsi(tree.ItemText(root)), {}};
        for (const HTREEITEM child : tree.Children(root))
            item.children.push_back(ToAnsi(tree.ItemText(child)));
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace

// Binds every control and message to its handler. The two TreeIds are static, so the lambdas,
// which capture only this, can still refer to them after the constructor returns.
CExclusionsDlg::CExclusionsDlg(const ProgramFacts& facts, const ProgramEngine& engine,
                               SharedLogFile& activity_log, const Messenger& messages)
    : ManagementDialog(IDD_EXCLUSIONS),
      facts_(facts),
      engine_(engine),
      activity_log_(activity_log),
      messages_(messages) {
    static constexpr TreeIds kPests{IDC_EXCLUSIONS_PESTS, IDC_EXCLUSIONS_SELECT_PESTS,
                                    IDC_EXCLUSIONS_REMOVE_PESTS};
    static constexpr TreeIds kPaths{IDC_EXCLUSIONS_PATHS, IDC_EXCLUSIONS_SELECT_PATHS,
                                    IDC_EXCLUSIONS_REMOVE_PATHS};
    OnClicked(IDC_EXCLUSIONS_ADD_PATH, [this] { OnAddPath(); });
    OnClicked(IDC_EXCLUSIONS_REMOVE_PESTS, [this] { OnRemove(kPests); });
    OnClicked(IDC_EXCLUSIONS_REMOVE_PATHS, [this] { OnRemove(kPaths); });
    OnClicked(IDC_EXCLUSIONS_SELECT_PESTS, [this] { OnSelectAll(kPests); });
    OnClicked(IDC_EXCLUSIONS_SELECT_PATHS, [this] { OnSelectAll(kPaths); });
    OnClicked(IDC_EXCLUSIONS_SAVE_REPORT, [this] { OnSaveReport(); });
    OnClicked(IDC_EXCLUSIONS_HELP, [this] { OpenHelpFile(handle(), facts_.install_folder); });
    OnNotify(IDC_EXCLUSIONS_PESTS, NM_CLICK, [this](NMHDR&) { return OnClickTree(kPests); });
    OnNotify(IDC_EXCLUSIONS_PATHS, NM_CLICK, [this](NMHDR&) { return OnClickTree(kPaths); });
    OnMessage(kItemBoxClicked, [this](WPARAM wparam, LPARAM lparam) -> LRESULT {
        // Any tree id other than the pests tree's is taken as the paths tree.
        const TreeIds& ids = static_cast<int>(wparam) == kPests.tree ? kPests : kPaths;
        const ui::TreeView tree(handle(), ids.tree);
        // Reads the item's new state and counts every ticked root to work out Remove and Select
        // All.
        const bool ticked = tree.IsChecked(reinterpret_cast<HTREEITEM>(lparam));
        ShowButtons(ids, ButtonsAfterItemToggled(Buttons(ids), ticked, TickedCount(tree)));
        return 0;
    });
    OnMessage(kSpaceOnItem, [this](WPARAM wparam, LPARAM lparam) -> LRESULT {
        OnSpaceOnItem(static_cast<int>(wparam) == kPests.tree ? kPests : kPaths,
                      reinterpret_cast<HTREEITEM>(lparam));
        return 0;
    });
}

bool CExclusionsDlg::OnInitDialog() {
    // Both fonts are created against a window DC that is released at the end of this block; the
    // fonts stay in members for the dialog's life.
    const COLORREF background = ColorFromResource(IDS_DRIVE_TREE_COLOUR);
    {
        const win::UniqueWindowDc dc = win::GetWindowDc(handle());
        tree_font_ = ui::CreatePointFontFromResources(IDS_SCAN_FONT_FACE, IDS_SCAN_FONT_SIZE,
                                                      FW_NORMAL, false, dc.get());
        caption_font_ = ui::CreatePointFontFromResources(IDS_HEADING_FONT_FACE, IDS_SCAN_FONT_SIZE,
                                                         FW_BOLD, false, dc.get());
    }
    for (const int id : {IDC_EXCLUSIONS_PESTS, IDC_EXCLUSIONS_PATHS}) {
        // Each tree hands its space-bar presses to the dialog as kSpaceOnItem, which OnSpaceOnItem
        // handles.
        ui::SendSpaceToOwner(Item(id), kSpaceOnItem);
        TreeView_SetBkColor(Item(id), background);
        ui::Control(handle(), id).SetFont(tree_font_.get());
    }
    for (const int id : {IDC_EXCLUSIONS_PESTS_FRAME, IDC_EXCLUSIONS_PATHS_FRAME})
        ui::Control(handle(), id).SetFont(caption_font_.get());
    // The bitmap is owned by a member because the help button keeps showing it after this method
    // returns.
    help_picture_.reset(static_cast<HBITMAP>(
        LoadImageW(instance(), MAKEINTRESOURCEW(IDB_HELP_BUTTON), IMAGE_BITMAP, 0, 0, 0)));
    ui::Button(handle(), IDC_EXCLUSIONS_HELP).SetBitmap(help_picture_.get());

    // The trees are filled before Add is enabled, and Add stays disabled with limited rights.
    FillTrees();
    EnableItem(IDC_EXCLUSIONS_ADD_PATH, !facts_.limited_rights);
    ui::RemoveTopBand(handle(), std::span<const int>(kArrangedControls), {}, true);
    return true;
}

IExcluder* CExclusionsDlg::EnsureExcluder() {
    // Without an excluder object it asks for the engine objects and returns null for this call,
    // whatever that request does.
    if (engine_.excluder() == nullptr) {
        engine_.RequireEngineObjects();
        return nullptr;
    }
    IExcluder* excluder = engine_.excluder();
    // An excluder that is already initialised is used as is. Otherwise Initialize is called on the
    // data folder; if that fails, the error is shown through ShowEngineFailure and null is
    // returned.
    if (EngineAnswersTrue(excluder, &IExcluder::IsInitialized))
        return excluder;
    const com::UniqueBstr folder = com::BstrFromAnsi(facts_.data_folder);
    if (EngineAnswersTrue(excluder, &IExcluder::Initialize, folder.Get()))
        return excluder;
    messages_.ShowEngineFailure(IDS_EXCLUDER_INIT_FAILED, excluder);
    return nullptr;
}

com::ComPtr<IExcluder> CExclusionsDlg::ExcluderReadAfresh() const {
    // Each call makes and initialises an excluder of its own, so the list follows the exclusion
    // file as it is now. Any failure gives an empty pointer, and FillTrees then falls back to the
    // program's excluder.
    com::ComPtr<IExcluder> fresh;
    if (!MakeEngineObject(CLSID_Excluder, fresh))
        return {};
    const com::UniqueBstr folder = com::BstrFromAnsi(facts_.data_folder);
    if (!EngineAnswersTrue(fresh.Get(), &IExcluder::Initialize, folder.Get()))
        return {};
    return fresh;
}

void CExclusionsDlg::FillTrees(const std::set<std::string>& keep_ticked) {
    const ui::TreeView pests(handle(), IDC_EXCLUSIONS_PESTS);
    const ui::TreeView paths(handle(), IDC_EXCLUSIONS_PATHS);
    // Deleting the items invalidates their handles, so the map from handles to texts is cleared
    // with them.
    pests.DeleteAll();
    paths.DeleteAll();
    exclusion_texts_.clear();
    if (IExcluder* excluder = EnsureExcluder()) {
        // The list as the exclusion file has it now, read by an excluder of
        // its own: what the background protection or the command-line
        // scanner excluded since the program started is listed too. A file
        // that cannot be read just now leaves the program's own list.
        const com::ComPtr<IExcluder> fresh = ExcluderReadAfresh();
        IExcluder* source = fresh ? fresh.Get() : excluder;
        com::ComPtr<IExcludedItem> item;
        HRESULT result = source->GetFirstExclusion(item.Put());
        // The loop stops at the first failed call or null item; only a failed call shows the
        // internal-error message afterwards.
        while (SUCCEEDED(result) && item) {
            const auto name = Attribute(*item.Get(), kPestNameAttribute);
            const ExclusionTree tree =
                ClassifyExclusion(Attribute(*item.Get(), kPestIdAttribute), name);
            // Hidden exclusions get no item. The name is present whenever the tree is not kHidden,
            // so *name is valid here.
            if (tree != ExclusionTree::kHidden) {
                const bool in_paths = tree == ExclusionTree::kPaths;
                const std::string text = StoredText(*item.Get());
                // Each exclusion is inserted as a root, ticked only when its exact text is in
                // keep_ticked; twins get separate items that map to the same text.
                const HTREEITEM added =
                    (in_paths ? paths : pests)
                        .Insert(TVI_ROOT, FromAnsi(*name), in_paths ? kPathTreeData : kPestTreeData,
                                true, keep_ticked.count(text) > 0);
                if (added != nullptr)
                    exclusion_texts_[added] = text;
            }
            result = source->GetNextExclusion(item.Put());
        }
        if (FAILED(result)) {
            messages_.ShowMessage(IDS_SCAN_INTERNAL_ERROR, kSoundWarning);
        }
    }
    // Each tree's controls start from the fill state, with Select All enabled only when the tree
    // has roots.
    ShowButtons({IDC_EXCLUSIONS_PESTS, IDC_EXCLUSIONS_SELECT_PESTS, IDC_EXCLUSIONS_REMOVE_PESTS},
                ButtonsAfterFill(pests.Roots().size()));
    ShowButtons({IDC_EXCLUSIONS_PATHS, IDC_EXCLUSIONS_SELECT_PATHS, IDC_EXCLUSIONS_REMOVE_PATHS},
                ButtonsAfterFill(paths.Roots().size()));
    // Exclusions that could not be removed stay ticked, and Remove with them.
    for (const TreeIds& ids :
         {TreeIds{IDC_EXCLUSIONS_PESTS, IDC_EXCLUSIONS_SELECT_PESTS, IDC_EXCLUSIONS_REMOVE_PESTS},
          TreeIds{IDC_EXCLUSIONS_PATHS, IDC_EXCLUSIONS_SELECT_PATHS,
                  IDC_EXCLUSIONS_REMOVE_PATHS}}) {
        if (TickedCount(ui::TreeView(handle(), ids.tree)) > 0)
            EnableItem(ids.remove, true);
    }
}

// Writes the three flags to the controls; the controls are where this state is kept between steps.
void CExclusionsDlg::ShowButtons(const TreeIds& ids, const TreeButtons& buttons) const {
    EnableItem(ids.remove, buttons.remove_enabled);
    CheckItem(ids.select_all, buttons.select_all_checked);
    EnableItem(ids.select_all, buttons.select_all_enabled);
}

TreeButtons CExclusionsDlg::Buttons(const TreeIds& ids) const {
    // Reads the state back from the controls, the counterpart of ShowButtons.
    return {.remove_enabled = IsWindowEnabled(Item(ids.remove)) != FALSE,
            .select_all_checked = IsItemChecked(ids.select_all),
            .select_all_enabled = IsWindowEnabled(Item(ids.select_all)) != FALSE};
}

std::size_t CExclusionsDlg::TickedCount(const ui::TreeView& tree) const {
    std::size_t ticked = 0;
    for (const HTREEITEM item : tree.Roots())
        ticked += tree.IsChecked(item) ? 1 : 0;
    return ticked;
}

void CExclusionsDlg::OnAddPath() {
    if (facts_.limited_rights)
        return;
    com::ComPtr<IExcludedItem> item = NewExcludedItem();
    IExcluder* excluder = EnsureExcluder();
    // A missing excluder has already been handled by EnsureExcluder, so nothing more is shown
    // here.
    if (excluder == nullptr)
        return;
    if (!item) {
        messages_.ShowMessage(IDS_SCAN_INTERNAL_ERROR, kSoundWarning);
        return;
    }
    const FolderChoice choice =
        CurrentFolderChooser().Choose(handle(), ui::LoadText(IDS_CHOOSE_FILE_OR_FOLDER));
    // A cancelled chooser does nothing; a choice with an empty path only re-enables Select All for
    // paths.
    if (!choice.chosen)
        return;
    if (choice.path.empty()) {
        EnableItem(IDC_EXCLUSIONS_SELECT_PATHS, true);
        return;
    }
    const com::UniqueBstr path = com::BstrFromAnsi(choice.path);
    // A path the excluder already covers, such as a subfolder of an excluded folder, is neither
    // added nor logged, but the trees are still refilled.
    if (!EngineAnswersTrue(excluder, &IExcluder::IsFolderExcluded, path.Get(),
                           engine_.pest_database())) {
        // The pest id goes in as the text "None"; the exclusion's own text is
        // made by the item.
        const com::UniqueBstr id = com::BstrFromAnsi(kPestIdAttribute);
        const com::UniqueBstr name = com::BstrFromAnsi(kPestNameAttribute);
        const com::UniqueBstr path_name = com::BstrFromAnsi(kPathAttribute);
        const com::UniqueBstr none = com::BstrFromAnsi(kPathPestId);
        // Path and PestName both carry the chosen path, so the paths tree shows the exclusion by
        // its path.
        item->SetAttributeValue(path_name.Get(), path.Get());
        item->SetAttributeValue(name.Get(), path.Get());
        item->SetAttributeValue(id.Get(), none.Get());
        if (EngineAnswersTrue(excluder, &IExcluder::AddExclusion, item.Get())) {
            const std::string action = AnsiResourceText(IDS_ACTION_EXCLUDED);
            // The entry is logged only after the excluder accepts the exclusion, once per added
            // path.
            activity_log_.With([&](CLogFile& log) {
                log.WriteEntry(0, choice.path, kPathPestName, action, kPathCategory, -1);
            });
        } else {
            // The excluder's own error text is shown when it has one; without one, the generic
            // internal-error message is shown.
            const std::wstring error = LastErrorText(excluder);
            if (error.empty())
                messages_.ShowMessage(IDS_SCAN_INTERNAL_ERROR, kSoundWarning);
            else
                messages_.ShowMessageText(error, kSoundWarning);
        }
    }
    // Refilled in every case that reaches here, so the paths tree shows the exclusion file as it
    // now stands.
    FillTrees();
    EnableItem(IDC_EXCLUSIONS_SELECT_PATHS, true);
}

void CExclusionsDlg::OnRemove(const TreeIds& ids) {
    if (facts_.limited_rights)
        return;
    // Remove is disabled before the work starts; FillTrees enables it again only while an item
    // stays ticked.
    EnableItem(ids.remove, false);
    IExcluder* excluder = EnsureExcluder();
    if (excluder == nullptr)
        return;
    const ui::TreeView tree(handle(), ids.tree);
    std::set<std::string> removed;
    std::set<std::string> kept;
    // Only ticked roots with a known text are removed, each through a new item that carries that
    // exact text.
    for (const HTREEITEM item : tree.Roots()) {
        if (!tree.IsChecked(item))
            continue;
        const auto found = exclusion_texts_.find(item);
        if (found == exclusion_texts_.end())
            continue;
        // For example, two "Twin Pest" items with one text give one RemoveExclusion call; the
        // second item is skipped because its text is already in removed.
        const std::string& text = found->second;
        // Its twin (the same text) went with the first removal.
        if (removed.count(text) > 0)
            continue;
        com::ComPtr<IExcludedItem> exclusion = NewExcludedItem();
        bool done = false;
        // If the item cannot be made, the internal error is shown and its text counts as kept.
        if (exclusion) {
            const com::UniqueBstr stored = com::BstrFromAnsi(text);
            exclusion->SetString(stored.Get());
            done = EngineAnswersTrue(excluder, &IExcluder::RemoveExclusion, exclusion.Get());
        } else {
            messages_.ShowMessage(IDS_SCAN_INTERNAL_ERROR, kSoundWarning);
        }
        (done ? removed : kept).insert(text);
    }
    // Kept texts stay ticked after the refill. With none kept, the tree's controls follow the new
    // item count; otherwise only Select All is cleared, and Remove stays as FillTrees left it.
    FillTrees(kept);
    if (kept.empty())
        ShowButtons(ids, ButtonsAfterRemove(tree.Roots().size()));
    else
        CheckItem(ids.select_all, false);
}

void CExclusionsDlg::OnSelectAll(const TreeIds& ids) {
    // Reads the Select All box and applies its state first to the buttons and then to every item
    // of the tree.
    const bool ticked = IsItemChecked(ids.select_all);
    ShowButtons(ids, ButtonsAfterSelectAll(Buttons(ids), ticked));
    ui::SetTreeChecks(ui::TreeView(handle(), ids.tree), ticked);
}

LRESULT CExclusionsDlg::OnClickTree(const TreeIds& ids) {
    const ui::TreeView tree(handle(), ids.tree);
    // The click position comes from the message being handled and is hit-tested in screen
    // coordinates.
    const DWORD position = GetMessagePos();
    const ui::TreeView::Hit hit =
        tree.HitTestScreen({GET_X_LPARAM(position), GET_Y_LPARAM(position)});
    // Only hits on an item's state icon (its check box) or on its icon post kItemBoxClicked;
    // returning 0 leaves the tree's own click handling in place.
    if (hit.item != nullptr && (hit.flags & (TVHT_ONITEMSTATEICON | TVHT_ONITEMICON)))
        PostMessageW(handle(), kItemBoxClicked, static_cast<WPARAM>(ids.tree),
                     reinterpret_cast<LPARAM>(hit.item));
    return 0;
}

void CExclusionsDlg::OnSpaceOnItem(const TreeIds& ids, HTREEITEM item) {
    // The box and the buttons change together, once a press: nothing of the
    // tree's own toggles it again afterwards.
    const ui::TreeView tree(handle(), ids.tree);
    // For example, an unticked item becomes ticked and Remove is enabled; with two items ticked,
    // clearing one keeps Remove on and clears Select All.
    const bool ticked = !tree.IsChecked(item);
    tree.SetChecked(item, ticked);
    ShowButtons(ids, ButtonsAfterItemToggled(Buttons(ids), ticked, TickedCount(tree)));
}

void CExclusionsDlg::OnSaveReport() {
    const ui::TreeView pests(handle(), IDC_EXCLUSIONS_PESTS);
    const ui::TreeView paths(handle(), IDC_EXCLUSIONS_PATHS);
    // With both trees empty, only a message is shown and no file is asked for.
    if (pests.Roots().empty() && paths.Roots().empty()) {
        messages_.ShowMessage(IDS_NO_EXCLUSIONS, kSoundDone);
        return;
    }
    // The Save Report button stays disabled while SaveReport runs.
    EnableItem(IDC_EXCLUSIONS_SAVE_REPORT, false);
    SaveReport(handle(), facts_.install_folder, {kReportExtension, kReportFileName, kReportFilter},
               [&] {
                   // The text is built inside the callback from the trees' current items, numbered
                   // in the system's format and stamped with the current date and time.
                   return FormatExclusionsReport(ReportItems(pests), ReportItems(paths),
                                                 FormatCurrentDateTime(), SystemNumberText);
               });
    EnableItem(IDC_EXCLUSIONS_SAVE_REPORT, true);
}

}  // namespace olvex
