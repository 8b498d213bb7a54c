/*
 * Splits a settings file read in pieces into lines. Feed gathers the text of the current line in
 * line_ across pieces and calls HandLine at each LF. HandLine strips a trailing CR, hands on the
 * line if it is non-empty and not too long, and then resets the line. ReadOversizedSettings feeds
 * 1 MiB pieces at rising offsets until a read returns nothing, and then calls Finish.
 */
#include "client/common/oversized_settings.h"

#include <cstdint>
#include <vector>

#include "olvex/core/file_io.h"

namespace olvex {

void OversizedSettingsReader::Feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::string_view part = bytes.substr(0, end);
        // Once a line passes kMaxSettingsLineBytes, the rest of it is dropped up to its LF. For
        // example, 4000 bytes followed by 200 more marks the line as too long.
        if (!line_too_long_ && line_.size() + part.size() <= kMaxSettingsLineBytes)
            line_ += part;
        else
            line_too_long_ = true;
        // With no LF in this piece, the line goes on in the next one.
        if (end == std::string_view::npos)
            return;
        bytes.remove_prefix(end + 1);
        HandLine();
    }
}

void OversizedSettingsReader::Finish() {
    HandLine();
}

void OversizedSettingsReader::HandLine() {
    // The CR is stripped only here because a CR LF pair can be split across two pieces.
    if (!line_.empty() && line_.back() == '\r')
        line_.pop_back();
    if (!line_too_long_ && !line_.empty())
        handler_(line_);
    line_.clear();
    line_too_long_ = false;
}

bool ReadOversizedSettings(const std::string& path, const SettingsLineHandler& handler) {
    InputFile file;
    if (!file.Open(path))
        return false;
    OversizedSettingsReader reader(handler);
    std::vector<std::uint8_t> piece(1024 * 1024);
    for (std::uint64_t offset = 0;;) {
        const auto got = file.ReadAt(offset, piece);
        // On a failed read, the lines handed on so far stay handed on.
        if (!got)
            return false;
        if (*got == 0)
            break;
        reader.Feed(std::string_view(reinterpret_cast<const char*>(piece.data()), *got));
        offset += *got;
    }
    // After a final LF, line_ is empty and nothing more is handed on.
    reader.Finish();
    return true;
}

}  // namespace olvex
