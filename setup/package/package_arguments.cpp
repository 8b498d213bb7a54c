/*
 * Turns the bootstrapper's command line into msiexec's arguments in three steps that wWinMain runs
 * in order. SplitArguments cuts the text after the program's name into arguments by the C
 * runtime's quoting rules. InstallerProperties joins what follows /v in them. InstallerArguments
 * wraps that text with the package's path and, for an installed product, the reinstall flags.
 */
#include "setup/package/package_arguments.h"

namespace olvex::setup::package {
namespace {

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

}  // namespace

std::vector<std::u16string> SplitArguments(std::u16string_view arguments) {
    std::vector<std::u16string> out;
    size_t i = 0;
    const size_t n = arguments.size();
    while (true) {
        while (i < n && IsBlank(arguments[i])) {
            ++i;
        }
        if (i >= n) {
            break;
        }
        std::u16string argument;
        bool quoted = false;
        // An argument runs to the next blank outside quotes. Reaching this loop means a non-blank
        // character was seen, so a lone "" still yields an empty argument.
        while (i < n && (quoted || !IsBlank(arguments[i]))) {
            const char16_t c = arguments[i];
            if (c == u'\\') {
                size_t slashes = 0;
                while (i < n && arguments[i] == u'\\') {
                    ++slashes;
                    ++i;
                }
                // With an even count the quote is left for the next pass to open or close a quoted
                // part. With an odd count it becomes a character: three backslashes and a quote
                // give one backslash and a quote.
                if (i < n && arguments[i] == u'"') {
                    argument.append(slashes / 2, u'\\');
                    if (slashes % 2 == 1) {
                        argument += u'"';
                        ++i;
                    }
                } else {
                    argument.append(slashes, u'\\');
                }
                continue;
            }
            if (c == u'"') {
                // Only inside a quoted part does a doubled quote give one quote character;
                // outside, the first quote just opens a part.
                if (quoted && i + 1 < n && arguments[i + 1] == u'"') {
                    argument += u'"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            argument += c;
            ++i;
        }
        out.push_back(std::move(argument));
    }
    return out;
}

std::optional<std::u16string> InstallerProperties(const std::vector<std::u16string>& arguments) {
    std::optional<std::u16string> properties;
    for (const std::u16string& argument : arguments) {
        if (argument.size() < 2 || (argument[0] != u'/' && argument[0] != u'-') ||
            (argument[1] != u'v' && argument[1] != u'V')) {
            continue;
        }
        // Several /v arguments are joined with one blank: -VA=1 and /vB=2 give "A=1 B=2".
        if (properties) {
            *properties += u' ';
        } else {
            properties.emplace();
        }
        *properties += argument.substr(2);
    }
    return properties;
}

std::u16string InstallerArguments(std::u16string_view package, std::u16string_view properties,
                                  bool installed) {
    std::u16string out = u"/i \"" + std::u16string(package) + u"\"";
    if (!properties.empty()) {
        out += u' ';
        out += properties;
    }
    if (installed) {
        out += u" REINSTALL=ALL REINSTALLMODE=vomus";
    }
    return out;
}

}  // namespace olvex::setup::package
