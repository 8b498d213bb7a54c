/*
 * Lists the engine's quarantine sessions as root nodes of a checkbox tree and lets the user delete
 * them, look up their pests and save a report of them. FillSessionTree numbers each session from 1
 * and stores the number both as the root item's data and as the key into session_names_. Fill,
 * expand, delete and report all go through that map to find the session again by name with
 * FindSession. Each root starts with an empty dummy child, which LoadIfNeverExpanded swaps for
 * pest and location nodes on first expansion or before a report. Click and space handlers keep a
 * whole session's boxes together, and ButtonsAfterCheck decides the state of the Restore and
 * Delete buttons. Delete plans its walk with PlanSessionWalk, asks once, deletes each session off
 * the window's thread, logs its items and then resets the boxes in FinishAction.
 */
#include "client/main/quarantine/quarantine_dialog.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "client/common/ansi_text.h"
#include "client/common/client_environment.h"
#include "client/common/engine/location_reader.h"
#include "client/common/ui/answering_work.h"
#include "client/common/ui/controls.h"
#include "client/common/ui/dialog_layout.h"
#include "client/common/ui/file_error_box.h"
#include "client/common/ui/resource_values.h"
#include "client/common/ui/system_seams.h"
#include "client/common/ui/text_file.h"
#include "client/main/quarantine/quarantine_dialog_ids.h"
#include "client/main/quarantine/quarantine_dialog_parts.h"
#include "client/main/shared/dialog_actions.h"
#include "client/main/shared/display_rules.h"
#include "client/main/shared/display_texts.h"
#include "client/main/shared/message_rules.h"
#include "client/main/shared/page_look_ids.h"
#include "client/main/shared/pest_info_page.h"
#include "client/main/shared/program_ids.h"

namespace olvex {
namespace {

// Sent by the tree for the space bar on an item (ui::SendSpaceToOwner), whose
// box the dialog toggles itself: lParam the item.
constexpr UINT kSpaceOnItem = WM_APP + 11;

// The controls the band removal moves up, in this order.
constexpr int kArrangedControls[] = {IDCANCEL,
                                     IDC_QUARANTINE_FRAME,
                                     IDC_QUARANTINE_TREE,
                                     IDC_QUARANTINE_SELECT_ALL,
                                     IDC_QUARANTINE_REPORT,
                                     IDC_QUARANTINE_RESTORE,
                                     IDC_QUARANTINE_HELP,
                                     IDC_QUARANTINE_DELETE};

// Inserts before every other root: the newest session stands first.
HTREEITEM InsertRootItemAtTop(const ui::TreeView& tree, const std::wstring& text, LPARAM data) {
    // pszText is a writable pointer, so the text is copied into a local buffer that only has to
    // live for the SendMessageW call.
    std::wstring item_text = text;
    TVINSERTSTRUCTW insert{};
    insert.hParent = TVI_ROOT;
    // Every root goes in at the front, so the session enumerated last ends up at the top of the
    // tree.
    insert.hInsertAfter = TVI_FIRST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_STATE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    insert.item.pszText = item_text.data();
    insert.item.lParam = data;
    // stateMask limits the change to the state image bits; in a checkbox tree, state image 1 is
    // the empty box, so every new session starts unchecked.
    insert.item.stateMask = TVIS_STATEIMAGEMASK;
    insert.item.state = INDEXTOSTATEIMAGEMASK(1);
    return reinterpret_cast<HTREEITEM>(
        SendMessageW(tree.handle(), TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

HTREEITEM InsertChildItemLast(const ui::TreeView& tree, HTREEITEM parent, const std::string& text,
                              LPARAM data, bool checked) {
    // Converts the ANSI text to wide for the tree; the placeholder under a session is inserted
    // with empty text through this same call.
    return tree.Insert(parent, FromAnsi(text), data, false, checked);
}

}  // namespace

// The engine's last error text, converted to ANSI; callers clear it before each engine call so
// that what they read belongs to that call.
std::string LastError(IQuarantine& quarantine) {
    return ToAnsi(LastErrorText(&quarantine));
}

void ClearLastError(IQuarantine& quarantine) {
    // An empty BSTR is put rather than nothing, so that LastError afterwards reads an empty text
    // until the next call sets one.
    const com::UniqueBstr empty(SysAllocString(L""));
    quarantine.put_bsLastError(empty.Get());
}

HTREEITEM FirstChild(const ui::TreeView& tree, HTREEITEM item) {
    return TreeView_GetChild(tree.handle(), item);
}

// A dummy is the placeholder under a never-expanded session: an item with empty text and no
// children. A null item is never a dummy, so a session with no child at all counts as already
// loaded.
bool IsDummy(const ui::TreeView& tree, HTREEITEM item) {
    return item != nullptr && tree.ItemText(item).empty() &&
           TreeView_GetChild(tree.handle(), item) == nullptr;
}

// Turns the UTC fields parsed from a session's name into local time for the given zone, or nullopt
// if any conversion step fails.
std::optional<SYSTEMTIME> SessionLocalTime(const SessionTime& utc,
                                           const TIME_ZONE_INFORMATION* zone) {
    SYSTEMTIME universal{};
    universal.wYear = static_cast<WORD>(utc.year);
    universal.wMonth = static_cast<WORD>(utc.month);
    universal.wDay = static_cast<WORD>(utc.day);
    universal.wHour = static_cast<WORD>(utc.hour);
    universal.wMinute = static_cast<WORD>(utc.minute);
    universal.wSecond = static_cast<WORD>(utc.second);
    // The day of the week is filled in by a round trip through FILETIME.
    FILETIME file_time{};
    // The round trip also rejects impossible fields: a month of 13, for example, makes
    // SystemTimeToFileTime fail and the result is nullopt.
    if (!SystemTimeToFileTime(&universal, &file_time) ||
        !FileTimeToSystemTime(&file_time, &universal))
        return std::nullopt;
    SYSTEMTIME local{};
    TIME_ZONE_INFORMATION copy{};
    if (zone != nullptr)
        copy = *zone;
    // A null zone is passed on as null, which the API takes as the currently active time zone;
    // otherwise a local copy of the caller's zone is passed.
    if (!SystemTimeToTzSpecificLocalTime(zone != nullptr ? &copy : nullptr, &universal, &local))
        return std::nullopt;
    return local;
}

CQuarantineDlg::CQuarantineDlg(const ProgramFacts& facts, const ProgramEngine& engine,
                               SharedLogFile& activity_log, const Messenger& messages)
    : ManagementDialog(IDD_QUARANTINE),
      facts_(facts),
      engine_(engine),
      activity_log_(activity_log),
      messages_(messages) {
    // Only plain clicks reach OnClickTree; the space bar arrives separately through kSpaceOnItem,
    // so one press is never handled twice.
    OnNotify(IDC_QUARANTINE_TREE, NM_CLICK, [this](NMHDR&) { return OnClickTree(); });
    OnMessage(kSpaceOnItem, [this](WPARAM, LPARAM lparam) -> LRESULT {
        OnSpaceOnItem(reinterpret_cast<HTREEITEM>(lparam));
        return 0;
    });
    // The wide and ANSI forms of the expanding notice share one handler that reads it as
    // NMTREEVIEWW; action and itemNew.hItem sit at the same offsets in both forms.
    for (const UINT code : {TVN_ITEMEXPANDINGW, TVN_ITEMEXPANDINGA})
        OnNotify(IDC_QUARANTINE_TREE, code,
                 [this](NMHDR& header) { return OnItemExpandingTree(header); });
    OnClicked(IDC_QUARANTINE_SELECT_ALL, [this] { OnSelectAll(); });
    OnClicked(IDC_QUARANTINE_HELP, [this] { OnHelp(); });
    OnClicked(IDC_QUARANTINE_RESTORE, [this] { OnRestore(); });
    OnClicked(IDC_QUARANTINE_DELETE, [this] { OnDelete(); });
    OnClicked(IDC_QUARANTINE_REPORT, [this] { OnSaveReport(); });
}

CQuarantineDlg::~CQuarantineDlg() = default;

// The fonts and the help bitmap are kept in members so that they outlive the controls drawing with
// them. The window DC sits in an inner block, so it is released before the controls are set up.
bool CQuarantineDlg::OnInitDialog() {
    const ui::WaitCursor cursor;
    {
        const win::UniqueWindowDc dc = win::GetWindowDc(handle());
        tree_font_ = ui::CreatePointFontFromResources(IDS_SCAN_FONT_FACE, IDS_SCAN_FONT_SIZE,
                                                      FW_NORMAL, false, dc.get());
        frame_font_ = ui::CreatePointFontFromResources(IDS_HEADING_FONT_FACE, IDS_SCAN_FONT_SIZE,
                                                       FW_BOLD, false, dc.get());
    }
    const ui::TreeView tree(handle(), IDC_QUARANTINE_TREE);
    tree.SetFont(tree_font_.get());
    ui::Control(handle(), IDC_QUARANTINE_FRAME).SetFont(frame_font_.get());
    TreeView_SetBkColor(tree.handle(), ColorFromResource(IDS_DRIVE_TREE_COLOUR));
    // From here on the tree hands the space bar to the dialog as kSpaceOnItem, with the focused
    // item in lParam.
    ui::SendSpaceToOwner(tree.handle(), kSpaceOnItem);
    help_bitmap_ = win::UniqueBitmap(static_cast<HBITMAP>(LoadImageW(
        instance(), MAKEINTRESOURCEW(IDB_HELP_BUTTON), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR)));
    ui::Button(handle(), IDC_QUARANTINE_HELP).SetBitmap(help_bitmap_.get());

    // The tree has to be filled before the buttons are set: whether Select All stays enabled
    // depends on whether any root was added.
    FillSessionTree();

    // No box is checked yet, so neither action may run.
    EnableItem(IDC_QUARANTINE_DELETE, false);
    EnableItem(IDC_QUARANTINE_RESTORE, false);
    if (tree.Roots().empty())
        EnableItem(IDC_QUARANTINE_SELECT_ALL, false);
    ui::RemoveTopBand(handle(), std::span<const int>(kArrangedControls), {}, true);
    return true;
}

void CQuarantineDlg::ShowInternalError() const {
    Tell(IDS_SCAN_INTERNAL_ERROR, kSoundWarning);
}

void CQuarantineDlg::Tell(UINT string_id, int sound_kind) const {
    // Over this dialog, which it disables while it shows.
    messages_.ShowMessage(string_id, sound_kind, handle());
}

void CQuarantineDlg::TellText(const std::wstring& text, int sound_kind) const {
    messages_.ShowMessageText(text, sound_kind, handle());
}

// Each call rebuilds the tree and the name map from nothing, so stale numbers cannot survive a
// refill. ReadSessionAnswer classifies every step from whether it is the first one, whether a
// session came back and the engine's last error. Broken sessions are reported one by one and
// skipped, and after kMaxBrokenSessions of them the listing stops.
void CQuarantineDlg::FillSessionTree() {
    const ui::TreeView tree(handle(), IDC_QUARANTINE_TREE);
    tree.DeleteAll();
    session_names_.clear();
    IQuarantine* quarantine = engine_.quarantine();
    if (quarantine == nullptr) {
        ShowInternalError();
        return;
    }
    com::ComPtr<IQuarantineSession> session;
    ClearLastError(*quarantine);
    if (FAILED(quarantine->GetFirstQuarantineSession(session.Put()))) {
        ShowInternalError();
        return;
    }
    // Numbering is pre-incremented, so the first session gets 1 and 0 is never a key in
    // session_names_.
    unsigned long number = 0;
    int broken = 0;
    for (bool first = true;; first = false) {
        const SessionAnswer answer =
            ReadSessionAnswer(first, static_cast<bool>(session), LastError(*quarantine));
        if (answer == SessionAnswer::kEnd || answer == SessionAnswer::kFailed)
            break;
        if (answer == SessionAnswer::kBroken) {
            // Told once; the sessions after it are still listed.
            TellText(ui::FillInTexts(ui::LoadText(IDS_QUARANTINE_BROKEN_SESSION),
                                     {FromAnsi(LastError(*quarantine))}),
                     kSoundWarning);
            if (++broken >= kMaxBrokenSessions)
                break;
        } else {
            com::UniqueBstr path;
            session->get_bsSessionFilePath(path.Put());
            const std::string name = SessionNameFromPath(com::AnsiFromBstr(path.Get()));
            // The date stays kUnknownSessionDate and the time stays empty when the name holds no
            // parsable time or a conversion fails.
            std::string date = kUnknownSessionDate;
            std::string time;
            if (const auto utc = ParseSessionTime(name)) {
                if (const auto local = SessionLocalTime(*utc)) {
                    // Both calls return 0 when they fail, for example when the text does not fit
                    // in the 64 characters, which leaves the default in place. The same buffer is
                    // reused for the time.
                    char text[64] = {};
                    if (GetDateFormatA(LOCALE_USER_DEFAULT, LOCALE_NOUSEROVERRIDE, &*local, nullptr,
                                       text, 64) > 0)
                        date = text;
                    if (GetTimeFormatA(LOCALE_USER_DEFAULT, LOCALE_NOUSEROVERRIDE, &*local, nullptr,
                                       text, 64) > 0)
                        time = text;
                }
            }
            ++number;
            // The name, not the engine object, is kept, because session objects are released on
            // every step and are found again later by name.
            session_names_[number] = name;
            const HTREEITEM node = InsertRootItemAtTop(
                tree, FromAnsi(SessionNodeText(date, time, name)), static_cast<LPARAM>(number));
            // The dummy child gives the node its expand button until it is
            // expanded.
            InsertChildItemLast(tree, node, "", static_cast<LPARAM>(number), false);
        }
        // The current session is released before Put fills the pointer with the next one.
        session.Reset();
        ClearLastError(*quarantine);
        // A failing step ends the listing; the sessions added so far stay in the tree.
        if (FAILED(quarantine->GetNextQuarantineSession(session.Put()))) {
            ShowInternalError();
            break;
        }
    }
}

// Walks the quarantine from its first session on each call and compares names with lstrcmpiA, so
// case differences still match. On kFound, session holds the match; on the other results it may be
// empty. Broken sessions are passed over, but reaching kMaxBrokenSessions of them counts as a
// failure.
CQuarantineDlg::Found CQuarantineDlg::FindSession(const std::string& name,
                                                  com::ComPtr<IQuarantineSession>& session) {
    session.Reset();
    IQuarantine* quarantine = engine_.quarantine();
    if (quarantine == nullptr)
        return Found::kFailed;
    ClearLastError(*quarantine);
    if (FAILED(quarantine->GetFirstQuarantineSession(session.Put())))
        return Found::kFailed;
    int broken = 0;
    for (bool first = true;; first = false) {
        switch (ReadSessionAnswer(first, static_cast<bool>(session), LastError(*quarantine))) {
            case SessionAnswer::kEnd:
                return Found::kNotFound;
            case SessionAnswer::kFailed:
                return Found::kFailed;
            case SessionAnswer::kBroken:
                if (++broken >= kMaxBrokenSessions)
                    return Found::kFailed;
                break;
            case SessionAnswer::kSession: {
                com::UniqueBstr path;
                session->get_bsSessionFilePath(path.Put());
                if (lstrcmpiA(SessionNameFromPath(com::AnsiFromBstr(path.Get())).c_str(),
                              name.c_str()) == 0)
                    return Found::kFound;
                break;
            }
        }
        session.Reset();
        ClearLastError(*quarantine);
        if (FAILED(quarantine->GetNextQuarantineSession(session.Put())))
            return Found::kFailed;
    }
}

// Reads the stored location through the engine's location reader and turns it into the text shown
// under a pest.
std::string CQuarantineDlg::LocationNodeText(const std::string& location) const {
    const LocationReading reading = ReadLocation(engine_.location(), location);
    // A registry item's location also names its export file: its key (and
    // value) is what a person recognises.
    if (reading.is.registry_item && reading.key)
        return ToAnsi(DescribeRegistryItem(*reading.key, reading.value).text);
    return ToAnsi(DescribeLocation(reading).value);
}

// Groups the session's items under one node per pest name. An existing child is reused when its
// text equals the name, so two pest ids with the same name share a node, and that node keeps the
// id of the first one. New nodes take the session's box state, so an already checked session shows
// all its items checked. A failing step ends the load, and the items already read stay.
void CQuarantineDlg::LoadSessionItems(HTREEITEM session_node, IQuarantineSession& session) {
    const ui::TreeView tree(handle(), IDC_QUARANTINE_TREE);
    const bool checked = tree.IsChecked(session_node);
    com::ComPtr<IQuarantinedItem> item;
    if (FAILED(session.GetFirstQuarantinedItem(item.Put())))
        return;
    while (item) {
        long pest_id = -1;
        com::UniqueBstr location;
        item->get_nPestId(&pest_id);
        item->get_bsLocation(location.Put());
        const std::string name = engine_.LookUpPest(pest_id).name;
        HTREEITEM pest_node = nullptr;
        for (const HTREEITEM child : tree.Children(session_node)) {
            if (tree.ItemText(child) == FromAnsi(name)) {
                pest_node = child;
                break;
            }
        }
        if (pest_node == nullptr)
            pest_node = InsertChildItemLast(tree, session_node, name, pest_id, checked);
        InsertChildItemLast(tree, pest_node, LocationNodeText(com::AnsiFromBstr(location.Get())),
                            pest_id, checked);
        item.Reset();
        if (FAILED(session.GetNextQuarantinedItem(item.Put())))
            break;
    }
}

// Returns false only when the quarantine could not be searched. An already loaded session, an
// unknown number and a session no longer listed all count as success.
bool CQuarantineDlg::LoadIfNeverExpanded(HTREEITEM session_node) {
    const ui::TreeView tree(handle(), IDC_QUARANTINE_TREE);
    const HTREEITEM first = FirstChild(tree, session_node);
    if (!IsDummy(tree, first))
        return true;
    const auto name = session_names_.find(static_cast<unsigned long>(tree.Data(session_node)));
    if (name == session_names_.end())
        return true;
    com::ComPtr<IQuarantineSession> session;
    switch (FindSession(name->second, session)) {
        case Found::kFailed:
            return false;
        case Found::kNotFound:
            // A session the quarantine no longer lists keeps its dummy.
            return true;
        case Found::kFound:
            // The dummy goes before loading, so the session's children are only real pests and
            // locations.
            TreeView_DeleteItem(tree.handle(), first);
            LoadSessionItems(session_node, *session.Get());
            return true;
    }
    return true;
}

// Loads before the tree expands, so the new children show at once; collapsing is ignored.
// Returning FALSE lets the expansion go on either way.
LRESULT CQuarantineDlg::OnItemExpandingTree(const NMHDR& header) {
    const auto& notice = reinterpret_cast<const NMTREEVIEWW&>(header);
    if ((notice.action & TVE_EXPAND) == 0)
        return FALSE;
    const ui::WaitCursor cursor;
    if (!LoadIfNeverExpanded(notice.itemNew.hItem))
        ShowInternalError();
    return FALSE;
}

// Climbs the parents up to the root; a null item gives null.
HTREEITEM CQuarantineDlg::SessionNodeOf(HTREEITEM item) const {
    const HWND tree = Item(IDC_QUARANTINE_TREE);
    while (item != nullptr) {
        const HTREEITEM parent = TreeView_GetParent(tree, item);
        if (parent == nullptr)
            return item;
        item = parent;
    }
    return nullptr;
}

// Sets the box on the item and all its descendants by recursion, except on skip, whose box the
// caller or the tree sets itself.
void CQuarantineDlg::SetSubtreeCheck(HTREEITEM item, bool state, HTREEITEM skip) {
    const ui::TreeView tree(handle(), IDC_QUARANTINE_TREE);
    if (item != skip)
        tree.SetChecked(item, state);
    for (const HTREEITEM child : tree.Children(item))
        SetSubtreeCheck(child, state, skip);
}

// Gives the whole session the state the item is about to take, which is the opposite of its
// current state. For example, clicking an empty location box in an empty session checks the
// session and every other node, and the location itself then gets checked by the tree.
void CQuarantineDlg::SyncSessionCheck(HTREEITEM item) {
    const ui::TreeView tree(handle(), IDC_QUARANTINE_TREE);
    const HTREEITEM session = SessionNodeOf(item);
    if (session != nullptr)
        SetSubtreeCheck(session, !tree.IsChecked(item), item);
}

// Looks only at roots and their direct children, not at locations; because whole sessions change
// together, that is enough to tell whether anything else is still chosen.
bool CQuarantineDlg::AnyOtherChecked(HTREEITEM item) const {
    const ui::TreeView tree(handle(), IDC_QUARANTINE_TREE);
    for (const HTREEITEM session : tree.Roots()) {
        if (session != item && tree.IsChecked(session))
            return true;
        for (const HTREEITEM child : tree.Children(session)) {
            if (child != item && tree.IsChecked(child))
                return true;
        }
    }
    return false;
}

void CQuarantineDlg::ApplyButtons(const SessionButtons& buttons) {
    EnableItem(IDC_QUARANTINE_RESTORE, buttons.act_enabled);
    EnableItem(IDC_QUARANTINE_DELETE, buttons.act_enabled);
    if (buttons.clear_select_all)
        CheckItem(IDC_QUARANTINE_SELECT_ALL, false);
}

// GetMessagePos gives the screen position of the click. Its halves are cast through short so that
// positions left of or above the primary screen stay negative.
LRESULT CQuarantineDlg::OnClickTree() {
    const ui::TreeView tree(handle(), IDC_QUARANTINE_TREE);
    const DWORD position = GetMessagePos();
    const ui::TreeView::Hit hit = tree.HitTestScreen(
        {static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))});
    if (hit.item == nullptr)
        return 0;
    const bool is_session = TreeView_GetParent(tree.handle(), hit.item) == nullptr;
    if ((hit.flags & (TVHT_ONITEMSTATEICON | TVHT_ONITEMICON)) != 0) {
        // The tree toggles the clicked box itself after this notice.
        const bool now_checked = !tree.IsChecked(hit.item);
        SyncSessionCheck(hit.item);
        ApplyButtons(ButtonsAfterCheck(now_checked, AnyOtherChecked(hit.item)));
    } else if ((hit.flags & TVHT_ONITEMLABEL) != 0) {
        // A pest or location label opens that pest's page instead of toggling; only a session
        // label toggles a box.
        if (!is_session) {
            OpenPestInfoPage(hit.item);
            return 0;
        }
        // The sync runs first because it reads the item's current state; it leaves the item itself
        // alone, so now_checked below is still the opposite of that state.
        SyncSessionCheck(hit.item);
        const bool now_checked = !tree.IsChecked(hit.item);
        tree.SetChecked(hit.item, now_checked);
        ApplyButtons(ButtonsAfterCheck(now_checked, AnyOtherChecked(hit.item)));
    } else {
        return 0;
    }
    // The whole tree is redrawn, since a sync can change boxes all over one session.
    InvalidateRect(tree.handle(), nullptr, TRUE);
    return 0;
}

void CQuarantineDlg::OnSpaceOnItem(HTREEITEM item) {
    // The box, its session and the buttons change together, once a press:
    // nothing of the tree's own toggles the box again afterwards.
    const ui::TreeView tree(handle(), IDC_QUARANTINE_TREE);
    const bool now_checked = !tree.IsChecked(item);
    SyncSessionCheck(item);
    tree.SetChecked(item, now_checked);
    ApplyButtons(ButtonsAfterCheck(now_checked, AnyOtherChecked(item)));
    InvalidateRect(tree.handle(), nullptr, TRUE);
}

// Reads the Select All box after the click has toggled it, and applies that state to every session
// and all its descendants.
void CQuarantineDlg::OnSelectAll() {
    const ui::TreeView tree(handle(), IDC_QUARANTINE_TREE);
    const bool checked = IsItemChecked(IDC_QUARANTINE_SELECT_ALL);
    const auto roots = tree.Roots();
    for (const HTREEITEM session : roots)
        SetSubtreeCheck(session, checked, nullptr);
    // With no sessions there is nothing to act on, even when the box is checked.
    const bool enable = checked && !roots.empty();
    EnableItem(IDC_QUARANTINE_RESTORE, enable);
    EnableItem(IDC_QUARANTINE_DELETE, enable);
    InvalidateRect(tree.handle(), nullptr, TRUE);
}

void CQuarantineDlg::OnHelp() {
    OpenHelpFile(handle(), facts_.install_folder);
}

// Pest and location nodes both carry the pest id as their data, so a click on either opens the
// same page; session labels never reach here.
void CQuarantineDlg::OpenPestInfoPage(HTREEITEM item) {
    const ui::TreeView tree(handle(), IDC_QUARANTINE_TREE);
    olvex::OpenPestInfoPage(handle(),
                            engine_.LookUpPest(static_cast<std::int32_t>(tree.Data(item))).name);
}

// Collects each item's pest id, location and PVT while the session can still be read, so that the
// log written after deletion can name them. PVT stays -1 when there is no pest database.
std::vector<CQuarantineDlg::HeldItem> CQuarantineDlg::ItemsOf(IQuarantineSession& session) const {
    IPestDatabase* database = engine_.pest_database();
    std::vector<HeldItem> items;
    com::ComPtr<IQuarantinedItem> item;
    if (FAILED(session.GetFirstQuarantinedItem(item.Put())))
        return items;
    while (item) {
        HeldItem held;
        long pest_id = -1;
        item->get_nPestId(&pest_id);
        held.pest_id = pest_id;
        com::UniqueBstr location;
        item->get_bsLocation(location.Put());
        held.location = com::AnsiFromBstr(location.Get());
        long pvt = -1;
        if (database != nullptr)
            database->GetPVTByLocation(location.Get(), &pvt);
        held.pvt = pvt;
        items.push_back(std::move(held));
        item.Reset();
        if (FAILED(session.GetNextQuarantinedItem(item.Put())))
            break;
    }
    return items;
}

// Adds one activity log entry per item, with the "not applicable" text in the second field and the
// pest's name and category looked up again by id.
void CQuarantineDlg::LogItems(const std::vector<HeldItem>& items, UINT action) {
    const std::string log_action = ToAnsi(ui::LoadText(action));
    const std::string not_applicable = ToAnsi(ui::LoadText(IDS_QUARANTINE_NOT_APPLICABLE));
    activity_log_.With([&](CLogFile& log) {
        for (const HeldItem& item : items) {
            const PestFacts pest = engine_.LookUpPest(item.pest_id);
            log.AddEntry(item.pest_id, not_applicable, pest.name, log_action, pest.category,
                         item.pvt);
        }
    });
}

// The text is read before the delete so that a failure message can still name the session.
void CQuarantineDlg::RemoveSessionNode(HTREEITEM node, UINT not_removed) {
    const ui::TreeView tree(handle(), IDC_QUARANTINE_TREE);
    const std::wstring text = tree.ItemText(node);
    if (!TreeView_DeleteItem(tree.handle(), node))
        TellText(ui::FillInTexts(ui::LoadText(not_removed), {text}), kSoundWarning);
}

// Runs after every delete, whether it completed, stopped early or had nothing to do. It flushes
// the log, unchecks every remaining box and disables both action buttons to match.
void CQuarantineDlg::FinishAction() {
    const ui::TreeView tree(handle(), IDC_QUARANTINE_TREE);
    activity_log_.With([](CLogFile& log) { log.Flush(); });
    // A session that stays (cut down, or refused) is not chosen again by
    // itself: its boxes agree with the disabled buttons.
    for (const HTREEITEM session : tree.Roots())
        SetSubtreeCheck(session, false, nullptr);
    InvalidateRect(tree.handle(), nullptr, TRUE);
    EnableItem(IDC_QUARANTINE_RESTORE, false);
    EnableItem(IDC_QUARANTINE_DELETE, false);
    CheckItem(IDC_QUARANTINE_SELECT_ALL, false);
    if (tree.Roots().empty())
        EnableItem(IDC_QUARANTINE_SELECT_ALL, false);
    // The button pressed is disabled now: the focus goes to the sessions
    // (or, with none left, to Close), so that Tab, Esc and Alt+F4 work on.
    FocusControl(tree.Roots().empty() ? IDCANCEL : IDC_QUARANTINE_TREE);
}

// With lParam TRUE, WM_NEXTDLGCTL treats wParam as the handle of the control to focus.
void CQuarantineDlg::FocusControl(int id) {
    // As the dialog moves the focus itself, so that the default button
    // follows.
    SendMessageW(handle(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(id)), TRUE);
}

// One row per root, in tree order, holding the session number and its box state; PlanSessionWalk's
// indices point back into this same order.
std::vector<SessionRow> CQuarantineDlg::RowsOf(const std::vector<HTREEITEM>& roots) const {
    const ui::TreeView tree(handle(), IDC_QUARANTINE_TREE);
    std::vector<SessionRow> rows;
    for (const HTREEITEM root : roots)
        rows.push_back({static_cast<unsigned long>(tree.Data(root)), tree.IsChecked(root)});
    return rows;
}

// Disables the pressed button at once, so a second press cannot start another walk. It then checks
// the sessions the plan widens the choice to, so that they show as chosen while the question is
// open.
SessionWalk CQuarantineDlg::StartSessionWalk(SessionAction action, int button,
                                             const std::vector<HTREEITEM>& roots) {
    EnableItem(button, false);
    const SessionWalk walk = PlanSessionWalk(action, RowsOf(roots));
    for (const std::size_t index : walk.widened)
        SetSubtreeCheck(roots[index], true, nullptr);
    return walk;
}

void CQuarantineDlg::OnDelete() {
    const ui::WaitCursor cursor;
    const ui::TreeView tree(handle(), IDC_QUARANTINE_TREE);
    const std::vector<HTREEITEM> roots = tree.Roots();
    const SessionWalk walk = StartSessionWalk(SessionAction::kDelete, IDC_QUARANTINE_DELETE, roots);
    // Nothing was chosen: FinishAction still resets the boxes and the focus.
    if (walk.order.empty()) {
        FinishAction();
        return;
    }
    // Asked first, with every session it takes (the older ones show checked
    // meanwhile): what it deletes can never come back.
    InvalidateRect(tree.handle(), nullptr, TRUE);
    std::vector<HandedSession> named;
    for (const std::size_t index : walk.order)
        named.push_back({roots[index], tree.ItemText(roots[index]), {}, {}, {}});
    // On refusal, only the sessions the plan added are unchecked again; the user's own choice and
    // the Delete button come back.
    if (!Ask(IDS_QUARANTINE_DELETE_LEAD,
             QuestionListText(SessionSections(named, roots, walk, IDS_QUARANTINE_QUESTION_OLDER)),
             IDS_QUARANTINE_DELETE_NOTE, false)) {
        for (const std::size_t index : walk.widened)
            SetSubtreeCheck(roots[index], false, nullptr);
        InvalidateRect(tree.handle(), nullptr, TRUE);
        EnableItem(IDC_QUARANTINE_DELETE, true);
        FocusControl(IDC_QUARANTINE_DELETE);
        return;
    }

    IQuarantine* quarantine = engine_.quarantine();
    for (const std::size_t index : walk.order) {
        const HTREEITEM node = roots[index];
        const std::wstring node_text = tree.ItemText(node);
        // A root whose number is missing from the map is skipped and stays in the tree.
        const auto name = session_names_.find(static_cast<unsigned long>(tree.Data(node)));
        if (name == session_names_.end())
            continue;
        com::ComPtr<IQuarantineSession> session;
        const Found found = FindSession(name->second, session);
        if (found == Found::kFailed || quarantine == nullptr) {
            // Nothing is known of this or the following sessions: they stay.
            ShowInternalError();
            break;
        }
        // The quarantine no longer lists this session, so its node is removed without deleting
        // anything and without logging.
        if (found == Found::kNotFound) {
            RemoveSessionNode(node, IDS_QUARANTINE_DELETE_NOT_REMOVED);
            continue;
        }
        // Read before deletion; afterwards the session's items can no longer be listed.
        const std::vector<HeldItem> items = ItemsOf(*session.Get());
        bool deleted = false;
        std::string why;
        // Off the window's thread: a large session leaves the window
        // answering while its archive goes.
        ui::RunWhileAnswering(handle(), [&] {
            ClearLastError(*quarantine);
            deleted =
                EngineAnswersTrue(quarantine, &IQuarantine::DeleteQuarantineSession, session.Get());
            if (!deleted)
                why = LastError(*quarantine);
        });
        // Released before the next lookup starts a new walk over the quarantine.
        session.Reset();
        if (!deleted) {
            // Nothing happened to the session: no log line for it.
            TellText(ui::FillInTexts(ui::LoadText(IDS_QUARANTINE_DELETE_FAILED),
                                     {node_text, FromAnsi(why)}),
                     kSoundWarning);
            continue;
        }
        LogItems(items, IDS_QUARANTINE_DELETED);
        RemoveSessionNode(node, IDS_QUARANTINE_DELETE_NOT_REMOVED);
    }
    FinishAction();
}

// Saves a text report of every session in the tree with its pests and locations. Report stays
// disabled while it is written and is enabled again afterwards, whatever the outcome.
void CQuarantineDlg::OnSaveReport() {
    const ui::TreeView tree(handle(), IDC_QUARANTINE_TREE);
    if (tree.Count() == 0) {
        Tell(IDS_QUARANTINE_NO_PESTS, kSoundDone);
        return;
    }
    ui::SaveFileRequest request;
    request.default_extension = L"txt";
    request.file_name = ui::LoadText(IDS_QUARANTINE_REPORT_NAME);
    request.filter = ui::LoadText(IDS_QUARANTINE_REPORT_FILTER);
    const std::optional<std::wstring> chosen =
        ui::CurrentSaveFileChooser().Choose(handle(), request);
    if (!chosen)
        return;
    // WithSingleTxtExtension adjusts the chosen name so that the path ends in one .txt extension.
    const std::string path = WithSingleTxtExtension(ToAnsi(*chosen));
    EnableItem(IDC_QUARANTINE_REPORT, false);

    // Sessions never expanded are read into the tree first, where they stay.
    std::vector<ReportSession> sessions;
    bool listed = true;
    for (const HTREEITEM node : tree.Roots()) {
        // After the first failed load, no further sessions are read. Their dummy children are then
        // skipped, so those sessions appear in the report with no pests.
        if (listed && !LoadIfNeverExpanded(node))
            listed = false;
        ReportSession session;
        session.text = ToAnsi(tree.ItemText(node));
        session.number = static_cast<unsigned long>(tree.Data(node));
        for (const HTREEITEM pest : tree.Children(node)) {
            if (IsDummy(tree, pest))
                continue;
            ReportPest entry;
            entry.name = ToAnsi(tree.ItemText(pest));
            for (const HTREEITEM location : tree.Children(pest))
                entry.locations.push_back(ToAnsi(tree.ItemText(location)));
            session.pests.push_back(std::move(entry));
        }
        sessions.push_back(std::move(session));
    }
    const std::string text =
        QuarantineReportText(FormatCurrentDateTime(), sessions,
                             [this](unsigned long k) { return ToAnsi(CountText(k, facts_)); });
    ui::TextFileWriter writer;
    ui::TextFileError error = writer.Create(path);
    if (!error) {
        writer.Write(text);
        // An error from Close counts too, so a failure while the text is still being written out
        // is reported as well.
        error = writer.Close();
    }
    if (error)
        ui::ShowFileErrorBox(error, handle());
    EnableItem(IDC_QUARANTINE_REPORT, true);
    // The Save As dialog may have changed the working folder.
    SetCurrentDirectoryA(facts_.install_folder.c_str());
}

}  // namespace olvex
