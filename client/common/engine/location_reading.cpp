/*
 * Both functions walk a fixed table of member pointers and return the first kind whose answer is
 * true. ShownPart pairs each kind with the attribute a person reads. RemovalKind asks in the order
 * of the removal passes, so one reading with two kinds can be shown as one kind and removed as
 * another.
 */
#include "client/common/engine/location_reading.h"

namespace olvex {

ShownLocation ShownPart(const LocationReading& reading) {
    struct Question {
        bool LocationReading::Kinds::*answer;
        LocationKind kind;
        std::optional<std::wstring> LocationReading::*attribute;
    };
    // Cookie comes before process and both read "File", so a cookie of a process is shown as the
    // cookie with its file.
    static constexpr Question kQuestions[] = {
        {&LocationReading::Kinds::cookie, LocationKind::kCookie, &LocationReading::file},
        {&LocationReading::Kinds::folder, LocationKind::kFolder, &LocationReading::folder},
        {&LocationReading::Kinds::file, LocationKind::kFile, &LocationReading::file},
        {&LocationReading::Kinds::registry_item, LocationKind::kRegistryItem,
         &LocationReading::key},
        {&LocationReading::Kinds::process, LocationKind::kProcess, &LocationReading::file},
    };
    for (const Question& question : kQuestions) {
        if (reading.is.*question.answer)
            return {question.kind, reading.*question.attribute};
    }
    return {};
}

LocationKind RemovalKind(const LocationReading& reading) {
    struct Question {
        bool LocationReading::Kinds::*answer;
        LocationKind kind;
    };
    // Process first: that same cookie of a process is removed as the process, and a folder that is
    // also a file is removed as the file.
    static constexpr Question kPasses[] = {
        {&LocationReading::Kinds::process, LocationKind::kProcess},
        {&LocationReading::Kinds::cookie, LocationKind::kCookie},
        {&LocationReading::Kinds::file, LocationKind::kFile},
        {&LocationReading::Kinds::folder, LocationKind::kFolder},
        {&LocationReading::Kinds::registry_item, LocationKind::kRegistryItem},
    };
    for (const Question& pass : kPasses) {
        if (reading.is.*pass.answer)
            return pass.kind;
    }
    return LocationKind::kNone;
}

}  // namespace olvex
