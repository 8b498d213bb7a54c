// Test helper: loads the definitions of a folder through the registered
// engine, as a client program's start does, in a process of its own (the
// engine loads one set per process). Prints the name of every pest loaded,
// one per line, or the engine's error. Exit code: 0 loaded, 1 not loaded,
// 2 for a bad command line, 3 when the engine cannot be created.
//   olvex_pest_database_probe <definitions folder>
#include <windows.h>
#include <ole2.h>

#include <cstdio>

#include "olvex/olvex.h"

namespace {

void Print(BSTR text) {
    std::printf("%ls\n", text ? text : L"");
    SysFreeString(text);
}

int Probe(const wchar_t* folder) {
    CLSID clsid{};
    IPestDatabase* database = nullptr;
    if (FAILED(CLSIDFromProgID(L"olvex.PestDatabase", &clsid)) ||
        FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPestDatabase,
                                reinterpret_cast<void**>(&database))))
        return 3;
    BSTR folder_text = SysAllocString(folder);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    database->Initialize(folder_text, &loaded);
    SysFreeString(folder_text);
    if (loaded != VARIANT_TRUE) {
        BSTR error = nullptr;
        database->get_bsLastError(&error);
        std::printf("not loaded: ");
        Print(error);
        database->Release();
        return 1;
    }
    IPestRecord* record = nullptr;
    for (database->GetFirstPest(&record); record; database->GetNextPest(&record)) {
        BSTR name = nullptr;
        record->get_bsName(&name);
        Print(name);
        record->Release();
    }
    database->Release();
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2)
        return 2;
    if (FAILED(CoInitialize(nullptr)))
        return 3;
    const int result = Probe(argv[1]);
    std::fflush(stdout);
    CoUninitialize();
    return result;
}
