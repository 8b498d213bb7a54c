/*
 * Produces the texts and formats the pages share: string-table texts and colours in ANSI, the
 * readable part of a location, and counts in the user's number style. DescribeLocation labels the
 * shown part of a location by its kind and hands registry items to DescribeRegistryItem.
 * GetLocationDisplayText wraps it for callers that exchange BSTRs. SystemNumberFormat gathers the
 * system locale's number settings into a NUMBERFMTA whose separator pointers point into the
 * object. CountText uses that format and falls back to GroupDigits when GetNumberFormatA fails.
 */
#include "client/main/shared/display_texts.h"

#include <array>
#include <utility>
#include <vector>

#include "client/common/ansi_text.h"
#include "client/common/client_environment.h"
#include "client/common/engine/location_reader.h"
#include "client/common/program_settings.h"
#include "client/common/ui/drawing.h"
#include "client/main/shared/display_rules.h"
#include "client/main/shared/program_services.h"
#include "client/main/shared/text_values.h"

namespace olvex {
namespace {

std::string LocaleText(LCTYPE type) {
    std::array<char, 64> text{};
    // GetLocaleInfoA returns 0 when the item is unknown or does not fit in 64 characters; either
    // case gives an empty text.
    if (GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, type, text.data(), static_cast<int>(text.size())) ==
        0)
        return {};
    return text.data();
}

UINT LocaleNumber(LCTYPE type) {
    return static_cast<UINT>(ParseLeadingLong(LocaleText(type)));
}

// A separator of the system locale; nullopt when the system reports no
// length for it.
std::optional<std::string> Separator(LCTYPE type) {
    // A null buffer with size 0 asks only for the needed length, terminator included.
    const int length = GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, type, nullptr, 0);
    if (length <= 0)
        return std::nullopt;
    // One extra zero byte keeps the string ended even if the second call writes nothing.
    std::vector<char> text(static_cast<std::size_t>(length) + 1, '\0');
    GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, type, text.data(), length);
    return std::string(text.data());
}

}  // namespace

COLORREF ColorFromResource(UINT id) {
    return static_cast<COLORREF>(ColorFromText(AnsiResourceText(id)));
}

std::string AnsiResourceText(UINT id) {
    return ToAnsi(ui::LoadText(id));
}

LocationDescription DescribeLocation(const LocationReading& location) {
    const ShownLocation shown = ShownPart(location);
    // A location without the attribute reads as an empty text rather than failing.
    std::wstring text = shown.attribute.value_or(std::wstring());
    switch (shown.kind) {
        case LocationKind::kCookie:
            return {L"Cookie", text, text};
        case LocationKind::kFolder:
            return {L"Folder", text, text};
        case LocationKind::kFile:
            return {L"File", text, text};
        case LocationKind::kProcess:
            return {L"Process", text, text};
        case LocationKind::kRegistryItem: {
            // The shown text combines the key with location.value, while the third field keeps the
            // key alone for reports.
            RegistryItemDescription registry = DescribeRegistryItem(text, location.value);
            return {std::move(registry.kind), std::move(registry.text), std::move(text)};
        }
        case LocationKind::kNone:
            break;
    }
    // kNone falls through to here: both texts are the whole location string.
    return {L"Unknown type", location.text, location.text};
}

void GetLocationDisplayText(BSTR location, BSTR* display, ILocation* location_object) {
    // Without an out pointer there is nowhere to put a text, so the location is not read at all.
    if (display == nullptr)
        return;
    // The caller's old text goes, as the contract says.
    const com::UniqueBstr replaced(*display);
    const LocationDescription description =
        DescribeLocation(ReadLocation(location_object, location));
    *display =
        SysAllocStringLen(description.value.data(), static_cast<UINT>(description.value.size()));
}

SystemNumberFormat::SystemNumberFormat() {
    format_.NumDigits = LocaleNumber(LOCALE_IDIGITS);
    format_.LeadingZero = LocaleNumber(LOCALE_ILZERO);
    // Grouping is converted from the SGROUPING text by GroupingFromLocaleText, unlike the other
    // fields, which take the text's leading number.
    format_.Grouping = GroupingFromLocaleText(LocaleText(LOCALE_SGROUPING));
    format_.NegativeOrder = LocaleNumber(LOCALE_INEGNUMBER);
    // The has_ flags tell Format whether to point at the stored separator or leave the field null.
    if (const auto decimal = Separator(LOCALE_SDECIMAL)) {
        decimal_ = *decimal;
        has_decimal_ = true;
    }
    if (const auto thousand = Separator(LOCALE_STHOUSAND)) {
        thousand_ = *thousand;
        has_thousand_ = true;
    }
}

NUMBERFMTA SystemNumberFormat::Format() {
    NUMBERFMTA format = format_;
    // These pointers point into decimal_ and thousand_, so the returned structure is valid only
    // while this object lives; copying is deleted for that reason.
    format.lpDecimalSep = has_decimal_ ? decimal_.data() : nullptr;
    format.lpThousandSep = has_thousand_ ? thousand_.data() : nullptr;
    return format;
}

std::wstring CountText(unsigned long count, const ProgramFacts& facts) {
    const std::string digits = std::to_string(count);
    char buffer[128] = {};
    // On old systems the user default format is used. The text is cut at the last occurrence of
    // the decimal separator's first character, so "1,234.00" becomes "1,234".
    if (facts.old_system()) {
        if (GetNumberFormatA(LOCALE_USER_DEFAULT, 0, digits.c_str(), nullptr, buffer, 127) > 0) {
            std::string text = buffer;
            char decimal[8] = {};
            if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, decimal, 8) > 0 &&
                decimal[0] != '\0') {
                const std::size_t at = text.rfind(decimal[0]);
                if (at != std::string::npos)
                    text.resize(at);
            }
            return FromAnsi(text);
        }
        // If formatting fails, the plain digits are shown.
        return FromAnsi(digits);
    }
    SystemNumberFormat system;
    NUMBERFMTA format = system.Format();
    // A count gets no fraction digits, so nothing needs cutting on this path.
    format.NumDigits = 0;
    if (GetNumberFormatA(LOCALE_USER_DEFAULT, 0, digits.c_str(), &format, buffer, 127) > 0)
        return FromAnsi(buffer);
    // The same grouping and thousand separator are applied by hand; with no separator reported,
    // the groups are joined with nothing between them.
    return FromAnsi(GroupDigits(count, format.Grouping,
                                format.lpThousandSep != nullptr ? format.lpThousandSep : ""));
}

}  // namespace olvex
