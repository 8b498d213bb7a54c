/*
 * Wraps the platform's file calls behind one interface, with a Windows branch and a POSIX branch:
 * InputFile reads in sequence, OutputFile creates and writes, SharedFile reads and writes at given
 * offsets on a file other processes also hold open, and free functions append, read and write
 * whole files, and look at names. Each class keeps its handle in a private Impl, so IsOpen is just
 * whether impl_ is set, and resetting impl_ closes the handle. WriteWholeFile with atomic set
 * writes a uniquely named sibling, flushes and closes it, then moves it over the target, so a
 * reader sees the old bytes or the new ones and never a part. AppendLinesToFile makes appenders
 * take turns on an exclusive lock of one byte far past the data, reads the last byte under that
 * lock, and cuts away whatever part of a failed write landed.
 */
#include "olvex/core/file_io.h"

#include <cstdio>
#include <random>
#include <utility>
#include <vector>

#include "olvex/core/native_file.h"

#ifdef _WIN32
#include "win/unique.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace olvex {

namespace {

// What an append writes: a line end first when the file's last byte (last)
// ends no line, so every append starts on a line of its own.
std::vector<std::uint8_t> OnALineOfItsOwn(std::uint8_t last, std::span<const std::uint8_t> bytes) {
    // Two more bytes are reserved for a possible CR LF in front.
    std::vector<std::uint8_t> text;
    text.reserve(bytes.size() + 2);
    // A last byte of '\n' covers both an empty file (callers pass '\n' then) and a file ending in
    // CR LF. Example: a file ending "abc" and bytes "x\r\n" give "\r\nx\r\n"; a file ending
    // "abc\r\n" gives "x\r\n" unchanged.
    if (last != '\n') {
        text.push_back('\r');
        text.push_back('\n');
    }
    text.insert(text.end(), bytes.begin(), bytes.end());
    return text;
}

}  // namespace

#ifdef _WIN32

namespace {

// Moves the handle's file pointer to offset bytes from the start.
bool SeekHandle(HANDLE handle, std::uint64_t offset) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(handle, to, nullptr, FILE_BEGIN) != 0;
}

}  // namespace

std::optional<std::uint64_t> SizeOf(HANDLE handle) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle, &size))
        return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
}

// Reads in a loop because one ReadFile may return less than asked; a read of 0 bytes is the end of
// the file, so the count can be less than the buffer, and a failure anywhere gives nullopt and
// loses the count.
std::optional<std::size_t> ReadUpTo(HANDLE handle, std::uint64_t offset,
                                    std::span<std::uint8_t> buffer) {
    if (!SeekHandle(handle, offset))
        return std::nullopt;
    std::size_t done = 0;
    while (done < buffer.size()) {
        const std::size_t left = buffer.size() - done;
        // At most 0x40000000 bytes (1 GiB) per call, so the length always fits the DWORD that
        // ReadFile takes.
        const DWORD want = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
        DWORD got = 0;
        if (!ReadFile(handle, buffer.data() + done, want, &got, nullptr))
            return std::nullopt;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

bool WriteAll(HANDLE handle, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t left = bytes.size() - done;
        const DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
        DWORD wrote = 0;
        // A write that reports 0 bytes counts as failure; otherwise the loop would never end.
        if (!WriteFile(handle, bytes.data() + done, chunk, &wrote, nullptr) || wrote == 0)
            return false;
        done += wrote;
    }
    return true;
}

// UniqueHandle closes the handle when impl_ is reset or destroyed.
struct InputFile::Impl {
    win::UniqueHandle handle;
};

// Any file already open is closed first. Sharing read only means the open fails while another
// handle writes to the file, and no one can open it for writing while this handle stays open.
bool InputFile::Open(const std::string& path) {
    Close();
    win::UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return false;
    // impl_ is set only on success, so IsOpen is false after a failed Open.
    impl_ = std::make_unique<Impl>();
    impl_->handle = std::move(file);
    return true;
}

std::optional<std::uint64_t> InputFile::Size() const {
    if (!IsOpen())
        return std::nullopt;
    return SizeOf(impl_->handle.get());
}

bool InputFile::Seek(std::uint64_t offset) {
    if (!IsOpen())
        return false;
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(impl_->handle.get(), to, nullptr, FILE_BEGIN) != 0;
}

// A single ReadFile: it may return fewer bytes than asked, and 0 at the end of the file; ReadFull
// loops over it.
std::optional<std::size_t> InputFile::Read(std::span<std::uint8_t> buffer) {
    if (!IsOpen())
        return std::nullopt;
    const DWORD want =
        buffer.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(buffer.size());
    DWORD got = 0;
    if (!ReadFile(impl_->handle.get(), buffer.data(), want, &got, nullptr))
        return std::nullopt;
    return got;
}

struct OutputFile::Impl {
    win::UniqueHandle handle;
};

// A share mode of 0 keeps every other opener out until Close. With kNew an existing file gives
// kExists, which CreateUniqueSibling takes as a cue to try another name.
FileError OutputFile::Create(const std::string& path, CreateMode mode) {
    impl_.reset();
    win::UniqueHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                       mode == CreateMode::kNew ? CREATE_NEW : CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = GetLastError();
        // Both codes are read as the file being there already; every other error is kWriteFailed.
        return (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
                   ? FileError::kExists
                   : FileError::kWriteFailed;
    }
    impl_ = std::make_unique<Impl>();
    impl_->handle = std::move(file);
    return FileError::kNone;
}

FileError OutputFile::Write(std::span<const std::uint8_t> bytes) {
    if (!IsOpen() || !WriteAll(impl_->handle.get(), bytes))
        return FileError::kWriteFailed;
    return FileError::kNone;
}

FileError OutputFile::Seek(std::uint64_t offset) {
    if (!IsOpen())
        return FileError::kWriteFailed;
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(impl_->handle.get(), to, nullptr, FILE_BEGIN) ? FileError::kNone
                                                                          : FileError::kWriteFailed;
}

// Cuts the file at the current file pointer, so Seek first decides the new length.
FileError OutputFile::TruncateHere() {
    if (!IsOpen() || !SetEndOfFile(impl_->handle.get()))
        return FileError::kWriteFailed;
    return FileError::kNone;
}

FileError OutputFile::Flush() {
    if (!IsOpen() || !FlushFileBuffers(impl_->handle.get()))
        return FileError::kWriteFailed;
    return FileError::kNone;
}

FileError OutputFile::Close() {
    if (!IsOpen())
        return FileError::kNone;
    // Closed by hand because its answer counts: a close that fails is a
    // failed write.
    const bool ok = CloseHandle(impl_->handle.release()) != 0;
    impl_.reset();
    return ok ? FileError::kNone : FileError::kWriteFailed;
}

// The existing target is replaced, and with write-through the call returns only once the move is
// flushed to disk.
bool MoveFileReplacing(const std::string& from, const std::string& to) {
    return MoveFileExA(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

FileError AppendToFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    // Append access alone (no FILE_WRITE_DATA) makes every write land at the
    // end of the file. Wine does not make such a write atomic against another
    // appender, so appenders also take turns on a lock of one byte far past
    // any data (reads and writes of the data never meet it).
    win::UniqueHandle file(CreateFileA(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return FileError::kWriteFailed;
    const HANDLE h = file.get();
    OVERLAPPED lock_at = {};
    // Together the two halves make the offset 0x7FFFFFFFFFFFFFFE, the same byte the POSIX branch
    // locks.
    lock_at.Offset = 0xFFFFFFFEu;
    lock_at.OffsetHigh = 0x7FFFFFFFu;
    // If the lock cannot be taken the writes go ahead without it; locked makes sure only a lock
    // that was taken is released.
    const bool locked = LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &lock_at) != 0;
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const std::size_t left = bytes.size() - done;
        const DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
        DWORD wrote = 0;
        // A short write stops the loop as a failure; the bytes it did write are counted but stay
        // in the file.
        ok = WriteFile(h, bytes.data() + done, chunk, &wrote, nullptr) && wrote == chunk;
        done += wrote;
    }
    if (locked)
        UnlockFileEx(h, 0, 1, 0, &lock_at);
    // Closed by hand because its answer counts: a close that fails is a
    // failed write.
    ok = (CloseHandle(file.release()) != 0) && ok;
    return ok ? FileError::kNone : FileError::kWriteFailed;
}

// Opens or creates the file; unlike AppendToFile it can report kNoSpace, and it leaves nothing of
// a failed write behind.
FileError AppendLinesToFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    // Read and write access (not append-only): the last byte is looked at,
    // and a failed write is cut off again. The offset is taken under the
    // appenders' lock, so it stays the end of the file until the lock goes.
    win::UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return GetLastError() == ERROR_DISK_FULL ? FileError::kNoSpace : FileError::kWriteFailed;
    const HANDLE h = file.get();
    OVERLAPPED lock_at = {};
    lock_at.Offset = 0xFFFFFFFEu;
    lock_at.OffsetHigh = 0x7FFFFFFFu;
    const bool locked = LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &lock_at) != 0;
    FileError result = FileError::kNone;
    // The size is read only after the lock is held, so no other appender can move the end between
    // here and the write.
    const auto size = SizeOf(h);
    if (!size) {
        result = FileError::kWriteFailed;
    } else if (!bytes.empty()) {
        // Starts as '\n' so an empty file gets no line end in front.
        std::uint8_t last = '\n';
        // If the last byte cannot be read the result is kWriteFailed and the write below is
        // skipped.
        if (*size > 0 && ReadUpTo(h, *size - 1, std::span(&last, 1)).value_or(0) != 1)
            result = FileError::kWriteFailed;
        const std::vector<std::uint8_t> text = OnALineOfItsOwn(last, bytes);
        if (result == FileError::kNone) {
            DWORD error = ERROR_SUCCESS;
            // The seek to the size is explicit because ReadUpTo moved the file pointer, and in an
            // empty file never read it stays at 0.
            if (!SeekHandle(h, *size) || !WriteAll(h, text)) {
                error = GetLastError();
                // Both disk-full codes mean kNoSpace; any other failure means kWriteFailed.
                result = error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL
                             ? FileError::kNoSpace
                             : FileError::kWriteFailed;
            }
            // Whatever part of a failed write landed goes again.
            if (result != FileError::kNone && SeekHandle(h, *size))
                SetEndOfFile(h);
        }
    }
    // The lock is let go before the close, while the handle is still valid.
    if (locked)
        UnlockFileEx(h, 0, 1, 0, &lock_at);
    // Closed by hand because its answer counts: a close that fails is a
    // failed write.
    if (!CloseHandle(file.release()) && result == FileError::kNone)
        result = FileError::kWriteFailed;
    return result;
}

// False for a directory and for a path that cannot be read, true only for something that is not a
// directory.
bool FileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool RemoveFile(const std::string& path) {
    return DeleteFileA(path.c_str()) != 0;
}

// FindFirstFileA reports the name as it is stored on disk, so a path that reaches a file by
// another case or alias gets back the stored spelling of its last part.
std::optional<std::string> StoredFileName(const std::string& path) {
    // A wildcard would make the search below match other files.
    if (path.find_first_of("*?") != std::string::npos)
        return std::nullopt;
    WIN32_FIND_DATAA found{};
    const win::UniqueFind search(FindFirstFileA(path.c_str(), &found));
    if (!search)
        return std::nullopt;
    return std::string(found.cFileName);
}

// True for directories too, unlike FileExists.
bool PathExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

struct SharedFile::Impl {
    win::UniqueHandle handle;
};

// Sharing read, write and delete lets other processes open, write, rename or delete the file while
// this handle is open. With create the file is made when missing.
bool SharedFile::Open(const std::string& path, Access access, bool create) {
    Close();
    const DWORD rights = access == Access::kReadWrite ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    win::UniqueHandle file(
        CreateFileA(path.c_str(), rights, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return false;
    // GetLastError is read before any other call can change it; after OPEN_ALWAYS it says whether
    // the file was there already.
    created_ = create && GetLastError() != ERROR_ALREADY_EXISTS;
    impl_ = std::make_unique<Impl>();
    impl_->handle = std::move(file);
    BY_HANDLE_FILE_INFORMATION info;
    // A directory opened by the same call is refused; Close also resets created_.
    if (!GetFileInformationByHandle(impl_->handle.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        Close();
        return false;
    }
    return true;
}

std::optional<std::uint64_t> SharedFile::Size() const {
    if (!IsOpen())
        return std::nullopt;
    return SizeOf(impl_->handle.get());
}

std::optional<std::size_t> SharedFile::ReadAt(std::uint64_t offset,
                                              std::span<std::uint8_t> buffer) {
    if (!IsOpen())
        return std::nullopt;
    return ReadUpTo(impl_->handle.get(), offset, buffer);
}

// Seeks and then writes, so the shared file pointer is left just after the bytes written.
bool SharedFile::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    return IsOpen() && SeekHandle(impl_->handle.get(), offset) &&
           WriteAll(impl_->handle.get(), bytes);
}

// SetEndOfFile at the new size either grows or shrinks the file to it.
bool SharedFile::Resize(std::uint64_t size) {
    return IsOpen() && SeekHandle(impl_->handle.get(), size) &&
           SetEndOfFile(impl_->handle.get()) != 0;
}

bool SharedFile::Flush() {
    return IsOpen() && FlushFileBuffers(impl_->handle.get()) != 0;
}

#else

std::optional<std::uint64_t> SizeOf(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

// pread reads at an offset without moving the file offset; an interrupted read is tried again, and
// 0 bytes ends the loop at the end of the file.
std::optional<std::size_t> ReadUpTo(int fd, std::uint64_t offset, std::span<std::uint8_t> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t got = ::pread(fd, buffer.data() + done, buffer.size() - done,
                                    static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

// A write cut off by a signal is tried again; a write of 0 bytes counts as failure, so the loop
// always ends.
bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// The destructor closes a valid fd, so resetting impl_ closes the file.
struct InputFile::Impl {
    int fd = -1;
    ~Impl() {
        if (fd >= 0)
            ::close(fd);
    }
};

// Opening a directory read-only succeeds on POSIX, so fstat is what refuses it, as Windows refuses
// it at open.
bool InputFile::Open(const std::string& path) {
    Close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    impl_ = std::make_unique<Impl>();
    impl_->fd = fd;
    return true;
}

std::optional<std::uint64_t> InputFile::Size() const {
    if (!IsOpen())
        return std::nullopt;
    return SizeOf(impl_->fd);
}

bool InputFile::Seek(std::uint64_t offset) {
    if (!IsOpen())
        return false;
    return ::lseek(impl_->fd, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

std::optional<std::size_t> InputFile::Read(std::span<std::uint8_t> buffer) {
    if (!IsOpen())
        return std::nullopt;
    // Loops only to retry after EINTR; one successful read returns at once, even when it is short.
    for (;;) {
        const ssize_t got = ::read(impl_->fd, buffer.data(), buffer.size());
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            return std::nullopt;
    }
}

struct OutputFile::Impl {
    int fd = -1;
    ~Impl() {
        if (fd >= 0)
            ::close(fd);
    }
};

// New files get mode 0644 before the umask; with kNew, O_EXCL turns an existing file into EEXIST,
// that is kExists, and kReplace truncates.
FileError OutputFile::Create(const std::string& path, CreateMode mode) {
    impl_.reset();
    const int flags =
        O_WRONLY | O_CREAT | O_CLOEXEC | (mode == CreateMode::kNew ? O_EXCL : O_TRUNC);
    const int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0)
        return errno == EEXIST ? FileError::kExists : FileError::kWriteFailed;
    impl_ = std::make_unique<Impl>();
    impl_->fd = fd;
    return FileError::kNone;
}

FileError OutputFile::Write(std::span<const std::uint8_t> bytes) {
    if (!IsOpen() || !WriteAll(impl_->fd, bytes))
        return FileError::kWriteFailed;
    return FileError::kNone;
}

FileError OutputFile::Seek(std::uint64_t offset) {
    if (!IsOpen() || ::lseek(impl_->fd, static_cast<off_t>(offset), SEEK_SET) < 0)
        return FileError::kWriteFailed;
    return FileError::kNone;
}

// The current offset becomes the new length, like SetEndOfFile on Windows.
FileError OutputFile::TruncateHere() {
    if (!IsOpen())
        return FileError::kWriteFailed;
    const off_t here = ::lseek(impl_->fd, 0, SEEK_CUR);
    if (here < 0 || ::ftruncate(impl_->fd, here) != 0)
        return FileError::kWriteFailed;
    return FileError::kNone;
}

FileError OutputFile::Flush() {
    if (!IsOpen() || ::fsync(impl_->fd) != 0)
        return FileError::kWriteFailed;
    return FileError::kNone;
}

// fd is set to -1 before the reset so the Impl destructor does not close it a second time.
FileError OutputFile::Close() {
    if (!IsOpen())
        return FileError::kNone;
    const bool ok = ::close(impl_->fd) == 0;
    impl_->fd = -1;
    impl_.reset();
    return ok ? FileError::kNone : FileError::kWriteFailed;
}

// rename replaces the target in one step; a folder that cannot be opened or synced is ignored, so
// true means only that the rename happened.
bool MoveFileReplacing(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0)
        return false;
    // The rename itself must reach the disk too: sync the folder entry.
    const auto slash = to.find_last_of('/');
    // The folder keeps its trailing slash: "/a/b/c.dat" gives "/a/b/", and a bare name gives ".".
    const std::string folder = slash == std::string::npos ? "." : to.substr(0, slash + 1);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return true;
}

// O_APPEND makes every write land at the end of the file; here no lock is taken.
FileError AppendToFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return FileError::kWriteFailed;
    bool ok = WriteAll(fd, bytes);
    ok = (::close(fd) == 0) && ok;
    return ok ? FileError::kNone : FileError::kWriteFailed;
}

FileError AppendLinesToFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    // Read and write access, because the last byte is read and a failed write is cut off again.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno == ENOSPC ? FileError::kNoSpace : FileError::kWriteFailed;
    // Appenders take turns on a lock of one byte far past any data, as on
    // Windows: the offset read under it stays the end of the file.
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0x7FFFFFFFFFFFFFFE;
    lock.l_len = 1;
    // F_SETLKW waits for the lock and is retried after EINTR; any other error leaves the file
    // unlocked and the append goes on.
    while (::fcntl(fd, F_SETLKW, &lock) != 0 && errno == EINTR) {
    }
    FileError result = FileError::kNone;
    const auto size = SizeOf(fd);
    if (!size) {
        result = FileError::kWriteFailed;
    } else if (!bytes.empty()) {
        std::uint8_t last = '\n';
        if (*size > 0 && ReadUpTo(fd, *size - 1, std::span(&last, 1)).value_or(0) != 1)
            result = FileError::kWriteFailed;
        const std::vector<std::uint8_t> text = OnALineOfItsOwn(last, bytes);
        std::size_t done = 0;
        while (result == FileError::kNone && done < text.size()) {
            // pwrite writes at the size read under the lock plus what is done, and does not depend
            // on the file offset.
            const ssize_t wrote = ::pwrite(fd, text.data() + done, text.size() - done,
                                           static_cast<off_t>(*size + done));
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0)
                result = wrote < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)
                             ? FileError::kNoSpace
                             : FileError::kWriteFailed;
            else
                done += static_cast<std::size_t>(wrote);
        }
        // Whatever part of a failed write landed goes again.
        if (result != FileError::kNone && done > 0)
            while (::ftruncate(fd, static_cast<off_t>(*size)) != 0 && errno == EINTR) {
            }
    }
    lock.l_type = F_UNLCK;
    ::fcntl(fd, F_SETLK, &lock);
    if (::close(fd) != 0 && result == FileError::kNone)
        result = FileError::kWriteFailed;
    return result;
}

// True only for regular files, so directories and devices give false.
bool FileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool RemoveFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

std::optional<std::string> StoredFileName(const std::string& path) {
    // No aliases here: a file has the name it is reached by.
    if (path.find_first_of("*?") != std::string::npos || !PathExists(path))
        return std::nullopt;
    const auto slash = path.find_last_of('/');
    // The part after the last slash, or the whole path when it has none.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool PathExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

struct SharedFile::Impl {
    int fd = -1;
    ~Impl() {
        if (fd >= 0)
            ::close(fd);
    }
};

// With create, an O_EXCL open is tried first, so made is true only when this very call created the
// file; if it exists, the plain open below takes it.
bool SharedFile::Open(const std::string& path, Access access, bool create) {
    Close();
    const int mode = access == Access::kReadWrite ? O_RDWR : O_RDONLY;
    int fd = -1;
    bool made = false;
    if (create) {
        fd = ::open(path.c_str(), mode | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        made = fd >= 0;
    }
    // Used for create set to false, and when the exclusive create found the file there already.
    if (fd < 0)
        fd = ::open(path.c_str(), mode | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    impl_ = std::make_unique<Impl>();
    impl_->fd = fd;
    // Set only once every check has passed, so a refused directory never counts as created.
    created_ = made;
    return true;
}

std::optional<std::uint64_t> SharedFile::Size() const {
    if (!IsOpen())
        return std::nullopt;
    return SizeOf(impl_->fd);
}

std::optional<std::size_t> SharedFile::ReadAt(std::uint64_t offset,
                                              std::span<std::uint8_t> buffer) {
    if (!IsOpen())
        return std::nullopt;
    return ReadUpTo(impl_->fd, offset, buffer);
}

// pwrite writes at offset plus what is done, leaves the file offset where it is, and retries after
// EINTR.
bool SharedFile::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (!IsOpen())
        return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::pwrite(impl_->fd, bytes.data() + done, bytes.size() - done,
                                       static_cast<off_t>(offset + done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

bool SharedFile::Resize(std::uint64_t size) {
    return IsOpen() && ::ftruncate(impl_->fd, static_cast<off_t>(size)) == 0;
}

bool SharedFile::Flush() {
    return IsOpen() && ::fsync(impl_->fd) == 0;
}

#endif

// Defined here, where Impl is a complete type, because the unique_ptr to it has to see the whole
// type to destroy it.
InputFile::InputFile() = default;
InputFile::~InputFile() = default;
InputFile::InputFile(InputFile&&) noexcept = default;
InputFile& InputFile::operator=(InputFile&&) noexcept = default;

OutputFile::OutputFile() = default;
OutputFile::~OutputFile() = default;
OutputFile::OutputFile(OutputFile&&) noexcept = default;
OutputFile& OutputFile::operator=(OutputFile&&) noexcept = default;

bool OutputFile::IsOpen() const {
    return impl_ != nullptr;
}

bool InputFile::IsOpen() const {
    return impl_ != nullptr;
}
void InputFile::Close() {
    impl_.reset();
}

SharedFile::SharedFile() = default;
SharedFile::~SharedFile() = default;
SharedFile::SharedFile(SharedFile&&) noexcept = default;
SharedFile& SharedFile::operator=(SharedFile&&) noexcept = default;

bool SharedFile::IsOpen() const {
    return impl_ != nullptr;
}
// False once the file is closed, whatever Open found.
bool SharedFile::Created() const {
    return IsOpen() && created_;
}
void SharedFile::Close() {
    impl_.reset();
    created_ = false;
}

// Calls Read until the buffer is full or a read gives 0 bytes, so a count below the buffer size
// means the end of the file was reached.
std::optional<std::size_t> InputFile::ReadFull(std::span<std::uint8_t> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const auto got = Read(buffer.subspan(done));
        if (!got)
            return std::nullopt;
        if (*got == 0)
            break;
        done += *got;
    }
    return done;
}

// Moves the read position to offset first, so later Read calls go on from where this one stopped.
std::optional<std::size_t> InputFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) {
    if (!Seek(offset))
        return std::nullopt;
    return ReadFull(buffer);
}

// Any failure to open is reported as kNotFound; a file over max_bytes is kTooLarge; a read that
// ends short is kReadFailed with no bytes kept.
FileBytes ReadWholeFile(const std::string& path, std::uint64_t max_bytes) {
    FileBytes result;
    InputFile file;
    if (!file.Open(path)) {
        result.error = FileError::kNotFound;
        return result;
    }
    const auto size = file.Size();
    if (!size) {
        result.error = FileError::kReadFailed;
        return result;
    }
    // Sizes of 4 GiB and more are refused whatever max_bytes says, so any size accepted fits
    // std::size_t even where that is 32 bits.
    if (*size > max_bytes || *size >= 0x100000000ull) {
        result.error = FileError::kTooLarge;
        return result;
    }
    result.bytes.resize(static_cast<std::size_t>(*size));
    const auto got = file.ReadFull(result.bytes);
    // A file that shrank after its size was read gives a short count and so counts as a failed
    // read.
    if (!got || *got != result.bytes.size()) {
        result.bytes.clear();
        result.error = FileError::kReadFailed;
    }
    return result;
}

// Tries up to 16 names of the form path + ".1a2b3c4d.tmp"; a name that exists leads to another
// try, and any other error ends the search at once. On success out holds the new file, open for
// writing.
std::optional<std::string> CreateUniqueSibling(const std::string& path, OutputFile& out) {
    // One generator per thread, seeded once, so threads never share its state.
    thread_local std::mt19937 generator{std::random_device{}()};
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[16];
        // ".%08x.tmp" is 13 characters plus the terminator, which fits the 16 bytes of suffix.
        std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(generator()));
        std::string name = path + suffix;
        const FileError created = out.Create(name, CreateMode::kNew);
        if (created == FileError::kNone)
            return name;
        if (created != FileError::kExists)
            return std::nullopt;
    }
    return std::nullopt;
}

FileError WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes,
                         bool atomic) {
    OutputFile out;
    std::string target = path;
    if (atomic) {
        auto sibling = CreateUniqueSibling(path, out);
        if (!sibling)
            return FileError::kWriteFailed;
        target = std::move(*sibling);
    } else if (out.Create(path, CreateMode::kReplace) != FileError::kNone) {
        return FileError::kWriteFailed;
    }
    bool ok = out.Write(bytes) == FileError::kNone;
    // Flush runs only after a good write, but Close runs in every case, so the handle is always
    // released.
    ok = ok && out.Flush() == FileError::kNone;
    ok = out.Close() == FileError::kNone && ok;
    // The temporary file replaces the target only after it was written, flushed and closed without
    // error.
    if (ok && atomic)
        ok = MoveFileReplacing(target, path);
    if (!ok) {
        // Without atomic the target is the file at path itself, already truncated by Create, so a
        // failed write removes it entirely.
        RemoveFile(target);
        return FileError::kWriteFailed;
    }
    return FileError::kNone;
}

}  // namespace olvex
