/*
 * Loads string resources through a chain of sources, converts text between UTF-16 and the ANSI
 * code page, formats the local time, and provides milliseconds and sleeps. When the Seams()
 * strings, clock or sleep entries are set, they replace the system source entirely. The framework
 * loader is a function-local static that SetFrameworkStringLoader replaces. LoadResourceString
 * consults it only when no module is passed and no strings seam is set.
 */
#include <windows.h>

#include "setup/core/system_utilities.h"
#include "setup/core/win_text.h"
#include "win/unique.h"

namespace olvex::setup::util {
namespace {

std::function<std::u16string(uint32_t, size_t)>& FrameworkLoader() {
    static std::function<std::u16string(uint32_t, size_t)> loader;
    return loader;
}

std::u16string StringOf(HMODULE module, uint32_t id, size_t max_chars) {
    if (!module || max_chars == 0) {
        return {};
    }
    std::u16string text(max_chars, u'\0');
    // LoadStringW copies at most max_chars - 1 characters plus a NUL and returns the count copied.
    // Zero or a negative value leaves the text empty.
    const int length = LoadStringW(module, id, W(text), static_cast<int>(max_chars));
    text.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return text;
}

// A resource DLL beside the program, loaded as data: its code never runs.
std::u16string StringOfSiblingLibrary(const char16_t* file, uint32_t id, size_t max_chars) {
    const auto path = GetSetupFilePath(std::u16string_view(file), std::nullopt);
    if (!path) {
        return {};
    }
    // Suppresses the system's error boxes for a missing or unreadable file during the load, then
    // restores the previous mode at once.
    const UINT previous = SetErrorMode(SEM_NOOPENFILEERRORBOX | SEM_FAILCRITICALERRORS);
    const win::UniqueModule library(LoadLibraryExW(W(*path), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    SetErrorMode(previous);
    // The string is built before the library handle is freed at the end of the statement's scope.
    return StringOf(library.get(), id, max_chars);
}

}  // namespace

void SetFrameworkStringLoader(std::function<std::u16string(uint32_t, size_t)> loader) {
    FrameworkLoader() = std::move(loader);
}

std::u16string LoadResourceString(HMODULE module, uint32_t id, size_t max_chars) {
    if (Seams().strings) {
        return Seams().strings(id, max_chars);
    }
    if (module) {
        return StringOf(module, id, max_chars);
    }
    if (FrameworkLoader()) {
        // An empty result counts as not found, and the search falls through to the sibling
        // libraries.
        std::u16string text = FrameworkLoader()(id, max_chars);
        if (!text.empty()) {
            return text;
        }
    }
    for (const char16_t* file : {u"xjvprod.dll", u"ulmres.dll"}) {
        std::u16string text = StringOfSiblingLibrary(file, id, max_chars);
        if (!text.empty()) {
            return text;
        }
    }
    // The last resort is the running program's own resources, through GetModuleHandleW(nullptr).
    return StringOf(GetModuleHandleW(nullptr), id, max_chars);
}

std::u16string GetLocalTimeText() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    wchar_t date[128] = {};
    wchar_t time[128] = {};
    // Both buffers start zero-filled, so a format that fails leaves its part empty, giving for
    // example ", 10:15".
    GetDateFormatW(LOCALE_USER_DEFAULT, DATE_LONGDATE, &now, nullptr, date, 128);
    GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &now, nullptr, time, 128);
    return U(date) + u", " + U(time);
}

std::string WideToNarrow(std::u16string_view text) {
    if (text.empty()) {
        return {};
    }
    const std::u16string wide(text);
    const int size = WideCharToMultiByte(CP_ACP, 0, W(wide), static_cast<int>(wide.size()), nullptr,
                                         0, nullptr, nullptr);
    // A failed size query gives 0 and so an empty string rather than a negative size.
    std::string out(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    if (size > 0) {
        WideCharToMultiByte(CP_ACP, 0, W(wide), static_cast<int>(wide.size()), out.data(), size,
                            nullptr, nullptr);
    }
    return out;
}

bool SurvivesAnsiRoundTrip(std::u16string_view text) {
    if (text.empty()) {
        return true;
    }
    const std::u16string wide(text);
    const int length = static_cast<int>(wide.size());
    // UTF-8 takes neither flag nor default character.
    const bool utf8 = GetACP() == CP_UTF8;
    // For CP_UTF8, WideCharToMultiByte needs flags of 0 and a null used-default pointer; otherwise
    // the call fails.
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL defaulted = FALSE;
    BOOL* const used_default = utf8 ? nullptr : &defaulted;
    const int size =
        WideCharToMultiByte(CP_ACP, flags, W(wide), length, nullptr, 0, nullptr, used_default);
    if (size <= 0 || defaulted) {
        return false;
    }
    std::string narrow(static_cast<size_t>(size), '\0');
    if (WideCharToMultiByte(CP_ACP, flags, W(wide), length, narrow.data(), size, nullptr,
                            used_default) != size ||
        defaulted) {
        return false;
    }
    // What comes back must be the text itself, not a look-alike.
    return NarrowToWide(narrow) == wide;
}

std::u16string NarrowToWide(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const int size =
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::u16string out(size > 0 ? static_cast<size_t>(size) : 0, u'\0');
    if (size > 0) {
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), W(out), size);
    }
    return out;
}

uint64_t ClockMilliseconds() {
    if (Seams().clock_ms) {
        return Seams().clock_ms();
    }
    // The performance counter never wraps (a 32-bit tick count does after
    // 49 days).
    LARGE_INTEGER frequency{};
    LARGE_INTEGER counter{};
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0 ||
        !QueryPerformanceCounter(&counter)) {
        // GetTickCount is 32 bits, so this fallback wraps, unlike the counter path.
        return GetTickCount();
    }
    // Whole seconds and the remainder are scaled apart so that counter * 1000 is never formed. For
    // example, with a frequency of 10,000,000 and a counter of 25,000,000, the result is 2 * 1000
    // + 5,000,000 * 1000 / 10,000,000 = 2500 ms.
    return static_cast<uint64_t>(counter.QuadPart / frequency.QuadPart * 1000 +
                                 counter.QuadPart % frequency.QuadPart * 1000 / frequency.QuadPart);
}

void SleepMilliseconds(uint32_t milliseconds) {
    if (Seams().sleep) {
        Seams().sleep(milliseconds);
    } else {
        Sleep(milliseconds);
    }
}

}  // namespace olvex::setup::util
