/*
 * Checks the values that records are made of: the kinds a value can hold, the dictionary that maps
 * text keys to them, and the hex text form of bytes. Typed look-ups return a result that is found,
 * absent or of the wrong type, and the tests read it through value, valueOr and the state queries.
 * Each test builds its own data, so they can run in any order.
 */
#include "Platform/Records/Hex.h"
#include "Platform/Records/Value.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string_view>

using namespace platform;

namespace {
// Stored by shared pointer and fetched back by its class; the 7 shows that the same object's
// members are reachable.
struct Thing : Object {
    int n = 7;
};
// A second object class, so that a look-up can ask for the wrong one.
struct Other : Object {};
}  // namespace

// Every kind stays apart and each typed look-up tells absent and wrong type.
TEST(Dictionary, TypedLookup_MixedKinds_TellsAbsentAndWrongType) {
    auto thing = std::make_shared<Thing>();
    // The C++ type of each literal picks the kind: -5 is signed and 5u unsigned. A string literal
    // must become text, although a character pointer would also convert to bool.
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
    // The stored 5 is unsigned but fits a signed result, so it converts. The stored -5 has no
    // unsigned form and counts as the wrong type.
    EXPECT_EQ(d.signedInteger("u").value(), 5);
    EXPECT_TRUE(d.unsignedInteger("s").isWrongType());
    EXPECT_EQ(d.number("u").value(), 5.0);
    EXPECT_TRUE(d.number("t").isWrongType());
    EXPECT_EQ(d.text("t").value(), "text");
    EXPECT_TRUE(d.text("s").isWrongType());
    // A stored null reads as absent here, though get still finds its entry with type Null.
    EXPECT_TRUE(d.text("n").isAbsent());
    EXPECT_EQ(d.textOr("missing", "dflt"), "dflt");
    EXPECT_EQ(d.bytes("x").value(), (Bytes{1, 2}));
    EXPECT_EQ(d.date("dt").value(), Date(100.0));
    EXPECT_EQ(d.array("a").value().size(), 2u);
    EXPECT_EQ(d.dictionary("dict").value().textOr("k"), "v");
    EXPECT_EQ(d.object<Thing>("o").value()->n, 7);
    EXPECT_TRUE(d.object<Other>("o").isWrongType());
    // Asking for a value that is not there throws, so callers must check first or use a fallback.
    EXPECT_THROW(d.text("missing").value(), std::logic_error);
}

// Copies of nested records are deep; objects are shared by reference.
TEST(Value, Copy_NestedDictionary_IsDeep) {
    Dictionary inner{{"k", 1}};
    Dictionary outer{{"inner", inner}};
    Dictionary copy = outer;
    // ifDictionary points into the copy, so this edits the nested record in place; outer must
    // still hold 1.
    copy.get("inner")->ifDictionary()->set("k", 2);
    EXPECT_EQ(outer.dictionary("inner").value().signedInteger("k").value(), 1);
    EXPECT_EQ(copy.dictionary("inner").value().signedInteger("k").value(), 2);
    EXPECT_FALSE(outer == copy);
    // Equality goes by content, so putting the 1 back makes the two equal again.
    copy.get("inner")->ifDictionary()->set("k", 1);
    EXPECT_TRUE(outer == copy);
}

// The hex helpers write "%02X" and read either case, skipping blanks.
TEST(Hex, RoundTrip_MixedCaseAndBlanks_WritesUpperCase) {
    EXPECT_EQ(hexFromBytes(Bytes{0x00, 0xAB, 0x0f, 0xFF}), "00AB0FFF");
    EXPECT_EQ(bytesFromHex("00ab0FfF"), (Bytes{0x00, 0xAB, 0x0F, 0xFF}));
    // With an odd number of digits the first stands alone: 1A2 gives 01 A2, not 1A 20.
    EXPECT_EQ(bytesFromHex(" 1A2 "), (Bytes{0x01, 0xA2}));
    EXPECT_TRUE(bytesFromHex("").empty());
    // Starts filled, so the check below proves that a failed read empties the output and leaves no
    // stale bytes.
    Bytes out{9};
    EXPECT_FALSE(bytesFromHex("0G", out));
    EXPECT_TRUE(out.empty());
}

// Every byte value is written as "%02X", and appending keeps what was there.
TEST(Hex, AllByteValues_MatchPrintfAndAppend) {
    Bytes all(256);
    std::string expected;
    for (int b = 0; b < 256; ++b) {
        all[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b);
        // Two digits and the terminating zero that snprintf writes.
        char two[3];
        std::snprintf(two, sizeof two, "%02X", b);
        expected += two;
    }
    EXPECT_EQ(hexFromBytes(all), expected);
    EXPECT_EQ(bytesFromHex(expected), all);
    std::string text = "head:";
    // Starts at the last two of the 256 bytes, FE and FF, and reads exactly to the end.
    appendHex(text, all.data() + 0xFE, 2);
    appendHex(text, Bytes{});
    EXPECT_EQ(text, "head:FEFF");
    // A null pointer is accepted with length zero.
    EXPECT_EQ(hexFromBytes(nullptr, 0), "");
}

// Setting a key twice keeps one entry with the later value; keys given as
// literals, views or moved strings find the same entry; merge overwrites.
TEST(Dictionary, SetAndLookup_KeyForms_OneEntryPerKey) {
    Dictionary d;
    std::string key = "tag";
    d.set(key, "first");
    d.set(std::string("tag"), "second");
    // The moved key is not read again. The new value also changes the entry's kind, from text to
    // integer.
    d.set(std::move(key), 3);
    EXPECT_EQ(d.size(), 1u);
    // The first three characters have no terminator after them, so the look-up must go by the
    // view's length.
    const std::string_view view = "tag-and-more";
    EXPECT_EQ(d.signedInteger(view.substr(0, 3)).value(), 3);
    EXPECT_TRUE(d.contains(view.substr(0, 3)));
    EXPECT_FALSE(d.contains(view));
    EXPECT_TRUE(d.text("ta").isAbsent());

    Dictionary other{{"tag", "merged"}, {"new", Bytes{7}}};
    // Merging this copy as a temporary leaves other whole for the comparison that follows.
    Dictionary temporary = other;
    d.merge(other);
    EXPECT_EQ(other.size(), 2u);  // a named record is copied from, not emptied
    d.merge(std::move(temporary));
    EXPECT_EQ(d, other);
    d.remove(std::string_view("new"));
    // Removing a key that is not there does nothing.
    d.remove("absent");
    EXPECT_EQ(d.keys(), std::vector<std::string>{"tag"});
}

// The value of a temporary look-up is handed over; a kept look-up keeps it.
TEST(Lookup, ValueOr_TemporaryAndKept_SameValue) {
    const Dictionary d{{"x", Bytes{1, 2, 3}}, {"t", 5}};
    const Lookup<Bytes> kept = d.bytes("x");
    // A named look-up has to copy its bytes out, so the next line still finds all three.
    EXPECT_EQ(kept.valueOr({}), (Bytes{1, 2, 3}));
    EXPECT_EQ(kept.value(), (Bytes{1, 2, 3}));
    EXPECT_EQ(d.bytes("x").valueOr({}), (Bytes{1, 2, 3}));
    // The fallback covers a wrong type as well as a missing key, so valueOr alone cannot tell the
    // two apart.
    EXPECT_EQ(d.bytes("t").valueOr(Bytes{9}), (Bytes{9}));
    EXPECT_EQ(d.bytes("missing").valueOr(Bytes{8}), (Bytes{8}));
}
