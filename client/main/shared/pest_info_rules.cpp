/*
 * Turns a pest's name into its page name and address on the information site. PestInfoAddress
 * builds on PestInfoPageName and takes the group folder from the first character of that page
 * name.
 */
#include "client/main/shared/pest_info_rules.h"

namespace olvex {

std::string PestInfoPageName(std::string_view pest_name) {
    constexpr std::string_view kBlanks = " \t\r\n\v\f";
    const std::size_t first = pest_name.find_first_not_of(kBlanks);
    // An empty or all-blank name gives an empty page, so its address becomes "other/.asp".
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = pest_name.find_last_not_of(kBlanks);
    // Here last is never before first, because at least one character is not a blank.
    std::string page(pest_name.substr(first, last - first + 1));
    constexpr std::string_view kKept = "abcdefghijklmnopqrstuvwxyz0123456789@#$&-_";
    for (char& c : page) {
        // Only ASCII letters are lowered: the page names are plain ASCII.
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        // Bytes outside ASCII, such as 0xE9 in "Caf\xe9", are not in kKept and become "_".
        if (kKept.find(c) == std::string_view::npos)
            c = '_';
    }
    return page;
}

std::string PestInfoAddress(std::string_view base, std::string_view pest_name) {
    const std::string page = PestInfoPageName(pest_name);
    std::string group = "other";
    // "2nd Thing" gives the page "2nd_thing", whose first character '2' is no letter, so the group
    // stays "other". "_under" goes the same way.
    if (!page.empty() && page.front() >= 'a' && page.front() <= 'z')
        group = std::string(1, page.front());
    return std::string(base) + group + "/" + page + ".asp";
}

}  // namespace olvex
