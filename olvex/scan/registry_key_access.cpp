/*
 * Lets the scan open a registry key that refuses its user. OpenKeyGrantingAccess first tries a
 * plain open. Only when that open gives ERROR_ACCESS_DENIED does a CRegistryKeyAccess put an allow
 * entry for the process token's user at the head of the key's DACL, after which the key is opened
 * again. Grant saves the key's DACL bytes and keeps the key open with READ_CONTROL | WRITE_DAC.
 * Restore writes those saved bytes back and closes the key, and the destructor calls Restore, so
 * destroying the object puts the key back. Grant returns at once while a grant is held, and
 * Restore returns at once when none is held.
 */
#include "olvex/scan/registry_key_access.h"

#include <algorithm>
#include <utility>

#include "olvex/scan/user_hives.h"
#include "win/unique.h"

namespace olvex {
namespace {

// Everything, generic and specific: the rights the scan's check could need.
constexpr ACCESS_MASK kGrantedRights = 0x101FFFFF;

// The error becomes the thread's last-error value before the message is built, and the text goes
// only to the debugger output.
void Diagnose(const char* what, LONG error) {
    SetLastError(static_cast<DWORD>(error));
    OutputDebugStringA((what + FormatLastErrorMessage()).c_str());
}

// The key's DACL part of its security descriptor, self-relative.
LONG ReadDacl(HKEY key, std::vector<BYTE>& descriptor) {
    // The first call passes no buffer and only reports the size. The loop retries while the
    // descriptor grew between calls, at most four times, and returns what the last call gave, so a
    // DACL that keeps growing ends with ERROR_INSUFFICIENT_BUFFER.
    DWORD size = 0;
    LONG error = RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size);
    for (int attempt = 0; attempt < 4 && error == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
        descriptor.assign(size, 0);
        error = RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor.data(), &size);
    }
    return error;
}

// A copy of `old_dacl` (or an empty one) with an allow entry for `sid` first.
LONG BuildGrantDacl(const ACL* old_dacl, PSID sid, std::vector<BYTE>& out) {
    // With no old DACL the size stays at a bare ACL header, so the result holds only the new
    // entry.
    ACL_SIZE_INFORMATION info{};
    info.AclBytesInUse = sizeof(ACL);
    if (old_dacl &&
        !GetAclInformation(const_cast<ACL*>(old_dacl), &info, sizeof(info), AclSizeInformation)) {
        return static_cast<LONG>(GetLastError());
    }
    // ACCESS_ALLOWED_ACE already counts the SID's first DWORD, so that DWORD is taken off before
    // the full SID length is added. For example, a 28-byte user SID gives 12 - 4 + 28 = 36 bytes.
    const DWORD entry = sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sid);
    const DWORD size = info.AclBytesInUse + entry;
    out.assign(size, 0);
    auto* acl = reinterpret_cast<ACL*>(out.data());
    // The new entry goes first and has no inherit flags, so it is checked ahead of any deny entry
    // and is not passed on to subkeys.
    if (!InitializeAcl(acl, size, ACL_REVISION) ||
        !AddAccessAllowedAceEx(acl, ACL_REVISION, 0, kGrantedRights, sid)) {
        return static_cast<LONG>(GetLastError());
    }
    // The old entries follow as they are, in one block.
    if (old_dacl && info.AceCount > 0) {
        void* first = nullptr;
        // AddAce with MAXDWORD appends. All old entries are copied as one block, from the first
        // ACE through the in-use bytes minus the header. The higher of the two revisions is used
        // so that the old entries are still accepted.
        if (!GetAce(const_cast<ACL*>(old_dacl), 0, &first) ||
            !AddAce(acl, std::max<DWORD>(old_dacl->AclRevision, ACL_REVISION), MAXDWORD, first,
                    info.AclBytesInUse - sizeof(ACL))) {
            return static_cast<LONG>(GetLastError());
        }
    }
    return ERROR_SUCCESS;
}

}  // namespace

// The SID is copied out because it points into `buffer`, which is freed at return. The first
// GetTokenInformation only reports the size, so a size of 0 means that call failed outright.
std::optional<std::vector<BYTE>> ProcessUserSid() {
    win::UniqueHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) {
        return std::nullopt;
    }
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
        return std::nullopt;
    }
    PSID sid = reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid;
    if (!IsValidSid(sid)) {
        return std::nullopt;
    }
    const auto* bytes = static_cast<const BYTE*>(sid);
    return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
}

CRegistryKeyAccess::CRegistryKeyAccess(HKEY root, std::string path)
    : root_(root), path_(std::move(path)) {}

CRegistryKeyAccess::~CRegistryKeyAccess() {
    Restore();
}

LONG CRegistryKeyAccess::Grant() {
    if (granted_) {
        return ERROR_SUCCESS;
    }
    if (path_.empty()) {
        return ERROR_INVALID_PARAMETER;
    }
    // If the last error is ERROR_SUCCESS, ERROR_INVALID_SID is returned instead, so a failed
    // lookup never reads as success.
    auto sid = ProcessUserSid();
    if (!sid) {
        const DWORD error = GetLastError();
        Diagnose("ERROR DETERMINING USER'S SID:  ", static_cast<LONG>(error));
        return error != ERROR_SUCCESS ? static_cast<LONG>(error) : ERROR_INVALID_SID;
    }
    // The key is opened only to read and change its security, so this needs WRITE_DAC even where
    // reading is refused. A missing key gives ERROR_FILE_NOT_FOUND here.
    LONG error = RegistryKey::Open(root_, path_, READ_CONTROL | WRITE_DAC, key_);
    if (error == ERROR_SUCCESS) {
        error = ReadDacl(key_.handle(), saved_);
    }
    if (error != ERROR_SUCCESS) {
        Diagnose("GetKeySecurity Error:  ", error);
        key_.Close();
        return error;
    }
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    ACL* old_dacl = nullptr;
    // old_dacl points into saved_, which must stay unchanged until the new DACL is built. A
    // descriptor with no DACL passes null, so the new DACL holds only the allow entry.
    if (!GetSecurityDescriptorDacl(saved_.data(), &present, &old_dacl, &defaulted)) {
        error = static_cast<LONG>(GetLastError());
    }
    std::vector<BYTE> dacl;
    if (error == ERROR_SUCCESS) {
        error = BuildGrantDacl(present ? old_dacl : nullptr, sid->data(), dacl);
    }
    if (error != ERROR_SUCCESS) {
        Diagnose("Building the new DACL: Error:  ", error);
        key_.Close();
        return error;
    }
    // With only DACL_SECURITY_INFORMATION, owner and group are left as they are. saved_ keeps the
    // original DACL with its control bits for Restore.
    SECURITY_DESCRIPTOR descriptor{};
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&descriptor, TRUE, reinterpret_cast<ACL*>(dacl.data()), FALSE);
    error = RegSetKeySecurity(key_.handle(), DACL_SECURITY_INFORMATION, &descriptor);
    if (error != ERROR_SUCCESS) {
        Diagnose("For New DACL: SetKeySecurity Error:  ", error);
        key_.Close();
        return error;
    }
    granted_ = true;
    return ERROR_SUCCESS;
}

LONG CRegistryKeyAccess::Restore() {
    if (!granted_) {
        return ERROR_SUCCESS;
    }
    // saved_ is self-relative and can be passed as it is. On failure granted_ stays true and the
    // key stays open, so a later Restore or the destructor tries again.
    const LONG error = RegSetKeySecurity(key_.handle(), DACL_SECURITY_INFORMATION, saved_.data());
    if (error != ERROR_SUCCESS) {
        Diagnose("For Old DACL: SetKeySecurity Error:  ", error);
        return error;
    }
    granted_ = false;
    saved_.clear();
    key_.Close();
    return ERROR_SUCCESS;
}

GrantedKey OpenKeyGrantingAccess(HKEY root, const std::string& path, REGSAM access, LONG& error) {
    GrantedKey result;
    error = RegistryKey::Open(root, path, access, result.key);
    if (error != ERROR_ACCESS_DENIED) {
        return result;
    }
    result.access = std::make_unique<CRegistryKeyAccess>(root, path);
    if (result.access->Grant() != ERROR_SUCCESS) {
        result.access.reset();
        return result;
    }
    error = RegistryKey::Open(root, path, access, result.key);
    if (error != ERROR_SUCCESS) {
        // The grant did not help: put the key back at once.
        result.access.reset();
        // The caller sees the original refusal, not the error from the second open.
        error = ERROR_ACCESS_DENIED;
    }
    return result;
}

}  // namespace olvex
