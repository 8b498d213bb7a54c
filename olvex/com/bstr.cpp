/*
 * Converts between UTF-16 text and ANSI code-page text with WideCharToMultiByte and
 * MultiByteToWideChar, in an HRESULT form for the COM boundary and a throwing form for std::string
 * code. Each conversion makes two calls: first it measures with a null output buffer, then it
 * converts into a string of the measured size, then it trims the string to the count actually
 * written. The HRESULT forms catch std::bad_alloc and return E_OUTOFMEMORY. The throwing forms at
 * the end call them and turn any failure back into std::bad_alloc.
 */
#include "olvex/com/bstr.h"

#include <windows.h>

#include <cwchar>
#include <limits>
#include <new>

namespace olvex::com {

HRESULT AnsiFromBstr(const wchar_t* text, std::string& out) {
    try {
        out.clear();
        // Both null and empty give S_OK with out already cleared.
        if (!text || !*text) {
            return S_OK;
        }
        // wcslen stops at the first NUL, so L"ab\0cd" converts as "ab".
        const size_t length = std::wcslen(text);
        // The Windows call takes an int count, so a longer text cannot be passed; it is reported
        // as out of memory.
        if (length > static_cast<size_t>(std::numeric_limits<int>::max())) {
            return E_OUTOFMEMORY;
        }
        const int wide_length = static_cast<int>(length);
        const int needed =
            WideCharToMultiByte(CP_ACP, 0, text, wide_length, nullptr, 0, nullptr, nullptr);
        // A measurement that fails gives empty text with S_OK, not an error.
        if (needed <= 0) {
            return S_OK;
        }
        out.resize(static_cast<size_t>(needed));
        const int written =
            WideCharToMultiByte(CP_ACP, 0, text, wide_length, out.data(), needed, nullptr, nullptr);
        // The explicit length means no terminator is counted; if the second call fails, out ends
        // empty.
        out.resize(written > 0 ? static_cast<size_t>(written) : 0);
        return S_OK;
    } catch (const std::bad_alloc&) {
        out.clear();
        return E_OUTOFMEMORY;
    }
}

HRESULT WideFromAnsi(std::string_view text, std::wstring& out) {
    try {
        out.clear();
        if (text.empty()) {
            return S_OK;
        }
        if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
            return E_OUTOFMEMORY;
        }
        const int length = static_cast<int>(text.size());
        const int needed = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
        if (needed <= 0) {
            return S_OK;
        }
        out.resize(static_cast<size_t>(needed));
        const int written = MultiByteToWideChar(CP_ACP, 0, text.data(), length, out.data(), needed);
        out.resize(written > 0 ? static_cast<size_t>(written) : 0);
        return S_OK;
    } catch (const std::bad_alloc&) {
        out.clear();
        return E_OUTOFMEMORY;
    }
}

HRESULT BstrFromAnsi(std::string_view text, BSTR* out) {
    if (!out) {
        return E_POINTER;
    }
    *out = nullptr;
    std::wstring wide;
    if (const HRESULT hr = WideFromAnsi(text, wide); FAILED(hr)) {
        return hr;
    }
    // An empty wide string still yields a zero-length BSTR, not null.
    BSTR result = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    if (!result) {
        return E_OUTOFMEMORY;
    }
    *out = result;
    return S_OK;
}

HRESULT BstrFromWide(const wchar_t* text, BSTR* out) {
    if (!out) {
        return E_POINTER;
    }
    *out = SysAllocString(text ? text : L"");
    return *out ? S_OK : E_OUTOFMEMORY;
}

std::string AnsiFromBstr(const wchar_t* text) {
    std::string ansi;
    if (FAILED(AnsiFromBstr(text, ansi)))
        throw std::bad_alloc();
    return ansi;
}

UniqueBstr BstrFromAnsi(std::string_view text) {
    UniqueBstr bstr;
    if (FAILED(BstrFromAnsi(text, bstr.Put())))
        throw std::bad_alloc();
    return bstr;
}

std::wstring WideFromAnsi(std::string_view text) {
    std::wstring wide;
    if (FAILED(WideFromAnsi(text, wide)))
        throw std::bad_alloc();
    return wide;
}

}  // namespace olvex::com
