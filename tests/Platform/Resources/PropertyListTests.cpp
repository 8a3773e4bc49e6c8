/*
 * Checks reading and writing of XML property lists by comparing parsed trees with expected values
 * and by sending written output back through the parser. Parsing, from text or from a file,
 * answers a value or nothing and puts the reason in an optional error string. Serializing throws
 * PropertyListError for a value it cannot express, while writing a file reports failure by its
 * result. The tests share no state, but the first needs AllKinds.plist under the test data
 * directory.
 */
#include "Platform/Resources/PropertyList.h"
#include "support/TempDirectory.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

using namespace platform;
namespace fs = std::filesystem;

namespace {

// The body goes in unescaped, so a case can pass broken markup or raw bytes and still have a
// correct root around it.
std::string wrap(const std::string& body) { return "<plist version=\"1.0\">" + body + "</plist>"; }

}  // namespace

// A file with one value of every kind reads into the matching Value kinds.
TEST(PropertyList, ReadFile_AllKinds_EachKindRead) {
    std::string error;
    auto value = PropertyList::readFile(std::string(TROVIX_TEST_DATA_DIR) + "/Platform/AllKinds.plist", &error);
    ASSERT_TRUE(value) << error;
    const Dictionary& d = *value->ifDictionary();
    EXPECT_EQ(d.textOr("text"), "  a & b <c>  ");
    // The fallback "x" tells a stored text from a missing key: blank and empty texts must come
    // back as they are, not trimmed or replaced.
    EXPECT_EQ(d.textOr("blank", "x"), "   ");
    EXPECT_EQ(d.textOr("empty", "x"), "");
    EXPECT_EQ(*d.get("negative")->ifSigned(), -42);
    EXPECT_EQ(*d.get("huge")->ifUnsigned(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_DOUBLE_EQ(*d.get("real")->ifDouble(), 0.0025);
    EXPECT_TRUE(d.boolean("yes").value());
    EXPECT_FALSE(d.boolean("no").value());
    EXPECT_EQ(d.date("when").value(), Date(1714572202));
    EXPECT_EQ(d.bytes("bytes").value(), (Bytes{0x00, 0x01, 0x02, 0xFF}));
    const Array list = d.array("list").value();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(*list[0].ifSigned(), 1);
    EXPECT_EQ(*list[1].ifText(), "two");
    EXPECT_TRUE(list[2].ifArray()->empty());
    EXPECT_TRUE(list[3].ifDictionary()->empty());
}

// What is written reads back as the same value, texts with markup and blanks included.
TEST(PropertyList, SerializeThenParse_NestedValue_RoundTrips) {
    Dictionary inner{{"pi", 3.141592653589793}, {"nan", std::numeric_limits<double>::quiet_NaN()}};
    // Several entries sit at the edges of their kinds. The date -86400.25 is
    // 1969-12-30T23:59:59.75Z, so its whole seconds must be rounded down, not cut toward zero, for
    // the fraction to come out right. The bytes FB FF 00 are "+/8A" in base64, which takes in both
    // symbols besides letters and digits.
    Dictionary root{
        {"text", " <b>&amp;</b>\n\ttabbed "},
        {"empty", ""},
        {"", "empty key"},
        {"min", std::numeric_limits<long long>::min()},
        {"huge", std::numeric_limits<unsigned long long>::max()},
        {"inf", -std::numeric_limits<double>::infinity()},
        {"date", Date(1714572202.517)},
        {"old", Date(-86400.25)},
        {"bytes", Bytes{0xFB, 0xFF, 0x00}},
        {"noBytes", Bytes{}},
        {"list", Array{true, false, Array{}, inner}},
        {"unicode", "\xE2\x82\xAC \xF0\x9F\x98\x80"},
    };
    std::string xml = PropertyList::serialize(Value(root));
    std::string error;
    auto back = PropertyList::parse(xml, &error);
    ASSERT_TRUE(back) << error << "\n" << xml;
    const Dictionary& d = *back->ifDictionary();
    // The list is left out because it holds a NaN, which compares unequal to itself; it is looked
    // into separately below.
    for (const auto& key : {"text", "empty", "", "min", "huge", "inf", "date", "old", "bytes", "noBytes", "unicode"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(*d.get(key), *root.get(key));
    }
    const Array list = d.array("list").value();
    EXPECT_EQ(list[0], Value(true));
    EXPECT_EQ(list[1], Value(false));
    const Dictionary& in = *list[3].ifDictionary();
    EXPECT_EQ(*in.get("pi")->ifDouble(), 3.141592653589793);
    EXPECT_TRUE(std::isnan(*in.get("nan")->ifDouble()));
}

// A date read with digits finer than microseconds keeps the microseconds, and what it writes reads back the same.
TEST(PropertyList, ParseDate_FinerThanMicroseconds_RoundedAndRoundTrips) {
    std::string error;
    auto read = PropertyList::parse(wrap("<date>2024-05-01T14:03:22.5173333Z</date>"), &error);
    ASSERT_TRUE(read) << error;
    // Doubles near 1.7e9 lie about 0.24 microseconds apart, so .5173333 and .517333 are different
    // values here, and equality needs the parser to round to whole microseconds.
    EXPECT_EQ(*read, Value(Date(1714572202.517333)));
    const std::string written = PropertyList::serialize(*read);
    EXPECT_NE(written.find("2024-05-01T14:03:22.517333Z"), std::string::npos) << written;
    auto back = PropertyList::parse(written, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, *read);
}

// Small unsigned integers come back as signed ones of the same value.
TEST(PropertyList, SerializeThenParse_SmallUnsigned_ReadsAsSigned) {
    auto back = PropertyList::parse(PropertyList::serialize(Value(7u)));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toSigned(), 7);
}

// Every malformed document fails as a whole with an error text.
TEST(PropertyList, Parse_MalformedDocuments_FailWithError) {
    // Opening and closing tags balance, so the nesting depth is the only ground for refusing this
    // document.
    std::string deep;
    for (int i = 0; i < 300; ++i) deep += "<array>";
    for (int i = 0; i < 300; ++i) deep += "</array>";
    // Some cases stand one step past a limit: the integers are one below -2^63 and one above 2^64
    // - 1, and 2023 has no 29 February. C0 AF spells "/" in two bytes where UTF-8 allows only one,
    // and D800 is half of a surrogate pair, not a character.
    const std::pair<const char*, std::string> cases[] = {
        {"not xml", "<plist><dict>"},
        {"root not plist", "<dict/>"},
        {"binary", "bplist00\x01\x02"},
        {"two values", wrap("<true/><false/>")},
        {"no value", wrap("")},
        {"unknown element", wrap("<set/>")},
        {"key without value", wrap("<dict><key>a</key></dict>")},
        {"two keys", wrap("<dict><key>a</key><key>b</key><true/></dict>")},
        {"value without key", wrap("<dict><string>x</string></dict>")},
        {"text in dict", wrap("<dict>stray<key>a</key><true/></dict>")},
        {"element in string", wrap("<string>a<b/></string>")},
        {"integer letters", wrap("<integer>12x</integer>")},
        {"integer empty", wrap("<integer></integer>")},
        {"integer too small", wrap("<integer>-9223372036854775809</integer>")},
        {"integer too large", wrap("<integer>18446744073709551616</integer>")},
        {"real", wrap("<real>1.2.3</real>")},
        {"date month", wrap("<date>2024-13-01T00:00:00Z</date>")},
        {"date day", wrap("<date>2023-02-29T00:00:00Z</date>")},
        {"date zone", wrap("<date>2024-05-01T14:03:22+02:00</date>")},
        {"date short", wrap("<date>2024-05-01</date>")},
        {"data alphabet", wrap("<data>@@@@</data>")},
        {"data length", wrap("<data>AAECA</data>")},
        {"data after padding", wrap("<data>AA==AA</data>")},
        {"true with text", wrap("<true>no</true>")},
        {"too deep", wrap(deep)},
        {"string not utf-8", wrap("<string>caf\xE9</string>")},
        {"key not utf-8", wrap("<dict><key>\xC3\x28</key><true/></dict>")},
        {"overlong utf-8", wrap("<string>\xC0\xAF</string>")},
        {"comment not utf-8", "<plist><!-- \xFF --><true/></plist>"},
        {"surrogate reference", wrap("<string>&#xD800;</string>")},
    };
    for (const auto& [what, xml] : cases) {
        SCOPED_TRACE(what);
        // A fresh string for each case keeps an earlier message from satisfying the check below.
        std::string error;
        EXPECT_FALSE(PropertyList::parse(xml, &error));
        EXPECT_FALSE(error.empty());
    }
}

// A document type naming an outside file is skipped: nothing is fetched or expanded.
TEST(PropertyList, Parse_ExternalEntity_NotExpanded) {
    auto value = PropertyList::parse(
        "<!DOCTYPE plist [<!ENTITY xxe SYSTEM \"file:///etc/passwd\">]>"
        "<plist><string>&xxe;</string></plist>");
    ASSERT_TRUE(value);
    // An expanded entity would put the file's contents here; the reference must stay as literal
    // text instead.
    EXPECT_EQ(*value->ifText(), "&xxe;");
}

// Values with no property-list form are refused as caller mistakes.
TEST(PropertyList, Serialize_NullOrObject_Throws) {
    struct Thing : Object {};
    EXPECT_THROW(PropertyList::serialize(Value()), PropertyListError);
    EXPECT_THROW(PropertyList::serialize(Value(Array{1, nullptr})), PropertyListError);
    EXPECT_THROW(PropertyList::serialize(Value(Dictionary{{"o", std::make_shared<Thing>()}})), PropertyListError);
    // 1e15 seconds is over 31 million years after 1970, far beyond a four-digit year.
    EXPECT_THROW(PropertyList::serialize(Value(Date(1e15))), PropertyListError);
}

// A written file has mode 0600, leaves no temporary file behind and reads back.
TEST(PropertyList, WriteFile_NewFile_PrivateAndReadable) {
    testsupport::TempDirectory dir("plist");
    std::string path = dir.path("out.plist");
    ASSERT_TRUE(PropertyList::writeFile(path, Value(Dictionary{{"k", "v"}})));
    // The second write goes over an existing file, so the mode, file count and content below are
    // those after a replacement.
    ASSERT_TRUE(PropertyList::writeFile(path, Value(Dictionary{{"k", "w"}})));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A default-constructed iterator marks the end, and "." and ".." are not listed, so 1 means
    // out.plist alone; a leftover temporary file would make it 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    EXPECT_EQ(PropertyList::readFile(path)->ifDictionary()->textOr("k"), "w");
}

// A file that cannot be written or read reports false or nothing, with an error text.
TEST(PropertyList, WriteAndRead_MissingDirectory_FailWithError) {
    std::string error;
    EXPECT_FALSE(PropertyList::writeFile("/nonexistent-dir/x.plist", Value(1), &error));
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_FALSE(PropertyList::readFile("/nonexistent-dir/x.plist", &error));
    EXPECT_FALSE(error.empty());
}
