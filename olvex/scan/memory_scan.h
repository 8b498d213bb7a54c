// The memory scan: every running process is identified by the CRC-32 of the
// first page of its image in memory, or else by its executable file; with
// the modules flag, every further module loaded into it by its file.
// Portable: the scanner object plugs the system's process list in
// (system_processes.h); tests plug in processes of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "olvex/core/crc32.h"
#include "olvex/core/dat_database.h"
#include "olvex/core/multibyte_text.h"
#include "olvex/scan/scan_reporter.h"

namespace olvex {

inline constexpr std::string_view kMemorySection = "Memory";

struct RunningProcess {
    std::uint32_t id = 0;
    std::string path;               // the executable's full path; empty when unknown
    std::uintptr_t image_base = 0;  // where its image is mapped; 0 when unknown
    // When path is empty because the image's name has no form the engine can
    // use (no exact code-page form, no short form): its real name as far as
    // the code page holds it, for the notice only.
    std::string unnamed;
};

// The one line for a process passed over because its image has no name the
// engine can use.
std::string UnnamedImageNotice(std::uint32_t process_id, std::string_view shown);

struct LoadedModule {
    std::string name;
    std::string path;  // empty when unknown
};

using ImagePage = std::span<std::uint8_t, kMemoryBlockBytes>;

// What tells one version of a file from another without reading it: its
// size and last-write time, and the file itself (its volume's serial number
// and its index there), so that a file replaced under the same name by one
// of the same size and time is another file.
struct FileVersion {
    std::uint64_t size = 0;
    std::uint64_t last_write = 0;  // FILETIME
    std::uint32_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const FileVersion&) const = default;
};

// A file written this recently (FILETIME units: 2 s) may be written again
// within the same tick of its last-write time, unseen: its answer is kept
// for the pass that read it only.
inline constexpr std::uint64_t kSettledAfter = 20'000'000;

// What the memory scan found each file to be, kept by the scanner from one
// pass to the next: a file is read again only when its version changed, it
// was written too recently to be trusted, or the definitions changed. Only
// the files the last pass met are kept. Safe from any thread.
class FileAnswers {
  public:
    using Answer = std::optional<std::int32_t>;

    // One pass: the definitions' generation it identifies with, and when it
    // began (FILETIME), before any file it reads.
    struct Pass {
        std::uint64_t definitions = 0;
        std::uint64_t began = 0;
    };

    // Starts a pass: answers under other definitions are dropped.
    void BeginPass(const Pass& pass);
    // The answer kept for the file (key: its path as the pass compares
    // paths) at this version under the pass's definitions; nullopt when it
    // must be read.
    std::optional<Answer> Find(const Pass& pass, const std::string& key,
                               const FileVersion& version);
    // Keeps an answer the pass just read.
    void Keep(const Pass& pass, const std::string& key, const FileVersion& version, Answer answer);
    // Ends a pass: the files no pass met since the last began, and those
    // written too shortly before they were read, are dropped.
    void EndPass();
    std::size_t size() const;

  private:
    struct Kept {
        FileVersion version;
        Answer answer;
        Pass read_by;
        bool met = false;
    };
    mutable std::mutex mutex_;
    std::map<std::string, Kept> kept_;
};

// The running processes as the memory scan sees them.
class ProcessSource {
  public:
    // A process opened for reading its memory; closed when destroyed.
    class OpenedProcess {
      public:
        virtual ~OpenedProcess() = default;
        // Reads one page at address; false unless it was read whole.
        virtual bool ReadPage(std::uintptr_t address, ImagePage page) = 0;
    };

    virtual ~ProcessSource() = default;
    // The processes running now.
    virtual std::vector<RunningProcess> Processes() = 0;
    // Null when the process cannot be opened for reading.
    virtual std::unique_ptr<OpenedProcess> Open(std::uint32_t process_id) = 0;
    // Its modules, the main image first; empty when they cannot be listed.
    virtual std::vector<LoadedModule> Modules(std::uint32_t process_id) = 0;
    // A file's version (its volume, index, size and last-write time);
    // nullopt when it cannot be had (the file is then identified afresh
    // each time it is met).
    virtual std::optional<FileVersion> VersionOf(const std::string& path) = 0;
    // The time now (FILETIME), against which a file's last write is judged.
    virtual std::uint64_t Now() = 0;
};

// The pest a file on disk is known as (its signatures, then its path among
// the file and folder locations); nullopt when none.
using FileIdentifier = std::function<std::optional<std::int32_t>(const std::string& path)>;

// The scan, between StartingItem and FinishedItem ("Memory"). Each file (by
// its full path, case ignored, and its version) is identified once, whatever
// number of processes load it (most modules are the same system libraries in
// every process), and, with answers kept by the caller, once for as many
// passes as it stays the same file under the same definitions
// (definitions: the database's generation). A process that
// cannot be opened, or whose path cannot be written into a location, gets no
// event; one whose image has no usable name gets one VerboseInformation
// line (UnnamedImageNotice) and nothing else. Each other process gets StartingItem (ProcessId
// "<id>" File
// "<path>") and, only when it is a pest, one detection and FinishedItem; with
// scan_modules each further module gets StartingItem (ModuleName "<name>"
// File "<path>"), a detection when its file is a pest, and FinishedItem. The
// client's stop leaves the scan at the next process without ScanAborted (or
// FinishedItem "Memory").
void ScanMemory(ProcessSource& processes, const CDatDatabase& database,
                const FileIdentifier& identify_file, ScanReporter& reporter,
                const MultiByteText& mb, bool scan_modules, FileAnswers* answers = nullptr);

}  // namespace olvex
