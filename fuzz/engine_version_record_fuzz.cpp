// The engine check's record from hostile bytes (it is read from a registry
// value anyone who may register an engine can write): a record that parses
// is written back as exactly the same text, holds for the files it names as
// it names them, and never gives version 0.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/common/engine_version_record.h"

namespace {

void Check(bool condition) {
    if (!condition)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto record = olvex::ParseEngineVersionRecord(text);
    if (!record)
        return 0;
    Check(text.size() <= olvex::kMaxEngineVersionRecordLength);
    Check(olvex::FormatEngineVersionRecord(*record) == text);
    const olvex::EngineFilesNow now{record->program_copy.path, record->program_copy.stamp,
                                    record->shared_copy.path,  record->shared_copy.stamp,
                                    record->registered.path,   record->registered.stamp};
    const auto version = olvex::RecordedEngineVersion(record, now);
    Check(version.has_value() && *version == record->version && *version != 0);
    return 0;
}
