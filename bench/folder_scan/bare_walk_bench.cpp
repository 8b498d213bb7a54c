// The yardstick of the folder scan: a bare walk of the same tree that opens
// every file and reads its first 2047 bytes, the least any signature scan
// must do. With --wide it lists and opens in UTF-16 (FindFirstFileW,
// CreateFileW), as the engine's walk lists: the yardstick of its naming
// rule. Prints files, seconds, files per second (run.sh adds the bytes read
// per file).
//
//   bench_bare_walk [--wide] <tree folder>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/folder_scan/io_counter.h"

namespace {

// Depth-first walk over an explicit stack of folders. Each folder is listed with a "*.*" pattern
// and its subfolders are pushed to be listed later. Every other entry is opened and its head is
// read. The count is of the files that opened.
long Walk(const std::string& folder) {
    long files = 0;
    std::vector<std::string> pending{folder};
    // One buffer is reused for every file, so at most 2047 bytes of any file are read.
    char head[2047];
    while (!pending.empty()) {
        const std::string current = pending.back();
        pending.pop_back();
        WIN32_FIND_DATAA found;
        const HANDLE search = FindFirstFileA((current + "\\*.*").c_str(), &found);
        // A folder that cannot be listed is skipped without a message, and none of its files are
        // counted.
        if (search == INVALID_HANDLE_VALUE)
            continue;
        do {
            const std::string name = found.cFileName;
            // Without skipping the folder's own entry and its parent entry, the walk would push
            // them and loop.
            if (name == "." || name == "..")
                continue;
            const std::string path = current + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                pending.push_back(path);
                continue;
            }
            const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            // A file that fails to open is left out of the count.
            if (file == INVALID_HANDLE_VALUE)
                continue;
            DWORD got = 0;
            // Neither the read's result nor the byte count is checked. A short or failed read
            // still counts the file once it has opened.
            ReadFile(file, head, sizeof(head), &got, nullptr);
            CloseHandle(file);
            ++files;
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    return files;
}

// The same walk with the UTF-16 functions, so names are listed and opened without passing through
// the ANSI code page.
long WalkWide(const std::wstring& folder) {
    long files = 0;
    std::vector<std::wstring> pending{folder};
    char head[2047];
    while (!pending.empty()) {
        const std::wstring current = pending.back();
        pending.pop_back();
        WIN32_FIND_DATAW found;
        const HANDLE search = FindFirstFileW((current + L"\\*.*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            continue;
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = current + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                pending.push_back(path);
                continue;
            }
            const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file == INVALID_HANDLE_VALUE)
                continue;
            DWORD got = 0;
            ReadFile(file, head, sizeof(head), &got, nullptr);
            CloseHandle(file);
            ++files;
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    return files;
}

// Converts an argument in the ANSI code page. The first call asks for the length including the
// terminator (-1 marks the input as null-terminated), the second call fills the buffer, and the
// terminator is then dropped. For example, "C:\t" gives length 5, a 5-character buffer, and 4
// characters after the resize.
std::wstring Wide(const char* text) {
    const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    // If conversion fails and the length is 0, the one-character buffer keeps the resize below at
    // size 0 instead of going below zero.
    std::wstring wide(length > 0 ? length : 1, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
    wide.resize(wide.size() - 1);
    return wide;
}

}  // namespace

int main(int argc, char** argv) {
    // "--wide" is recognised only as the first of exactly two arguments. Any other call needs
    // exactly one argument.
    const bool wide = argc == 3 && std::string(argv[1]) == "--wide";
    if (argc != 2 && !wide) {
        std::fprintf(stderr, "usage: bench_bare_walk [--wide] <tree folder>\n");
        return 2;
    }
    // The tree folder is always the last argument, with or without --wide.
    const char* tree = argv[argc - 1];
    bench::Mark("begin");
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    const long files = wide ? WalkWide(Wide(tree)) : Walk(tree);
    QueryPerformanceCounter(&end);
    // Counter ticks divided by ticks per second give seconds; 30,000,000 ticks at 10,000,000 per
    // second is 3.0 s.
    const double seconds = static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart;
    bench::Mark("end");
    bench::PrintFigures(wide ? "barew" : "bare", files, seconds);
    return 0;
}
