/*
 * Wraps one Win32 handle. Open picks access and disposition from the mode, and each read, write
 * and resize first seeks from the file's start, so no call depends on where an earlier one left
 * the file pointer. On a closed file the seek fails, so does the call.
 */
#include "setup/core/setup_file.h"

#include "setup/core/win_text.h"

namespace olvex::setup {

bool SetupFile::Open(const std::u16string& path, Mode mode) {
    // Closing first means a failed open leaves the object closed, not still on the earlier file.
    Close();
    DWORD access = GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    if (mode == kWrite) {
        access = GENERIC_WRITE;
        disposition = CREATE_ALWAYS;
    } else if (mode == kReadWrite) {
        access = GENERIC_READ | GENERIC_WRITE;
        disposition = OPEN_ALWAYS;
    }
    // FILE_SHARE_READ lets others read while setup holds the file, but not write or delete it.
    handle_.reset(CreateFileW(W(path), access, FILE_SHARE_READ, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    return is_open();
}

bool SetupFile::Seek(uint64_t offset) {
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(offset);
    return is_open() && SetFilePointerEx(handle_.get(), position, nullptr, FILE_BEGIN);
}

bool SetupFile::ReadAt(uint64_t offset, void* buffer, DWORD size, DWORD& read) {
    // Reset first so read is 0 when the seek fails before ReadFile runs.
    read = 0;
    return Seek(offset) && ReadFile(handle_.get(), buffer, size, &read, nullptr);
}

bool SetupFile::WriteAt(uint64_t offset, const void* buffer, DWORD size) {
    DWORD written = 0;
    // A short write counts as failure.
    return Seek(offset) && WriteFile(handle_.get(), buffer, size, &written, nullptr) &&
           written == size;
}

bool SetupFile::GetSize(uint64_t& size) {
    LARGE_INTEGER value{};
    if (!is_open() || !GetFileSizeEx(handle_.get(), &value)) {
        size = 0;
        return false;
    }
    size = static_cast<uint64_t>(value.QuadPart);
    return true;
}

bool SetupFile::SetSize(uint64_t size) {
    // SetSize(100) seeks to 100 and SetEndOfFile cuts or extends the file there.
    return Seek(size) && SetEndOfFile(handle_.get());
}

}  // namespace olvex::setup
