// The engine registered from an install folder as setup leaves it, with one
// of its classes served by a stand-in DLL copied beside it: the program under
// test meets the stand-in through its usual class factory call and the real
// engine for everything else. The programs' engine check takes a
// registration of the scanner's class only when it names one of the
// product's engine copies (any other is foreign and replaced), so a stand-in
// for that class goes where an engine copy may be, the install's "core"
// folder, under the engine's name; it carries the engine's version, so the
// check leaves it registered. Call it under a registry snapshot of the
// engine's keys (registration_test_support.h), which puts the registration
// back.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "olvex/olvex.h"

namespace olvex::testing {

inline void RegisterEngineWithStandIn(const std::filesystem::path& install_folder, REFCLSID clsid,
                                      const std::filesystem::path& stand_in) {
    const HMODULE engine = LoadLibraryW((install_folder / "olvex.dll").c_str());
    ASSERT_NE(engine, nullptr);
    const auto register_server = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
        reinterpret_cast<void*>(GetProcAddress(engine, "DllRegisterServer")));
    ASSERT_NE(register_server, nullptr);
    EXPECT_EQ(register_server(), S_OK);
    FreeLibrary(engine);
    const std::filesystem::path copy = IsEqualCLSID(clsid, CLSID_Scanner)
                                           ? install_folder / "core" / "olvex.dll"
                                           : install_folder / stand_in.filename();
    std::filesystem::create_directories(copy.parent_path());
    std::filesystem::copy_file(stand_in, copy);
    wchar_t class_id[64] = {};
    StringFromGUID2(clsid, class_id, 64);
    const std::wstring key = std::wstring(L"CLSID\\") + class_id + L"\\InprocServer32";
    const std::wstring path = copy.wstring();
    HKEY server = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                              &server, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(
        RegSetValueExW(server, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                       static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t))),
        ERROR_SUCCESS);
    RegCloseKey(server);
}

}  // namespace olvex::testing
