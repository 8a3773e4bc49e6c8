#include "Platform/Resources/Bundle.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDirectory.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace platform;

namespace {

const std::string kData = std::string(TROVIX_TEST_DATA_DIR) + "/Platform";

class Bundles : public ::testing::Test {
protected:
    void SetUp() override { Bundle::setPreferredLanguages(std::vector<std::string>{}); }
    void TearDown() override {
        Bundle::setMainBundleDirectory("");
        Bundle::setSdkBundleDirectory("");
        Bundle::setPreferredLanguages(std::nullopt);
    }
};

}  // namespace

// By default the SDK bundle is the staged copy of the SDK's resources.
TEST_F(Bundles, SdkBundle_Default_IsTheStagedSdkBundle) {
    auto sdk = Bundle::sdkBundle();
    EXPECT_EQ(std::filesystem::path(sdk->bundlePath()), std::filesystem::path(TROVIX_TEST_BUNDLE_DIR));
    ASSERT_NE(sdk->objectForInfoDictionaryKey("CFBundleShortVersionString"), nullptr);
    EXPECT_EQ(*sdk->objectForInfoDictionaryKey("CFBundleShortVersionString")->ifText(), "0.1.0");
    EXPECT_EQ(sdk->bundleIdentifier(), "com.trovix.sdk");
    EXPECT_EQ(sdk->infoDictionary().textOr("CFBundleName"), "Trovix");
}

// The host app's bundle and the SDK's are separate: each answers from its own directory.
TEST_F(Bundles, SetDirectories_HostAndSdk_EachAnswersItsOwn) {
    Bundle::setMainBundleDirectory(kData + "/HostAppBundle");
    Bundle::setSdkBundleDirectory(kData + "/SdkBundle");
    EXPECT_EQ(Bundle::mainBundle()->bundleIdentifier(), "com.example.posapp");
    EXPECT_EQ(Bundle::mainBundle()->infoDictionary().textOr("CFBundleShortVersionString"), "9.9.9");
    EXPECT_EQ(Bundle::sdkBundle()->infoDictionary().textOr("CFBundleShortVersionString"), "2.3.4");
    EXPECT_EQ(Bundle::mainBundle()->objectForInfoDictionaryKey("missing"), nullptr);
    auto types = Bundle::mainBundle()->infoDictionary().array("CFBundleURLTypes");
    ASSERT_TRUE(types);
    EXPECT_EQ(types.value().size(), 1u);
}

// A new directory gives later callers a new bundle; bundles handed out stay as they were.
TEST_F(Bundles, SetSdkBundleDirectory_AtRunTime_OldObjectsUnchanged) {
    Bundle::setSdkBundleDirectory(kData + "/SdkBundle");
    auto before = Bundle::sdkBundle();
    Bundle::setSdkBundleDirectory(kData + "/HostAppBundle");
    EXPECT_EQ(Bundle::sdkBundle()->infoDictionary().textOr("CFBundleShortVersionString"), "9.9.9");
    EXPECT_EQ(before->infoDictionary().textOr("CFBundleShortVersionString"), "2.3.4");
    Bundle::setSdkBundleDirectory("");
    EXPECT_EQ(Bundle::sdkBundle()->infoDictionary().textOr("CFBundleShortVersionString"), "0.1.0");
}

// Without a set directory the main bundle is the running program's directory.
TEST_F(Bundles, MainBundle_Default_IsProgramDirectory) {
    auto exe = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(Bundle::mainBundle()->bundlePath(), exe.parent_path().string());
}

// A missing or broken information list gives an empty one and no identifier.
TEST_F(Bundles, InfoDictionary_MissingOrBroken_EmptyAndNoIdentifier) {
    for (const auto& dir : {kData + "/BrokenBundle", kData + "/no-such-bundle"}) {
        SCOPED_TRACE(dir);
        Bundle bundle(dir);
        EXPECT_TRUE(bundle.infoDictionary().empty());
        EXPECT_FALSE(bundle.bundleIdentifier());
    }
}

// Resources are found by name and type; names that could leave the bundle are refused.
TEST_F(Bundles, PathForResource_NamesAndTypes_FoundOrRefused) {
    Bundle bundle(kData + "/HostAppBundle");
    EXPECT_EQ(bundle.pathForResource("payconfig", "xml"), kData + "/HostAppBundle/payconfig.xml");
    EXPECT_EQ(bundle.pathForResource("payconfig", ".xml"), kData + "/HostAppBundle/payconfig.xml");
    EXPECT_EQ(bundle.pathForResource("payconfig.xml", ""), kData + "/HostAppBundle/payconfig.xml");
    const std::pair<const char*, const char*> refused[] = {
        {"missing", "xml"}, {"../SdkBundle/Info", "plist"}, {"..", ""}, {"a/b", "xml"},
        {"payconfig", "../xml"}, {"x\\y", "xml"}, {"", "xml"}, {"Info", "plist/.."},
    };
    for (const auto& [name, type] : refused) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(bundle.pathForResource(name, type));
    }
    EXPECT_FALSE(bundle.pathForResource(std::string_view("payconfig\0", 10), "xml"));
}

// Look-ups answer from the table, else the given value, else the key.
TEST_F(Bundles, LocalizedString_KeysAndTables_TextOrFallback) {
    Bundle bundle(kData + "/SdkBundle");
    EXPECT_EQ(bundle.localizedString("greeting", "messages"), "Hello");
    EXPECT_EQ(bundle.localizedString("missing", "messages"), "missing");
    EXPECT_EQ(bundle.localizedString("missing", "messages", "default"), "default");
    EXPECT_EQ(bundle.localizedString("greeting", "no_such_table"), "greeting");
    EXPECT_EQ(bundle.localizedString("greeting", "broken"), "greeting");
    EXPECT_EQ(bundle.localizedString("greeting", "../SdkBundle/messages"), "greeting");
    EXPECT_EQ(bundle.localizedString("greeting", ""), "greeting");  // no "Localizable" table here
}

// A table is read once, but a file rewritten, removed or put back answers
// with what it holds now.
TEST_F(Bundles, LocalizedString_TableChangesOnDisk_AnswersWhatTheFileHolds) {
    testsupport::TempDirectory dir("bundle");
    const std::string table = dir.path("messages.strings");
    const auto write = [&](const std::string& text) { std::ofstream(table, std::ios::trunc) << text; };
    Bundle bundle(dir.path());
    write("\"greeting\" = \"Hello\";\n");
    EXPECT_EQ(bundle.localizedString("greeting", "messages"), "Hello");
    EXPECT_EQ(bundle.localizedString("greeting", "messages"), "Hello");
    write("\"greeting\" = \"Good day\";\n");
    EXPECT_EQ(bundle.localizedString("greeting", "messages"), "Good day");
    std::filesystem::remove(table);
    EXPECT_EQ(bundle.localizedString("greeting", "messages"), "greeting");
    write("\"greeting\" = \"Hi\";\n");
    EXPECT_EQ(bundle.localizedString("greeting", "messages"), "Hi");
    write("\"greeting\" = broken");
    EXPECT_EQ(bundle.localizedString("greeting", "messages"), "greeting");
}

// A preferred language's table answers first; keys it lacks come from the base table.
TEST_F(Bundles, LocalizedString_PreferredLanguage_ItsTableThenBase) {
    Bundle bundle(kData + "/SdkBundle");
    Bundle::setPreferredLanguages(std::vector<std::string>{"de_AT", "de"});
    EXPECT_EQ(bundle.localizedString("greeting", "messages"), "Hallo");
    EXPECT_EQ(bundle.localizedString("farewell", "messages"), "Goodbye");
    Bundle::setPreferredLanguages(std::vector<std::string>{"fr"});
    EXPECT_EQ(bundle.localizedString("greeting", "messages"), "Hello");
}

// Unless set, preferred languages come from the environment's locale.
TEST_F(Bundles, PreferredLanguages_FromEnvironment_LocaleAndLanguage) {
    Bundle::setPreferredLanguages(std::nullopt);
    testsupport::ScopedEnvironment environment;
    environment.unset("LANGUAGE");
    environment.unset("LC_ALL");
    environment.unset("LC_MESSAGES");
    environment.set("LANG", "de_DE.UTF-8");
    EXPECT_EQ(Bundle::preferredLanguages(), (std::vector<std::string>{"de_DE", "de"}));
    environment.set("LANG", "C");
    EXPECT_TRUE(Bundle::preferredLanguages().empty());
    environment.set("LANGUAGE", "fr_CA:en");
    EXPECT_EQ(Bundle::preferredLanguages(), (std::vector<std::string>{"fr_CA", "fr", "en"}));
}
