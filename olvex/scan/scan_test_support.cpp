/*
 * Test doubles for the scans: a prefix filter over recorded lines, an in-memory folder tree that
 * answers the FolderLister calls, and a loader for pest definitions. FakeTree keys each node by
 * its upper-cased path so lookups ignore case, while names_ keeps the spelling given to the Add
 * methods for listings. Node flags mark folders, reparse points, unnamed entries, entries seen
 * only in listings, and a real name for short-named files. LoadDefinitions publishes a source into
 * a folder, loads it and fails the current test on a nonzero load result.
 */
#include "olvex/scan/scan_test_support.h"

#include <gtest/gtest.h>

#include "olvex/core/dat_test_support.h"
#include "olvex/scan/scan_filter.h"

namespace olvex::scan_test {

std::vector<std::string> RecordingEvents::Only(
    std::initializer_list<std::string_view> prefixes) const {
    std::vector<std::string> kept;
    // Line order is kept and a line goes in once even when several prefixes match; an empty prefix
    // list keeps nothing.
    for (const auto& line : lines) {
        for (const auto prefix : prefixes) {
            if (std::string_view(line).starts_with(prefix)) {
                kept.push_back(line);
                break;
            }
        }
    }
    return kept;
}

void FakeTree::AddFolder(const std::string& path, bool reparse_point) {
    // Single-byte upper-casing makes "C:\\a" and "C:\\A" one node; adding the same path again
    // replaces the node and its spelling.
    const std::string key = UpperCaseText(path, MultiByteText::SingleByte());
    nodes_[key] = {true, reparse_point};
    names_[key] = path;
}

void FakeTree::AddFile(const std::string& path, bool reparse_point) {
    const std::string key = UpperCaseText(path, MultiByteText::SingleByte());
    nodes_[key] = {false, reparse_point};
    names_[key] = path;
}

void FakeTree::AddUnnamed(const std::string& path, bool is_folder) {
    const std::string key = UpperCaseText(path, MultiByteText::SingleByte());
    // Unnamed nodes are also listed-only, so Kind answers missing for them, like a place the
    // engine cannot open by name.
    nodes_[key] = {is_folder, false, true, true};
    names_[key] = path;
}

void FakeTree::AddListedOnly(const std::string& path, bool is_folder) {
    const std::string key = UpperCaseText(path, MultiByteText::SingleByte());
    nodes_[key] = {is_folder, false, false, true};
    names_[key] = path;
}

void FakeTree::AddShortNamed(const std::string& path, const std::string& real_name) {
    const std::string key = UpperCaseText(path, MultiByteText::SingleByte());
    // A short-named entry is a plain file that carries real_name into its listing.
    nodes_[key] = {false, false, false, false, real_name};
    names_[key] = path;
}

FolderLister::PathKind FakeTree::Kind(const std::string& path) {
    const auto found = nodes_.find(UpperCaseText(path, MultiByteText::SingleByte()));
    // Nodes added by AddUnnamed or AddListedOnly answer missing.
    if (found == nodes_.end() || found->second.listed_only)
        return PathKind::kMissing;
    return found->second.is_folder ? PathKind::kFolder : PathKind::kFile;
}

bool FakeTree::List(const std::string& pattern, std::vector<FolderEntry>& entries) {
    listed.push_back(pattern);
    const auto& mb = MultiByteText::SingleByte();
    const std::string upper = UpperCaseText(pattern, mb);
    // With no backslash, rfind gives npos: substr keeps the whole pattern as folder and npos + 1
    // wraps to 0, so the name pattern is the whole text too.
    const std::size_t slash = upper.rfind('\\');
    const std::string folder = upper.substr(0, slash);
    const std::string name_pattern = upper.substr(slash + 1);
    const auto parent = nodes_.find(folder);
    // Listing a file, a missing folder or a listed-only folder fails, as FindFirstFileW would.
    if (parent == nodes_.end() || !parent->second.is_folder || parent->second.listed_only)
        return false;
    // "." and ".." come first, as the system lists them.
    entries = {{".", true, false}, {"..", true, false}};
    for (const auto& [key, node] : nodes_) {
        // Only direct children pass: for folder "C:\\A", "C:\\A\\B" is kept and "C:\\A\\B\\C" is
        // skipped by the next check.
        if (key.size() <= folder.size() + 1 ||
            key.compare(0, folder.size() + 1, folder + "\\") != 0)
            continue;
        const std::string rest = key.substr(folder.size() + 1);
        if (rest.find('\\') != std::string::npos)
            continue;
        // "*.*" also matches names without a dot, as on Windows.
        if (name_pattern != "*.*" && !WildcardMatch(name_pattern, rest, mb))
            continue;
        // The listed name is the last part of the spelling given to the Add method, not of the
        // upper-cased key.
        const std::string& added = names_.at(key);
        entries.push_back({added.substr(added.rfind('\\') + 1), node.is_folder, node.reparse_point,
                           node.unnamed, node.real_name});
    }
    return true;
}

std::unique_ptr<CDatDatabase> LoadDefinitions(const std::string& folder, std::string_view source) {
    testing::PublishSource(folder, source);
    auto database = std::make_unique<CDatDatabase>();
    database->SetDatFolder(folder);
    // EXPECT rather than ASSERT: the database is returned even when loading fails, and the test
    // goes on.
    EXPECT_EQ(database->Load(), 0) << database->GetLastErrorText();
    return database;
}

}  // namespace olvex::scan_test
