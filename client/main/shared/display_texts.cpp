#include "client/main/shared/display_texts.h"

#include <array>
#include <utility>
#include <vector>

#include "client/common/client_environment.h"
#include "client/common/program_settings.h"
#include "client/common/ui/ansi_text.h"
#include "client/common/ui/drawing.h"
#include "client/main/shared/display_rules.h"
#include "client/main/shared/program_services.h"
#include "client/main/shared/text_values.h"

namespace olvex {
namespace {

std::string LocaleText(LCTYPE type) {
    std::array<char, 64> text{};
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
    const int length = GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, type, nullptr, 0);
    if (length <= 0)
        return std::nullopt;
    std::vector<char> text(static_cast<std::size_t>(length) + 1, '\0');
    GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, type, text.data(), length);
    return std::string(text.data());
}

}  // namespace

COLORREF ColorFromResource(UINT id) {
    return static_cast<COLORREF>(ColorFromText(AnsiResourceText(id)));
}

std::string AnsiResourceText(UINT id) {
    return ui::ToAnsi(ui::LoadText(id));
}

std::optional<std::wstring> RegistryValueName(ILocation& location_object) {
    const com::UniqueBstr name(SysAllocString(L"value"));
    com::UniqueBstr value;
    if (FAILED(location_object.GetAttributeValue(name.Get(), value.Put())) ||
        value.Get() == nullptr)
        return std::nullopt;
    return std::wstring(value.Get(), SysStringLen(value.Get()));
}

LocationDescription DescribeLocation(BSTR location, ILocation* location_object) {
    if (location_object != nullptr) {
        location_object->SetString(location);
        struct Question {
            HRESULT (STDMETHODCALLTYPE ILocation::*ask)(VARIANT_BOOL*);
            const wchar_t* kind;
            const wchar_t* attribute;
        };
        static constexpr Question kQuestions[] = {
            {&ILocation::IsCookie, L"Cookie", L"File"},
            {&ILocation::IsFolder, L"Folder", L"Folder"},
            {&ILocation::IsFile, L"File", L"File"},
            {&ILocation::IsRegistryItem, L"Key", L"Key"},
            {&ILocation::IsProcess, L"Process", L"File"},
        };
        for (const Question& question : kQuestions) {
            VARIANT_BOOL answer = VARIANT_FALSE;
            (location_object->*question.ask)(&answer);
            if (!IsTrue(answer))
                continue;
            const com::UniqueBstr name(SysAllocString(question.attribute));
            com::UniqueBstr value;
            location_object->GetAttributeValue(name.Get(), value.Put());
            std::wstring text = value.Get() != nullptr ? value.Get() : L"";
            if (question.ask == &ILocation::IsRegistryItem) {
                RegistryItemDescription registry =
                    DescribeRegistryItem(text, RegistryValueName(*location_object));
                return {std::move(registry.kind), std::move(registry.text), std::move(text)};
            }
            return {question.kind, text, text};
        }
    }
    std::wstring whole =
        location != nullptr ? std::wstring(location, SysStringLen(location)) : std::wstring();
    return {L"Unknown type", whole, whole};
}

void GetLocationDisplayText(BSTR location, BSTR* display, ILocation* location_object) {
    if (display == nullptr)
        return;
    // The caller's old text goes, as the contract says.
    const com::UniqueBstr replaced(*display);
    const LocationDescription description = DescribeLocation(location, location_object);
    *display =
        SysAllocStringLen(description.value.data(), static_cast<UINT>(description.value.size()));
}

std::string FormatFileTime(const FILETIME& time) {
    SYSTEMTIME system{};
    if (!FileTimeToSystemTime(&time, &system))
        return "-";
    return FormatDateTime(system);
}

SystemNumberFormat::SystemNumberFormat() {
    format_.NumDigits = LocaleNumber(LOCALE_IDIGITS);
    format_.LeadingZero = LocaleNumber(LOCALE_ILZERO);
    format_.Grouping = GroupingFromLocaleText(LocaleText(LOCALE_SGROUPING));
    format_.NegativeOrder = LocaleNumber(LOCALE_INEGNUMBER);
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
    format.lpDecimalSep = has_decimal_ ? decimal_.data() : nullptr;
    format.lpThousandSep = has_thousand_ ? thousand_.data() : nullptr;
    return format;
}

std::wstring CountText(unsigned long count, const ProgramFacts& facts) {
    const std::string digits = std::to_string(count);
    char buffer[128] = {};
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
            return ui::FromAnsi(text);
        }
        return ui::FromAnsi(digits);
    }
    SystemNumberFormat system;
    NUMBERFMTA format = system.Format();
    format.NumDigits = 0;
    if (GetNumberFormatA(LOCALE_USER_DEFAULT, 0, digits.c_str(), &format, buffer, 127) > 0)
        return ui::FromAnsi(buffer);
    return ui::FromAnsi(GroupDigits(count, format.Grouping,
                                    format.lpThousandSep != nullptr ? format.lpThousandSep : ""));
}

}  // namespace olvex
