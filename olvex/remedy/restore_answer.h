// The answer of a session restore (IQuarantine's bsLastError after
// RestoreQuarantineSession): what stayed in the quarantine and why, and the
// newer copies of restored files that stay stored. Several entries often
// hold one place (a file quarantined by several runs, spelled "C:\Program
// Files\..." by one and "c:\program files\..." by another): the answer names
// each place once, in the spelling of its first entry.
#pragma once

#include <string>
#include <vector>

#include "olvex/core/multibyte_text.h"

namespace olvex {

// What became of one entry of a restore.
struct RestoreOutcome {
    enum class Fate {
        kRestored,    // written back or imported
        kSuperseded,  // an older copy of the same file came back; this one stays stored
        kKept,        // stays stored; reason says why
    };
    // How the place is compared: files as Windows compares paths (case and
    // separators), registry keys by their text in any case, anything else
    // by its text.
    enum class Kind { kFile, kKey, kOther };
    Fate fate = Fate::kRestored;
    Kind kind = Kind::kOther;
    std::string place;    // a file's path, a Key text, or which entry of which archive
    std::string reason;   // kKept
    std::string session;  // kSuperseded: the name of the session that keeps it
};

struct RestoreAnswer {
    bool ok = true;
    std::string text;  // for bsLastError
};

// The restore's result from its entries' outcomes, the errors of the
// archives it could not delete or cut down, and the compaction of the
// session database:
// - all came back: the compaction's outcome (compacted, or its error);
// - all came back but newer copies: true, "Success. Newer copies of
//   restored files stay in the quarantine: <file> (session <name>); ...";
//   a file kept by several sessions reads "<file> (sessions <a>, <b>)";
// - otherwise false, "Not everything could be restored; kept in the
//   quarantine: <place> (<reason>); ...", then the errors, then the newer
//   copies; a place with several reasons names each once.
RestoreAnswer ComposeRestoreAnswer(const std::vector<RestoreOutcome>& outcomes,
                                   const std::vector<std::string>& errors,
                                   const RestoreAnswer& compacted, const MultiByteText& mb);

}  // namespace olvex
