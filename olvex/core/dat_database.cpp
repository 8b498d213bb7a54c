/*
 * Loads the three definition files from a folder, after optionally fetching them from a remote
 * source, and builds each file's tables in its own task. It then publishes them together as one
 * immutable DatTables set. load_mutex_ keeps whole loads apart. state_mutex_ briefly guards the
 * folder, the last error, the counters and the list of published sets. Publish appends each set to
 * published_ and points current_ at it. Lookups read through Current() and copy the found entry
 * out. Cursors and walks hold a shared_ptr snapshot of the newest set, so they keep their set
 * after a later load.
 */
#include "olvex/core/dat_database.h"

#include <new>
#include <stdexcept>
#include <utility>

#include "olvex/core/crc32.h"
#include "olvex/core/definition_blocks.h"
#include "olvex/core/file_io.h"
#include "olvex/core/file_set_replace.h"
#include "olvex/core/little_endian.h"
#include "olvex/core/md5.h"
#include "olvex/core/run_together.h"

namespace olvex {
namespace {

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Only A to Z are changed, so bytes of double-byte characters pass through unchanged.
std::string LowerAscii(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

// What reading and building one file's tables gave.
template <typename Tables>
struct PartLoad {
    // Starts as kBlockOk, so a part whose file held no block counts as success.
    int code = kBlockOk;
    std::string text;
    // Null with code 0: the file held no block, its tables stay as they were.
    std::shared_ptr<const Tables> tables;
    std::optional<std::int32_t> data_version;
};

// Builds the tables of one file from what the block reader made of it.
template <typename Tables, typename Read, typename Build>
PartLoad<Tables> BuildPart(const std::string& path, Read&& read_blocks, Build&& build) noexcept {
    // There are three outcomes. A reader failure copies its code and text. A file with no blocks
    // is a success with null tables. A builder error becomes kBlockCorrupt with the path in the
    // text.
    PartLoad<Tables> part;
    try {
        BlockFileResult read = read_blocks();
        if (!read.ok()) {
            part.code = read.code;
            part.text = std::move(read.text);
            return part;
        }
        // The version is kept even when the file held no block.
        part.data_version = read.data_version;
        if (read.blocks.empty())
            return part;
        auto built = build(std::move(read.blocks));
        if (!built.error.empty()) {
            // A malformed record is as bad as a block that fails its check.
            part.code = kBlockCorrupt;
            part.text = path + std::string(kCorruptSuffix);
            return part;
        }
        part.tables = std::move(built.tables);
    } catch (const std::bad_alloc&) {
        // Reset first, so no half-built tables or version survive an allocation failure.
        part = {};
        part.code = kBlockNoMemory;
        part.text = path + std::string(kTooLargeSuffix);
    } catch (const std::length_error&) {
        part = {};
        part.code = kBlockNoMemory;
        part.text = path + std::string(kTooLargeSuffix);
    }
    return part;
}

template <typename Tables, typename Build>
PartLoad<Tables> LoadPart(const std::string& path, Build&& build) noexcept {
    // The same build as CheckAsKind, reading the file from disk.
    return BuildPart<Tables>(
        path, [&] { return ReadBlockFile(path); }, build);
}

// One file as the load takes the file of its name: the tables of that kind.
template <typename Read>
DefinitionFileVerdict CheckAsKind(const std::string& path, std::string_view name,
                                  const MultiByteText& mb, Read&& read) {
    const auto verdict = [](const auto& part) {
        // On success the verdict's text is empty, whatever the part held.
        return DefinitionFileVerdict{part.code, part.code == kBlockOk ? std::string() : part.text};
    };
    // The name is lowered before it is compared, so "QZINFO.DAT" and "qzinfo.dat" are taken for
    // the same kind.
    const std::string lowered = LowerAscii(name);
    if (lowered == kPestsFileName)
        return verdict(BuildPart<DatPestTables>(
            path, read, [](auto blocks) { return BuildPestTables(std::move(blocks)); }));
    if (lowered == kSignaturesFileName)
        return verdict(BuildPart<DatSignatureTables>(
            path, read, [](auto blocks) { return BuildSignatureTables(std::move(blocks)); }));
    if (lowered == kLocationsFileName)
        return verdict(BuildPart<DatLocationTables>(
            path, read, [&](auto blocks) { return BuildLocationTables(std::move(blocks), mb); }));
    // An unknown name is not read at all.
    return {kBlockNotRecognized, path + std::string(kNotRecognizedSuffix)};
}

}  // namespace

DefinitionFileVerdict CheckDefinitionFile(const std::string& path, std::string_view name,
                                          const MultiByteText& mb) {
    return CheckAsKind(path, name, mb, [&] { return ReadBlockFile(path); });
}

DefinitionFileVerdict CheckDefinitionBytes(std::span<const std::uint8_t> bytes,
                                           const std::string& path, std::string_view name,
                                           const MultiByteText& mb) {
    // The same check as CheckDefinitionFile, made over bytes already in memory; path is used only
    // in error texts.
    return CheckAsKind(path, name, mb, [&] { return ReadBlockBuffer(bytes, path); });
}

bool IsDefinitionFileName(std::string_view file_name) {
    const std::string lowered = LowerAscii(file_name);
    for (const auto name : kDefinitionFileNames) {
        if (lowered == name)
            return true;
    }
    return false;
}

bool IsRemoteDefinitionSource(std::string_view source) {
    const std::string lowered = LowerAscii(source);
    return Contains(lowered, "http://") || Contains(lowered, "ftp://") ||
           Contains(lowered, "https://");
}

CDatDatabase::CDatDatabase(const SpecialFolderSource* folders, const MultiByteText& mb,
                           EngineLogWriter engine_log)
    : folders_(folders), mb_(mb), engine_log_(std::move(engine_log)) {}

CDatDatabase::~CDatDatabase() = default;

void CDatDatabase::SetDatFolder(std::string_view folder) {
    // Trailing separators are stripped: "C:\defs\" is stored as "C:\defs". A folder made only of
    // separators becomes empty, which Load reports as no folder.
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == kPathSeparator))
        folder.remove_suffix(1);
    std::lock_guard lock(state_mutex_);
    folder_.assign(folder);
}

std::string CDatDatabase::GetDatFolder() const {
    std::lock_guard lock(state_mutex_);
    return folder_;
}

std::string CDatDatabase::GetLastErrorText() const {
    std::lock_guard lock(state_mutex_);
    return last_error_text_;
}

int CDatDatabase::GetLastErrorCode() const {
    std::lock_guard lock(state_mutex_);
    return last_error_code_;
}

std::int32_t CDatDatabase::GetBlockCount() const {
    std::lock_guard lock(state_mutex_);
    return block_count_;
}

std::int32_t CDatDatabase::GetDeltaBytes() const {
    std::lock_guard lock(state_mutex_);
    return delta_bytes_;
}

std::int32_t CDatDatabase::GetDatVersion() const {
    std::lock_guard lock(state_mutex_);
    return data_version_;
}

// Records the code and text and returns the code, so callers can write return Fail(...).
int CDatDatabase::Fail(int code, std::string_view text) {
    std::lock_guard lock(state_mutex_);
    last_error_code_ = code;
    last_error_text_.assign(text);
    return code;
}

int CDatDatabase::Load() {
    // load_mutex_ is held for the whole load, so two loads never interleave; state_mutex_ is taken
    // only for short reads and writes.
    std::lock_guard load(load_mutex_);
    const std::string folder = GetDatFolder();
    if (folder.empty())
        return Fail(kBlockNoFolder, kDatPathNotSetText);
    return LoadFolderLocked(folder);
}

int CDatDatabase::LoadFolderLocked(const std::string& folder) {
    // An update killed while it replaced the three files is completed (or
    // undone) first, so the load sees the whole new set or the whole old one.
    FinishInterruptedReplace(folder, engine_log_);
    PartLoad<DatPestTables> pests;
    PartLoad<DatSignatureTables> signatures;
    PartLoad<DatLocationTables> locations;
    // The three files are independent until they are published together.
    RunTogether({
        [&] {
            pests = LoadPart<DatPestTables>(InFolder(folder, kPestsFileName), [](auto blocks) {
                return BuildPestTables(std::move(blocks));
            });
        },
        [&] {
            signatures = LoadPart<DatSignatureTables>(
                InFolder(folder, kSignaturesFileName),
                [](auto blocks) { return BuildSignatureTables(std::move(blocks)); });
        },
        [&] {
            locations = LoadPart<DatLocationTables>(
                InFolder(folder, kLocationsFileName),
                [&](auto blocks) { return BuildLocationTables(std::move(blocks), mb_); });
        },
    });

    // The first file that failed, in file order, is the one reported.
    const auto failed = [&](const auto& part) {
        if (part.code == kBlockOk)
            return false;
        std::lock_guard lock(state_mutex_);
        last_error_code_ = part.code;
        last_error_text_ = part.text;
        return true;
    };
    if (failed(pests))
        return pests.code;
    if (failed(signatures))
        return signatures.code;
    if (failed(locations))
        return locations.code;

    try {
        // A part with null tables (its file held no block) keeps the current set's table of that
        // kind. If the signatures file was empty, the new set takes new pests, the old signatures
        // and new locations. On a first load (now null) that table stays null.
        const DatTables* now = Current();
        auto tables = std::make_shared<const DatTables>(
            pests.tables || !now ? pests.tables : now->pest_tables(),
            signatures.tables || !now ? signatures.tables : now->signature_tables(),
            locations.tables || !now ? locations.tables : now->location_tables(), mb_);
        // Only the pests file's version is passed on.
        Publish(std::move(tables), pests.data_version);
    } catch (const std::bad_alloc&) {
        return Fail(kBlockNoMemory, kNoMemoryText);
    }
    return kBlockOk;
}

void CDatDatabase::Publish(std::shared_ptr<const DatTables> tables,
                           std::optional<std::int32_t> version) {
    std::lock_guard lock(state_mutex_);
    // Reserving first means a bad_alloc is thrown before anything changes. After that, push_back
    // does not reallocate, so published_ and current_ cannot disagree.
    published_.reserve(published_.size() + 1);
    const DatTables* raw = tables.get();
    published_.push_back(std::move(tables));
    // The release store lets a reader that loads current_ with acquire ordering see fully built
    // tables.
    current_.store(raw, std::memory_order_release);
    // Numbered across every database of the process, so that a generation
    // never names two sets, even after a database is replaced.
    static std::atomic<std::uint64_t> last_generation{0};
    generation_.store(++last_generation, std::memory_order_release);
    // Without a version from the file, the previous version stays.
    if (version)
        data_version_ = *version;
    loaded_.store(true, std::memory_order_release);
}

int CDatDatabase::LoadFrom(std::string_view source, const RemoteSource& remote) {
    std::lock_guard load(load_mutex_);
    return LoadFromLocked(source, remote);
}

int CDatDatabase::LoadFromLocked(std::string_view source, const RemoteSource& remote) {
    // Without a folder to keep them in, the files would land at the root of a drive.
    if (remote.download_folder.empty())
        return Fail(kBlockNoFolder, kDatPathNotSetText);
    const std::string local = InFolder(remote.download_folder, kPestsFileName);
    // Null when the local file is missing or its headers cannot be walked.
    const auto local_time = GetBlockTime(local, nullptr);
    // A remote time that cannot be had counts as zero: then only a missing
    // local copy is fetched.
    const std::uint64_t remote_time =
        GetBlockTime(std::string(source) + "/" + std::string(kPestsFileName), remote.fetcher)
            .value_or(0);
    // Fetches when there is no local copy, or when the remote is strictly newer. With local time
    // 100 and an unreachable remote (0), nothing is fetched and the local copy is loaded.
    if (!local_time || remote_time > *local_time) {
        if (const int code = FetchDefinitionFiles(source, remote); code != kBlockOk)
            return code;
    }
    // The folder is changed only after a successful load, so a failed remote load keeps the
    // previous folder.
    const int code = LoadFolderLocked(remote.download_folder);
    if (code == kBlockOk)
        SetDatFolder(remote.download_folder);
    return code;
}

int CDatDatabase::FetchDefinitionFiles(std::string_view source, const RemoteSource& remote) {
    // Pests first; if a later file fails, the freshly fetched pests file is removed, as explained
    // below.
    for (const std::string_view name : {kPestsFileName, kSignaturesFileName, kLocationsFileName}) {
        const int code = FetchDefinitionFile(source, name, remote);
        if (code == kBlockOk)
            continue;
        // A new "qzinfo.dat" beside old other files would look current next
        // time and never be fetched again with them: drop it, so the next
        // load fetches the whole set.
        if (name != kPestsFileName)
            RemoveFile(InFolder(remote.download_folder, kPestsFileName));
        return code;
    }
    return kBlockOk;
}

int CDatDatabase::FetchDefinitionFile(std::string_view source, std::string_view name,
                                      const RemoteSource& remote) {
    // The length check comes before the protocol check.
    if (source.size() > kMaxSourceLength)
        return Fail(kBlockNoMemory, kUrlTooLargeText);
    if (!IsRemoteDefinitionSource(source) || !remote.fetcher)
        return Fail(kBlockNotFound, kProtocolNotSupportedText);
    // The address keeps its case: servers may tell "Defs" from "defs".
    const std::string url = std::string(source) + "/" + std::string(name);
    std::string error;
    // Downloads straight into the download folder under the file's own name.
    if (!remote.fetcher->Download(url, InFolder(remote.download_folder, name), error))
        return Fail(kBlockNotFound, error);
    return kBlockOk;
}

std::optional<std::uint64_t> CDatDatabase::GetBlockTime(std::string_view source,
                                                        DefinitionFetcher* fetcher) const {
    const std::string lowered = LowerAscii(source);
    // An http or https source is judged by its head bytes only; any other source is walked as a
    // file path.
    if (Contains(lowered, "http://") || Contains(lowered, "https://")) {
        if (!fetcher)
            return std::nullopt;
        const auto head = fetcher->ReadHead(std::string(source), kRemoteHeadBytes);
        // A reply too short to hold the time, or not a definition block, gives
        // no time.
        if (!head || LoadLe32(*head, kHeaderMagicOffset) != kDefinitionMagic)
            return std::nullopt;
        return LoadLe64(*head, kHeaderTimeOffset);
    }
    // For a file path, the time of the last block whose header the walk reached.
    const auto walk = WalkBlockHeaderFile(std::string(source));
    if (!walk)
        return std::nullopt;
    return walk->last_block_time;
}

void CDatDatabase::ReadHeaderTotals() {
    // The totals are read from the files before the lock is taken; only the stores happen under
    // state_mutex_.
    const HeaderTotals totals = olvex::ReadHeaderTotals(GetDatFolder());
    std::lock_guard lock(state_mutex_);
    block_count_ = totals.block_count;
    delta_bytes_ = totals.delta_bytes;
    data_version_ = totals.data_version;
}

CDatDatabase::InitialLoad CDatDatabase::LoadUnlessLoaded(std::string_view source,
                                                         const RemoteSource* remote) {
    std::lock_guard load(load_mutex_);
    // Already loaded: a default InitialLoad, with no load tried.
    if (IsLoaded())
        return {};
    int code = kBlockOk;
    if (IsRemoteDefinitionSource(source)) {
        code = remote ? LoadFromLocked(source, *remote)
                      : Fail(kBlockNotFound, kProtocolNotSupportedText);
    } else {
        // A local source first becomes the folder, trimmed. If it is empty after trimming, the
        // result is no folder.
        SetDatFolder(source);
        const std::string folder = GetDatFolder();
        code = folder.empty() ? Fail(kBlockNoFolder, kDatPathNotSetText) : LoadFolderLocked(folder);
    }
    // The second field is true only when this call loaded successfully.
    return {code, code == kBlockOk};
}

std::shared_ptr<const DatTables> CDatDatabase::Snapshot() const {
    std::lock_guard lock(state_mutex_);
    // The newest published set, or null before any load.
    return published_.empty() ? nullptr : published_.back();
}

std::optional<DatPestEntry> CDatDatabase::FindPest(std::int32_t pest_id) const {
    const DatTables* tables = Current();
    if (!tables)
        return std::nullopt;
    const auto pest = tables->FindPest(pest_id);
    // The entry is copied out, so the result does not refer into the tables.
    return pest ? std::optional(pest->Copy()) : std::nullopt;
}

std::vector<DatSignatureEntry> CDatDatabase::FindFileSignatures(std::uint32_t crc) const {
    const DatTables* tables = Current();
    return tables ? tables->FindFileSignatures(crc) : std::vector<DatSignatureEntry>{};
}

std::optional<DatPestEntry> CDatDatabase::FindPestByMemoryCrc(std::uint32_t crc) const {
    const DatTables* tables = Current();
    if (!tables)
        return std::nullopt;
    const auto pest = tables->FindPestByMemoryCrc(crc);
    return pest ? std::optional(pest->Copy()) : std::nullopt;
}

std::optional<DatPestEntry> CDatDatabase::FindCookie(std::string_view name) const {
    const DatTables* tables = Current();
    if (!tables)
        return std::nullopt;
    const auto pest = tables->FindCookie(name);
    return pest ? std::optional(pest->Copy()) : std::nullopt;
}

std::optional<DatPestEntry> CDatDatabase::FindPathLocation(std::string_view path) const {
    const DatTables* tables = Current();
    if (!tables)
        return std::nullopt;
    // Location paths are looked up in their macro form.
    const auto pest = tables->FindPathLocation(ToMacroForm(path));
    return pest ? std::optional(pest->Copy()) : std::nullopt;
}

std::optional<DatKeyLocation> CDatDatabase::FindKeyLocation(std::string_view key,
                                                            std::string_view value) const {
    const DatTables* tables = Current();
    return tables ? tables->FindKeyLocation(key, value) : std::nullopt;
}

std::optional<DatPestEntry> CDatDatabase::MatchFileSignature(std::uint32_t head_crc,
                                                             const Md5Supplier& md5) const {
    const DatTables* tables = Current();
    if (!tables)
        return std::nullopt;
    const auto pest = tables->MatchFileSignature(head_crc, md5);
    return pest ? std::optional(pest->Copy()) : std::nullopt;
}

// The head CRC is tried first. The MD5 is computed only if MatchFileSignature calls the supplier.
// When there is no head CRC (a missing or empty file, or one of 4 GiB or more) or no signature
// matches, the file's path location is looked up.
std::optional<DatPestEntry> CDatDatabase::MatchFile(const std::string& path) const {
    std::uint32_t head_crc = 0;
    if (GetFileHeadCrc32(path, head_crc)) {
        auto found = MatchFileSignature(head_crc, [&]() -> std::optional<Md5Digest> {
            Md5Digest digest{};
            if (CMD5Hasher().HashFileByName(path, digest))
                return digest;
            return std::nullopt;
        });
        if (found)
            return found;
    }
    return FindPathLocation(path);
}

DatCursor CDatDatabase::FirstPest() const {
    // The cursor holds its own snapshot, so a later Publish does not change what it walks.
    return DatCursor(Snapshot(), DatTableKind::kPests);
}

DatCursor CDatDatabase::FirstCookie() const {
    return DatCursor(Snapshot(), DatTableKind::kCookies);
}

DatCursor CDatDatabase::FirstKeyLocation() const {
    return DatCursor(Snapshot(), DatTableKind::kKeyLocations);
}

DatCursor CDatDatabase::FirstPathLocation() const {
    return DatCursor(Snapshot(), DatTableKind::kPathLocations);
}

DatLocationWalk CDatDatabase::FirstLocation() const {
    auto tables = Snapshot();
    // Before any load, an empty walk.
    return tables ? DatLocationWalk(std::move(tables)) : DatLocationWalk();
}

const PathMacroTable& CDatDatabase::MacroTable() const {
    // Built once, on first use. Without folders_, the table is made from mb_ alone.
    std::call_once(macro_once_, [&] {
        if (folders_)
            macros_.emplace(*folders_, mb_);
        else
            macros_.emplace(mb_);
    });
    return *macros_;
}

std::string CDatDatabase::ToMacroForm(std::string_view path) const {
    return MacroTable().ToMacroForm(path);
}

std::string CDatDatabase::ExpandPathMacros(std::string_view path) const {
    return MacroTable().Expand(path);
}

}  // namespace olvex
