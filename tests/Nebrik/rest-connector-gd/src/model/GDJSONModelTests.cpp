#include "Nebrik/rest-connector-gd/src/model/GDJSONArray.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLAccount.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLResponse.h"

#include <gtest/gtest.h>

using platform::Value;
using trovix::GDJSONArray;
using trovix::GDJSONModel;
using trovix::GDRLAccount;
using trovix::GDRLResponse;

namespace {

// A message whose own fields are one value of any kind, chained with p places.
class Probe : public GDJSONModel {
public:
    Probe(Field v = std::nullopt, std::uint32_t places = 0) : v_(std::move(v)), places_(places) {}
    std::optional<std::string> calcHash() override {
        if (v_ && v_->ifText()) appendStringToHash(v_); else appendNumberToHash(v_, places_);
        return GDJSONModel::calcHash();
    }
    Field v_;
    std::uint32_t places_;
};

std::optional<std::string> chainOf(Value v, std::uint32_t places = 0) {
    Probe p(std::move(v), places);
    return p.calcHash();
}

}  // namespace

// Every kind of value enters the chain by its rule; skipped values leave no ":".
TEST(GDJSONModel, AppendToHash_ValuesByKind_FollowChainRules) {
    struct Case {
        Value value;
        std::uint32_t places;
        std::optional<std::string> chain;
    };
    const Case cases[] = {
        {Value(""), 0, std::nullopt},
        {Value(" \t "), 0, std::nullopt},
        {Value(" a "), 0, " a "},
        {Value("\xC2\xA0\xC2\xA0"), 0, std::nullopt},
        {Value("\n"), 0, "\n"},
        {Value(true), 0, "true"},
        {Value(false), 3, "false"},
        {Value(1), 0, "1"},
        {Value(2.5), 0, "3"},
        {Value(-2.5), 0, "-3"},
        {Value(0), 2, "0"},
        {Value(1.25), 2, "125"},
        {Value(0.29), 2, "29"},
        {Value(), 0, std::nullopt},
        {Value(1e300), 2, std::nullopt},
        {Value(std::numeric_limits<double>::quiet_NaN()), 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(GDJSONModel::jsonText(c.value));
        EXPECT_EQ(chainOf(c.value, c.places), c.chain);
    }
}

// Three values give exactly two separators; a text skipped in the middle adds none.
TEST(GDJSONModel, AppendToHash_SeveralValues_JoinedByOneColon) {
    Probe p;
    p.appendStringToHash(Value("a"));
    p.appendStringToHash(Value("  "));
    p.appendNumberToHash(Value(7), 0);
    p.appendStringToHash(Value("Z"));
    EXPECT_EQ(p.hashString(), "a:7:Z");
}

// Nested objects: an empty one adds nothing; a list holds the chains of its wire objects only.
TEST(GDJSONModel, AppendModelAndArray_NestedObjects_StandInParentChain) {
    Probe parent;
    Probe empty;
    parent.appendModelToHash(&empty);
    parent.appendModelToHash(nullptr);
    EXPECT_EQ(parent.hashString(), std::nullopt);

    platform::Array list{Value(std::make_shared<Probe>(Value("A"))), Value(5),
                         Value(std::make_shared<Probe>(Value(12.5), 1)), Value(platform::Dictionary{{"k", Value("d")}})};
    parent.appendArrayToHash(&list);
    EXPECT_EQ(parent.hashString(), "A:125:d");
}

// The account example: operator unset, blank category, then a following text field.
TEST(GDJSONModel, CalcHash_AccountWithBlankCategory_Gives4321CHP) {
    auto account = std::make_shared<GDRLAccount>();
    account->setTerminalCategory(Value("   "));
    account->setTerminalId(Value("4321"));
    account->setTerminalType(Value("CHP"));
    Probe request(Value("X"));
    request.appendModelToHash(account.get());
    EXPECT_EQ(account->hashString(), "4321:CHP");
    EXPECT_EQ(request.calcHash(), "4321:CHP:X");

    GDRLAccount withCategory;
    withCategory.setTerminalCategory(Value("C1"));
    withCategory.setTerminalId(Value("4321"));
    withCategory.setTerminalType(Value("CHP"));
    EXPECT_EQ(withCategory.calcHash(), "C1:4321:CHP");
}

// Unset keys are left out of the JSON; values keep their kind both ways.
TEST(GDJSONModel, SerializeAndRead_KindsKept_UnsetKeysAbsent) {
    GDRLAccount account;
    account.setTerminalId(Value("4321"));
    account.setTerminalType(Value(12.5));
    EXPECT_EQ(GDJSONModel::jsonText(Value(account.serialize())), R"({"terminalId":"4321","terminalType":12.5})");

    GDRLAccount read;
    read.initWithJSONString(R"({"operator":true,"terminalCategory":1,"terminalId":"12.5","terminalType":null})");
    EXPECT_EQ(read._operator(), Value(true));
    EXPECT_EQ(read.terminalCategory(), Value(1));
    EXPECT_EQ(read.terminalId(), Value("12.5"));
    ASSERT_TRUE(read.terminalType());
    EXPECT_TRUE(read.terminalType()->isNull());
    EXPECT_TRUE(read.deserealizeRoot());
}

// Text that does not parse, or is not an object, or nests too deep, leaves the object empty.
TEST(GDJSONModel, InitWithJSONString_BadText_LeavesObjectEmpty) {
    const std::string deep = std::string(GDJSONModel::kMaxJsonDepth + 10, '[') + std::string(GDJSONModel::kMaxJsonDepth + 10, ']');
    for (const std::string text : {"{\"code\":", "[1,2]", "", "nul", "{\"code\":\"1\"} x"}) {
        GDRLResponse r;
        r.initWithJSONString(text);
        EXPECT_FALSE(r.code());
        EXPECT_FALSE(r.deserealizeRoot());
    }
    EXPECT_FALSE(GDJSONModel::parseJsonText(deep));
}

// Parsed records keep each JSON kind (whole numbers signed unless only
// unsigned fits), nest as the text does, take the last of repeated keys and
// stop exactly past the depth limit; broken texts read as nothing.
TEST(GDJSONModel, ParseJsonText_KindsNestingAndLimits_AsTheText) {
    const auto parsed = GDJSONModel::parseJsonText(
        R"({"i":-7,"u":18446744073709551615,"w":9223372036854775807,"d":12.50,"e":1e2,"s":"caf\u00e9","n":null,)"
        R"("t":true,"a":[1,[],{}],"o":{"k":"first","k":"last"}})");
    ASSERT_TRUE(parsed && parsed->ifDictionary());
    const platform::Dictionary& root = *parsed->ifDictionary();
    EXPECT_EQ(*root.get("i"), Value(std::int64_t{-7}));
    EXPECT_EQ(*root.get("u"), Value(std::uint64_t{18446744073709551615ull}));
    EXPECT_EQ(*root.get("w"), Value(std::int64_t{INT64_MAX}));
    EXPECT_EQ(*root.get("d"), Value(12.5));
    EXPECT_EQ(*root.get("e"), Value(100.0));
    EXPECT_EQ(*root.get("s"), Value("caf\xC3\xA9"));
    EXPECT_TRUE(root.get("n")->isNull());
    EXPECT_EQ(*root.get("t"), Value(true));
    EXPECT_EQ(*root.get("a"), Value(platform::Array{Value(std::int64_t{1}), Value(platform::Array{}),
                                                    Value(platform::Dictionary{})}));
    EXPECT_EQ(*root.get("o"), Value(platform::Dictionary{{"k", Value("last")}}));
    EXPECT_EQ(GDJSONModel::parseJsonText("\"top\""), Value("top"));

    // The root is at depth 0: containers down to kMaxJsonDepth read, one more does not.
    const auto nested = [](int containers) { return std::string(containers, '[') + std::string(containers, ']'); };
    EXPECT_TRUE(GDJSONModel::parseJsonText(nested(GDJSONModel::kMaxJsonDepth + 1)));
    EXPECT_FALSE(GDJSONModel::parseJsonText(nested(GDJSONModel::kMaxJsonDepth + 2)));
    EXPECT_FALSE(GDJSONModel::parseJsonText(std::string(GDJSONModel::kMaxJsonDepth + 1, '[') + "1" +
                                            std::string(GDJSONModel::kMaxJsonDepth + 1, ']')));
    EXPECT_FALSE(GDJSONModel::parseJsonText(std::string(100000, '[')));
    for (const char* broken : {"1e999", "{\"a\":1,}", "[1] [2]", "\"\xFF\"", "{\"a\" 1}", "tru", "[1,2"}) {
        SCOPED_TRACE(broken);
        EXPECT_FALSE(GDJSONModel::parseJsonText(broken));
    }
}

// A reply without "code" or "description" leaves both unset; with them, both are read.
TEST(GDRLResponse, Deserialize_CodeAndDescription_ReadWhenPresent) {
    GDRLResponse empty;
    empty.initWithJSONString("{}");
    EXPECT_FALSE(empty.code());
    EXPECT_FALSE(empty.descriptionResponse());
    GDRLResponse r;
    r.initWithJSONString(R"({"code":"00","description":"OK"})");
    EXPECT_EQ(r.code(), Value("00"));
    EXPECT_EQ(r.descriptionResponse(), Value("OK"));
}

// The list helper reads only arrays, only with a wire class, and writes every element.
TEST(GDJSONArray, Deserialize_ArrayObjectOrForeignClass_ReadsOnlyArrays) {
    const auto json = GDJSONModel::parseJsonText(R"([{"terminalId":"1"},{"terminalId":"2"},3])");
    ASSERT_TRUE(json);
    GDJSONArray list;
    list.deserialize(*json, GDJSONArray::classOf<GDRLAccount>());
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(GDJSONModel::jsonText(Value(list.serialize())), R"([{"terminalId":"1"},{"terminalId":"2"},{}])");

    GDJSONArray fromObject;
    fromObject.deserialize(Value(platform::Dictionary{{"terminalId", Value("1")}}), GDJSONArray::classOf<GDRLAccount>());
    EXPECT_TRUE(fromObject.empty());
    GDJSONArray foreign;
    foreign.deserialize(*json, GDJSONArray::classOf<std::string>());
    EXPECT_TRUE(foreign.empty());
}
