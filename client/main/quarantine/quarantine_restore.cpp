// Manage Quarantine's Restore, along its jobs: the checked sessions and
// those that go along collected with their items, the question that lists
// where the items go, the engine's call, the tree brought to what the
// sessions still hold, and the closing message.
#include <algorithm>
#include <optional>

#include "client/common/ansi_text.h"
#include "client/common/engine/engine_rules.h"
#include "client/common/engine/location_reader.h"
#include "client/common/ui/controls.h"
#include "client/common/ui/resource_values.h"
#include "client/main/quarantine/quarantine_dialog.h"
#include "client/main/quarantine/quarantine_dialog_ids.h"
#include "client/main/quarantine/quarantine_dialog_parts.h"
#include "client/main/shared/display_texts.h"
#include "client/main/shared/message_rules.h"

namespace olvex {

void CQuarantineDlg::OnRestore() {
    const ui::WaitCursor cursor;
    const ui::TreeView tree(handle(), IDC_QUARANTINE_TREE);
    const std::vector<HTREEITEM> roots = tree.Roots();
    // The later sessions go with the chosen one: they show checked while
    // the user is asked.
    const SessionWalk walk =
        StartSessionWalk(SessionAction::kRestore, IDC_QUARANTINE_RESTORE, roots);
    InvalidateRect(tree.handle(), nullptr, TRUE);
    std::optional<RestoreChoice> choice = CollectRestore(roots, walk);
    if (!choice) {
        FinishAction();
        return;
    }
    const bool agreed = choice->sessions.empty() || AskRestore(*choice, roots, walk);
    if (!agreed) {
        for (const std::size_t index : walk.widened)
            SetSubtreeCheck(roots[index], false, nullptr);
        InvalidateRect(tree.handle(), nullptr, TRUE);
    }
    for (const HTREEITEM node : choice->gone)
        RemoveSessionNode(node, IDS_QUARANTINE_RESTORE_NOT_REMOVED);
    if (!agreed) {
        EnableItem(IDC_QUARANTINE_RESTORE, true);
        return;
    }
    if (choice->sessions.empty()) {
        FinishAction();
        return;
    }
    const RestoreCall call = CallRestore(*choice->oldest.Get());
    choice->oldest.Reset();
    const std::vector<HeldItem> came_back = SettleRestoredSessions(choice->sessions);
    LogItems(came_back, IDS_QUARANTINE_RESTORED);
    // The tree is as the restore left it, nothing checked, before the user
    // reads what happened.
    FinishAction();
    ReportRestore(call, choice->sessions.back().text, came_back.size());
}

std::optional<CQuarantineDlg::RestoreChoice> CQuarantineDlg::CollectRestore(
    const std::vector<HTREEITEM>& roots, const SessionWalk& walk) {
    const ui::TreeView tree(handle(), IDC_QUARANTINE_TREE);
    RestoreChoice choice;
    IQuarantine* quarantine = engine_.quarantine();
    for (const std::size_t index : walk.order) {
        const HTREEITEM node = roots[index];
        const auto name = session_names_.find(static_cast<unsigned long>(tree.Data(node)));
        if (name == session_names_.end())
            continue;
        com::ComPtr<IQuarantineSession> session;
        const Found found = FindSession(name->second, session);
        if (found == Found::kFailed || quarantine == nullptr) {
            // Nothing is known of the sessions: none is restored.
            ShowInternalError();
            return std::nullopt;
        }
        if (found == Found::kNotFound) {
            choice.gone.push_back(node);
            continue;
        }
        choice.sessions.push_back(
            {node, tree.ItemText(node), name->second, ItemsOf(*session.Get())});
        choice.oldest = std::move(session);
    }
    if (walk.order.empty())
        return std::nullopt;
    return choice;
}

bool CQuarantineDlg::AskRestore(const RestoreChoice& choice, const std::vector<HTREEITEM>& roots,
                                const SessionWalk& walk) {
    const ui::TreeView tree(handle(), IDC_QUARANTINE_TREE);
    // Where the items go, the chosen (oldest) session's first: the engine's
    // own targets, read from the same entries it reads them from.
    std::vector<RestorePlace> places;
    for (auto session = choice.sessions.rbegin(); session != choice.sessions.rend(); ++session) {
        for (const HeldItem& item : session->items) {
            const LocationReading reading = ReadLocation(engine_.location(), item.location);
            if (const auto place = RestorePlaceOf(reading.file, reading.key))
                places.push_back(*place);
        }
    }
    const RestorePlaceList list = ListRestorePlaces(places, kRestorePlacesShown);
    std::wstring places_text = RestorePlacesText(
        list, ui::FillInTexts(ui::LoadText(IDS_QUARANTINE_RESTORE_MORE_PLACES),
                              {CountText(static_cast<unsigned long>(list.more), facts_)}));
    if (places_text.empty())
        places_text = ui::LoadText(IDS_QUARANTINE_RESTORE_NO_PLACES);
    const std::wstring& chosen = choice.sessions.back().text;
    std::wstring question;
    if (walk.widened.empty()) {
        question =
            ui::FillInTexts(ui::LoadText(IDS_QUARANTINE_RESTORE_PLACES), {chosen, places_text});
    } else {
        std::wstring later;
        for (const std::size_t index : walk.widened)
            later += (later.empty() ? L"" : L"\n") + tree.ItemText(roots[index]);
        question = ui::FillInTexts(ui::LoadText(IDS_QUARANTINE_RESTORE_LATER),
                                   {chosen, later, places_text});
    }
    return messages_.MessageBoxText(question, MB_YESNO | MB_ICONQUESTION, handle()) == IDYES;
}

CQuarantineDlg::RestoreCall CQuarantineDlg::CallRestore(IQuarantineSession& oldest) {
    // The engine restores the oldest with every later session in one go, so
    // that where several hold the same file its oldest copy comes back and
    // the newer ones stay stored.
    IQuarantine& quarantine = *engine_.quarantine();
    VARIANT_BOOL success = VARIANT_FALSE;
    ClearLastError(quarantine);
    const HRESULT result = quarantine.RestoreQuarantineSession(&oldest, &success);
    return {SUCCEEDED(result), IsEngineTrue(success), LastError(quarantine)};
}

std::vector<CQuarantineDlg::HeldItem> CQuarantineDlg::SettleRestoredSessions(
    const std::vector<HandedSession>& sessions) {
    // Whatever the answer, what came back is what the sessions no longer
    // hold: only that is logged "Restored", and a session leaves the tree
    // once the quarantine no longer lists it.
    const ui::TreeView tree(handle(), IDC_QUARANTINE_TREE);
    std::vector<HeldItem> came_back;
    for (const HandedSession& session : sessions) {
        com::ComPtr<IQuarantineSession> now;
        const Found found = FindSession(session.name, now);
        if (found == Found::kFailed)
            continue;
        std::vector<std::string> before, held;
        for (const HeldItem& item : session.items)
            before.push_back(item.location);
        if (found == Found::kFound) {
            for (const HeldItem& item : ItemsOf(*now.Get()))
                held.push_back(item.location);
        }
        const std::vector<bool> back = ItemsThatCameBack(before, held);
        for (std::size_t i = 0; i < back.size(); ++i) {
            if (back[i])
                came_back.push_back(session.items[i]);
        }
        if (found == Found::kNotFound) {
            RemoveSessionNode(session.node, IDS_QUARANTINE_RESTORE_NOT_REMOVED);
        } else if (std::count(back.begin(), back.end(), true) > 0 &&
                   !IsDummy(tree, FirstChild(tree, session.node))) {
            // Cut down to what stayed: its nodes show that.
            while (const HTREEITEM child = FirstChild(tree, session.node))
                TreeView_DeleteItem(tree.handle(), child);
            LoadSessionItems(session.node, *now.Get());
        }
    }
    return came_back;
}

void CQuarantineDlg::ReportRestore(const RestoreCall& call, const std::wstring& chosen,
                                   std::size_t came_back) {
    const RestoreMessage message =
        ReadRestoreAnswer(call.answered, call.success, call.text, came_back);
    const std::wstring count = CountText(static_cast<unsigned long>(came_back), facts_);
    switch (message.report) {
        case RestoreReport::kNone:
            break;
        case RestoreReport::kEngineError:
            ShowInternalError();
            break;
        case RestoreReport::kNewerCopiesStay:
            TellText(ui::FillInTexts(ui::LoadText(IDS_QUARANTINE_RESTORE_NEWER_STAY),
                                     {chosen, count, FromAnsi(message.detail)}),
                     kSoundDone);
            break;
        case RestoreReport::kIncomplete:
            TellText(ui::FillInTexts(ui::LoadText(IDS_QUARANTINE_RESTORE_INCOMPLETE),
                                     {chosen, count, FromAnsi(message.detail)}),
                     kSoundWarning);
            break;
        case RestoreReport::kFailed:
            TellText(ui::FillInTexts(ui::LoadText(IDS_QUARANTINE_RESTORE_FAILED),
                                     {chosen, FromAnsi(message.detail)}),
                     kSoundWarning);
            break;
    }
}

}  // namespace olvex
