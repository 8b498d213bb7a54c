/*
 * Exercises QuarantineStore end to end against real folders and registry keys: Initialize creates
 * or adopts the quarantine folder, Quarantine copies a file, folder tree or registry data into a
 * container and records it, FirstItem and NextItem list the live items, and Restore, DeleteItem
 * and DeleteAllItems end an item. Each test builds its own scratch folders and test registry keys,
 * so nothing outside them is touched. Small helpers snapshot folder trees and count database
 * records, so the tests can prove that failed calls change nothing on disk. The item database is
 * also opened directly, both to count records the listing hides and to plant records the store
 * never wrote.
 */
#include "olvex/remedy/quarantine_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "olvex/remedy/remedy_test_support.h"
#include "testing/scratch_dir.h"
#include "testing/test_registry_key.h"

namespace olvex {
namespace {

namespace fs = std::filesystem;
using olvex::testing::KeyExists;
using olvex::testing::ReadFileBytes;
using olvex::testing::ScratchDir;
using olvex::testing::TestRegistryKey;

// Walks the store's listing from FirstItem through NextItem until an empty optional comes back,
// collecting each item; a FirstItem that does not report success is flagged as a test failure.
std::vector<QuarantinedItemInfo> ListItems(QuarantineStore& store) {
    std::vector<QuarantinedItemInfo> items;
    std::optional<QuarantinedItemInfo> item;
    EXPECT_TRUE(store.FirstItem(item).ok);
    for (; item; item = store.NextItem())
        items.push_back(*item);
    return items;
}

// Opens the item database directly and counts every record, including those of restored or deleted
// items that the store's own listing leaves out.
std::size_t RecordCount(const QuarantineStore& store) {
    QuarantineItemDb db;
    EXPECT_EQ(db.Open(store.ItemDbPath(), QuarantineDbFile::Purpose::kList),
              QuarantineDbError::kNone);
    std::size_t count = 0;
    while (db.NextRecord())
        ++count;
    return count;
}

// Every file below a folder with its bytes, by relative path.
std::map<std::string, std::vector<unsigned char>> TreeOf(const fs::path& root) {
    std::map<std::string, std::vector<unsigned char>> tree;
    // Keys are paths relative to root. A folder is stored as the single byte '/', so an empty
    // folder still shows up in the map and a folder is never mistaken for a file.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const auto relative = fs::relative(entry.path(), root).string();
        tree[relative] =
            entry.is_regular_file() ? ReadFileBytes(entry.path()) : std::vector<unsigned char>{'/'};
    }
    return tree;
}

std::vector<std::string> FolderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Sorted, so comparisons do not depend on the order in which the directory is enumerated.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<unsigned char> Bytes(std::size_t n, unsigned seed) {
    std::vector<unsigned char> bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<unsigned char>(i * seed + (i >> 8));
    return bytes;
}

std::vector<unsigned char> Chars(const std::string& text) {
    return {text.begin(), text.end()};
}

// Fixture: a scratch data folder with a store initialized in it. The folder is passed with a
// trailing backslash, the form the first test does not use.
struct Quarantine {
    ScratchDir data;
    QuarantineStore store;
    Quarantine() {
        const auto outcome = store.Initialize(data.path().string() + "\\");
        EXPECT_TRUE(outcome.ok) << outcome.error;
    }
};

TEST(QuarantineStore, ANewFolderGetsBothDatabases) {
    ScratchDir data;
    QuarantineStore store;
    ASSERT_TRUE(store.Initialize(data.path().string()).ok);
    EXPECT_TRUE(store.IsInitialized());
    EXPECT_EQ(store.Folder(), data.path().string() + "\\Quarantine");
    // The expected header of a fresh database: these four bytes padded with zeros to 32 bytes, the
    // same for both databases.
    std::vector<unsigned char> header{0x44, 0x51, 0x5A, 0x51};
    header.resize(32, 0);
    EXPECT_EQ(ReadFileBytes(store.ItemDbPath()), header);
    EXPECT_EQ(ReadFileBytes(store.SessionDbPath()), header);
    // A new quarantine folder holds nothing but the two databases.
    EXPECT_EQ(FolderEntries(store.Folder()), (std::vector<std::string>{"qzqdb.dat", "qzqsdb.dat"}));

    // An existing folder is taken as it is.
    fs::remove(store.SessionDbPath());
    QuarantineStore again;
    ASSERT_TRUE(again.Initialize(data.path().string()).ok);
    // Initialize does not recreate a database that is missing from an existing folder.
    EXPECT_FALSE(fs::exists(again.SessionDbPath()));

    QuarantineStore nowhere;
    // The parent folders do not exist, so the quarantine folder cannot be created and the store
    // stays uninitialized.
    const auto failed = nowhere.Initialize(data.File("no\\such\\parent"));
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.error, "Error creating the Quarantine directory.");
    EXPECT_FALSE(nowhere.IsInitialized());
}

TEST(QuarantineStore, FilesFolderTreesAndRegistryDataGoAndComeBackByteForByte) {
    Quarantine q;
    ScratchDir victim;
    TestRegistryKey key;
    // A file in a folder of its own, which is gone when the file is restored.
    const auto file_bytes = Bytes(70000, 13);
    const auto file = victim.Write("Pest Folder\\pest.exe", file_bytes);
    // A folder tree with an empty folder and a read-only file.
    victim.Write("Tree\\a.txt", "alpha");
    victim.Write("Tree\\Sub\\b.bin", Bytes(5000, 7));
    victim.Write("Tree\\Sub\\Deeper\\c.dat", std::string());
    fs::create_directories(victim.path() / "Tree" / "Empty");
    const auto read_only = victim.Write("Tree\\ro.txt", "read only");
    SetFileAttributesA(read_only.c_str(), FILE_ATTRIBUTE_READONLY);
    const auto tree = victim.path() / "Tree";
    const auto tree_before = TreeOf(tree);
    // A registry value.
    win::UniqueKey run;
    ASSERT_EQ(RegCreateKeyExA(key.Root(), (key.Path() + "\\Run").c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, run.put(), nullptr),
              ERROR_SUCCESS);
    const char data[] = "C:\\pest\\pest.exe /start";
    ASSERT_EQ(RegSetValueExA(run.get(), "Pest", 0, REG_SZ, (const BYTE*)data, sizeof(data)),
              ERROR_SUCCESS);

    // The part after '|' does not change which file is taken: the container holds the outer file's
    // bytes, and the restore writes back to that file.
    const std::string file_location = "File \"" + file + "|inner.txt\"";
    const std::string folder_location = "Folder \"" + tree.string() + "\"";
    // The root word is written in lower case with a blank before the backslash; an upper-case root
    // word is rejected, as a later test shows.
    const std::string value_location =
        "Key \"hkey_current_user \\" + key.Path() + "\\Run\" value \"Pest\"";
    // The last argument false refuses a duplicate of an item already held.
    ASSERT_TRUE(q.store.Quarantine(11, file_location, false).ok);
    const auto folder_outcome = q.store.Quarantine(12, folder_location, false);
    ASSERT_TRUE(folder_outcome.ok) << folder_outcome.error;
    const auto key_outcome = q.store.Quarantine(13, value_location, false);
    ASSERT_TRUE(key_outcome.ok) << key_outcome.error;

    const auto items = ListItems(q.store);
    ASSERT_EQ(items.size(), 3u);
    const std::int32_t pests[] = {11, 12, 13};
    const std::string* locations[] = {&file_location, &folder_location, &value_location};
    for (int i = 0; i < 3; ++i) {
        // Record ids start at 1 and follow the order in which the items were quarantined.
        EXPECT_EQ(items[i].record_id, i + 1);
        EXPECT_EQ(items[i].pest_id, pests[i]);
        EXPECT_EQ(items[i].location, *locations[i]);
        EXPECT_TRUE(q.store.IsContainerPath(items[i].container)) << items[i].container;
        // Every container lies in the quarantine folder and its name begins with "qzq".
        EXPECT_EQ(fs::path(items[i].container).filename().string().substr(0, 3), "qzq");
    }
    EXPECT_EQ(ReadFileBytes(items[0].container), file_bytes);
    EXPECT_TRUE(items[0].quarantine_date.has_value());
    EXPECT_GT(*items[0].quarantine_date, 36526.0);       // after 2000
    EXPECT_FALSE(items[1].quarantine_date.has_value());  // a folder
    EXPECT_EQ(TreeOf(items[1].container), tree_before);

    // What the exterminator would do next.
    SetFileAttributesA(read_only.c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(victim.path() / "Pest Folder");
    fs::remove_all(tree);
    ASSERT_EQ(RegDeleteValueA(run.get(), "Pest"), ERROR_SUCCESS);

    // Each restore removes its container from the quarantine folder.
    for (const auto& item : items) {
        const auto restored = q.store.Restore(item.location, item.container);
        EXPECT_TRUE(restored.ok) << restored.error;
        EXPECT_FALSE(fs::exists(item.container));
    }
    EXPECT_EQ(ReadFileBytes(file), file_bytes);
    EXPECT_EQ(TreeOf(tree), tree_before);
    // The copy kept the file's attributes; the scratch folder must be able to go.
    EXPECT_EQ(GetFileAttributesA(read_only.c_str()) & FILE_ATTRIBUTE_READONLY,
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    SetFileAttributesA(read_only.c_str(), FILE_ATTRIBUTE_NORMAL);
    // Large enough for the 24 bytes written above, terminator included, which the comparison below
    // checks as well.
    char restored_data[64] = {};
    DWORD size = sizeof(restored_data);
    DWORD type = 0;
    ASSERT_EQ(RegQueryValueExA(run.get(), "Pest", nullptr, &type, (BYTE*)restored_data, &size),
              ERROR_SUCCESS);
    run.reset();
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(std::string(restored_data, size), std::string(data, sizeof(data)));

    // Restored items leave the list; their records stay.
    EXPECT_TRUE(ListItems(q.store).empty());
    EXPECT_EQ(RecordCount(q.store), 3u);
    EXPECT_EQ(FolderEntries(q.store.Folder()),
              (std::vector<std::string>{"qzqdb.dat", "qzqsdb.dat"}));
}

TEST(QuarantineStore, DuplicatesAreRecognisedWithoutRegardToCase) {
    Quarantine q;
    ScratchDir victim;
    const auto file = victim.Write("dup.exe", "d");
    const std::string location = "File \"" + file + "\"";
    ASSERT_TRUE(q.store.Quarantine(5, location, false).ok);
    std::string upper = location;
    // The whole location is upper-cased, including the "File" word, and it still matches the
    // stored item.
    CharUpperBuffA(upper.data(), static_cast<DWORD>(upper.size()));
    const auto again = q.store.Quarantine(5, upper, false);
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.error, "Pest already exists in database.");
    // The same location under another pest id is not a duplicate; passing true lets through even
    // an exact duplicate, giving three items.
    EXPECT_TRUE(q.store.Quarantine(6, location, false).ok);  // another pest
    EXPECT_TRUE(q.store.Quarantine(5, location, true).ok);   // duplicates allowed
    EXPECT_EQ(ListItems(q.store).size(), 3u);

    // The check does not end a listing under way.
    std::optional<QuarantinedItemInfo> item;
    ASSERT_TRUE(q.store.FirstItem(item).ok);
    ASSERT_TRUE(item);
    // The duplicate check is refused here, and the listing that FirstItem began still goes on.
    EXPECT_FALSE(q.store.Quarantine(5, location, false).ok);
    EXPECT_TRUE(q.store.NextItem().has_value());
}

TEST(QuarantineStore, AFailedCopyLeavesNoContainerAndNoRecord) {
    Quarantine q;
    ScratchDir victim;
    const auto file = victim.Write("locked.exe", "locked");
    // Held open without sharing: the copy cannot read it.
    const HANDLE lock =
        CreateFileA(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    const auto failed = q.store.Quarantine(1, "File \"" + file + "\"", false);
    CloseHandle(lock);
    EXPECT_FALSE(failed.ok);
    // rfind at position 0 tests for a prefix: the rest of the container name varies from run to
    // run.
    EXPECT_EQ(failed.error.rfind(
                  "Error quarantining file " + file + " to " + q.store.Folder() + "\\qzq", 0),
              0u)
        << failed.error;
    EXPECT_NE(failed.error.find(". Last Error: "), std::string::npos);

    TestRegistryKey key;
    // The key exists but the named value does not, so the value cannot be read and nothing is
    // written.
    const auto no_value = q.store.Quarantine(
        2, "Key \"hkey_current_user \\" + key.Path() + "\" value \"Missing\"", false);
    EXPECT_FALSE(no_value.ok);
    EXPECT_EQ(no_value.error, "Error retrieving value Missing from key " + key.Path());
    // The root word must match exactly in lower case, so the upper-case form is refused before any
    // key is opened.
    const auto bad_root = q.store.Quarantine(3, "Key \"HKEY_CURRENT_USER \\Software\"", false);
    EXPECT_EQ(bad_root.error,
              "Location string is in incorrect format (predefined key name unrecognized): "
              "HKEY_CURRENT_USER");

    // None of the three failures left a record or a container behind.
    EXPECT_EQ(RecordCount(q.store), 0u);
    EXPECT_EQ(FolderEntries(q.store.Folder()),
              (std::vector<std::string>{"qzqdb.dat", "qzqsdb.dat"}));
}

TEST(QuarantineStore, AFolderHoldingTheQuarantineIsNotCopiedIntoItself) {
    Quarantine q;
    // The store refuses both the data folder that contains the quarantine folder and the
    // quarantine folder itself, and no copy is started.
    for (const auto& folder : {q.data.path().string(), q.store.Folder()}) {
        const auto outcome = q.store.Quarantine(1, "Folder \"" + folder + "\"", false);
        EXPECT_FALSE(outcome.ok) << folder;
        EXPECT_NE(outcome.error.find("The folder holds the quarantine folder."), std::string::npos);
    }
    EXPECT_EQ(FolderEntries(q.store.Folder()),
              (std::vector<std::string>{"qzqdb.dat", "qzqsdb.dat"}));
}

TEST(QuarantineStore, AFileThatIsAlreadyGoneGivesAnEmptyContainer) {
    Quarantine q;
    ScratchDir victim;
    // Quarantining a file that does not exist still succeeds and records the item.
    ASSERT_TRUE(q.store.Quarantine(1, "File \"" + victim.File("gone.exe") + "\"", false).ok);
    const auto items = ListItems(q.store);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(fs::file_size(items[0].container), 0u);
}

TEST(QuarantineStore, ACraftedRecordPointingOutsideIsRefusedAndNothingOutsideIsTouched) {
    Quarantine q;
    ScratchDir outside;
    const auto victim = outside.Write("precious.txt", "keep me");
    const auto victim_folder = outside.path() / "Precious Folder";
    outside.Write("Precious Folder\\inside.txt", "keep me too");
    {
        // Records are appended straight to the database, bypassing the store, with containers
        // outside the quarantine folder: an outside file, an outside folder, a path that climbs
        // with ".." back up to the data folder, and the item database itself.
        QuarantineItemDb db;
        ASSERT_EQ(db.Open(q.store.ItemDbPath(), QuarantineDbFile::Purpose::kUpdate),
                  QuarantineDbError::kNone);
        std::int32_t id = 0;
        const std::string to_victim = "File \"" + outside.File("restored.txt") + "\"";
        ASSERT_EQ(db.Append(1, to_victim, victim, id), QuarantineDbError::kNone);
        ASSERT_EQ(db.Append(2, to_victim, victim_folder.string(), id), QuarantineDbError::kNone);
        ASSERT_EQ(
            db.Append(3, to_victim,
                      q.store.Folder() + "\\..\\" + fs::path(q.data.path()).filename().string(),
                      id),
            QuarantineDbError::kNone);
        ASSERT_EQ(db.Append(4, to_victim, q.store.ItemDbPath(), id), QuarantineDbError::kNone);
    }
    // Not listed, so DeleteAllItems cannot reach them either.
    EXPECT_TRUE(ListItems(q.store).empty());
    EXPECT_EQ(q.store.DeleteAllItems(), 0);

    // Items a client fills in itself are checked too.
    const auto deleted = q.store.DeleteItem(victim);
    EXPECT_FALSE(deleted.ok);
    EXPECT_EQ(deleted.error, "The container is not in the quarantine folder: " + victim);
    EXPECT_FALSE(q.store.DeleteItem(victim_folder.string()).ok);
    EXPECT_FALSE(q.store.DeleteItem(q.store.ItemDbPath()).ok);
    const auto restored = q.store.Restore("File \"" + outside.File("restored.txt") + "\"", victim);
    EXPECT_FALSE(restored.ok);

    // The outside file, the outside folder, the restore target and the database are all as they
    // were.
    EXPECT_EQ(ReadFileBytes(victim),
              (std::vector<unsigned char>{'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
    EXPECT_TRUE(fs::exists(victim_folder / "inside.txt"));
    EXPECT_FALSE(fs::exists(outside.File("restored.txt")));
    EXPECT_TRUE(fs::exists(q.store.ItemDbPath()));
}

TEST(QuarantineStore, ARestoreTargetMustBeAnAbsoluteLocalPath) {
    Quarantine q;
    ScratchDir victim;
    const auto file = victim.Write("x.exe", "x");
    ASSERT_TRUE(q.store.Quarantine(1, "File \"" + file + "\"", false).ok);
    const auto container = ListItems(q.store).at(0).container;
    // Rejected in order: a relative path, a UNC share, a ".." that climbs above the drive root, a
    // device name, and a drive-relative path.
    for (const std::string target : {"relative\\x.exe", "\\\\server\\share\\x.exe",
                                     "C:\\a\\..\\..\\x.exe", "C:\\a\\nul", "C:x.exe"}) {
        const auto restored = q.store.Restore("File \"" + target + "\"", container);
        EXPECT_FALSE(restored.ok) << target;
        EXPECT_EQ(restored.error, "The restore target is not an absolute local path: " + target);
    }
    // A refused restore keeps both the container and the item.
    EXPECT_TRUE(fs::exists(container));
    EXPECT_EQ(ListItems(q.store).size(), 1u);
}

TEST(QuarantineStore, ARestoredFileNeverReplacesWhatIsThere) {
    Quarantine q;
    ScratchDir victim;
    const auto file = victim.Write("Pest\\pest.exe", "quarantined");
    ASSERT_TRUE(q.store.Quarantine(1, "File \"" + file + "\"", false).ok);
    const auto container = ListItems(q.store).at(0).container;
    fs::remove(file);
    std::string upper = file;
    CharUpperBuffA(upper.data(), static_cast<DWORD>(upper.size()));

    // What the user has at the item's place by now, and how the item names it.
    const struct {
        const char* what;
        std::string target;
        bool folder;
        bool read_only;
    } cases[] = {
        {"a file of the user's", file, false, false},
        {"a read-only file", file, false, true},
        {"a folder", file, true, false},
        {"the file, named in another case", upper, false, false},
    };
    for (const auto& c : cases) {
        // Where the user's content sits: inside the folder when the place is a folder, else the
        // file itself.
        const std::string mine = c.folder ? file + "\\mine.txt" : file;
        victim.Write(c.folder ? "Pest\\pest.exe\\mine.txt" : "Pest\\pest.exe", "the user's own");
        if (c.read_only)
            SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY);

        const auto restored = q.store.Restore("File \"" + c.target + "\"", container);
        EXPECT_FALSE(restored.ok) << c.what;
        EXPECT_EQ(restored.error, "Error unquarantining file " + container + " to " + c.target +
                                      ". A file is already there; it is not overwritten.")
            << c.what;
        EXPECT_EQ(ReadFileBytes(mine), Chars("the user's own")) << c.what;
        // The item stays, to come back once the place is free.
        EXPECT_EQ(ReadFileBytes(container), Chars("quarantined")) << c.what;
        EXPECT_EQ(ListItems(q.store).size(), 1u) << c.what;

        // The read-only flag is cleared so that the place can be freed before the next case.
        SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove_all(file);
    }

    // Once the place is free, the same container restores and is then removed.
    const auto restored = q.store.Restore("File \"" + file + "\"", container);
    EXPECT_TRUE(restored.ok) << restored.error;
    EXPECT_EQ(ReadFileBytes(file), Chars("quarantined"));
    EXPECT_FALSE(fs::exists(container));
}

TEST(QuarantineStore, AFolderComesBackOnlyWhenNoneOfItsFilesIsInTheWay) {
    Quarantine q;
    ScratchDir victim;
    victim.Write("Tree\\a.txt", "alpha");
    victim.Write("Tree\\Sub\\b.txt", "beta");
    const auto tree = victim.path() / "Tree";
    const std::string location = "Folder \"" + tree.string() + "\"";
    ASSERT_TRUE(q.store.Quarantine(1, location, false).ok);
    const auto container = ListItems(q.store).at(0).container;
    const auto stored = TreeOf(container);
    fs::remove_all(tree);

    // Each plants something where the folder's files would go; the one named
    // is the first thing in the way.
    const struct {
        const char* what;
        std::vector<const char*> files;    // planted, with their text
        std::vector<const char*> folders;  // planted empty
        std::string in_the_way;
    } cases[] = {
        {"a file of the tree", {"Tree\\Sub\\b.txt"}, {}, (tree / "Sub" / "b.txt").string()},
        {"a file where a subfolder goes", {"Tree\\Sub"}, {}, (tree / "Sub").string()},
        {"a file where the folder goes", {"Tree"}, {}, tree.string()},
        {"a folder where a file goes", {}, {"Tree\\a.txt"}, (tree / "a.txt").string()},
    };
    for (const auto& c : cases) {
        for (const char* name : c.files)
            victim.Write(name, "the user's own");
        for (const char* name : c.folders)
            fs::create_directories(victim.path() / name);
        // A snapshot of what was planted; an empty map when the place is a plain file rather than
        // a folder.
        const auto planted = fs::is_directory(tree) ? TreeOf(tree) : decltype(TreeOf(tree)){};

        const auto restored = q.store.Restore(location, container);
        EXPECT_FALSE(restored.ok) << c.what;
        EXPECT_EQ(restored.error, "Error unquarantining folder " + container + " to " +
                                      tree.string() +
                                      ". Nothing was restored; these are already there and are "
                                      "not overwritten: " +
                                      c.in_the_way)
            << c.what;
        // Nothing was written around what was in the way either.
        if (fs::is_directory(tree))
            EXPECT_EQ(TreeOf(tree), planted) << c.what;
        else
            EXPECT_EQ(ReadFileBytes(tree).size(), 14u) << c.what;
        EXPECT_EQ(TreeOf(container), stored) << c.what;
        fs::remove_all(tree);
    }

    // A folder that is there with other files of the user's takes the tree in.
    victim.Write("Tree\\mine.txt", "mine");
    const auto restored = q.store.Restore(location, container);
    EXPECT_TRUE(restored.ok) << restored.error;
    auto expected = stored;
    expected["mine.txt"] = Chars("mine");
    EXPECT_EQ(TreeOf(tree), expected);
    EXPECT_FALSE(fs::exists(container));
}

// The buffer size leaves one byte free, so the text stays terminated. RRF_RT_REG_SZ accepts only
// string values; any failure, a missing value included, gives "(none)".
std::string StringValue(HKEY root, const std::string& path, const char* name) {
    char data[256] = {};
    DWORD size = sizeof(data) - 1;
    if (RegGetValueA(root, path.c_str(), name, RRF_RT_REG_SZ, nullptr, data, &size) !=
        ERROR_SUCCESS)
        return "(none)";
    return data;
}

void SetString(HKEY root, const std::string& path, const char* name, const std::string& text) {
    win::UniqueKey key;
    ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(),
                              nullptr),
              ERROR_SUCCESS);
    // The size passed includes the terminating zero.
    RegSetValueExA(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
}

TEST(QuarantineStore, RegistryDataComesBackOnlyUnderTheItemsOwnKey) {
    Quarantine q;
    TestRegistryKey user;
    // A key under HKEY_LOCAL_MACHINE whose Run subkey must never appear, whatever a crafted
    // container says.
    TestRegistryKey machine(HKEY_LOCAL_MACHINE);
    const std::string x = user.Path() + "\\X";
    SetString(user.Root(), x, "Own", "own value");
    SetString(user.Root(), user.Path() + "\\Keep", "Kept", "the user's");
    const std::string key_text = "hkey_current_user \\" + x;
    const std::string location = "Key \"" + key_text + "\"";
    ASSERT_TRUE(q.store.Quarantine(1, location, false).ok);
    const auto container = ListItems(q.store).at(0).container;
    // The bytes the store itself wrote, kept so they can be put back after the crafted cases.
    const auto own = ReadFileBytes(container);
    // The key is deleted so that only a successful import can bring it back.
    ASSERT_EQ(SHDeleteKeyA(user.Root(), x.c_str()), ERROR_SUCCESS);

    const std::string header = "REGEDIT4\r\n\r\n";
    const std::string own_key = "[hkey_current_user\\" + x + "]\r\n\"Own\"=\"own value\"\r\n";
    const std::string run = "HKEY_LOCAL_MACHINE\\" + machine.Path() + "\\Run";
    // Every out-of-scope case ends with this, and the import stops before the editor runs.
    const std::string outside = ", which is not under " + key_text + "; nothing was imported";
    const struct {
        const char* what;
        std::string text;
        std::string why;
    } cases[] = {
        {"a Run key of another root beside its own",
         header + own_key + "[" + run + "]\r\n\"evil\"=\"c:\\\\evil.exe\"\r\n",
         "it holds the key " + run + outside},
        {"a sibling whose name begins like its own",
         header + "[hkey_current_user\\" + x + "Y]\r\n\"evil\"=\"1\"\r\n",
         "it holds the key hkey_current_user\\" + x + "Y" + outside},
        {"the key above its own",
         header + "[hkey_current_user\\" + user.Path() + "]\r\n\"evil\"=\"1\"\r\n",
         "it holds the key hkey_current_user\\" + user.Path() + outside},
        {"a deletion of another key",
         header + "[-hkey_current_user\\" + user.Path() + "\\Keep]\r\n",
         "line 3: key deletions are not supported"},
        {"no registry text at all", std::string("MZ\x90\0\x03", 5),
         "line 1: the text does not begin with the line REGEDIT4"},
    };
    // Each case overwrites the container with its text, then checks that the restore fails, that
    // the container is kept and that no key or value changed anywhere.
    for (const auto& c : cases) {
        {
            std::ofstream out(container, std::ios::binary | std::ios::trunc);
            out << c.text;
        }
        const auto restored = q.store.Restore(location, container);
        EXPECT_FALSE(restored.ok) << c.what;
        EXPECT_EQ(restored.error, "Error importing registry container " + container + ": " + c.why)
            << c.what;
        EXPECT_TRUE(fs::exists(container)) << c.what;
        EXPECT_FALSE(KeyExists(user.Root(), x)) << c.what;
        EXPECT_FALSE(KeyExists(user.Root(), x + "Y")) << c.what;
        EXPECT_EQ(StringValue(user.Root(), user.Path(), "evil"), "(none)") << c.what;
        EXPECT_EQ(StringValue(user.Root(), user.Path() + "\\Keep", "Kept"), "the user's") << c.what;
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, machine.Path() + "\\Run")) << c.what;
    }

    // Its own text, as the quarantine wrote it, comes back.
    {
        // Writes the original bytes back unchanged; the import then succeeds and the container is
        // deleted.
        std::ofstream out(container, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(own.data()),
                  static_cast<std::streamsize>(own.size()));
    }
    const auto restored = q.store.Restore(location, container);
    EXPECT_TRUE(restored.ok) << restored.error;
    EXPECT_EQ(StringValue(user.Root(), x, "Own"), "own value");
    EXPECT_FALSE(fs::exists(container));
}

TEST(QuarantineStore, DeletedItemsLeaveTheListButKeepTheirRecords) {
    Quarantine q;
    ScratchDir victim;
    victim.Write("Tree\\a.txt", "a");
    ASSERT_TRUE(q.store.Quarantine(1, "File \"" + victim.Write("one.exe", "1") + "\"", false).ok);
    ASSERT_TRUE(q.store.Quarantine(2, "File \"" + victim.Write("two.exe", "2") + "\"", false).ok);
    ASSERT_TRUE(
        q.store.Quarantine(3, "Folder \"" + (victim.path() / "Tree").string() + "\"", false).ok);
    const auto items = ListItems(q.store);
    ASSERT_EQ(items.size(), 3u);
    // A container that has already been deleted, or an empty path, is refused.
    EXPECT_TRUE(q.store.DeleteItem(items[0].container).ok);
    EXPECT_FALSE(q.store.DeleteItem(items[0].container).ok);
    EXPECT_FALSE(q.store.DeleteItem("").ok);
    EXPECT_EQ(ListItems(q.store).size(), 2u);
    // DeleteAllItems returns how many items it deleted, here the 2 still listed; all 3 records
    // remain.
    EXPECT_EQ(q.store.DeleteAllItems(), 2);
    EXPECT_TRUE(ListItems(q.store).empty());
    EXPECT_EQ(RecordCount(q.store), 3u);
}

TEST(QuarantineStore, NothingRunsBeforeInitialize) {
    QuarantineStore store;
    ScratchDir victim;
    // Before Initialize, both Quarantine and FirstItem fail with "Not initialized.", and FirstItem
    // leaves the item empty.
    const auto outcome = store.Quarantine(1, "File \"" + victim.Write("x.exe", "x") + "\"", false);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, "Not initialized.");
    std::optional<QuarantinedItemInfo> item;
    EXPECT_EQ(store.FirstItem(item).error, "Not initialized.");
    EXPECT_FALSE(item);
}

}  // namespace
}  // namespace olvex
