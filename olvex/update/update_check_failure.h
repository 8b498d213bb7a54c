// The updater's error texts for a check that failed and a file that could
// not be downloaded: the published lead sentence, then the cause in words a
// user can act on (no connection, no answer in time, a redirect loop, not a
// control file, every offered file refused, a proxy that could not be
// reached or refused the request). Clients that show the cause alone take
// it with CheckFailureCause.
#pragma once

#include <string>
#include <string_view>

#include "olvex/core/download_failure.h"
#include "olvex/update/update_control_file.h"

namespace olvex {

// The lead of every failed check's text, as the updater has always given it:
// clients that compare it keep working.
inline constexpr std::string_view kRemoteDatabaseError = "Error retrieving remote update database.";
// The lead of a file whose download failed.
inline constexpr std::string_view kDownloadFileError = "Error downloading file from server.";

// A control file that could not be fetched.
std::string FetchFailureText(const DownloadFailure& failure);
// One that was fetched and cannot be used: not a control file (too large, no
// marker), or one whose every entry was refused (entries empty, rejected
// not). Empty when it can be used.
std::string ControlFileFailureText(const ControlFile& control);
// A file of the control file that could not be downloaded.
std::string DownloadFailureText(const DownloadFailure& failure);

// The cause in a failed check's text (what follows kRemoteDatabaseError and
// its blank); empty when the text gives none.
std::string CheckFailureCause(std::string_view text);

}  // namespace olvex
