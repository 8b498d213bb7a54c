// The client programs' install-folder rule from hostile bytes: the product
// key's "InstallPath" (and the suite key's "Path") as the programs read them,
// against a machine whose folders the input names too. A value is taken only
// as the program's own folder or the folder the product's package recorded
// (the suite's folder only where it holds the suite's program), in a plain
// full path that the rule changes no further, never as a folder the system
// keeps nor one above it (but for the program's own); anything else is
// refused with a reason. Half of the runs read the bytes in a double-byte
// code page.
//
// Input: a byte of switches, then the value, the package's folder and the
// program's own folder, apart by NUL bytes (the last two may be missing).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "client/common/install_folder.h"
#include "olvex/core/full_path.h"

namespace {

// Stops the run at the first broken promise, saying where.
void Check(bool condition, int line = __builtin_LINE()) {
    if (!condition) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}

const std::vector<olvex::ReservedFolder>& Reserved() {
    static const std::vector<olvex::ReservedFolder> folders = {
        {"C:\\WINDOWS", "the Windows folder"},
        {"C:\\WINDOWS\\system32", "the system folder"},
        {"C:\\Program Files", "the Program Files folder"},
        {"C:\\Program Files\\Common Files", "the common program-files folder"},
        {"C:\\Documents and Settings", "the folder of the user profiles"},
        {"C:\\Documents and Settings\\me", "a user profile"},
    };
    return folders;
}

// The rest of the input up to the next NUL, taken off it.
std::string_view NextField(std::string_view& rest) {
    const std::size_t end = rest.find('\0');
    const std::string_view field = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return field;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    static const olvex::MultiByteText single = olvex::MultiByteText::SingleByte();
    static const olvex::MultiByteText japanese = olvex::MultiByteText::ForCodePage(932);
    const std::uint8_t switches = data[0];
    const olvex::MultiByteText& mb = (switches & 1) != 0 ? japanese : single;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string_view value = NextField(rest);
    const std::string_view package_text = NextField(rest);
    const std::string_view own_text = NextField(rest);

    // What the machine holds: every plain path an existing folder (its long
    // form itself, or with the drive letter in another case where the switch
    // says so), the package's record and the program's folder as the input
    // names them when they pass the rule.
    olvex::InstallFolderMachine machine;
    const bool lower_drive = (switches & 2) != 0;
    machine.long_folder = [lower_drive](const std::string& plain) -> std::optional<std::string> {
        std::string found = plain;
        if (lower_drive && !found.empty())
            found[0] = static_cast<char>(found[0] - 'A' + 'a');
        return found;
    };
    machine.reserved = [] { return Reserved(); };
    const auto package = olvex::NormalizeFullPath(package_text, mb);
    if ((switches & 4) != 0)
        machine.package_folder = [&package] {
            return package ? std::optional(*package) : std::nullopt;
        };
    if (const auto own = olvex::NormalizeFullPath(own_text, mb))
        machine.own_folder = *own;
    const bool suite = (switches & 8) != 0;
    if (suite) {
        machine.marker_file_name = "trombo.exe";
        machine.holds_file = [&](const std::string& folder, std::string_view) {
            return (switches & 16) != 0 || olvex::SameFullPath(folder, own_text, mb);
        };
    }

    const auto verdict = olvex::ConfineInstallFolder(value, machine, mb);
    if (!verdict) {
        Check(!verdict.reason().empty());
        return 0;
    }
    const std::string& folder = *verdict;
    // Plain already, and the folder the value names.
    Check(olvex::NormalizeFullPath(folder, mb) == folder);
    const auto named = olvex::NormalizeFullPath(value, mb);
    Check(named.has_value() && olvex::SameFullPath(*named, folder, mb));
    const bool own = !suite && !machine.own_folder.empty() &&
                     olvex::SameFullPath(folder, machine.own_folder, mb);
    if (!suite && !own) {
        // Vouched for by the package alone.
        Check((switches & 4) != 0 && package.has_value() &&
              olvex::SameFullPath(folder, *package, mb));
    }
    if (!own) {
        for (const olvex::ReservedFolder& reserved : Reserved()) {
            Check(!olvex::SameFullPath(folder, reserved.path, mb));
            Check(!olvex::IsBelowFolder(reserved.path, folder, mb));
        }
    }
    return 0;
}
