#include "setup/package/update_record_reset.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>

#include "client/common/program_names.h"

namespace olvex::setup::package {
namespace {

constexpr std::uintmax_t kMostRecordBytes = 64 * 1024;

// The text's lines with their ends ("\n", "\r\n" or none for the last).
template <typename Each>
void ForEachLine(std::string_view text, Each each) {
    while (!text.empty()) {
        const size_t feed = text.find('\n');
        const size_t end = feed == std::string_view::npos ? text.size() : feed + 1;
        std::string_view line = text.substr(0, end);
        std::string_view ending;
        if (!line.empty() && line.back() == '\n') {
            const size_t body = line.size() >= 2 && line[line.size() - 2] == '\r' ? line.size() - 2
                                                                                  : line.size() - 1;
            ending = line.substr(body);
            line = line.substr(0, body);
        }
        each(line, ending);
        text.remove_prefix(end);
    }
}

enum class ReadOutcome { kRead, kMissing, kFailed };

ReadOutcome ReadSmallFile(const std::string& path, std::string& text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::ifstream probe(path);
        return probe ? ReadOutcome::kFailed : ReadOutcome::kMissing;
    }
    // No settings or history file is this large: not read, not changed.
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    if (size < 0 || static_cast<std::uintmax_t>(size) > kMostRecordBytes) {
        return ReadOutcome::kFailed;
    }
    file.seekg(0, std::ios::beg);
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return file.bad() ? ReadOutcome::kFailed : ReadOutcome::kRead;
}

bool WriteWholeFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.close();
    return static_cast<bool>(file);
}

// Rewrites the file by the transform; kNothing when it is missing or comes
// back unchanged.
ResetOutcome Rewrite(const std::string& path, std::string (*transform)(std::string_view),
                     std::string& error) {
    std::string text;
    switch (ReadSmallFile(path, text)) {
        case ReadOutcome::kMissing:
            return ResetOutcome::kNothing;
        case ReadOutcome::kFailed:
            error = "cannot read " + path;
            return ResetOutcome::kFailed;
        case ReadOutcome::kRead:
            break;
    }
    const std::string changed = transform(text);
    if (changed == text) {
        return ResetOutcome::kNothing;
    }
    if (!WriteWholeFile(path, changed)) {
        error = "cannot write " + path;
        return ResetOutcome::kFailed;
    }
    return ResetOutcome::kReset;
}

}  // namespace

std::string UpdaterSettingsWithoutLastUpdate(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    ForEachLine(text, [&](std::string_view line, std::string_view ending) {
        // The updater takes any line that holds the word for the time.
        if (line.find("lastupdate") != std::string_view::npos) {
            out += "lastupdate=0";
        } else {
            out += line;
        }
        out += ending;
    });
    return out;
}

std::string UpdateHistoryWithoutLastUpdate(std::string_view text) {
    if (text.empty() || text.front() == '\n' || text.starts_with("\r\n")) {
        return std::string(text);
    }
    std::string out = "\r\n";
    out += text;
    return out;
}

ResetResult ResetLastUpdateRecord(const std::string& data_folder) {
    ResetResult result;
    const std::pair<const char*, std::string (*)(std::string_view)> files[] = {
        {names::kUpdaterSettingsFile.c_str(), &UpdaterSettingsWithoutLastUpdate},
        {names::kUpdateHistoryFile.c_str(), &UpdateHistoryWithoutLastUpdate},
    };
    for (const auto& [name, transform] : files) {
        std::string error;
        const ResetOutcome outcome = Rewrite(data_folder + name, transform, error);
        if (outcome == ResetOutcome::kFailed) {
            result.outcome = ResetOutcome::kFailed;
            result.error += (result.error.empty() ? "" : "; ") + error;
        } else if (outcome == ResetOutcome::kReset && result.outcome == ResetOutcome::kNothing) {
            result.outcome = ResetOutcome::kReset;
        }
    }
    return result;
}

}  // namespace olvex::setup::package
