/*
 * Builds the success flag and text of a session restore's answer from per-entry outcomes. Kept and
 * superseded outcomes are grouped by place through PlaceKey and AddNote. These merge entries that
 * name one place in different spellings, and keep each reason or session only once. Restored
 * outcomes add nothing. ComposeRestoreAnswer then joins the groups with Joined, and falls back to
 * the compaction's answer when nothing else is to be said.
 */
#include "olvex/remedy/restore_answer.h"

#include <algorithm>
#include <cstddef>

namespace olvex {
namespace {

// The leading letter keeps kinds apart, so a file and a key with the same text are two places.
// Files fold case through mb and treat '/' as '\', keys fold case only, and other places match by
// exact text. Example: "c:/x/Y.txt" becomes "fc:\x\y.txt".
std::string PlaceKey(const RestoreOutcome& outcome, const MultiByteText& mb) {
    switch (outcome.kind) {
        case RestoreOutcome::Kind::kFile: {
            std::string key = "f" + mb.Lower(outcome.place);
            std::replace(key.begin(), key.end(), '/', '\\');
            return key;
        }
        case RestoreOutcome::Kind::kKey:
            return "k" + mb.Lower(outcome.place);
        case RestoreOutcome::Kind::kOther:
            break;
    }
    return "o" + outcome.place;
}

// One place with what is said of it (reasons, or sessions), each once and
// in the order met.
struct Place {
    std::string key;
    std::string shown;
    std::vector<std::string> notes;
};

// Linear search over the places; a new place keeps the spelling of the outcome that first names
// it.
void AddNote(std::vector<Place>& places, const RestoreOutcome& outcome, const std::string& note,
             const MultiByteText& mb) {
    const std::string key = PlaceKey(outcome, mb);
    auto place =
        std::find_if(places.begin(), places.end(), [&](const Place& p) { return p.key == key; });
    if (place == places.end()) {
        places.push_back({key, outcome.place, {}});
        place = places.end() - 1;
    }
    if (std::find(place->notes.begin(), place->notes.end(), note) == place->notes.end())
        place->notes.push_back(note);
}

std::string Joined(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i ? separator : "") + parts[i];
    return text;
}

}  // namespace

RestoreAnswer ComposeRestoreAnswer(const std::vector<RestoreOutcome>& outcomes,
                                   const std::vector<std::string>& errors,
                                   const RestoreAnswer& compacted, const MultiByteText& mb) {
    std::vector<Place> kept;
    std::vector<Place> newer;
    for (const RestoreOutcome& outcome : outcomes) {
        if (outcome.fate == RestoreOutcome::Fate::kKept)
            AddNote(kept, outcome, outcome.reason, mb);
        else if (outcome.fate == RestoreOutcome::Fate::kSuperseded)
            AddNote(newer, outcome, outcome.session, mb);
    }
    std::vector<std::string> kept_parts;
    for (const Place& place : kept)
        kept_parts.push_back(place.shown + " (" + Joined(place.notes, "; ") + ")");
    std::vector<std::string> newer_parts;
    // One session reads "(session 2)", two read "(sessions 2, 3)".
    for (const Place& place : newer)
        newer_parts.push_back(place.shown +
                              (place.notes.size() == 1 ? " (session " : " (sessions ") +
                              Joined(place.notes, ", ") + ")");
    std::string newer_text;
    if (!newer_parts.empty())
        newer_text =
            "Newer copies of restored files stay in the quarantine: " + Joined(newer_parts, "; ") +
            ".";
    // With no kept places and no errors, the compaction decides. Its answer is returned as is when
    // there are no newer copies or when it failed, so a failed compaction hides the newer-copies
    // note.
    if (kept_parts.empty() && errors.empty()) {
        if (newer_parts.empty() || !compacted.ok)
            return compacted;
        return {true, "Success. " + newer_text};
    }
    std::string text;
    if (!kept_parts.empty())
        text = "Not everything could be restored; kept in the quarantine: " +
               Joined(kept_parts, "; ") + ".";
    // When nothing was kept, the text starts with the first error and has no leading blank. The
    // compaction's answer is not used on this path.
    for (const std::string& error : errors)
        text += (text.empty() ? "" : " ") + error;
    if (!newer_text.empty())
        text += " " + newer_text;
    return {false, text};
}

}  // namespace olvex
