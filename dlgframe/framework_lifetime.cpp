// Initialisation and shutdown, the resource DLL loader and the exports that
// only look resources up through the module chain. It alone stands above
// the controls, the dialog host, the images and the tabbed window, whose
// classes it registers and lets go of: none of them includes it.
#include <algorithm>
#include <cstdarg>
#include <optional>
#include <type_traits>
#include <vector>

#include "dlgframe/custom_controls.h"
#include "dlgframe/dialog_host.h"
#include "dlgframe/frame_style.h"
#include "dlgframe/framework_exports.h"
#include "dlgframe/framework_state.h"
#include "dlgframe/images.h"
#include "dlgframe/module_paths.h"
#include "dlgframe/resource_ids.h"
#include "dlgframe/tabbed_window.h"
#include "win/unique.h"

namespace olvex::dlgframe {
namespace {

// The use count is not part of the state that the first initialisation
// clears.
int g_use_count = 0;

// A null module gives the program's own file, as GetModuleFileNameW does for a null handle; the
// buffer holds kPathChars characters, so a path of that length or longer gives nullopt.
std::optional<std::wstring> ModuleFile(HMODULE module) {
    std::vector<wchar_t> buffer(kPathChars);
    const DWORD length = GetModuleFileNameW(module, buffer.data(), kPathChars);
    // A path that filled the buffer was cut short: it counts as not found.
    if (length == 0 || length >= kPathChars)
        return std::nullopt;
    return std::wstring(buffer.data(), length);
}

// Tries each path that ResourceDllCandidates builds from the framework's file, the program's file
// and the install folder, in that order, and returns the first that loads. It returns null when
// the name is null or empty or nothing loads, which leaves that link of the module chain empty.
HMODULE LoadResourceDll(const wchar_t* name) {
    if (name == nullptr || *name == L'\0')
        return nullptr;
    ResourceDllPlaces places;
    places.framework_file = ModuleFile(OwnModule());
    places.program_file = ModuleFile(nullptr);
    places.install_folder = InstallFolder();
    for (const std::wstring& path : ResourceDllCandidates(places, name)) {
        // Strings, images, icons, menus and templates are all the framework
        // takes from these DLLs: they are mapped as data, so that no code of
        // theirs runs in the host (setup runs with the machine's rights).
        if (HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE))
            return module;
    }
    return nullptr;
}

// Reads through the module chain with no caller module, so it finds only strings in DLLs already
// loaded; Initialize therefore calls it after loading them. A missing or empty string gives
// nullopt.
std::optional<std::wstring> ChainString(UINT id, int chars) {
    std::vector<wchar_t> buffer(chars);
    const int length = FrameworkLoadString(nullptr, id, buffer.data(), chars);
    if (length <= 0)
        return std::nullopt;
    return std::wstring(buffer.data(), length);
}

// Gives the height of the banner bitmap found through the module chain, or the fallback when it
// will not load or cannot be described; for example, a missing large left piece gives 45.
int BannerHeight(unsigned bitmap_id, int fallback) {
    win::UniqueBitmap bitmap;
    win::UniquePalette palette;
    if (!LoadBitmapWithPalette(false, MAKEINTRESOURCEW(bitmap_id), bitmap, palette))
        return fallback;
    BITMAP description{};
    if (GetObjectW(bitmap.get(), sizeof(description), &description) == 0)
        return fallback;
    return description.bmHeight;
}

// A 10 by 10 bitmap compatible with the screen shows the screen's depth; any failure counts as not
// 8-bit, so the true-colour scheme is chosen.
bool EightBitScreen(HDC screen) {
    win::UniqueBitmap probe(CreateCompatibleBitmap(screen, 10, 10));
    BITMAP description{};
    return probe && GetObjectW(probe.get(), sizeof(description), &description) != 0 &&
           description.bmBitsPixel == 8;
}

// The count rises on every call, but only the call that raises it from 0 to 1 does the work. For
// example, a first call returns 1, and a second returns 2 without touching the state.
int Initialize(bool with_brand, const wchar_t* product, const wchar_t* resource) {
    if (g_use_count++ > 0)
        return g_use_count;
    FrameworkState& state = StateToInitialize();
    // Every field goes back to its default before filling, so heights, colours and style from an
    // earlier initialise and shutdown cycle do not carry over.
    state = FrameworkState{};
    RegisterControlClasses();

    const win::UniqueWindowDc screen = win::GetWindowDc(nullptr);
    state.eight_bit_screen = EightBitScreen(screen.get());

    if (with_brand)
        state.brand.reset(LoadResourceDll(kBrandDll));
    // The product and resource names fall back to the built-in ones when null or empty; the brand
    // DLL is tried only when with_brand is set.
    state.product.reset(LoadResourceDll(product != nullptr && *product ? product : kProductDll));
    state.resource.reset(
        LoadResourceDll(resource != nullptr && *resource ? resource : kResourceDll));

    // When the library or its AlphaBlend is missing, alpha_blend stays null and DrawImage falls
    // back to plain copies.
    state.blend.reset(LoadLibraryW(L"Msimg32.dll"));
    if (state.blend) {
        state.alpha_blend = reinterpret_cast<AlphaBlendFunction>(
            reinterpret_cast<void*>(GetProcAddress(state.blend.get(), "AlphaBlend")));
    }
    state.data_folder = L"data";

    // Banner bitmaps are looked up through the chain, so this must come after the DLL loading
    // above.
    state.large_banner_height = BannerHeight(kLargeBannerLeft, kDefaultLargeBannerHeight);
    state.small_banner_height = BannerHeight(kSmallBannerLeft, kDefaultSmallBannerHeight);

    state.bottom_reserve = 2;
    state.margin = 10;
    state.tab_row_height = 30;
    const auto style = ChainString(kStyleString, 100);
    state.style = ParseStyle(style ? std::optional<std::wstring_view>(*style) : std::nullopt);
    const auto bold = ChainString(kBoldFontHeightString, 100);
    const auto normal = ChainString(kNormalFontHeightString, 100);
    // A missing font height string leaves that height 0.
    state.bold_font_height = bold ? ParseDecimal(*bold) : 0;
    state.normal_font_height = normal ? ParseDecimal(*normal) : 0;

    // Each scheme colour is stored as the nearest colour the screen can show, in PaletteEntry
    // order, so Colour() hands out a ready COLORREF.
    const Palette& scheme = PaletteScheme(state.eight_bit_screen);
    for (std::size_t i = 0; i < kPaletteSize; ++i) {
        const Rgb& c = scheme[i];
        state.colours[i] = GetNearestColor(screen.get(), RGB(c.red, c.green, c.blue));
    }
    return g_use_count;
}

}  // namespace
}  // namespace olvex::dlgframe

using namespace olvex::dlgframe;

// The exports must keep the shapes the public header promises.
static_assert(std::is_same_v<decltype(&FrameworkInitialize), FrameworkInitializeFn>);
static_assert(std::is_same_v<decltype(&FrameworkShutdown), FrameworkShutdownFn>);
static_assert(std::is_same_v<decltype(&FrameworkMessageBox), FrameworkMessageBoxFn>);
static_assert(std::is_same_v<decltype(&FrameworkMessageBoxById), FrameworkMessageBoxByIdFn>);
static_assert(std::is_same_v<decltype(&FrameworkCreateDialog), FrameworkCreateDialogFn>);
static_assert(std::is_same_v<decltype(&FrameworkDialogBox), FrameworkDialogBoxFn>);
static_assert(
    std::is_same_v<decltype(&FrameworkCreateTabbedWindow), FrameworkCreateTabbedWindowFn>);
static_assert(
    std::is_same_v<decltype(&FrameworkCreateTabbedWindowEx), FrameworkCreateTabbedWindowExFn>);
static_assert(std::is_same_v<decltype(&FrameworkLoadString), FrameworkLoadStringFn>);
static_assert(std::is_same_v<decltype(&FrameworkLoadTgaFile), FrameworkLoadTgaFileFn>);
static_assert(std::is_same_v<decltype(&FrameworkLoadTgaResource), FrameworkLoadTgaResourceFn>);
static_assert(std::is_same_v<decltype(&FrameworkLoadBitmap), FrameworkLoadBitmapFn>);
static_assert(std::is_same_v<decltype(&FrameworkLoadIcon), FrameworkLoadIconFn>);
static_assert(std::is_same_v<decltype(&FrameworkLoadMenu), FrameworkLoadMenuFn>);
static_assert(std::is_same_v<decltype(&FrameworkBrowseForFolder), FrameworkBrowseForFolderFn>);
static_assert(std::is_same_v<decltype(&FrameworkFormatString), FrameworkFormatStringFn>);
static_assert(std::is_same_v<decltype(&FrameworkCreateFont), FrameworkCreateFontFn>);
static_assert(std::is_same_v<decltype(&FrameworkInitializeEx), FrameworkInitializeExFn>);
// The host flag bits must equal the public header's macros, since callers pass those.
static_assert(FRAMEWORK_HOST_SMALL_BANNER == kHostSmallBanner &&
              FRAMEWORK_HOST_LARGE_BANNER == kHostLargeBanner &&
              FRAMEWORK_HOST_WHITE == kHostWhite && FRAMEWORK_HOST_BANNER_LEFT == kHostBannerLeft &&
              FRAMEWORK_HOST_BANNER_RIGHT == kHostBannerRight &&
              FRAMEWORK_HOST_BANNER_BOTH == kHostBannerBoth);

extern "C" {

int __cdecl FrameworkInitialize(void) {
    return Initialize(true, nullptr, nullptr);
}

int __cdecl FrameworkInitializeEx(const WCHAR* productDll, const WCHAR* resourceDll) {
    return Initialize(false, productDll, resourceDll);
}

// Only the modules and alpha_blend are released here; the other fields keep their values until the
// next first initialisation resets them.
int __cdecl FrameworkShutdown(void) {
    if (g_use_count > 1)
        return --g_use_count;
    g_use_count = 0;
    FrameworkState& state = StateToInitialize();
    for (olvex::win::UniqueModule* module :
         {&state.brand, &state.product, &state.resource, &state.blend})
        module->reset();
    // The pointer led into Msimg32, which was just freed, so it is cleared along with it.
    state.alpha_blend = nullptr;
    ReleaseContextHelp();
    return 0;
}

// Skips absent modules and stops at the first that has the string; LoadStringW truncates to
// bufferChars, counting the terminating zero. When no module has it, the buffer is left empty and
// 0 is returned.
int __cdecl FrameworkLoadString(HMODULE module, UINT stringId, WCHAR* buffer, int bufferChars) {
    if (buffer == nullptr || bufferChars <= 0)
        return 0;
    buffer[0] = L'\0';
    for (HMODULE candidate : ResourceChain(module)) {
        if (candidate == nullptr)
            continue;
        const int length = LoadStringW(candidate, stringId, buffer, bufferChars);
        if (length > 0)
            return length;
    }
    buffer[0] = L'\0';
    return 0;
}

int __cdecl FrameworkFormatString(HMODULE module, UINT stringId, WCHAR* output, int outputChars,
                                  ...) {
    if (output == nullptr || outputChars <= 0)
        return 0;
    output[0] = L'\0';
    // No string resource is longer than this, whatever the output's size.
    const int pattern_chars = std::min(outputChars, 65536);
    std::vector<wchar_t> pattern(static_cast<std::size_t>(pattern_chars), L'\0');
    FrameworkLoadString(module, stringId, pattern.data(), pattern_chars);
    if (pattern[0] == L'\0')
        return 0;
    va_list inserts;
    // The inserts follow outputChars, the last named parameter, and FormatMessageW reads them
    // through the va_list as %1, %2 and so on.
    va_start(inserts, outputChars);
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_STRING, pattern.data(), 0, 0, output,
                                        static_cast<DWORD>(outputChars), &inserts);
    va_end(inserts);
    if (length == 0) {
        output[0] = L'\0';
        return 0;
    }
    return output[0] != L'\0' ? 1 : 0;
}

// With fromFile the argument is a path loaded directly and the module is ignored; otherwise it is
// a resource name or MAKEINTRESOURCE id tried in each chain module in turn.
HBITMAP __cdecl FrameworkLoadBitmap(HMODULE module, BOOL fromFile, const WCHAR* fileNameOrId) {
    if (fileNameOrId == nullptr)
        return nullptr;
    if (fromFile) {
        return static_cast<HBITMAP>(LoadImageW(nullptr, fileNameOrId, IMAGE_BITMAP, 0, 0,
                                               LR_LOADFROMFILE | LR_DEFAULTSIZE));
    }
    for (HMODULE candidate : ResourceChain(module)) {
        if (candidate == nullptr)
            continue;
        if (HANDLE bitmap = LoadImageW(candidate, fileNameOrId, IMAGE_BITMAP, 0, 0, LR_DEFAULTSIZE))
            return static_cast<HBITMAP>(bitmap);
    }
    return nullptr;
}

HICON __cdecl FrameworkLoadIcon(HMODULE module, UINT iconId) {
    for (HMODULE candidate : ResourceChain(module)) {
        if (candidate == nullptr)
            continue;
        if (HANDLE icon =
                LoadImageW(candidate, MAKEINTRESOURCEW(iconId), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE))
            return static_cast<HICON>(icon);
    }
    return nullptr;
}

HMENU __cdecl FrameworkLoadMenu(HMODULE module, UINT menuId) {
    for (HMODULE candidate : ResourceChain(module)) {
        if (candidate == nullptr)
            continue;
        if (HMENU menu = LoadMenuW(candidate, MAKEINTRESOURCEW(menuId)))
            return menu;
    }
    return nullptr;
}

// Keeps the window's face and other attributes and replaces only height, weight and underline; the
// caller owns the font returned.
HFONT __cdecl FrameworkCreateFont(HWND window, BOOL bold, BOOL underline) {
    LOGFONTW font{};
    HFONT current = window != nullptr
                        ? reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0))
                        : nullptr;
    // A window without a font of its own (one that answers none) draws in the
    // default GUI font, so that is the one to start from.
    if (current == nullptr || GetObjectW(current, sizeof(font), &font) == 0)
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font);
    // The heights come from Initialize; before it, or when the strings were missing, they are 0,
    // which GDI takes as its default height.
    font.lfHeight = bold ? State().bold_font_height : State().normal_font_height;
    font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    font.lfUnderline = underline ? TRUE : FALSE;
    return CreateFontIndirectW(&font);
}

}  // extern "C"

// On detach, a non-null reserved means the process is ending, so only an unload through
// FreeLibrary unregisters the classes.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        // Recorded first, so that OwnModule can give the framework's own file to the resource DLL
        // search.
        RecordOwnModule(instance);
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        // Unloaded while the program goes on: our window classes must not
        // outlive the code of their procedures.
        UnregisterControlClasses();
        UnregisterTabbedWindowClass();
    }
    return TRUE;
}
