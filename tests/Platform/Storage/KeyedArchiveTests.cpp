#include "Platform/Storage/CodedObject.h"
#include "Platform/Storage/KeyedArchive.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <limits>

using namespace platform;

// The address and thread sanitizers reserve far more address space than a
// memory cap allows (gcc names them with macros, clang with __has_feature).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KEYED_ARCHIVE_TESTS_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KEYED_ARCHIVE_TESTS_UNDER_SANITIZER 1
#endif
#endif

namespace {

Value everyKind() {
    Dictionary inner{{"amount", "12.34"}, {"flag", true}};
    Dictionary root{
        {"null", nullptr},
        {"false", false},
        {"true", true},
        {"signed", -9223372036854775807LL - 1},
        {"unsigned", 18446744073709551615ULL},
        {"double", 2.5},
        {"text", "caf\xC3\xA9"},
        {"empty", ""},
        {"bytes", Bytes{0x00, 0xFF, 0x10}},
        {"noBytes", Bytes{}},
        {"date", Date(1700000000.125)},
        {"array", Array{1, "two", Array{}, Dictionary{}}},
        {"dictionary", inner},
        {"object", CodedObject::make("TVXAmount", Dictionary{{"stringValue", "1.5"}})},
    };
    return Value(std::move(root));
}

}  // namespace

// Every kind of value comes back with its own kind and value.
TEST(KeyedArchive, RoundTrip_EveryKind_ReadsBackEqual) {
    Value tree = everyKind();
    auto data = KeyedArchive::archivedData(tree);
    ASSERT_TRUE(data);
    auto back = KeyedArchive::unarchive(*data);
    ASSERT_TRUE(back);
    EXPECT_TRUE(CodedObject::sameContent(tree, *back));
    const Dictionary& d = *back->ifDictionary();
    EXPECT_EQ(d.get("signed")->type(), ValueType::Signed);
    EXPECT_EQ(d.get("unsigned")->type(), ValueType::Unsigned);
    EXPECT_EQ(d.get("date")->type(), ValueType::Date);
    EXPECT_EQ(d.get("noBytes")->type(), ValueType::Bytes);
    auto object = d.object<CodedObject>("object").value();
    EXPECT_EQ(object->className(), "TVXAmount");
}

// A double that is not a number keeps its bits.
TEST(KeyedArchive, RoundTrip_NaN_StaysNaN) {
    auto data = KeyedArchive::archivedData(Value(std::numeric_limits<double>::quiet_NaN()));
    ASSERT_TRUE(data);
    auto back = KeyedArchive::unarchive(*data);
    ASSERT_TRUE(back && back->ifDouble());
    EXPECT_TRUE(std::isnan(*back->ifDouble()));
}

// The documented layout, byte for byte, for a small tree.
TEST(KeyedArchive, Layout_SmallDictionary_MatchesDocumentedBytes) {
    auto data = KeyedArchive::archivedData(Value(Dictionary{{"a", 1u}, {"b", "x"}}));
    ASSERT_TRUE(data);
    EXPECT_EQ(hexFromBytes(*data),
              "54565841" "01"                 // magic, version
              "4D" "00000002"                 // dictionary of two
              "00000001" "61" "55" "0000000000000001"
              "00000001" "62" "53" "00000001" "78");
}

// Object references other than coded objects cannot be written.
TEST(KeyedArchive, Archive_PlainObject_Refused) {
    struct Plain : Object {};
    std::string error;
    EXPECT_FALSE(KeyedArchive::archivedData(Value(std::make_shared<Plain>()), &error));
    EXPECT_FALSE(error.empty());
}

// Malformed input of every sort is refused as a whole, never read past its end.
TEST(KeyedArchive, Unarchive_MalformedData_Refused) {
    Bytes good = *KeyedArchive::archivedData(everyKind());
    struct Case {
        const char* what;
        Bytes data;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"wrong magic", bytesFromHex("5456584201" "4E")},
        {"unknown version", bytesFromHex("5456584103" "4E")},
        {"reference in version 1", bytesFromHex("5456584101" "50" "00000000")},
        {"reference to nothing", bytesFromHex("5456584102" "50" "00000000")},
        {"reference to an open object",
         bytesFromHex("5456584102" "4F" "00000001" "58" "00000001" "00000001" "61" "50" "00000000")},
        {"no root", bytesFromHex("5456584101")},
        {"unknown tag", bytesFromHex("5456584101" "5A")},
        {"trailing byte", bytesFromHex("5456584101" "4E" "4E")},
        {"short integer", bytesFromHex("5456584101" "49" "000000")},
        {"text past end", bytesFromHex("5456584101" "53" "00000010" "41")},
        {"bytes past end", bytesFromHex("5456584101" "42" "FFFFFFFF")},
        {"huge array count", bytesFromHex("5456584101" "41" "FFFFFFFF" "4E")},
        {"huge dictionary count", bytesFromHex("5456584101" "4D" "FFFFFFFF")},
        {"invalid UTF-8", bytesFromHex("5456584101" "53" "00000002" "C328")},
        {"overlong UTF-8", bytesFromHex("5456584101" "53" "00000002" "C081")},
        {"keys out of order", bytesFromHex("5456584101" "4D" "00000002" "00000001" "62" "4E" "00000001" "61" "4E")},
        {"duplicate key", bytesFromHex("5456584101" "4D" "00000002" "00000001" "61" "4E" "00000001" "61" "4E")},
    };
    for (std::size_t cut : {std::size_t{6}, good.size() / 2, good.size() - 1}) {
        cases.push_back({"truncated", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut))});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(KeyedArchive::unarchive(c.data, &error));
        EXPECT_FALSE(error.empty());
    }
}

// Nesting is bounded on both sides, so a crafted archive cannot exhaust the stack.
TEST(KeyedArchive, Depth_BeyondLimit_Refused) {
    Value deep = Value(Array{});
    for (int i = 0; i < KeyedArchive::kMaxDepth + 1; ++i) deep = Value(Array{deep});
    EXPECT_FALSE(KeyedArchive::archivedData(deep));

    Bytes crafted = bytesFromHex("5456584101");
    for (int i = 0; i < 100000; ++i) {
        for (std::uint8_t b : {0x41, 0x00, 0x00, 0x00, 0x01}) crafted.push_back(b);
    }
    crafted.push_back(0x4E);
    EXPECT_FALSE(KeyedArchive::unarchive(crafted));
}

// A coded object met twice is written once and read back as one shared object; a plain tree stays version 1.
TEST(KeyedArchive, RoundTrip_SharedCodedObject_OneObjectAgain) {
    auto shared = CodedObject::make("TVXAmount", Dictionary{{"stringValue", "0.30"}});
    auto outer = CodedObject::make("TVXFeeLineItem", Dictionary{{"amount", shared}, {"rate", shared}});
    auto data = KeyedArchive::archivedData(Value(Array{outer, shared}));
    ASSERT_TRUE(data);
    EXPECT_EQ((*data)[4], KeyedArchive::kSharedObjectsFormatVersion);
    auto back = KeyedArchive::unarchive(*data);
    ASSERT_TRUE(back);
    const Array& items = *back->ifArray();
    auto item = items[0].objectAs<CodedObject>();
    auto amount = item->properties().object<CodedObject>("amount").value();
    EXPECT_EQ(amount, item->properties().object<CodedObject>("rate").value());
    EXPECT_EQ(amount, items[1].objectAs<CodedObject>());
    EXPECT_EQ((*KeyedArchive::archivedData(everyKind()))[4], KeyedArchive::kFormatVersion);

    // A coded object that holds itself cannot be written.
    auto loop = CodedObject::make("Loop", {});
    loop->properties().set("self", loop);
    EXPECT_FALSE(KeyedArchive::archivedData(Value(loop)));
    loop->properties().remove("self");
}

// Counts in a tampered archive reserve no more than the bytes after them: nested arrays that each claim the
// whole rest of a 2 MB input are refused with an error, in a process whose memory is capped at 1 GB.
TEST(KeyedArchive, Unarchive_CountsClaimingTheWholeRest_RefusedWithinBoundedMemory) {
#if defined(KEYED_ARCHIVE_TESTS_UNDER_SANITIZER)
    GTEST_SKIP() << "the address and thread sanitizers reserve more address space than the cap";
#else
    Bytes crafted = bytesFromHex("5456584101");
    const std::size_t padding = 2 * 1024 * 1024;
    const int levels = KeyedArchive::kMaxDepth + 2;
    for (int i = 0; i < levels; ++i) {
        const std::size_t rest = static_cast<std::size_t>(levels - i - 1) * 5 + padding;
        crafted.push_back(0x41);
        for (int s = 24; s >= 0; s -= 8) crafted.push_back(static_cast<std::uint8_t>(rest >> s));
    }
    crafted.resize(crafted.size() + padding, 0x4E);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct rlimit cap {1024UL * 1024 * 1024, 1024UL * 1024 * 1024};
        ::setrlimit(RLIMIT_AS, &cap);
        std::string error;
        bool refused = false;
        try {
            refused = !KeyedArchive::unarchive(crafted, &error) && error == "archive nests too deep";
        } catch (...) {
        }
        ::_exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
#endif
}
