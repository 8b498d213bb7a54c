#include "olvex/scan/memory_scan.h"

#include <array>
#include <map>
#include <tuple>

#include "olvex/core/location_builder.h"

namespace olvex {
namespace {

// The pass's way to a file's answer: kept, or read and then kept.
class PassIdentifier {
  public:
    PassIdentifier(ProcessSource& processes, const FileIdentifier& identify,
                   const MultiByteText& mb, FileAnswers& answers, FileAnswers::Pass pass)
        : processes_(processes), identify_(identify), mb_(mb), answers_(answers), pass_(pass) {}

    std::optional<std::int32_t> operator()(const std::string& path) {
        if (path.empty())
            return identify_(path);
        const std::string key = mb_.Lower(path);
        const auto version = VersionOf(path, key);
        if (!version)
            return identify_(path);
        if (const auto known = answers_.Find(pass_, key, *version))
            return *known;
        const auto pest = identify_(path);
        answers_.Keep(pass_, key, *version, pest);
        return pest;
    }

  private:
    // A pass is one look at the files: a file's version is asked for at
    // its first meeting (it opens the file), and every later meeting in the
    // pass takes that answer. A library loaded by many processes costs one
    // question, not one per process; a file replaced while the pass runs is
    // seen by the next pass, which asks again.
    std::optional<FileVersion> VersionOf(const std::string& path, const std::string& key) {
        if (const auto met = met_.find(key); met != met_.end())
            return met->second;
        auto version = processes_.VersionOf(path);
        if (version)
            met_.emplace(key, *version);
        return version;
    }

    ProcessSource& processes_;
    const FileIdentifier& identify_;
    const MultiByteText& mb_;
    FileAnswers& answers_;
    const FileAnswers::Pass pass_;
    std::map<std::string, FileVersion> met_;  // this pass's versions, by key
};

// The pest whose memory signature the first page of the image carries.
std::optional<std::int32_t> IdentifyImage(ProcessSource::OpenedProcess& process,
                                          std::uintptr_t image_base, const CDatDatabase& database) {
    if (image_base == 0)
        return std::nullopt;
    std::array<std::uint8_t, kMemoryBlockBytes> page{};
    if (!process.ReadPage(image_base, page))
        return std::nullopt;
    const auto pest = database.FindPestByMemoryCrc(Crc32(page));
    if (!pest)
        return std::nullopt;
    return pest->pest_id;
}

// Every module but the main image, each by its file, until the client asks
// to stop.
void ScanModules(ProcessSource& processes, std::uint32_t process_id, PassIdentifier& identify_file,
                 ScanReporter& reporter, const MultiByteText& mb) {
    const std::vector<LoadedModule> modules = processes.Modules(process_id);
    for (std::size_t i = 1; i < modules.size(); ++i) {
        if (!reporter.ShouldScanContinue())
            return;
        const LoadedModule& module = modules[i];
        const auto location = BuildModuleLocation(module.name, module.path, mb);
        if (!location)
            continue;
        reporter.StartingItem(*location);
        if (const auto pest = identify_file(module.path))
            reporter.DetectWithExclusionCheck(*pest, *location);
        reporter.FinishedItem(*location);
    }
}

}  // namespace

void FileAnswers::BeginPass(const Pass& pass) {
    std::lock_guard lock(mutex_);
    std::erase_if(kept_, [&](const auto& entry) {
        return entry.second.read_by.definitions != pass.definitions;
    });
    for (auto& [key, kept] : kept_)
        kept.met = false;
}

std::optional<FileAnswers::Answer> FileAnswers::Find(const Pass& pass, const std::string& key,
                                                     const FileVersion& version) {
    std::lock_guard lock(mutex_);
    const auto found = kept_.find(key);
    if (found == kept_.end() || !(found->second.version == version) ||
        found->second.read_by.definitions != pass.definitions)
        return std::nullopt;
    found->second.met = true;
    return found->second.answer;
}

void FileAnswers::Keep(const Pass& pass, const std::string& key, const FileVersion& version,
                       Answer answer) {
    std::lock_guard lock(mutex_);
    kept_[key] = Kept{version, answer, pass, true};
}

void FileAnswers::EndPass() {
    std::lock_guard lock(mutex_);
    std::erase_if(kept_, [&](const auto& entry) {
        const Kept& kept = entry.second;
        // Judged against the start of the pass that read it, which came
        // before the read; a last write after it is no more settled than a
        // recent one.
        const std::uint64_t began = kept.read_by.began;
        const bool settled =
            kept.version.last_write <= began && began - kept.version.last_write >= kSettledAfter;
        return !kept.met || !settled;
    });
}

std::size_t FileAnswers::size() const {
    std::lock_guard lock(mutex_);
    return kept_.size();
}

std::string UnnamedImageNotice(std::uint32_t process_id, std::string_view shown) {
    return "Scan problem: process " + std::to_string(process_id) + " was not scanned: its file \"" +
           std::string(shown) + "\" has a name this system's code page cannot write.";
}

void ScanMemory(ProcessSource& processes, const CDatDatabase& database,
                const FileIdentifier& identify_file, ScanReporter& reporter,
                const MultiByteText& mb, bool scan_modules, FileAnswers* answers) {
    FileAnswers this_pass;
    FileAnswers& kept = answers ? *answers : this_pass;
    const FileAnswers::Pass pass{database.Generation(), processes.Now()};
    kept.BeginPass(pass);
    PassIdentifier identify(processes, identify_file, mb, kept, pass);
    // Whatever way the pass ends, its answers are sorted.
    struct EndPass {
        FileAnswers& answers;
        ~EndPass() { answers.EndPass(); }
    } end_pass{kept};
    reporter.StartingItem(kMemorySection);
    for (const RunningProcess& process : processes.Processes()) {
        if (!reporter.ShouldScanContinue())
            return;
        if (process.path.empty() && !process.unnamed.empty()) {
            reporter.VerboseInformation(UnnamedImageNotice(process.id, process.unnamed));
            continue;
        }
        const auto opened = processes.Open(process.id);
        if (!opened)
            continue;
        const auto location = BuildProcessLocation(process.id, process.path, mb);
        if (!location)
            continue;
        reporter.StartingItem(*location);
        // One finding at most: a process its memory names is not looked up
        // by its file.
        auto pest = IdentifyImage(*opened, process.image_base, database);
        if (!pest)
            pest = identify(process.path);
        if (pest) {
            reporter.DetectWithExclusionCheck(*pest, *location);
            reporter.FinishedItem(*location);
        }
        // A stop among the modules is answered at the next process's
        // question.
        if (scan_modules)
            ScanModules(processes, process.id, identify, reporter, mb);
    }
    reporter.FinishedItem(kMemorySection);
}

}  // namespace olvex
