/*
 * Turns the special-remover index text into pest entries, checks an update's index before use, and
 * builds the scripted remover's command line. The parser and the checker share the same line
 * splitting (ForEachLine) and the same entry test (EntryOf). Because of this, a text the checker
 * accepts loses no non-blank line when parsed. Lookups scan the parsed vector in file order, and
 * start failures map shell instance codes to messages.
 */
#include "olvex/core/special_remover_index.h"

#include "olvex/core/leading_decimal.h"
#include "olvex/core/text_bytes.h"

namespace olvex {
namespace {

// Calls line(text) for each line of text, without its end (LF, or CR LF: the
// file is read in text mode), until line answers false.
template <typename Line>
void ForEachLine(std::string_view text, Line&& line) {
    // A final LF adds no empty line: "a\n" yields only "a".
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view one = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Only one CR is removed, the one a CR LF ending leaves.
        if (!one.empty() && one.back() == '\r')
            one.remove_suffix(1);
        if (!line(one))
            return;
    }
}

// The entry a line holds; nullopt without an "=" or with id 0.
std::optional<SpecialRemoverEntry> EntryOf(std::string_view line) {
    const auto equals = line.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    // Both a missing number ("=77", "abc=5") and a literal zero read as 0, so each such line is
    // dropped.
    const std::int32_t id = ParseLeadingInt32(line.substr(0, equals));
    if (id == 0)
        return std::nullopt;
    // The text starts after the first "=", so "1234=a=b c" gives "a=b c".
    return SpecialRemoverEntry{id, std::string(line.substr(equals + 1))};
}

}  // namespace

std::vector<SpecialRemoverEntry> ParseSpecialRemoverIndex(std::string_view text) {
    std::vector<SpecialRemoverEntry> index;
    ForEachLine(text, [&](std::string_view line) {
        if (auto entry = EntryOf(line))
            index.push_back(std::move(*entry));
        return true;
    });
    return index;
}

std::optional<std::string> SpecialRemoverIndexFault(std::string_view text) {
    // The size check comes first, so oversized text is never scanned byte by byte.
    if (text.size() > kMaxSpecialRemoverIndexBytes)
        return LargerThanText(kMaxSpecialRemoverIndexBytes);
    if (auto fault = NonTextByteFault(text))
        return fault;
    std::optional<std::string> fault;
    // Lines are counted from 1, blank ones included, so the number in the message matches the
    // file's line.
    std::size_t number = 0;
    ForEachLine(text, [&](std::string_view line) {
        ++number;
        // Lines holding only spaces or tabs are allowed.
        if (line.find_first_not_of(" \t") == std::string_view::npos || EntryOf(line))
            return true;
        fault = "line " + std::to_string(number) + " is no entry \"<pest id>=<text>\"";
        // Stops at the first bad line, so only that line is reported.
        return false;
    });
    return fault;
}

std::optional<std::size_t> FindSpecialRemoverEntry(std::span<const SpecialRemoverEntry> index,
                                                   std::int32_t pest_id) {
    for (std::size_t i = 0; i < index.size(); ++i) {
        if (index[i].pest_id == pest_id)
            return i;
    }
    return std::nullopt;
}

std::string ScriptedRemoverParameters(std::span<const SpecialRemoverEntry> index,
                                      std::int32_t pest_id, bool silent) {
    // Texts are joined with nothing between them: "5=first;" and "5=second;" give "/clean
    // /first;second;". A pest with no entries gets just "/clean /".
    std::string parameters = silent ? "/clean /silent /" : "/clean /";
    for (const auto& entry : index) {
        if (entry.pest_id == pest_id)
            parameters += entry.text;
    }
    return parameters;
}

std::string_view ScriptedRemoverStartError(std::uintptr_t instance_code) {
    switch (instance_code) {
        case 0:
            return "The system is out of resources.";
        case 2:
            return "The scripted removal application could not be found.";
        case 3:
            return "The scripted removal application path is invalid.";
        case 8:
            return "The system is out of memory.";
        case 11:
            return "The scripted removal application is corrupt.";
        // Every other code, such as 5 or 31, gets the general message.
        default:
            return "The scripted removal application failed to execute.";
    }
}

}  // namespace olvex
