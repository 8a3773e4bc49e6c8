#include "Platform/Storage/CodedObject.h"
#include "Platform/Storage/KeyedArchive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace platform;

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
        {"unknown version", bytesFromHex("5456584102" "4E")},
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
