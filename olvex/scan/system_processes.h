// The running processes of this machine for the memory scan: the process
// list (PSAPI or Tool Help, by the OS-version source) and ReadProcessMemory.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "olvex/scan/memory_scan.h"
#include "olvex/scan/process_list.h"

namespace olvex {

class SystemProcessSource final : public ProcessSource {
  public:
    // known: the processes earlier scans described (process_list.h).
    explicit SystemProcessSource(KnownProcesses* known = nullptr) : list_(known) {}
    std::vector<RunningProcess> Processes() override;
    std::unique_ptr<OpenedProcess> Open(std::uint32_t process_id) override;
    std::vector<LoadedModule> Modules(std::uint32_t process_id) override;
    std::optional<FileVersion> VersionOf(const std::string& path) override;
    std::uint64_t Now() override;

  private:
    // The serial number of the volume a folder's files are on; nullopt when
    // it cannot be told. Asked once a pass for each folder.
    std::optional<std::uint32_t> VolumeOfFolder(const std::string& folder);

    CProcessList list_;
    std::map<std::string, std::optional<std::uint32_t>> folder_volumes_;
};

}  // namespace olvex
