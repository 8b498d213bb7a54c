/*
 * Sets up a test dialog at WM_INITDIALOG by giving its custom controls framework flags, images,
 * link targets and a checked radio button, and records every WM_COMMAND it receives in a shared
 * command log. ShowSevenDialog clears that log, then runs the dialog modally through the
 * framework's dialog_box with the caller's host flags. The log outlives the dialog, so it can be
 * read through SevenCommands after the call returns. Only IDCANCEL ends the dialog.
 */
#include "dlgframe/tests/seven_dialog.h"

#include "dlgframe/tests/frametest_support.h"
#include "dlgframe/tests/test_ids.h"

namespace olvex::frametest {
namespace {

// Sends the flag word in lParam with a zero wParam; the control's dialog item id picks the
// receiver.
void Flags(HWND dialog, int id, LPARAM flags) {
    SendDlgItemMessageW(dialog, id, FRAMEWORK_MSG_SET_FLAGS, 0, flags);
}

INT_PTR CALLBACK SevenProcedure(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: {
            const HMODULE self = GetModuleHandleW(nullptr);
            Flags(dialog, IDC_GROUP, FRAMEWORK_GROUP_BOXED);
            Flags(dialog, IDC_GRADIENT_LABEL,
                  FRAMEWORK_LABEL_OWN_BACKGROUND | FRAMEWORK_CONTROL_BOLD);
            Flags(dialog, IDC_ALPHA_IMAGE, FRAMEWORK_IMAGE_ALPHA);
            Flags(dialog, IDC_KEYED_IMAGE, FRAMEWORK_IMAGE_COLOUR_KEY);
            Flags(dialog, IDC_FLAT_BUTTON, FRAMEWORK_BUTTON_FLAT);
            Flags(dialog, IDC_IMAGE_BUTTON, FRAMEWORK_BUTTON_IMAGE_COLOUR_KEY);
            Flags(dialog, IDC_LINK, FRAMEWORK_LINK_LEFT);
            // Loaded with premultiply TRUE, which matches the FRAMEWORK_IMAGE_ALPHA flag this
            // control was given just above.
            SendDlgItemMessageW(
                dialog, IDC_ALPHA_IMAGE, STM_SETIMAGE, IMAGE_BITMAP,
                reinterpret_cast<LPARAM>(Api().load_tga_resource(IDT_ALPHA_BLOCK, 0, TRUE)));
            // The keyed bitmap is loaded a second time below, so each control gets its own handle.
            SendDlgItemMessageW(dialog, IDC_KEYED_IMAGE, STM_SETIMAGE, IMAGE_BITMAP,
                                reinterpret_cast<LPARAM>(Api().load_bitmap(
                                    self, FALSE, MAKEINTRESOURCEW(IDB_TEST_KEYED))));
            SendDlgItemMessageW(dialog, IDC_IMAGE_BUTTON, BM_SETIMAGE, IMAGE_BITMAP,
                                reinterpret_cast<LPARAM>(Api().load_bitmap(
                                    self, FALSE, MAKEINTRESOURCEW(IDB_TEST_KEYED))));
            SendDlgItemMessageW(dialog, IDC_LINK, FRAMEWORK_MSG_SET_LINK_TARGET, 0,
                                reinterpret_cast<LPARAM>(kLinkTarget));
            // A one-character target for the short link.
            SendDlgItemMessageW(dialog, IDC_SHORT_LINK, FRAMEWORK_MSG_SET_LINK_TARGET, 0,
                                reinterpret_cast<LPARAM>(L"x"));
            SendDlgItemMessageW(dialog, IDC_RADIO1, BM_SETCHECK, BST_CHECKED, 0);
            return TRUE;
        }
        case WM_COMMAND:
            // Each command is logged before it is acted on, so IDCANCEL appears in the log too.
            SevenCommands().Add(LOWORD(wparam), HIWORD(wparam));
            if (LOWORD(wparam) == IDCANCEL) {
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

CommandLog& SevenCommands() {
    // A function-local static, built on first use and kept for the whole process, so it is still
    // readable after the dialog has closed.
    static CommandLog log;
    return log;
}

INT_PTR ShowSevenDialog(UINT host_flags) {
    // Clearing first leaves only this run's commands in the log.
    SevenCommands().Clear();
    return Api().dialog_box(GetModuleHandleW(nullptr), IDD_TEST_SEVEN, nullptr, SevenProcedure, 0,
                            host_flags);
}

}  // namespace olvex::frametest
