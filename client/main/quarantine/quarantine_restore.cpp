// Manage Quarantine's Restore, along its jobs: the checked sessions and
// those that go along collected with their items, the question that lists
// where the items go, the engine's call, the tree brought to what the
// sessions still hold, and the closing message.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "client/common/ansi_text.h"
#include "client/common/engine/engine_rules.h"
#include "client/common/engine/location_reader.h"
#include "client/common/ui/answering_work.h"
#include "client/common/ui/controls.h"
#include "client/common/ui/resource_values.h"
#include "client/main/quarantine/quarantine_dialog.h"
#include "client/main/quarantine/quarantine_dialog_ids.h"
#include "client/main/quarantine/quarantine_dialog_parts.h"
#include "client/main/quarantine/quarantine_question.h"
#include "client/main/shared/display_texts.h"
#include "client/main/shared/message_rules.h"
#include "olvex/com/bstr.h"
#include "olvex/core/ansi_code_page.h"
#include "olvex/core/ascii_case.h"
#include "olvex/remedy/session_archive.h"
#include "olvex/zip/zip_reader.h"
#include "win/unique.h"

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
        FocusControl(IDC_QUARANTINE_RESTORE);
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
        com::UniqueBstr archive;
        session->get_bsSessionFilePath(archive.Put());
        choice.sessions.push_back({node, tree.ItemText(node), name->second, ItemsOf(*session.Get()),
                                   com::AnsiFromBstr(archive.Get())});
        choice.oldest = std::move(session);
    }
    if (walk.order.empty())
        return std::nullopt;
    return choice;
}

namespace {

// Whether the registry holds this value already with other data, judged as
// the restore judges it before its import: then the import is left out.
bool StoredValueIsThere(const std::string& key_path, const RegistryValue& value) {
    static const struct {
        const char* word;
        HKEY root;
    } kRoots[] = {{"hkey_local_machine", HKEY_LOCAL_MACHINE},
                  {"hkey_current_user", HKEY_CURRENT_USER},
                  {"hkey_classes_root", HKEY_CLASSES_ROOT},
                  {"hkey_users", HKEY_USERS}};
    const std::size_t slash = key_path.find('\\');
    const std::string_view root_word = std::string_view(key_path).substr(0, slash);
    const auto root = std::find_if(std::begin(kRoots), std::end(kRoots), [&](const auto& r) {
        return EqualsIgnoringAsciiCase(root_word, r.word);
    });
    if (root == std::end(kRoots))
        return false;
    const std::string path =
        slash == std::string::npos ? std::string() : key_path.substr(slash + 1);
    win::UniqueKey opened;
    if (RegOpenKeyExA(root->root, path.c_str(), 0, KEY_READ, opened.put()) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    DWORD size = 0;
    LONG status =
        RegQueryValueExA(opened.get(), value.name.c_str(), nullptr, &type, nullptr, &size);
    if (status != ERROR_SUCCESS)
        return false;
    std::vector<std::uint8_t> data(static_cast<std::size_t>(size) + 2);
    DWORD got = static_cast<DWORD>(data.size());
    status = RegQueryValueExA(opened.get(), value.name.c_str(), nullptr, &type, data.data(), &got);
    if (status == ERROR_MORE_DATA)
        return true;  // grown since: not what is stored
    if (status != ERROR_SUCCESS)
        return false;
    data.resize(got);
    return type != value.type || data != value.data;
}

// The whole keys a session's archive stores, read as the restore reads
// them; an archive that cannot be opened gives each of its keys as one whose
// stored data cannot be read.
class StoredKeys {
  public:
    explicit StoredKeys(const std::string& path) {
        // As the restore opens it, but an entry no larger than a registry
        // text can sensibly be: the question holds one at a time.
        ZipBudget budget;
        budget.max_directory_bytes = 64u << 20;
        budget.max_entry_bytes = 256u << 20;
        budget.max_total_bytes = std::uint64_t{4} << 30;
        if (path.empty() || archive_.OpenFile(path, budget) != ZipError::kNone)
            return;
        archive_.SetPassword(kSessionPassword);
        const MultiByteText& mb = AnsiCodePageText();
        for (std::size_t i = 0; i < archive_.EntryCount(); ++i) {
            const ZipEntryInfo* info = archive_.Entry(i);
            if (info == nullptr)
                continue;
            const SessionRestoreStep step =
                PlanSessionEntry(i, info->comment, mb, info->unicode_comment);
            if (step.kind == SessionRestoreStep::Kind::kRegistry && !step.value)
                whole_.push_back({FromAnsi(step.key), step.key, i});
        }
    }

    // The places of the first whole key not yet met whose Key text this is.
    std::vector<RestorePlace> PlacesOf(const std::wstring& key) {
        const auto found = std::find_if(whole_.begin(), whole_.end(),
                                        [&](const WholeKey& k) { return k.text == key; });
        if (found == whole_.end())
            return {RestorePlace{RestorePlace::Kind::kUnreadableKey, key, {}, false}};
        const WholeKey whole = *found;
        whole_.erase(found);
        std::vector<std::uint8_t> stored;
        if (archive_.ReadEntry(whole.entry, stored) != ZipError::kNone)
            return {RestorePlace{RestorePlace::Kind::kUnreadableKey, key, {}, false}};
        const std::string_view text(reinterpret_cast<const char*>(stored.data()), stored.size());
        return StoredKeyPlaces(whole.key_text, text, AnsiCodePageText(), StoredValueIsThere,
                               [](std::string_view t) { return FromAnsi(t); });
    }

  private:
    struct WholeKey {
        std::wstring text;
        std::string key_text;
        std::size_t entry = 0;
    };
    ZipReader archive_;
    std::vector<WholeKey> whole_;
};

std::wstring PlaceLine(const RestorePlace& place) {
    using Fate = RestorePlace::Fate;
    switch (place.kind) {
        case RestorePlace::Kind::kFile:
            // The engine names a place outside the code page by its short
            // form: the user reads the folders it goes to by their names.
            return RealNameOf(place.text);
        case RestorePlace::Kind::kKey:
            return ui::FillInTexts(
                ui::LoadText(place.fate == Fate::kWritten ? IDS_QUARANTINE_PLACE_KEY
                                                          : IDS_QUARANTINE_PLACE_KEY_HELD_BACK),
                {place.text});
        case RestorePlace::Kind::kUnreadableKey:
            return ui::FillInTexts(ui::LoadText(IDS_QUARANTINE_PLACE_KEY_UNREADABLE), {place.text});
        case RestorePlace::Kind::kValue: {
            UINT text =
                place.replaces ? IDS_QUARANTINE_PLACE_VALUE_REPLACED : IDS_QUARANTINE_PLACE_VALUE;
            if (place.fate == Fate::kKept)
                text = IDS_QUARANTINE_PLACE_VALUE_KEPT;
            else if (place.fate == Fate::kHeldBack)
                text = IDS_QUARANTINE_PLACE_VALUE_HELD_BACK;
            return ui::FillInTexts(ui::LoadText(text), {place.value, place.text});
        }
    }
    return place.text;
}

}  // namespace

bool CQuarantineDlg::AskRestore(const RestoreChoice& choice, const std::vector<HTREEITEM>& roots,
                                const SessionWalk& walk) {
    // Where the items go, the chosen (oldest) session's first: the engine's
    // own targets, read from the same entries it reads them from, each
    // place once and none left out.
    std::vector<RestorePlace> places;
    // A whole key goes by the values its import writes, read from what the
    // session stores.
    for (auto session = choice.sessions.rbegin(); session != choice.sessions.rend(); ++session) {
        std::optional<StoredKeys> stored;
        for (const HeldItem& item : session->items) {
            const LocationReading reading = ReadLocation(engine_.location(), item.location);
            const auto place =
                RestorePlaceOf(reading.file, reading.key, reading.value, reading.data);
            if (!place)
                continue;
            if (place->kind != RestorePlace::Kind::kKey) {
                places.push_back(*place);
                continue;
            }
            if (!stored)
                stored.emplace(session->archive);
            for (RestorePlace& written : stored->PlacesOf(place->text))
                places.push_back(std::move(written));
        }
    }
    QuestionSection places_section{ui::LoadText(IDS_QUARANTINE_QUESTION_PLACES), {}};
    for (const RestorePlace& place : ListRestorePlaces(places))
        places_section.lines.push_back(PlaceLine(place));
    if (places_section.lines.empty())
        places_section.lines.push_back(ui::LoadText(IDS_QUARANTINE_RESTORE_NO_PLACES));
    const std::vector<QuestionSection> sections =
        SessionSections(choice.sessions, roots, walk, IDS_QUARANTINE_QUESTION_LATER);
    std::vector<QuestionSection> all = sections;
    all.push_back(std::move(places_section));
    return Ask(IDS_QUARANTINE_RESTORE_LEAD, QuestionListText(all), IDS_QUARANTINE_RESTORE_NOTE,
               true);
}

std::vector<QuestionSection> CQuarantineDlg::SessionSections(
    const std::vector<HandedSession>& sessions, const std::vector<HTREEITEM>& roots,
    const SessionWalk& walk, UINT along_heading) const {
    QuestionSection chosen{ui::LoadText(IDS_QUARANTINE_QUESTION_CHOSEN), {}};
    QuestionSection along{ui::LoadText(along_heading), {}};
    // As the tree shows them, newest first.
    std::vector<const HandedSession*> shown;
    for (const HandedSession& session : sessions)
        shown.push_back(&session);
    const auto position = [&](HTREEITEM node) {
        return std::find(roots.begin(), roots.end(), node) - roots.begin();
    };
    std::stable_sort(shown.begin(), shown.end(), [&](const auto* a, const auto* b) {
        return position(a->node) < position(b->node);
    });
    for (const HandedSession* session : shown) {
        const bool widened =
            std::any_of(walk.widened.begin(), walk.widened.end(),
                        [&](std::size_t index) { return roots[index] == session->node; });
        (widened ? along : chosen).lines.push_back(session->text);
    }
    return {chosen, along};
}

bool CQuarantineDlg::Ask(UINT lead, const std::wstring& list, UINT note, bool default_yes) {
    CQuarantineQuestionDlg question(ui::LoadText(lead), list, ui::LoadText(note), default_yes);
    return question.RunModal(handle()) == IDYES;
}

CQuarantineDlg::RestoreCall CQuarantineDlg::CallRestore(IQuarantineSession& oldest) {
    // The engine restores the oldest with every later session in one go, so
    // that where several hold the same file its oldest copy comes back and
    // the newer ones stay stored. It runs off the window's thread: a large
    // restore leaves the window answering.
    IQuarantine& quarantine = *engine_.quarantine();
    RestoreCall call;
    ui::RunWhileAnswering(handle(), [&] {
        VARIANT_BOOL success = VARIANT_FALSE;
        ClearLastError(quarantine);
        const HRESULT result = quarantine.RestoreQuarantineSession(&oldest, &success);
        call = {SUCCEEDED(result), IsEngineTrue(success), LastError(quarantine)};
    });
    return call;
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
