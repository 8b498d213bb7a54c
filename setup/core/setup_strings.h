// The setup messages by their string ids, and the English texts that the
// setup resources carry for them (setup_strings.inc).
#pragma once

#include <cstdint>
#include <string_view>

namespace olvex::setup {

namespace msg {
// Messages the setup core itself writes; the operations and product
// handlers name theirs by number where they use them.
inline constexpr uint32_t kComponentTooOld = 25008;
inline constexpr uint32_t kFolderNotWritable = 25016;
inline constexpr uint32_t kDestinationRefused = 25025;
inline constexpr uint32_t kCopyFailed = 25033;
inline constexpr uint32_t kProgramGroupRefused = 25047;
inline constexpr uint32_t kProgramGroupTooLong = 25048;
// A value read back that setup does not follow: a folder, an engine, an
// uninstall command, a clean-up command; what stays in a folder.
inline constexpr uint32_t kReadBackFolderRefused = 25054;
inline constexpr uint32_t kReadBackEngineRefused = 25055;
inline constexpr uint32_t kReadBackCommandRefused = 25056;
inline constexpr uint32_t kCleanupCommandReplaced = 25057;
inline constexpr uint32_t kFolderKept = 25058;
// The engine's registration mended by an install or repair: a user's own
// classes of the engine removed, a foreign DLL's registration replaced, or
// the product's engine still not registered afterwards.
inline constexpr uint32_t kUserEngineClassesRemoved = 25059;
inline constexpr uint32_t kForeignEngineReplaced = 25060;
inline constexpr uint32_t kEngineNotRegistered = 25061;
inline constexpr uint32_t kSetupStarted = 25501;
inline constexpr uint32_t kSetupFinished = 25502;
inline constexpr uint32_t kValueLabel = 25504;
inline constexpr uint32_t kWarningWord = 25505;
inline constexpr uint32_t kErrorWord = 25506;
inline constexpr uint32_t kUserSessions = 25507;
inline constexpr uint32_t kTrustListEntry = 25515;
inline constexpr uint32_t kFolderCreation = 25516;
inline constexpr uint32_t kVersionUnreadable = 25519;
inline constexpr uint32_t kBadArgument = 25520;
inline constexpr uint32_t kCallFailed = 25521;
inline constexpr uint32_t kLookupFailed = 25522;
inline constexpr uint32_t kRegistryValueNotWritten = 25524;
inline constexpr uint32_t kRegistryKeyNotCreated = 25525;
inline constexpr uint32_t kArgumentTooLong = 25551;
}  // namespace msg

// The English text of a setup message; empty for an id the table lacks.
std::u16string_view EnglishSetupString(uint32_t id);

}  // namespace olvex::setup
