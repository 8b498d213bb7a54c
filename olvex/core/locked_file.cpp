#include "olvex/core/locked_file.h"

#include "olvex/core/native_file.h"

#ifdef _WIN32
#include "win/unique.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace olvex {

namespace {

// The file's length, nullopt when it cannot be told, or (where a
// descriptor may be one) when the file is no regular file; one for each
// platform, below.
std::optional<std::uint64_t> FileLength(NativeFile file);

bool ReadAllFrom(NativeFile file, std::uint64_t max_bytes, FileBytes& result) {
    const std::optional<std::uint64_t> total = FileLength(file);
    if (!total) {
        result.error = FileError::kReadFailed;
        return false;
    }
    if (*total > max_bytes || *total >= 0x100000000ull) {
        result.error = FileError::kTooLarge;
        return false;
    }
    result.bytes.resize(static_cast<std::size_t>(*total));
    // Fewer bytes when someone who takes no lock shortened the file meanwhile.
    const auto got = ReadUpTo(file, 0, result.bytes);
    if (!got) {
        result.bytes.clear();
        result.error = FileError::kReadFailed;
        return false;
    }
    result.bytes.resize(*got);
    return true;
}

}  // namespace

#ifdef _WIN32

namespace {

// The lock covers one byte far past any data, so it never stands in the way
// of reading or writing the content itself. It differs from the byte that
// AppendToFile locks, so the two never wait for each other.
OVERLAPPED LockPosition() {
    OVERLAPPED at = {};
    at.Offset = 0xFFFFFFFCu;
    at.OffsetHigh = 0x7FFFFFFFu;
    return at;
}

std::optional<std::uint64_t> FileLength(HANDLE h) {
    return SizeOf(h);
}

}  // namespace

struct LockedFile::Impl {
    win::UniqueHandle file;
    bool locked = false;
    NativeFile native() const { return file.get(); }
    // Unlocked first; the handle closes after.
    ~Impl() {
        if (locked) {
            OVERLAPPED at = LockPosition();
            UnlockFileEx(file.get(), 0, 1, 0, &at);
        }
    }
};

FileError LockedFile::Open(const std::string& path) {
    Close();
    auto impl = std::make_unique<Impl>();
    impl->file.reset(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!impl->file)
        return FileError::kWriteFailed;
    OVERLAPPED at = LockPosition();
    if (!LockFileEx(impl->file.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at))
        return FileError::kWriteFailed;
    impl->locked = true;
    impl_ = std::move(impl);
    return FileError::kNone;
}

FileError LockedFile::Append(std::span<const std::uint8_t> bytes) {
    if (!IsOpen())
        return FileError::kWriteFailed;
    LARGE_INTEGER none = {};
    if (!SetFilePointerEx(impl_->file.get(), none, nullptr, FILE_END) ||
        !WriteAll(impl_->file.get(), bytes))
        return FileError::kWriteFailed;
    return FileError::kNone;
}

FileError LockedFile::Truncate() {
    if (!IsOpen())
        return FileError::kWriteFailed;
    LARGE_INTEGER start = {};
    if (!SetFilePointerEx(impl_->file.get(), start, nullptr, FILE_BEGIN) ||
        !SetEndOfFile(impl_->file.get()))
        return FileError::kWriteFailed;
    return FileError::kNone;
}

FileBytes ReadSharedFile(const std::string& path, std::uint64_t max_bytes) {
    FileBytes result;
    const win::UniqueHandle file(CreateFileA(
        path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        result.error = FileError::kNotFound;
        return result;
    }
    ReadAllFrom(file.get(), max_bytes, result);
    return result;
}

#else

namespace {

std::optional<std::uint64_t> FileLength(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace

struct LockedFile::Impl {
    NativeFile file = -1;
    NativeFile native() const { return file; }
    ~Impl() {
        // Closing the descriptor releases its lock.
        if (file >= 0)
            ::close(file);
    }
};

FileError LockedFile::Open(const std::string& path) {
    Close();
    auto impl = std::make_unique<Impl>();
    impl->file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (impl->file < 0)
        return FileError::kWriteFailed;
    // flock locks belong to the open file, not to the process: two
    // LockedFiles of one process exclude each other as well.
    int locked;
    do {
        locked = ::flock(impl->file, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0)
        return FileError::kWriteFailed;
    impl_ = std::move(impl);
    return FileError::kNone;
}

FileError LockedFile::Append(std::span<const std::uint8_t> bytes) {
    if (!IsOpen() || ::lseek(impl_->file, 0, SEEK_END) < 0 || !WriteAll(impl_->file, bytes))
        return FileError::kWriteFailed;
    return FileError::kNone;
}

FileError LockedFile::Truncate() {
    if (!IsOpen() || ::ftruncate(impl_->file, 0) != 0)
        return FileError::kWriteFailed;
    return FileError::kNone;
}

FileBytes ReadSharedFile(const std::string& path, std::uint64_t max_bytes) {
    FileBytes result;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // A folder cannot be opened as a file on Windows either.
        if (fd >= 0)
            ::close(fd);
        result.error = FileError::kNotFound;
        return result;
    }
    ReadAllFrom(fd, max_bytes, result);
    ::close(fd);
    return result;
}

#endif

std::optional<std::uint64_t> LockedFile::Size() {
    if (!IsOpen())
        return std::nullopt;
    return SizeOf(impl_->native());
}

FileBytes LockedFile::ReadAll(std::uint64_t max_bytes) {
    FileBytes result;
    if (!IsOpen()) {
        result.error = FileError::kReadFailed;
        return result;
    }
    ReadAllFrom(impl_->native(), max_bytes, result);
    return result;
}

FileBytes LockedFile::ReadRange(std::uint64_t offset, std::size_t count) {
    FileBytes result;
    if (!IsOpen()) {
        result.error = FileError::kReadFailed;
        return result;
    }
    result.bytes.resize(count);
    const auto got = ReadUpTo(impl_->native(), offset, result.bytes);
    if (!got) {
        result.bytes.clear();
        result.error = FileError::kReadFailed;
        return result;
    }
    result.bytes.resize(*got);
    return result;
}

LockedFile::LockedFile() = default;
LockedFile::~LockedFile() = default;
LockedFile::LockedFile(LockedFile&&) noexcept = default;
LockedFile& LockedFile::operator=(LockedFile&&) noexcept = default;

bool LockedFile::IsOpen() const {
    return impl_ != nullptr;
}

void LockedFile::Close() {
    impl_.reset();
}

}  // namespace olvex
