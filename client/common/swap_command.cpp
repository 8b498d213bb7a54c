/*
 * Validates the command line and the two DLL paths of an engine swap. SplitSwapCommandLine splits
 * a line into words by the C runtime's argv rules, taking one whole multi-byte character at a
 * time. IsEngineCopyPath and IsEngineDownloadName test single paths and names. CheckSwapPair
 * combines these tests: it first requires the older path to be the engine DLL, then accepts the
 * newer one only as a staged copy in the same folder or as a download in a download folder below
 * the temporary folder. None of these functions keeps state between calls.
 */
#include "client/common/swap_command.h"

#include "olvex/core/ascii_case.h"
#include "olvex/core/full_path.h"

namespace olvex {
namespace {

// Both names are compared ignoring ASCII case, so "OLVEX.DLL" matches.
constexpr std::string_view kEngineName = "olvex.dll";
constexpr std::string_view kStagedName = "olvex.dll.new";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Returns on the first folder that SameFullPath matches, so an empty list always gives false.
bool AmongFolders(std::string_view folder, const std::vector<std::string>& folders,
                  const MultiByteText& mb) {
    for (const std::string& candidate : folders) {
        if (SameFullPath(folder, candidate, mb))
            return true;
    }
    return false;
}

// A folder named as one of the updater's download folders, inside the
// temporary folder.
bool IsDownloadFolder(std::string_view folder, std::string_view temp, const MultiByteText& mb) {
    // Only the parent of the download folder has to be at or below temp, so a download folder may
    // sit at any depth, such as Temp\test 1\_core_. An empty temp refuses every download.
    if (temp.empty() || !IsAtOrBelowFolder(FullPathFolder(folder, mb), temp, mb))
        return false;
    const std::string_view name = FullPathName(folder, mb);
    for (const std::string_view download : kSwapDownloadFolderNames) {
        if (EqualsIgnoringAsciiCase(name, download))
            return true;
    }
    return false;
}

// The 8.3 form a RunOnce command gives "olvex.dll.new": a stem with a "~"
// and the extension "NEW".
bool IsShortStagedName(std::string_view name) {
    // Accepts 5 to 12 characters, the shortest being "~.NEW" and the longest an 8-character stem
    // plus ".NEW". For example, "OLVEX~1.NEW" has its dot at 7 and the stem "OLVEX~1".
    if (name.size() < 5 || name.size() > 12)
        return false;
    // The first dot is used, so "A~.B.NEW" leaves ".B.NEW" as the suffix and is refused.
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot > 8 ||
        !EqualsIgnoringAsciiCase(name.substr(dot), ".new"))
        return false;
    const std::string_view stem = name.substr(0, dot);
    if (stem.find('~') == std::string_view::npos)
        return false;
    for (const char c : stem) {
        if (!(IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '~' || c == '_' || c == '-'))
            return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> SplitSwapCommandLine(std::string_view line, const MultiByteText& mb) {
    std::vector<std::string> words;
    std::size_t i = 0;
    // Takes a whole character as mb measures it, so a trail byte is never looked at as a quote,
    // blank or backslash.
    const auto take_char = [&](std::string& word) {
        const std::size_t length = mb.CharLength(line, i);
        word.append(line.substr(i, length));
        i += length;
    };
    // The program's name: no escapes at all.
    {
        std::string program;
        // An unterminated quote takes the rest of the line. No blank is needed after the closing
        // quote, so in "\"a\"x y" the word "x" starts at once.
        if (i < line.size() && line[i] == '"') {
            ++i;
            while (i < line.size() && line[i] != '"')
                take_char(program);
            if (i < line.size())
                ++i;  // the closing quote
        } else {
            while (i < line.size() && !IsBlank(line[i]))
                take_char(program);
        }
        // The program word is pushed even when it is empty, so an empty line still gives one word.
        words.push_back(std::move(program));
    }
    for (;;) {
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        if (i >= line.size())
            break;
        std::string word;
        bool quoted = false;
        while (i < line.size() && (quoted || !IsBlank(line[i]))) {
            if (line[i] == '\\') {
                std::size_t backslashes = 0;
                while (i < line.size() && line[i] == '\\') {
                    ++backslashes;
                    ++i;
                }
                // Two backslashes followed by a quote give one backslash, and the quote toggles
                // quoting. Three backslashes followed by a quote give one backslash and a literal
                // quote.
                if (i < line.size() && line[i] == '"') {
                    // 2n backslashes and a quote: n backslashes, the quote
                    // opens or closes; 2n+1: n backslashes and a quote.
                    word.append(backslashes / 2, '\\');
                    if (backslashes % 2 == 1) {
                        word += '"';
                        ++i;
                    }
                } else {
                    word.append(backslashes, '\\');
                }
                // When the count is even, the quote is left unconsumed, and the next pass of the
                // loop toggles quoted.
                continue;
            }
            if (line[i] == '"') {
                ++i;
                // Outside quotes, "" opens and then closes a quote, so "p \"\"" yields the empty
                // word "".
                if (quoted && i < line.size() && line[i] == '"') {
                    word += '"';  // "" inside quotes: one quote
                    ++i;
                } else {
                    quoted = !quoted;
                }
                continue;
            }
            take_char(word);
        }
        words.push_back(std::move(word));
    }
    return words;
}

// The size check guarantees at least one character of version, so front() is never read from an
// empty view.
bool IsEngineDownloadName(std::string_view name) {
    constexpr std::string_view kHead = "olvex.dll.";
    constexpr std::string_view kTail = ".6.qzu";
    if (name.size() <= kHead.size() + kTail.size() ||
        !EqualsIgnoringAsciiCase(name.substr(0, kHead.size()), kHead) ||
        !EqualsIgnoringAsciiCase(name.substr(name.size() - kTail.size()), kTail))
        return false;
    std::string_view version = name.substr(kHead.size(), name.size() - kHead.size() - kTail.size());
    // The optional "-" is dropped before the digit check, so "-3" passes and a lone "-" becomes
    // empty and is refused.
    if (version.front() == '-')
        version.remove_prefix(1);
    // At most 10 digits: "123456789" passes and "12345678901" is refused.
    if (version.empty() || version.size() > 10)
        return false;
    for (const char c : version) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

bool IsEngineCopyPath(std::string_view path, const std::vector<std::string>& engine_folders,
                      const MultiByteText& mb) {
    // The folder must equal one of the engine folders exactly, so a folder below core does not
    // match.
    return EqualsIgnoringAsciiCase(FullPathName(path, mb), kEngineName) &&
           AmongFolders(FullPathFolder(path, mb), engine_folders, mb);
}

win::Verdict<SwapPair> CheckSwapPair(std::string_view older, std::string_view newer,
                                     bool newer_exists, const SwapPlaces& places,
                                     const MultiByteText& mb) {
    if (!IsEngineCopyPath(older, places.engine_folders, mb))
        return win::Refuse("the older DLL is not the product's engine DLL");
    const std::string_view older_folder = FullPathFolder(older, mb);
    const std::string_view newer_folder = FullPathFolder(newer, mb);
    const std::string_view newer_name = FullPathName(newer, mb);
    // The pair holds the paths exactly as they were given, so callers get back their own strings.
    const SwapPair pair{std::string(older), std::string(newer)};
    // The full staged name passes whether or not the file exists. The short form passes only when
    // newer_exists is false.
    if (SameFullPath(newer_folder, older_folder, mb) &&
        (EqualsIgnoringAsciiCase(newer_name, kStagedName) ||
         (!newer_exists && IsShortStagedName(newer_name))))
        return pair;
    // A download is accepted wherever the older DLL lives, as long as the older DLL passed the
    // first check.
    if (IsEngineDownloadName(newer_name) && IsDownloadFolder(newer_folder, places.temp_folder, mb))
        return pair;
    return win::Refuse(
        "the newer DLL is neither the engine staged beside the older one nor an engine "
        "download of the updater");
}

}  // namespace olvex
