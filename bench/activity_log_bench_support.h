// An activity log for the benchmarks of windows that read it: whole lines
// as the programs write them, with varied names, actions and locations so
// that sorting has work to do.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace bench {

// Writes about `bytes` of lines to path (its folder made); the lines written.
inline std::size_t WriteActivityLog(const std::filesystem::path& path, std::size_t bytes) {
    static const char* const kActions[] = {"Detected", "Quarantined", "Excluded", "Deleted"};
    static const char* const kCategories[] = {"Adware", "Trojan", "Dialer", "Spyware"};
    std::string text;
    std::size_t lines = 0;
    unsigned state = 12345;
    while (text.size() < bytes) {
        state = state * 1103515245u + 12345u;
        const unsigned pest = (state >> 8) % 5000;
        char line[256];
        const int length = std::snprintf(
            line, sizeof line,
            "12/10/2026-10:%02u,31295629,%d,%s,Pest %04u,%s,%u,C:\\Program Files\\Pest %04u\\"
            "file%u.exe,%u,\r\n",
            pest % 60, static_cast<int>(state >> 1), kActions[pest % 4], pest,
            kCategories[pest % 3], pest, pest, (state >> 4) % 100, pest % 7);
        text.append(line, static_cast<std::size_t>(length));
        ++lines;
    }
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return lines;
}

}  // namespace bench
