// Rules of the main program that several of its parts follow alike: the
// texts of the Active Protection settings dialog's state, which the dialog
// sets and the home page's timer keeps current, and how long a reader of
// the activity log waits for another program to let go of it.
#pragma once

namespace olvex {

// The Active Protection settings dialog's status and button texts (string
// ids).
inline constexpr int kDialogProtectingStringId = 279;
inline constexpr int kDialogStoppedStringId = 280;
inline constexpr int kDialogStartStringId = 281;
inline constexpr int kDialogStopStringId = 282;

// How long the Log link, the Scan dialog and the start-up's log maintenance
// wait for another program to let go of the activity log before they read
// it anyway.
inline constexpr unsigned kLogMutexWaitMs = 30000;

}  // namespace olvex
