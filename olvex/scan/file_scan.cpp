/*
 * Runs one file through the scan filters, builds its location string (in cookie form when the name
 * marks a cookie), and brackets the work with StartingItem and FinishedItem. A non-cookie file is
 * identified by CRC signature candidates, confirmed by MD5 only when needed, and then by the
 * database's path locations; an unidentified zip is handed to ArchiveScanner. The reporter,
 * database, settings and archive environment are held by reference and must outlive the scanner.
 * archive_usage_ is overwritten by each archive scan.
 */
#include "olvex/scan/file_scan.h"

#include <vector>

#include "olvex/core/location_builder.h"
#include "olvex/core/location_string.h"

namespace olvex {

FileScanner::FileScanner(ScanReporter& reporter, const CDatDatabase& database,
                         const FileScanSettings& settings, ArchiveEnvironment& archives,
                         const MultiByteText& mb)
    : reporter_(reporter), database_(database), settings_(settings), archives_(archives), mb_(mb) {}

bool FileScanner::Scan(const std::string& path, Verdict verdict) {
    // With no filter list, or a path the filters reject, nothing is reported and the answer is
    // false.
    if (!settings_.filters || !settings_.filters->Matches(path))
        return false;
    const bool cookie = IsCookieFileName(FileNameOfPath(path, mb_), mb_);
    const auto location =
        cookie ? BuildCookieFileLocation(path, mb_) : BuildFileLocation(path, mb_);
    // A path no location string can carry is never reported.
    if (!location)
        return false;
    reporter_.StartingItem(*location);
    bool is_pest = false;
    if (!cookie) {
        const auto head = ReadFileHead(path);
        // ScanFile wants the last matching signature and ScanFileWithVerdict the first.
        const SignaturePick pick =
            verdict == Verdict::kFirstSignature ? SignaturePick::kFirst : SignaturePick::kLast;
        const auto pest_id = Identify(path, head ? &*head : nullptr, pick);
        if (pest_id && IsPestId(*pest_id)) {
            reporter_.DetectWithExclusionCheck(*pest_id, *location);
            is_pest = true;
        } else if (head && head->StartsAsZip()) {
            ScanArchive(path);
        }
    } else if (settings_.cookies_as_files) {
        // Cookie files are checked only when cookies_as_files is set; otherwise they get just the
        // StartingItem and FinishedItem pair.
        is_pest = CheckCookieFile(path);
    }
    reporter_.FinishedItem(*location);
    return is_pest;
}

std::optional<std::int32_t> FileScanner::Identify(const std::string& path, const FileHead* head,
                                                  SignaturePick pick) const {
    if (head) {
        if (const auto crc = head->Crc()) {
            const std::vector<DatSignatureEntry> candidates = database_.FindFileSignatures(*crc);
            if (!candidates.empty()) {
                const auto pest_id = MatchSignatureCandidates(
                    candidates, [&] { return FileMd5(path); }, pick);
                // A signature hit that is not a pest id falls through to the path lookup.
                if (pest_id && IsPestId(*pest_id))
                    return pest_id;
            }
        }
    }
    // A path match is returned as is, even 0 or -1, and callers apply IsPestId themselves.
    if (const auto listed = database_.FindPathLocation(path))
        return listed->pest_id;
    return std::nullopt;
}

std::optional<DatPestEntry> FileScanner::IdentifyFile(const std::string& path) const {
    const auto head = ReadFileHead(path);
    const auto pest_id = Identify(path, head ? &*head : nullptr, SignaturePick::kFirst);
    if (!pest_id)
        return std::nullopt;
    if (auto pest = database_.FindPest(*pest_id))
        return pest;
    // An id the database has no pest entry for still answers, with empty name fields.
    return DatPestEntry{*pest_id, {}, {}};
}

void FileScanner::ScanArchive(const std::string& path) {
    const ArchiveScanSettings settings{settings_.filters, settings_.deep_scan, settings_.certainty,
                                       settings_.archive_limits};
    ArchiveScanner scanner(reporter_, database_, settings, archives_, mb_);
    std::vector<ArchiveFinding> findings;
    // Findings are gathered first and reported only after the archive scanner finishes.
    scanner.Scan(path, path, findings);
    archive_usage_ = scanner.usage();
    for (const ArchiveFinding& finding : findings)
        reporter_.DetectWithExclusionCheck(finding.pest_id, finding.location);
}

bool FileScanner::CheckCookieFile(const std::string& path, std::string_view real_name) {
    const std::string_view name = real_name.empty() ? FileNameOfPath(path, mb_) : real_name;
    const std::size_t at = mb_.Find(name, '@');
    std::size_t end = mb_.FindLast(name, '[');
    if (end == std::string_view::npos)
        end = mb_.FindLast(name, '.');
    // A name like "a.b@c" has its last "." before the "@", so it has no site.
    if (at == std::string_view::npos || end == std::string_view::npos || end <= at)
        return false;
    const std::string_view site = name.substr(at + 1, end - at - 1);
    const auto pest = database_.FindCookie(site);
    if (!pest)
        return false;
    const std::vector<AttributePair> pairs = {{std::string(kAttrCookie), std::string(site)},
                                              {std::string(kAttrFile), path}};
    const auto location = FormatLocationPairs(pairs, PairSeparator::kBlank, mb_);
    // A pair that cannot be formatted as a location is not reported, and the answer is false.
    if (!location)
        return false;
    reporter_.DetectWithExclusionCheck(pest->pest_id, *location);
    return true;
}

}  // namespace olvex
