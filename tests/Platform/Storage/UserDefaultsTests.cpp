#include "Platform/Logging/Fake/CapturingLogDestination.h"
#include "Platform/Logging/Log.h"
#include "Platform/Storage/AppDirectories.h"
#include "Platform/Resources/PropertyList.h"
#include "Platform/Storage/UserDefaults.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

using namespace platform;
using testsupport::TempDirectory;

namespace {

unsigned modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0xFFFF;
}

}  // namespace

// Values of every kind written by one instance are read back by a fresh one on the same file.
TEST(UserDefaults, SetThenReopen_EveryKind_ReadBack) {
    TempDirectory dir("defaults");
    const std::string file = dir.path("prefs/app.plist");
    {
        UserDefaults defaults(file);
        defaults.setString("R123", "cardReaderSerialNumber");
        defaults.setBool(true, "cardReaderAvailable");
        defaults.setInteger(-7, "count");
        defaults.setDouble(2.5, "ratio");
        defaults.setObject(Value(Bytes{1, 2, 3}), "blob");
        defaults.setObject(Value(Date(1714572202.5)), "when");
        defaults.setObject(Value(Array{"a", 1}), "list");
        defaults.setObject(Value(Dictionary{{"k", "v"}}), "record");
    }
    UserDefaults defaults(file);
    EXPECT_EQ(defaults.stringForKey("cardReaderSerialNumber").value(), "R123");
    EXPECT_TRUE(defaults.boolForKey("cardReaderAvailable").value());
    EXPECT_EQ(defaults.integerForKey("count").value(), -7);
    EXPECT_EQ(defaults.doubleForKey("ratio").value(), 2.5);
    EXPECT_EQ(defaults.dataForKey("blob").value(), (Bytes{1, 2, 3}));
    EXPECT_EQ(defaults.dateForKey("when").value(), Date(1714572202.5));
    EXPECT_EQ(defaults.arrayForKey("list").value().size(), 2u);
    EXPECT_EQ(defaults.dictionaryForKey("record").value().textOr("k"), "v");
    EXPECT_EQ(defaults.dictionaryRepresentation().size(), 8u);
    EXPECT_TRUE(defaults.stringForKey("count").isWrongType());
    EXPECT_TRUE(defaults.stringForKey("missing").isAbsent());
    EXPECT_FALSE(defaults.objectForKey("missing"));
}

// The file is private (0600) in a private directory (0700) created on first write.
TEST(UserDefaults, FirstWrite_NewDirectory_PrivateModes) {
    TempDirectory dir("defaults");
    UserDefaults defaults(dir.path("a/b/UserDefaults.plist"));
    defaults.setString("v", "k");
    EXPECT_EQ(modeOf(dir.path("a")), 0700u);
    EXPECT_EQ(modeOf(dir.path("a/b")), 0700u);
    EXPECT_EQ(modeOf(dir.path("a/b/UserDefaults.plist")), 0600u);
    EXPECT_TRUE(defaults.synchronize());
}

// Removing (or setting null) deletes the key from memory and file.
TEST(UserDefaults, Remove_ExistingKey_GoneAfterReopen) {
    TempDirectory dir("defaults");
    const std::string file = dir.path("d.plist");
    UserDefaults defaults(file);
    defaults.setString("x", "a");
    defaults.setString("y", "b");
    defaults.removeObjectForKey("a");
    defaults.setObject(Value(), "b");
    EXPECT_TRUE(defaults.objectForKey("a") == std::nullopt);
    EXPECT_TRUE(UserDefaults(file).dictionaryRepresentation().empty());
}

// A value with no file form is refused before anything changes.
TEST(UserDefaults, SetObject_ObjectReference_ThrowsAndKeepsOldValue) {
    struct Thing : Object {};
    TempDirectory dir("defaults");
    UserDefaults defaults(dir.path("d.plist"));
    defaults.setString("old", "k");
    EXPECT_THROW(defaults.setObject(Value(std::make_shared<Thing>()), "k"), PropertyListError);
    EXPECT_THROW(defaults.setObject(Value(Array{nullptr}), "k"), PropertyListError);
    EXPECT_EQ(defaults.stringForKey("k").value(), "old");
}

// A damaged file (not a property list, or not a dictionary) is logged at error
// level and kept aside next to it, private, before the next write replaces it.
TEST(UserDefaults, DamagedFile_Read_KeptAsideLoggedThenReplaced) {
    const std::string damaged[] = {"<plist><dict><key>a</key>", "<plist><array/></plist>", "\x01\x02garbage"};
    for (const auto& content : damaged) {
        SCOPED_TRACE(content);
        TempDirectory dir("defaults");
        const std::string file = dir.path("d.plist");
        std::ofstream(file) << content;
        ::chmod(file.c_str(), 0644);
        auto capture = std::make_shared<CapturingLogDestination>();
        Log::addDestination(capture);
        UserDefaults defaults(file);
        EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
        Log::removeDestination(capture);

        std::vector<std::string> aside;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            if (entry.path().filename().string().starts_with("d.plist.damaged-")) aside.push_back(entry.path());
        ASSERT_EQ(aside.size(), 1u);
        std::ifstream in(aside[0], std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content);
        EXPECT_EQ(modeOf(aside[0]), 0600u);
        const auto messages = capture->messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].flag, LogFlag::Error);
        EXPECT_NE(messages[0].message.find(aside[0]), std::string::npos);

        defaults.setString("v", "k");
        EXPECT_EQ(PropertyList::readFile(file)->ifDictionary()->textOr("k"), "v");
    }
}

// A damaged file that cannot be moved aside (its name leaves no room for the
// aside name) is never written over; changes stay in memory.
TEST(UserDefaults, DamagedFileCannotMoveAside_Set_FileUntouchedSynchronizeFalse) {
    TempDirectory dir("defaults");
    const std::string file = dir.path(std::string(245, 'd'));
    std::ofstream(file) << "<plist><dict><key>a</key>";
    UserDefaults defaults(file);
    defaults.setString("v", "k");
    EXPECT_EQ(defaults.stringForKey("k").value(), "v");
    EXPECT_FALSE(defaults.synchronize());
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "<plist><dict><key>a</key>");
}

// A file that cannot be written keeps the value in memory and synchronize reports false.
TEST(UserDefaults, UnwritablePlace_Set_KeptInMemorySynchronizeFalse) {
    TempDirectory dir("defaults");
    std::ofstream(dir.path("plain-file")) << "x";
    UserDefaults defaults(dir.path("plain-file/d.plist"));
    defaults.setString("v", "k");
    EXPECT_EQ(defaults.stringForKey("k").value(), "v");
    EXPECT_FALSE(defaults.synchronize());
}

// The standard defaults keep values in memory until the data directory is set, then merge them into its file.
TEST(UserDefaults, Standard_DataDirectorySetLater_PendingMergedIntoFile) {
    TempDirectory dir("defaults");
    AppDirectories::setDataDirectory("");
    auto& defaults = UserDefaults::standardUserDefaults();
    defaults.setString("R9", "cardReaderSerialNumber");
    EXPECT_FALSE(defaults.synchronize());

    const std::string data = dir.path("app-data");
    ASSERT_TRUE(AppDirectories::createPrivateDirectory(data));
    ASSERT_TRUE(PropertyList::writeFile(data + "/UserDefaults.plist", Value(Dictionary{{"existing", 1}})));
    AppDirectories::setDataDirectory(data);
    EXPECT_EQ(defaults.integerForKey("existing").value(), 1);
    EXPECT_EQ(defaults.stringForKey("cardReaderSerialNumber").value(), "R9");
    EXPECT_TRUE(defaults.synchronize());
    auto file = PropertyList::readFile(data + "/UserDefaults.plist");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->ifDictionary()->textOr("cardReaderSerialNumber"), "R9");
    AppDirectories::setDataDirectory("");
}

// Changes from many threads all end up in the file.
TEST(UserDefaults, ManyThreads_Set_AllPersisted) {
    TempDirectory dir("defaults");
    const std::string file = dir.path("d.plist");
    UserDefaults defaults(file);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) defaults.setInteger(i, "t" + std::to_string(t) + "-" + std::to_string(i));
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(UserDefaults(file).dictionaryRepresentation().size(), 100u);
}

// The documents directory sits inside the data directory; neither exists until the host app sets it.
TEST(AppDirectories, DataDirectory_SetAndCleared_DocumentsFollows) {
    AppDirectories::setDataDirectory("");
    EXPECT_FALSE(AppDirectories::dataDirectory());
    EXPECT_FALSE(AppDirectories::documentsDirectory());
    AppDirectories::setDataDirectory("/srv/app");
    EXPECT_EQ(AppDirectories::dataDirectory(), "/srv/app");
    EXPECT_EQ(AppDirectories::documentsDirectory(), "/srv/app/Documents");
    AppDirectories::setDataDirectory("");
}

// Creating a private directory makes each missing level 0700 and refuses a path that is a file.
TEST(AppDirectories, CreatePrivateDirectory_NestedAndOverFile_ModesAndRefusal) {
    TempDirectory dir("defaults");
    ASSERT_TRUE(AppDirectories::createPrivateDirectory(dir.path("x/y/z")));
    EXPECT_EQ(modeOf(dir.path("x")), 0700u);
    EXPECT_EQ(modeOf(dir.path("x/y/z")), 0700u);
    EXPECT_TRUE(AppDirectories::createPrivateDirectory(dir.path("x/y/z")));
    std::ofstream(dir.path("file")) << "x";
    std::string error;
    EXPECT_FALSE(AppDirectories::createPrivateDirectory(dir.path("file"), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(AppDirectories::createPrivateDirectory(dir.path("file/sub"), &error));
}
