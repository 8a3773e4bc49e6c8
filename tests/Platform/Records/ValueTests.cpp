#include "Platform/Records/Hex.h"
#include "Platform/Records/Value.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {
struct Thing : Object {
    int n = 7;
};
struct Other : Object {};
}  // namespace

// Every kind stays apart and each typed look-up tells absent and wrong type.
TEST(Dictionary, TypedLookup_MixedKinds_TellsAbsentAndWrongType) {
    auto thing = std::make_shared<Thing>();
    Dictionary d{{"b", true},         {"s", -5},           {"u", 5u},
                 {"d", 2.5},          {"t", "text"},       {"x", Bytes{1, 2}},
                 {"dt", Date(100.0)}, {"a", Array{1, "x"}}, {"o", thing},
                 {"n", nullptr}};
    d.set("dict", Dictionary{{"k", "v"}});

    EXPECT_EQ(d.get("b")->type(), ValueType::Bool);
    EXPECT_EQ(d.get("s")->type(), ValueType::Signed);
    EXPECT_EQ(d.get("u")->type(), ValueType::Unsigned);
    EXPECT_EQ(d.get("d")->type(), ValueType::Double);
    EXPECT_EQ(d.get("t")->type(), ValueType::Text);
    EXPECT_EQ(d.get("x")->type(), ValueType::Bytes);
    EXPECT_EQ(d.get("dt")->type(), ValueType::Date);
    EXPECT_EQ(d.get("a")->type(), ValueType::Array);
    EXPECT_EQ(d.get("dict")->type(), ValueType::Dictionary);
    EXPECT_EQ(d.get("o")->type(), ValueType::Object);
    EXPECT_EQ(d.get("n")->type(), ValueType::Null);

    EXPECT_TRUE(d.boolean("b").value());
    EXPECT_TRUE(d.boolean("missing").isAbsent());
    EXPECT_TRUE(d.boolean("t").isWrongType());
    EXPECT_EQ(d.signedInteger("s").value(), -5);
    EXPECT_EQ(d.signedInteger("u").value(), 5);
    EXPECT_TRUE(d.unsignedInteger("s").isWrongType());
    EXPECT_EQ(d.number("u").value(), 5.0);
    EXPECT_TRUE(d.number("t").isWrongType());
    EXPECT_EQ(d.text("t").value(), "text");
    EXPECT_TRUE(d.text("s").isWrongType());
    EXPECT_TRUE(d.text("n").isAbsent());
    EXPECT_EQ(d.textOr("missing", "dflt"), "dflt");
    EXPECT_EQ(d.bytes("x").value(), (Bytes{1, 2}));
    EXPECT_EQ(d.date("dt").value(), Date(100.0));
    EXPECT_EQ(d.array("a").value().size(), 2u);
    EXPECT_EQ(d.dictionary("dict").value().textOr("k"), "v");
    EXPECT_EQ(d.object<Thing>("o").value()->n, 7);
    EXPECT_TRUE(d.object<Other>("o").isWrongType());
    EXPECT_THROW(d.text("missing").value(), std::logic_error);
}

// Copies of nested records are deep; objects are shared by reference.
TEST(Value, Copy_NestedDictionary_IsDeep) {
    Dictionary inner{{"k", 1}};
    Dictionary outer{{"inner", inner}};
    Dictionary copy = outer;
    copy.get("inner")->ifDictionary()->set("k", 2);
    EXPECT_EQ(outer.dictionary("inner").value().signedInteger("k").value(), 1);
    EXPECT_EQ(copy.dictionary("inner").value().signedInteger("k").value(), 2);
    EXPECT_FALSE(outer == copy);
    copy.get("inner")->ifDictionary()->set("k", 1);
    EXPECT_TRUE(outer == copy);
}

// The hex helpers write "%02X" and read either case, skipping blanks.
TEST(Hex, RoundTrip_MixedCaseAndBlanks_WritesUpperCase) {
    EXPECT_EQ(hexFromBytes(Bytes{0x00, 0xAB, 0x0f, 0xFF}), "00AB0FFF");
    EXPECT_EQ(bytesFromHex("00ab0FfF"), (Bytes{0x00, 0xAB, 0x0F, 0xFF}));
    EXPECT_EQ(bytesFromHex(" 1A2 "), (Bytes{0x01, 0xA2}));
    EXPECT_TRUE(bytesFromHex("").empty());
    Bytes out{9};
    EXPECT_FALSE(bytesFromHex("0G", out));
    EXPECT_TRUE(out.empty());
}
