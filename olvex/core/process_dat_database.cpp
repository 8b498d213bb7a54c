/*
 * Holds the process-wide CDatDatabase, which a ScopedProcessDatDatabase can swap out for its
 * lifetime through one atomic pointer. It also supplies the web fetcher and the temporary folder
 * that loading definitions uses.
 */
#include "olvex/core/process_dat_database.h"

#include <windows.h>

#include <array>
#include <atomic>

#include "olvex/core/ansi_code_page.h"
#include "olvex/core/engine_event_log.h"
#include "olvex/core/special_folders.h"
#include "olvex/core/system_path_name.h"
#include "olvex/core/web_downloader.h"

namespace olvex {
namespace {

// Null unless a ScopedProcessDatDatabase is alive; each scope saves the pointer it replaced.
std::atomic<CDatDatabase*> g_replaced{nullptr};

}  // namespace

CDatDatabase& TheDatDatabase() {
    if (CDatDatabase* replaced = g_replaced.load())
        return *replaced;
    static CDatDatabase database(&TheSpecialFolders(), AnsiCodePageText(), TheEngineLog());
    return database;
}

// database_ is declared before previous_, so it exists before its address is exchanged in.
ScopedProcessDatDatabase::ScopedProcessDatDatabase(const SpecialFolderSource* folders)
    : database_(std::make_unique<CDatDatabase>(folders ? folders : &TheSpecialFolders(),
                                               AnsiCodePageText(), TheEngineLog())),
      previous_(g_replaced.exchange(database_.get())) {}

ScopedProcessDatDatabase::~ScopedProcessDatDatabase() {
    // Puts back the pointer this scope displaced, so scopes must end in reverse order of creation.
    g_replaced.store(previous_);
}

std::optional<std::vector<std::uint8_t>> WebDefinitionFetcher::ReadHead(const std::string& url,
                                                                        std::size_t max_bytes) {
    CWebDownloader downloader;
    if (!downloader.IsReady())
        return std::nullopt;
    return downloader.ReadUrl(url, max_bytes);
}

bool WebDefinitionFetcher::Download(const std::string& url, const std::string& path,
                                    std::string& error) {
    OutputDebugStringA(("remote: " + url).c_str());
    CWebDownloader downloader;
    if (downloader.IsReady() && downloader.DownloadToFile(url, path, 0))
        return true;
    OutputDebugStringA("Failed download !!!");
    error = downloader.LastError();
    return false;
}

std::string TemporaryFolder() {
    // A folder with no name the engine can open is no folder to use.
    std::string folder = SystemTemporaryFolder().value_or(std::string());
    if (!folder.empty())
        folder.pop_back();
    return folder;
}

}  // namespace olvex
