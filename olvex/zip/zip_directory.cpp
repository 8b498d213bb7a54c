/*
 * Reads and checks a zip archive's central directory through a random-access Source, which is
 * either a private copy of bytes in memory or an open file. ReadDirectory drives the whole path.
 * FindEndRecord locates the end record near the tail, and ReadZip64End swaps in the zip64 fields
 * when a locator sits before it. The end record's numbers are checked against the budget and the
 * file, and the directory is read into Directory::raw. ParseEntry then decodes each record in turn
 * from that one buffer, and CheckLayout confirms that every entry's local data sits before the
 * directory without reaching its neighbour. The first error stops the chain and leaves directory
 * only partly filled.
 */
#include "olvex/zip/zip_directory.h"

#include <algorithm>
#include <utility>

#include "olvex/core/crc32.h"
#include "olvex/core/file_io.h"
#include "olvex/zip/zip_format.h"

namespace olvex::zip_directory {
namespace {

using namespace zip_format;

// A Source over its own copy of the bytes, so the caller's buffer may go away once the constructor
// returns.
class MemorySource : public Source {
  public:
    explicit MemorySource(std::span<const std::uint8_t> bytes)
        : bytes_(bytes.begin(), bytes.end()) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
        // The test is split so that offset + size is never computed and cannot wrap. Example: with
        // 100 bytes, offset 90 and a 20-byte buffer fail because 20 > 100 - 90.
        if (offset > bytes_.size() || buffer.size() > bytes_.size() - offset)
            return false;
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), buffer.size(),
                    buffer.begin());
        return true;
    }

  private:
    std::vector<std::uint8_t> bytes_;
};

// A Source over an open file whose size is taken once, at creation. Reads past that size are
// refused even if the file grows later.
class FileSource : public Source {
  public:
    FileSource(InputFile file, std::uint64_t size) : file_(std::move(file)), size_(size) {}
    std::uint64_t Size() const override { return size_; }
    bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
        if (offset > size_ || buffer.size() > size_ - offset)
            return false;
        const auto got = file_.ReadAt(offset, buffer);
        // A short read counts as failure, so callers either get the whole buffer or false.
        return got && *got == buffer.size();
    }

  private:
    InputFile file_;
    std::uint64_t size_;
};

// True when [offset, offset + size) lies within [0, limit).
bool Within(std::uint64_t offset, std::uint64_t size, std::uint64_t limit) {
    // Subtracting only after the offset test keeps the check free of overflow for any 64-bit
    // inputs.
    return offset <= limit && size <= limit - offset;
}

// The end record's fields, held at zip64 widths so that ReadZip64End can overwrite them in place.
struct EndRecord {
    std::uint64_t position = 0;  // of the end record itself
    std::uint32_t disk = 0;
    std::uint32_t directory_disk = 0;
    std::uint64_t entries_on_disk = 0;
    std::uint64_t entries = 0;
    std::uint64_t directory_size = 0;
    std::uint64_t directory_offset = 0;
    // Where the central directory must end: the zip64 end record or the end record.
    std::uint64_t directory_limit = 0;
    bool zip64 = false;
    std::string comment;
};

// Finds the end record in the last 64 KiB + 22 bytes, scanning backwards. A
// record whose comment reaches exactly to the end of the file wins; failing
// that, the last one whose comment fits (an archive with bytes appended).
ZipError FindEndRecord(Source& source, EndRecord& end) {
    const std::uint64_t size = source.Size();
    if (size < kEndSize)
        return ZipError::kNotZip;
    // The record is 22 bytes plus a comment of at most 0xFFFF bytes, so it must start inside this
    // tail. A shorter file is read whole.
    const std::uint64_t tail_size = std::min<std::uint64_t>(size, kEndSize + kMaxCommentSize);
    const std::uint64_t tail_start = size - tail_size;
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(tail_size));
    if (!source.ReadAt(tail_start, tail))
        return ZipError::kReadFailed;

    std::size_t found = tail.size();
    std::size_t fallback = tail.size();
    // Starts at the last position where a whole 22-byte record fits and walks down to 0. Using
    // pos-- > 0 lets the unsigned index reach 0 without wrapping.
    for (std::size_t pos = tail.size() - kEndSize + 1; pos-- > 0;) {
        // These four bytes are kEndSignature in little-endian order.
        if (tail[pos] != 0x50 || tail[pos + 1] != 0x4B || tail[pos + 2] != 0x05 ||
            tail[pos + 3] != 0x06)
            continue;
        // The comment length sits at bytes 20 and 21 of the record, and after counts the bytes
        // behind the fixed part. Example: in a 100-byte tail, a record at pos 78 with comment
        // length 0 gives after = 0, an exact match.
        const std::size_t comment = tail[pos + 20] | (tail[pos + 21] << 8);
        const std::size_t after = tail.size() - pos - kEndSize;
        if (comment == after) {
            found = pos;
            break;
        }
        // Scanning runs backwards, so the fallback is the candidate nearest the end whose comment
        // fits.
        if (comment < after && fallback == tail.size())
            fallback = pos;
    }
    if (found == tail.size())
        found = fallback;
    if (found == tail.size())
        return ZipError::kNotZip;

    // Decoding works on the tail already in memory, starting at the chosen signature.
    ByteReader r(std::span<const std::uint8_t>(tail).subspan(found));
    r.Skip(4);
    end.position = tail_start + found;
    end.disk = r.U16();
    end.directory_disk = r.U16();
    // The 16-bit counts and the 32-bit size and offset are widened here. ReadZip64End replaces
    // them for a zip64 archive.
    end.entries_on_disk = r.U16();
    end.entries = r.U16();
    end.directory_size = r.U32();
    end.directory_offset = r.U32();
    const std::uint16_t comment_size = r.U16();
    end.comment = r.Text(comment_size);
    // Without zip64, the directory must end at or before the end record itself.
    end.directory_limit = end.position;
    return r.ok() ? ZipError::kNone : ZipError::kNotZip;
}

// Replaces the end record's fields by the zip64 end record's when a zip64
// locator sits right before the end record.
ZipError ReadZip64End(Source& source, EndRecord& end) {
    // There is no room for a locator before the end record, so the plain fields stand.
    if (end.position < kZip64LocatorSize)
        return ZipError::kNone;
    std::uint8_t locator[kZip64LocatorSize];
    if (!source.ReadAt(end.position - kZip64LocatorSize, locator))
        return ZipError::kReadFailed;
    ByteReader l(locator);
    // Without a locator signature there is no zip64 record, and the result is no error.
    if (l.U32() != kZip64LocatorSignature)
        return ZipError::kNone;
    const std::uint32_t record_disk = l.U32();
    const std::uint64_t record_offset = l.U64();
    const std::uint32_t disks = l.U32();
    // Only single-disk archives pass: the record must be on disk 0, and the disk count may be at
    // most 1.
    if (record_disk != 0 || disks > 1)
        return ZipError::kMultiDisk;
    const std::uint64_t locator_position = end.position - kZip64LocatorSize;
    // The whole zip64 end record must lie before the locator, which also keeps record_offset
    // inside the file.
    if (!Within(record_offset, kZip64EndSize, locator_position))
        return ZipError::kBadDirectory;
    std::uint8_t record[kZip64EndSize];
    if (!source.ReadAt(record_offset, record))
        return ZipError::kReadFailed;
    ByteReader r(record);
    if (r.U32() != kZip64EndSignature)
        return ZipError::kBadDirectory;
    r.Skip(8 + 2 + 2);  // record size, versions
    end.disk = r.U32();
    end.directory_disk = r.U32();
    end.entries_on_disk = r.U64();
    end.entries = r.U64();
    end.directory_size = r.U64();
    end.directory_offset = r.U64();
    // From here on, the directory must end before the zip64 end record rather than before the
    // plain one.
    end.directory_limit = record_offset;
    end.zip64 = true;
    return ZipError::kNone;
}

// The zip64 extra field carries, in this order, the fields whose 32-bit
// (16-bit for the disk) values in the record are saturated.
bool ApplyZip64Extra(std::span<const std::uint8_t> extra, std::uint64_t& uncompressed,
                     std::uint64_t& compressed, std::uint64_t& offset, std::uint32_t& disk) {
    // A field takes its 64-bit value only when its stored value is saturated. The other fields
    // keep what the record gave.
    const bool need_uncompressed = uncompressed == 0xFFFFFFFFu;
    const bool need_compressed = compressed == 0xFFFFFFFFu;
    const bool need_offset = offset == 0xFFFFFFFFu;
    const bool need_disk = disk == 0xFFFFu;
    // When nothing is saturated, the extra field is never read, so a missing or malformed one does
    // no harm.
    if (!need_uncompressed && !need_compressed && !need_offset && !need_disk)
        return true;
    ByteReader fields(extra);
    // Walks the id, size and data blocks. A block whose size runs past the extra field ends the
    // walk.
    while (fields.remaining() >= 4) {
        const std::uint16_t id = fields.U16();
        const std::uint16_t size = fields.U16();
        const auto data = fields.Bytes(size);
        if (!fields.ok())
            break;
        if (id != kZip64ExtraId)
            continue;
        // Only the needed fields are present, packed in this fixed order. Example: if only the
        // offset is saturated, the block holds one 8-byte value.
        ByteReader z(data);
        if (need_uncompressed)
            uncompressed = z.U64();
        if (need_compressed)
            compressed = z.U64();
        if (need_offset)
            offset = z.U64();
        if (need_disk)
            disk = z.U32();
        // The first zip64 block decides the result. A block too short for the needed fields fails.
        return z.ok();
    }
    // A saturated field with no usable zip64 block makes the record invalid.
    return false;
}

// The UTF-8 form of the comment an Info-ZIP Unicode comment field carries,
// taken only while it still belongs to the comment as stored (its CRC-32
// matches): a tool that changed the comment alone leaves a stale one.
std::string UnicodeComment(std::span<const std::uint8_t> extra, const std::string& comment) {
    ByteReader fields(extra);
    while (fields.remaining() >= 4) {
        const std::uint16_t id = fields.U16();
        const std::uint16_t size = fields.U16();
        const auto data = fields.Bytes(size);
        if (!fields.ok())
            break;
        // A block of fewer than 5 bytes cannot hold the version byte and the CRC, so it is skipped
        // like a block of another id.
        if (id != kUnicodeCommentExtraId || size < 5)
            continue;
        ByteReader field(data);
        const std::uint8_t version = field.Bytes(1)[0];
        const std::uint32_t crc = field.U32();
        // A wrong version or a stale CRC ends the search with an empty result, even if later
        // blocks follow.
        if (version != kUnicodeCommentVersion ||
            crc != Crc32(std::span(reinterpret_cast<const std::uint8_t*>(comment.data()),
                                   comment.size())))
            return {};
        // Everything after the version and CRC is the UTF-8 comment.
        return field.Text(field.remaining());
    }
    return {};
}

// Decodes one central directory record at r's position and leaves r at the start of the next one.
// The fixed 46-byte part is followed by the name, the extra field and the comment, in that order.
ZipError ParseEntry(ByteReader& r, Entry& entry) {
    if (r.U32() != kCentralHeaderSignature)
        return ZipError::kBadDirectory;
    r.Skip(2 + 2);  // versions made by and needed
    ZipEntryInfo& info = entry.info;
    info.flags = r.U16();
    info.method = r.U16();
    entry.dos_time = r.U16();
    const std::uint16_t dos_date = r.U16();
    info.crc32 = r.U32();
    info.compressed_size = r.U32();
    info.uncompressed_size = r.U32();
    const std::uint16_t name_size = r.U16();
    const std::uint16_t extra_size = r.U16();
    const std::uint16_t comment_size = r.U16();
    // The disk number is held in 32 bits because the zip64 extra may widen it.
    std::uint32_t disk = r.U16();
    r.Skip(2 + 4);  // internal and external attributes
    entry.local_offset = r.U32();
    info.name = r.Text(name_size);
    const auto extra = r.Bytes(extra_size);
    info.comment = r.Text(comment_size);
    // One ok() check covers every read above, including a name, extra field or comment that runs
    // past the directory buffer.
    if (!r.ok())
        return ZipError::kBadDirectory;
    // Sizes and the offset are final only after the zip64 extra has replaced any saturated values.
    if (!ApplyZip64Extra(extra, info.uncompressed_size, info.compressed_size, entry.local_offset,
                         disk))
        return ZipError::kBadDirectory;
    if (disk != 0)
        return ZipError::kMultiDisk;
    info.unicode_comment = UnicodeComment(extra, info.comment);
    info.modified = ZipDateTimeFromDos(dos_date, entry.dos_time);
    info.utf8 = (info.flags & kFlagUtf8) != 0;
    info.encrypted = (info.flags & kFlagEncrypted) != 0;
    // An entry is supported only if it is stored or deflated and has neither the strong-encryption
    // nor the masked-directory flag. Traditional encryption alone does not clear supported.
    info.supported = (info.method == kMethodStored || info.method == kMethodDeflated) &&
                     (info.flags & (kFlagStrongEncryption | kFlagMaskedDirectory)) == 0;
    return ZipError::kNone;
}

// Every entry's local header and data lie before the central directory, and
// no entry's header and data reach into the next one: this is what stops
// archives whose entries share one compressed kernel.
ZipError CheckLayout(Directory& directory) {
    const std::uint64_t end = directory.directory_offset;
    for (const auto& entry : directory.entries) {
        // Every local header must start, and fit whole, before the central directory.
        if (!Within(entry.local_offset, kLocalHeaderSize, end))
            return ZipError::kBadDirectory;
    }
    // Sorting indices rather than entries keeps each entry in its directory order.
    std::vector<std::size_t> order(directory.entries.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return directory.entries[a].local_offset < directory.entries[b].local_offset;
    });
    for (std::size_t i = 0; i < order.size(); ++i) {
        Entry& entry = directory.entries[order[i]];
        // An entry's limit is the next local offset in file order, or the start of the directory
        // for the last entry.
        entry.limit = i + 1 < order.size() ? directory.entries[order[i + 1]].local_offset : end;
        const std::uint64_t room = entry.limit - entry.local_offset;  // sorted: no underflow
        // The fixed local header plus the compressed data must fit into the room. Example: offsets
        // 0 and 100 give room 100, so a compressed size above 70 is an overlap. Two entries at the
        // same offset get room 0 and fail.
        if (room < kLocalHeaderSize || entry.info.compressed_size > room - kLocalHeaderSize)
            return ZipError::kOverlap;
    }
    return ZipError::kNone;
}

}  // namespace

// The bytes are copied, so the Source does not depend on the caller's span.
std::unique_ptr<Source> MakeMemorySource(std::span<const std::uint8_t> bytes) {
    return std::make_unique<MemorySource>(bytes);
}

// On success, source owns the open file and its size at this moment. On failure, source is left as
// it was.
ZipError MakeFileSource(const std::string& path, std::unique_ptr<Source>& source) {
    InputFile file;
    if (!file.Open(path))
        return ZipError::kOpenFailed;
    const auto size = file.Size();
    if (!size)
        return ZipError::kReadFailed;
    source = std::make_unique<FileSource>(std::move(file), *size);
    return ZipError::kNone;
}

ZipError ReadDirectory(Source& source, const ZipBudget& budget, Directory& directory) {
    // Resetting first means a failure never leaves data from an earlier archive.
    directory = Directory{};
    EndRecord end;
    ZipError error = FindEndRecord(source, end);
    // ReadZip64End runs only once an end record was found. An error from either call returns here.
    if (error == ZipError::kNone)
        error = ReadZip64End(source, end);
    if (error != ZipError::kNone)
        return error;
    // Every entry must be on disk 0 and counted in that one disk's total.
    if (end.disk != 0 || end.directory_disk != 0 || end.entries_on_disk != end.entries)
        return ZipError::kMultiDisk;
    // The declared directory must fit below its limit: the start of the zip64 end record, or of
    // the end record.
    if (!Within(end.directory_offset, end.directory_size, end.directory_limit))
        return ZipError::kBadDirectory;
    if (end.entries > budget.max_entries)
        return ZipError::kTooManyEntries;
    if (end.directory_size > budget.max_directory_bytes)
        return ZipError::kDirectoryTooLarge;
    // Each record takes at least 46 bytes: a count the directory cannot hold
    // is refused before anything is allocated for it.
    if (end.entries > end.directory_size / kCentralHeaderSize)
        return ZipError::kBadDirectory;

    // The budget check above bounds this allocation.
    directory.raw.resize(static_cast<std::size_t>(end.directory_size));
    if (!source.ReadAt(end.directory_offset, directory.raw))
        return ZipError::kReadFailed;
    directory.directory_offset = end.directory_offset;
    directory.directory_size = end.directory_size;
    directory.zip64 = end.zip64;
    directory.comment = std::move(end.comment);
    // All records are parsed by one reader over raw, each starting where the previous one ended.
    // Bytes after the last counted record are ignored.
    directory.entries.resize(static_cast<std::size_t>(end.entries));
    ByteReader r(directory.raw);
    for (auto& entry : directory.entries) {
        error = ParseEntry(r, entry);
        if (error != ZipError::kNone)
            return error;
    }
    // CheckLayout needs every local offset, so it runs only after all records have parsed.
    return CheckLayout(directory);
}

}  // namespace olvex::zip_directory
