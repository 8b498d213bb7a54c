// What the user does with the Scan dialog's results once a scan has ended:
// ticks pests (a pest and its locations take one state), removes every
// listed pest with Quarantine All Pests, excludes the ticked ones from later
// scans with Exclude Checked Pests, and opens a pest's page by its name.
//
// Pests that share a name share one root, whose data is only the first
// pest's id: each command handles every pest id among a root's children,
// removes only the children of the pests it handled, and the root once none
// is left.
#include <windows.h>
#include <commctrl.h>

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "client/common/ansi_text.h"
#include "client/common/engine/location_reader.h"
#include "client/common/program_names.h"
#include "client/common/ui/answering_work.h"
#include "client/common/ui/controls.h"
#include "client/common/ui/drawing.h"
#include "client/common/ui/resource_values.h"
#include "client/common/ui/system_seams.h"
#include "client/main/scan/cleaning_rules.h"
#include "client/main/scan/scan_dialog.h"
#include "client/main/scan/scan_dialog_actions_ids.h"
#include "client/main/scan/scan_dialog_ids.h"
#include "client/main/scan/scan_page_ids.h"
#include "client/main/shared/display_texts.h"
#include "client/main/shared/message_rules.h"
#include "client/main/shared/pest_info_page.h"
#include "client/main/shared/program_ids.h"
#include "olvex/com/bstr.h"
#include "olvex/com/com_ptr.h"

namespace olvex {
namespace {

std::string ActionText(UINT id) {
    return ToAnsi(ui::LoadText(id));
}

// One location's removal through the engine: the exterminator records it in
// the session that its re-initialisation began and removes it; each removal
// is logged.
class EngineRemoval : public PestRemoval {
  public:
    EngineRemoval(const ProgramEngine& engine, SharedLogFile& activity_log,
                  IExterminator& exterminator)
        : engine_(engine), activity_log_(activity_log), exterminator_(exterminator) {}

    LocationPlace PlaceOf(const std::string& location) override {
        // As the command-line scanner compares them: one file reported by
        // two scans in two spellings is one place, removed and logged once.
        return PlaceOfLocation(ReadLocation(engine_.location(), location));
    }

    bool Remove(std::int32_t pest_id, const std::string& location, LocationKind kind) override {
        const com::UniqueBstr text = com::BstrFromAnsi(location);
        // Read before the removal: afterwards the file is gone.
        long pvt = -1;
        if (IPestDatabase* database = engine_.pest_database())
            database->GetPVTByLocation(text.Get(), &pvt);
        exterminator_.put_vbQuarantineCookies(VARIANT_FALSE);
        const bool removed = EngineAnswersTrue(&exterminator_, &IExterminator::ExterminatePest,
                                               pest_id, text.Get(), VARIANT_FALSE);
        const PestFacts pest = engine_.LookUpPest(pest_id);
        if (removed) {
            activity_log_.With([&](CLogFile& log) {
                log.AddEntry(pest_id, location, pest.name, ActionText(RemovalActionId(kind)),
                             pest.category, pvt);
            });
        } else {
            // What stays, and why, is on record where the user looks, and
            // the end of the command tells it.
            const std::string reason = ToAnsi(LastErrorText(&exterminator_));
            stayed.Add(reason);
            activity_log_.With([&](CLogFile& log) {
                log.AddEntry(pest_id, FailedRemovalText(location, reason), pest.name,
                             ActionText(IDS_ACTION_REMOVAL_PROBLEM), pest.category, pvt);
            });
        }
        if (EngineAnswersTrue(&exterminator_, &IExterminator::IsRebootRequired))
            reboot_required = true;
        return removed;
    }

    bool reboot_required = false;
    StayedPlaces stayed;

  private:
    const ProgramEngine& engine_;
    SharedLogFile& activity_log_;
    IExterminator& exterminator_;
};

std::vector<std::int32_t> ChildIds(const ui::TreeView& tree, HTREEITEM root) {
    std::vector<std::int32_t> ids;
    for (const HTREEITEM child : tree.Children(root))
        ids.push_back(static_cast<std::int32_t>(tree.Data(child)));
    return ids;
}

}  // namespace

void CScanDlg::ListenForResultActions() {
    OnNotify(IDC_SCAN_RESULTS, NM_CLICK, [this](NMHDR&) { return OnTreeClick(); });
    OnNotify(IDC_SCAN_RESULTS, TVN_KEYDOWN,
             [this](NMHDR& header) { return OnTreeKeyDown(header); });
    OnClicked(IDC_SCAN_SELECT_ALL, [this] { OnSelectAll(); });
    OnClicked(IDC_SCAN_QUARANTINE_ALL, [this] { OnQuarantineAll(); });
    OnClicked(IDC_SCAN_EXCLUDE_CHECKED, [this] { OnExcludeChecked(); });
}

void CScanDlg::Tell(const std::wstring& text, int sound_kind) {
    // Over this dialog, which it disables while it shows.
    messages_.ShowMessageText(text, sound_kind, handle());
}

void CScanDlg::DisableExclude() {
    EnableItem(IDC_SCAN_EXCLUDE_CHECKED, false);
}

bool CScanDlg::CheckPestGroup(HTREEITEM item) {
    const ui::TreeView tree(handle(), IDC_SCAN_RESULTS);
    const bool state = !tree.IsChecked(item);
    const HTREEITEM parent = TreeView_GetParent(tree.handle(), item);
    const HTREEITEM root = parent != nullptr ? parent : item;
    // The clicked box is left to the tree, which toggles it afterwards.
    if (root != item)
        tree.SetChecked(root, state);
    for (const HTREEITEM child : tree.Children(root)) {
        if (child != item)
            tree.SetChecked(child, state);
    }
    return state;
}

bool CScanDlg::AnyOtherItemChecked(HTREEITEM item) const {
    // The item whose box is about to change does not count (rather than
    // the selected item, which a click on a box does not move).
    const ui::TreeView tree(handle(), IDC_SCAN_RESULTS);
    for (const HTREEITEM root : tree.Roots()) {
        if (root != item && tree.IsChecked(root))
            return true;
        for (const HTREEITEM child : tree.Children(root)) {
            if (child != item && tree.IsChecked(child))
                return true;
        }
    }
    return false;
}

LRESULT CScanDlg::OnTreeClick() {
    const ui::TreeView tree(handle(), IDC_SCAN_RESULTS);
    const DWORD position = GetMessagePos();
    const ui::TreeView::Hit hit = tree.HitTestScreen(
        {static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))});
    if (hit.item == nullptr)
        return 0;
    if ((hit.flags & (TVHT_ONITEMSTATEICON | TVHT_ONITEMICON)) != 0) {
        const bool state = CheckPestGroup(hit.item);
        if (!facts_.limited_rights) {
            if (select_all_) {
                CheckItem(IDC_SCAN_SELECT_ALL, false);
                select_all_ = false;
            }
            EnableItem(IDC_SCAN_EXCLUDE_CHECKED, state || AnyOtherItemChecked(hit.item));
        }
        InvalidateRect(tree.handle(), nullptr, TRUE);
    } else if ((hit.flags & TVHT_ONITEMLABEL) != 0) {
        OpenPestInfoPage(handle(),
                         engine_.LookUpPest(static_cast<std::int32_t>(tree.Data(hit.item))).name);
    }
    return 0;
}

LRESULT CScanDlg::OnTreeKeyDown(const NMHDR& header) {
    const auto& key = reinterpret_cast<const NMTVKEYDOWN&>(header);
    if (key.wVKey != VK_SPACE)
        return 0;
    const ui::TreeView tree(handle(), IDC_SCAN_RESULTS);
    const HTREEITEM item = tree.Selected();
    const bool state = item != nullptr && CheckPestGroup(item);
    EnableItem(IDC_SCAN_EXCLUDE_CHECKED, state || AnyOtherItemChecked(item));
    // The space takes no part in the tree's incremental search.
    return 1;
}

void CScanDlg::OnSelectAll() {
    const ui::TreeView tree(handle(), IDC_SCAN_RESULTS);
    const bool checked = IsItemChecked(IDC_SCAN_SELECT_ALL);
    ui::SetTreeChecks(tree, checked);
    if (checked)
        EnableItem(IDC_SCAN_EXCLUDE_CHECKED, true);
    else
        DisableExclude();
    select_all_ = checked;
    InvalidateRect(tree.handle(), nullptr, TRUE);
}

void CScanDlg::PruneResults(HTREEITEM root, const std::vector<std::int32_t>& handled) {
    const ui::TreeView tree(handle(), IDC_SCAN_RESULTS);
    const std::vector<HTREEITEM> children = tree.Children(root);
    const RootPruning pruning = PruneRoot(ChildIds(tree, root), handled);
    if (pruning.root) {
        TreeView_DeleteItem(tree.handle(), root);
        std::erase_if(result_roots_, [root](const auto& entry) { return entry.second == root; });
        return;
    }
    for (const std::size_t index : pruning.children)
        TreeView_DeleteItem(tree.handle(), children[index]);
}

void CScanDlg::OnQuarantineAll() {
    if (facts_.limited_rights)
        return;
    IExterminator* exterminator = engine_.exterminator();
    {
        // A new session begins with each Quarantine All Pests.
        const com::UniqueBstr quarantine_folder = com::BstrFromAnsi(facts_.install_folder);
        const com::UniqueBstr data_folder = com::BstrFromAnsi(facts_.data_folder);
        VARIANT_BOOL initialized = VARIANT_FALSE;
        if (exterminator == nullptr ||
            FAILED(exterminator->InitializeEx(quarantine_folder.Get(), data_folder.Get(),
                                              &initialized))) {
            // Nothing may be removed outside a session of its own.
            Tell(ui::LoadText(IDS_SCAN_INTERNAL_ERROR), kSoundWarning);
            return;
        }
        if (!IsEngineTrue(initialized)) {
            Tell(EngineFailureText(ui::LoadText(IDS_EXTERMINATOR_INIT_FAILED), exterminator),
                 kSoundWarning);
            return;
        }
    }

    const ui::TreeView tree(handle(), IDC_SCAN_RESULTS);
    std::optional<ui::WaitCursor> wait(std::in_place);
    EnableItem(IDC_SCAN_QUARANTINE_ALL, false);
    const auto give_up = [&] {
        EnableItem(IDC_SCAN_QUARANTINE_ALL, true);
        wait.reset();
    };
    bool all_checked = true;
    for (const HTREEITEM root : tree.Roots())
        all_checked = all_checked && tree.IsChecked(root);
    if (!all_checked && messages_.MessageBoxFromResource(
                            IDS_NOT_ALL_CHECKED, MB_YESNO | MB_ICONWARNING, handle()) != IDYES) {
        give_up();
        return;
    }
    if (messages_.MessageBoxFromResource(IDS_PROGRAMS_MAY_EXIT, MB_YESNO | MB_ICONWARNING,
                                         handle()) != IDYES) {
        give_up();
        return;
    }

    // The removal is a clean like any other: the other programs give way
    // while it runs, and it gives way to one that runs already.
    if (!ClaimMutexes()) {
        give_up();
        messages_.ShowMessage(IDS_OTHER_PEST_ACTIVITY, kSoundDone, handle());
        return;
    }
    bool failed = false;
    EngineRemoval removal(engine_, activity_log_, *exterminator);
    try {
        for (const HTREEITEM root : tree.Roots()) {
            std::vector<std::int32_t> handled;
            const std::vector<std::int32_t> ids =
                PestIdsUnderRoot(static_cast<std::int32_t>(tree.Data(root)), ChildIds(tree, root));
            for (const std::int32_t id : ids) {
                std::vector<DetectedPest>& pests = scan_.detected_pests;
                const int index = scan_.FindDetectedPest(id);
                if (index < 0) {
                    // Nothing to remove is known of it: it leaves the tree.
                    Tell(ui::LoadText(IDS_PEST_ITEM_FAILED), kSoundWarning);
                    handled.push_back(id);
                    continue;
                }
                const DetectedPest pest = pests[static_cast<std::size_t>(index)];
                // The engine removes off the window's thread: a pest of
                // thousands of files leaves the window answering.
                bool removed = false;
                ui::RunWhileAnswering(handle(), [&] {
                    removed = RemoveDetectedPest(pest, removal);
                    activity_log_.With([](CLogFile& log) { log.Flush(); });
                });
                if (removal.reboot_required)
                    reboot_required_ = true;
                if (!removed) {
                    failed = true;
                    continue;
                }
                pests.erase(pests.begin() + index);
                handled.push_back(id);
                DisableExclude();
                CheckItem(IDC_SCAN_SELECT_ALL, false);
                EnableItem(IDC_SCAN_SELECT_ALL, false);
                select_all_ = false;
            }
            PruneResults(root, handled);
        }
    } catch (const std::exception&) {
        failed = true;
        removal.stayed.Add({});  // no reason to tell
    }
    CloseMutexes();

    // The scripted remover's own lines follow the removals it did.
    activity_log_.With([&](CLogFile& log) {
        log.AppendAndRemoveFile(facts_.install_folder + names::kCleanLogFile.c_str());
    });
    messages_.PlayDoneSound();
    if (failed) {
        const std::optional<std::string> why = removal.stayed.Explanation();
        Tell(why ? ui::FillInTexts(ui::LoadText(IDS_NOT_ALL_QUARANTINED_BECAUSE), {FromAnsi(*why)})
                 : ui::LoadText(IDS_NOT_ALL_QUARANTINED),
             kSoundWarning);
    }
    wait.reset();
    if (reboot_required_)
        Tell(ui::LoadText(IDS_RESTART_NEEDED), kSoundDone);
    RedrawWindow(handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void CScanDlg::OnExcludeChecked() {
    if (facts_.limited_rights)
        return;
    DisableExclude();
    com::ComPtr<IExcludedItem> exclusion;
    IExcluder* excluder = engine_.excluder();
    if (!MakeEngineObject(CLSID_ExcludedItem, exclusion) || excluder == nullptr) {
        Tell(ui::LoadText(IDS_EXCLUDE_FAILED), kSoundWarning);
        return;
    }
    const ui::TreeView tree(handle(), IDC_SCAN_RESULTS);
    const std::string excluded = ActionText(IDS_ACTION_EXCLUDED);
    const com::UniqueBstr pest_id_name(SysAllocString(L"PestId"));
    const com::UniqueBstr pest_name_name(SysAllocString(L"PestName"));
    for (const HTREEITEM root : tree.Roots()) {
        if (!tree.IsChecked(root))
            continue;
        std::vector<std::int32_t> handled;
        const std::vector<std::int32_t> ids =
            PestIdsUnderRoot(static_cast<std::int32_t>(tree.Data(root)), ChildIds(tree, root));
        for (const std::int32_t id : ids) {
            try {
                std::vector<DetectedPest>& pests = scan_.detected_pests;
                const int index = scan_.FindDetectedPest(id);
                if (index < 0)
                    continue;
                const PestFacts facts = engine_.LookUpPest(id);
                exclusion->SetAttributeValue(pest_id_name.Get(),
                                             com::BstrFromAnsi(std::to_string(id)).Get());
                exclusion->SetAttributeValue(pest_name_name.Get(),
                                             com::BstrFromAnsi(facts.name).Get());
                if (!EngineAnswersTrue(excluder, &IExcluder::IsInitialized)) {
                    const com::UniqueBstr data_folder = com::BstrFromAnsi(facts_.data_folder);
                    if (!EngineAnswersTrue(excluder, &IExcluder::Initialize, data_folder.Get())) {
                        Tell(EngineFailureText(ui::LoadText(IDS_EXCLUDER_INIT_FAILED), excluder),
                             kSoundWarning);
                        PruneResults(root, handled);
                        return;
                    }
                }
                if (!EngineAnswersTrue(excluder, &IExcluder::AddExclusion, exclusion.Get())) {
                    Tell(ui::LoadText(IDS_EXCLUDE_FAILED), kSoundWarning);
                    continue;
                }
                const DetectedPest pest = pests[static_cast<std::size_t>(index)];
                activity_log_.With([&](CLogFile& log) {
                    for (const std::string& location : pest.locations) {
                        const com::UniqueBstr text = com::BstrFromAnsi(location);
                        long pvt = -1;
                        if (IPestDatabase* database = engine_.pest_database())
                            database->GetPVTByLocation(text.Get(), &pvt);
                        log.AddEntry(id, location, facts.name, excluded, facts.category, pvt);
                    }
                    log.Flush();
                });
                pests.erase(pests.begin() + index);
                handled.push_back(id);
            } catch (const std::exception&) {
                Tell(ui::LoadText(IDS_EXCLUDE_FAILED), kSoundWarning);
            }
        }
        PruneResults(root, handled);
    }
    messages_.PlayDoneSound();
    if (tree.Roots().empty()) {
        EnableItem(IDC_SCAN_QUARANTINE_ALL, false);
        CheckItem(IDC_SCAN_SELECT_ALL, false);
        EnableItem(IDC_SCAN_SELECT_ALL, false);
        select_all_ = false;
    }
}

}  // namespace olvex
