// `CQuarantineDlg`, the Manage Quarantine dialog (template 143). The
// configuration page runs it while it holds the pest-activity mutex.
//
// The tree shows one node per quarantine session, newest at the top, with
// the session's pests and their locations under it; the items of a session
// are read from the quarantine when it is first expanded. Every node of a
// session takes the session node's check state. Restore puts the checked
// sessions back (and every newer one), Delete removes them for good (and
// every older one), Save Report writes every session to a text file. The
// rules without windows are in quarantine_rules.h.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "client/common/ui/drawing.h"
#include "client/main/quarantine/quarantine_rules.h"
#include "client/main/shared/program_dialog.h"
#include "client/main/shared/program_services.h"
#include "olvex/com/com_ptr.h"
#include "olvex/olvex.h"

namespace olvex {

// The local time of a session made at the UTC time, by the rules of the
// zone (null: the machine's) for that date, not by today's bias: a session
// from the other side of a daylight-saving change shows its own hour.
std::optional<SYSTEMTIME> SessionLocalTime(const SessionTime& utc,
                                           const TIME_ZONE_INFORMATION* zone = nullptr);

class CQuarantineDlg : public ManagementDialog {
  public:
    // All borrowed for the dialog's life.
    CQuarantineDlg(const ProgramFacts& facts, const ProgramEngine& engine,
                   SharedLogFile& activity_log, const Messenger& messages);
    ~CQuarantineDlg() override;
    CQuarantineDlg(const CQuarantineDlg&) = delete;
    CQuarantineDlg& operator=(const CQuarantineDlg&) = delete;

  protected:
    bool OnInitDialog() override;

  private:
    enum class Found { kFound, kNotFound, kFailed };

    void FillSessionTree();
    // The listed session of that name (case does not count).
    Found FindSession(const std::string& name, com::ComPtr<IQuarantineSession>& session);
    void LoadSessionItems(HTREEITEM session_node, IQuarantineSession& session);
    // Reads a never-expanded session's items into the tree; false when the
    // quarantine could not be asked.
    bool LoadIfNeverExpanded(HTREEITEM session_node);
    std::string LocationNodeText(const std::string& location) const;

    HTREEITEM SessionNodeOf(HTREEITEM item) const;
    void SyncSessionCheck(HTREEITEM item);
    void SetSubtreeCheck(HTREEITEM item, bool state, HTREEITEM skip);
    bool AnyOtherChecked(HTREEITEM item) const;
    void ApplyButtons(const SessionButtons& buttons);

    LRESULT OnClickTree();
    // The space bar toggles the selected item's box, as a click on it does.
    void OnSpaceOnItem(HTREEITEM item);
    LRESULT OnItemExpandingTree(const NMHDR& header);
    void OnSelectAll();
    void OnHelp();
    // One item of a session as Restore and Delete log it: read before the
    // engine's call, since afterwards its file may be gone.
    struct HeldItem {
        std::int32_t pest_id = -1;
        std::string location;  // the item's text as the session lists it
        std::int32_t pvt = -1;
    };
    std::vector<HeldItem> ItemsOf(IQuarantineSession& session) const;
    void LogItems(const std::vector<HeldItem>& items, UINT action);
    // One session a Restore hands over, with the items it holds, read before
    // the engine's call: afterwards the restored files are gone from it.
    struct HandedSession {
        HTREEITEM node = nullptr;
        std::wstring text;
        std::string name;
        std::vector<HeldItem> items;
        std::string archive;  // the session's archive, where its whole keys are read
    };
    // What a Restore takes: the checked sessions and those that go along,
    // newest first (the oldest, last, is handed to the engine), and the
    // nodes of sessions the quarantine no longer lists.
    struct RestoreChoice {
        std::vector<HandedSession> sessions;
        com::ComPtr<IQuarantineSession> oldest;
        std::vector<HTREEITEM> gone;
    };
    // The engine's answer to a restore; not answered when the call itself
    // failed.
    struct RestoreCall {
        bool answered = false;
        bool success = false;
        std::string text;
    };
    std::vector<SessionRow> RowsOf(const std::vector<HTREEITEM>& roots) const;
    // The start of a Delete or a Restore: its button off, and the sessions
    // the walk takes along with the chosen ones ticked too.
    SessionWalk StartSessionWalk(SessionAction action, int button,
                                 const std::vector<HTREEITEM>& roots);
    // The Restore's jobs, in their order: the sessions and their items
    // (nullopt when nothing is checked, or the quarantine could not be
    // asked: then told); the question, which lists where the items go; the
    // engine's call; the tree brought to what the sessions still hold (what
    // came back); the closing message.
    std::optional<RestoreChoice> CollectRestore(const std::vector<HTREEITEM>& roots,
                                                const SessionWalk& walk);
    bool AskRestore(const RestoreChoice& choice, const std::vector<HTREEITEM>& roots,
                    const SessionWalk& walk);
    RestoreCall CallRestore(IQuarantineSession& oldest);
    // The question's sessions: those chosen, then those the walk takes
    // along under along_heading, each as the tree shows it.
    std::vector<QuestionSection> SessionSections(const std::vector<HandedSession>& sessions,
                                                 const std::vector<HTREEITEM>& roots,
                                                 const SessionWalk& walk, UINT along_heading) const;
    // The question before a Restore or a Delete; true for Yes.
    bool Ask(UINT lead, const std::wstring& list, UINT note, bool default_yes);
    std::vector<HeldItem> SettleRestoredSessions(const std::vector<HandedSession>& sessions);
    void ReportRestore(const RestoreCall& call, const std::wstring& chosen, std::size_t came_back);
    // Takes a session's node out of the tree; says so when the tree refuses.
    void RemoveSessionNode(HTREEITEM node, UINT not_removed);
    // The log written; nothing checked, and the buttons as after any
    // Restore or Delete.
    void FinishAction();
    void FocusControl(int id);
    void OnRestore();
    void OnDelete();
    void OnSaveReport();
    void OpenPestInfoPage(HTREEITEM item);
    void ShowInternalError() const;
    void Tell(UINT string_id, int sound_kind) const;
    void TellText(const std::wstring& text, int sound_kind) const;

    const ProgramFacts& facts_;
    const ProgramEngine& engine_;
    SharedLogFile& activity_log_;
    const Messenger& messages_;
    // Each session node's name by its session number (the node's data).
    std::map<unsigned long, std::string> session_names_;
    win::UniqueFont tree_font_;
    win::UniqueFont frame_font_;
    win::UniqueBitmap help_bitmap_;
};

}  // namespace olvex
