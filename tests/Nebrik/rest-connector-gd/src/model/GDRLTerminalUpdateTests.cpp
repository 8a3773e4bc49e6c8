/*
 * Checks how tax and tip settings become a terminal update request, and how the reply is read. The
 * first test builds updates with tax and tip, and convert parses, signs and serializes each one,
 * so a single call yields both the JSON lists and the text the hash covers. Both are compared with
 * literal strings, which makes list order and number format part of the check. The second test
 * feeds JSON straight to the response class and looks at which lists exist.
 */
#include "Nebrik/core-sdk/src/sdk/request/CoreTerminalUpdate.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreTax.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreTip.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLParserUtil.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLTerminalUpdate.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLTerminalUpdateResponse.h"

#include <gtest/gtest.h>

using platform::Value;
using trovix::CoreSetting;
using trovix::CoreTax;
using trovix::CoreTerminalUpdate;
using trovix::CoreTip;
using trovix::GDJSONModel;
using trovix::GDRLAccount;
using trovix::GDRLParserUtil;
using trovix::GDRLTerminalUpdate;
using trovix::GDRLTerminalUpdateResponse;

namespace {

// Used both as the request's date and in the tail that convert cuts off, so the two lengths agree.
constexpr const char* kDateTime = "2024-05-01T14:03:22";
// Must match the terminal id and type that convert sets, joined by a colon.
constexpr const char* kAccountChain = "4321:CHP";

std::shared_ptr<CoreTax> tax(std::optional<std::string> name, std::optional<double> percentage,
                             std::optional<std::string> uid) {
    auto t = std::make_shared<CoreTax>();
    t->setName(name);
    t->setPercentage(percentage);
    t->setUid(uid);
    return t;
}

// A nullopt leaves that value unset on the tip, so a table row can pick which fields the converter
// sees.
std::shared_ptr<CoreTip> tip(std::optional<std::string> type, std::optional<double> amount,
                             std::optional<double> percentage, std::optional<std::string> uid) {
    auto t = std::make_shared<CoreTip>();
    t->setTipType(type);
    t->setAmount(amount);
    t->setPercentage(percentage);
    t->setUid(uid);
    return t;
}

struct Converted {
    std::string json;   // the three lists as JSON text
    std::string chain;  // the request's own chain, without the signing wrap
};

// The hash text is one leading character, the chain, then ":", the date and ":s3cret". With the
// chain "4321:CHP" that is 1 + 8 + 27 = 36 characters, and substr(1, 36 - 1 - 27) gives the 8
// back. Only the tail's length is used, so its text is not compared.
Converted convert(const CoreTerminalUpdate& update) {
    GDRLTerminalUpdate request;
    GDRLParserUtil::parseCoreTerminalUpdate(update, request);
    // Account, secret and date all appear in the hashed text, so they must be set before calcHash
    // runs.
    auto account = std::make_shared<GDRLAccount>();
    account->setTerminalId(Value("4321"));
    account->setTerminalType(Value("CHP"));
    request.setAccount(account);
    request.setSecret(std::string("s3cret"));
    request.setDateTime(Value(kDateTime));
    const std::string full = request.calcHash().value_or("");
    const std::string tail = std::string(":") + kDateTime + ":s3cret";
    auto& json = request.serialize();
    platform::Dictionary lists;
    // A key the request did not write stays out of the copy, and the comparison then fails because
    // each expected text names all three.
    for (const char* key : {"settingCreate", "settingDelete", "settingUpdate"}) {
        if (const Value* v = json.get(key)) lists.set(key, *v);
    }
    // These keys are not part of the compared lists, so their presence is checked here.
    EXPECT_TRUE(json.get("account") && json.get("hash") && json.get("dateTime"));
    return {GDJSONModel::jsonText(Value(lists)), full.substr(1, full.size() - 1 - tail.size())};
}

}  // namespace

// Each update object converts into the request lists and own chain the gateway expects.
TEST(GDRLParserUtil, ParseCoreTerminalUpdate_Table_ListsAndChainAsExpected) {
    using Settings = std::vector<std::shared_ptr<CoreSetting>>;
    struct Case {
        const char* name;
        // Rows are filled as create, update, remove, while the expected JSON and chain run create,
        // delete, update.
        Settings create, update, remove;
        const char* json;
        std::string chain;
    };
    // A std::string, so that the rows can append to it with +.
    const std::string account = kAccountChain;
    // The expected chains scale the two percentages differently: a tax of 21 appears as 2100000
    // (times 100000), a tip of 10 as 100000 (times 10000). Deletes add just their uid.
    const Case cases[] = {
        {"empty", {}, {}, {}, R"({"settingCreate":[],"settingDelete":[],"settingUpdate":[]})", account},
        {"tax created has no uid",
         {tax("VAT", 21, "T9")},
         {},
         {},
         R"({"settingCreate":[{"tax":{"name":"VAT","percentage":21.0}}],"settingDelete":[],"settingUpdate":[]})",
         account + ":VAT:2100000"},
        {"tax updated carries uid",
         {},
         {tax("VAT", 21, "T9")},
         {},
         R"({"settingCreate":[],"settingDelete":[],"settingUpdate":[{"tax":{"name":"VAT","percentage":21.0,"uid":"T9"}}]})",
         account + ":VAT:2100000:T9"},
        {"fixed tip has no amount",
         {tip("FIXED_AMOUNT", 2, std::nullopt, "P7")},
         {},
         {},
         R"({"settingCreate":[{"tip":{"tipType":"FIXED_AMOUNT"}}],"settingDelete":[],"settingUpdate":[]})",
         account + ":FIXED_AMOUNT"},
        {"deletes in order",
         {},
         {},
         {tax("VAT", 21, "T1"), tip("PERCENTAGE", std::nullopt, 10, "P1")},
         R"({"settingCreate":[],"settingDelete":[{"tax":"T1"},{"tip":"P1"}],"settingUpdate":[]})",
         account + ":T1:P1"},
        {"combined: create, delete, update order",
         {tax("VAT", 21, std::nullopt)},
         {tip("PERCENTAGE", std::nullopt, 10, "P2")},
         {tip("PERCENTAGE", std::nullopt, 5, "P1")},
         R"({"settingCreate":[{"tax":{"name":"VAT","percentage":21.0}}],"settingDelete":[{"tip":"P1"}],)"
         R"("settingUpdate":[{"tip":{"percentage":10.0,"tipType":"PERCENTAGE","uid":"P2"}}]})",
         account + ":VAT:2100000:P1:100000:PERCENTAGE:P2"},
        {"other settings skipped",
         {std::make_shared<CoreSetting>()},
         {std::make_shared<CoreSetting>()},
         {std::make_shared<CoreSetting>()},
         R"({"settingCreate":[],"settingDelete":[],"settingUpdate":[]})",
         account},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoreTerminalUpdate update;
        update.setSettingsCreate(c.create);
        update.setSettingsUpdate(c.update);
        update.setSettingsDelete(c.remove);
        auto out = convert(update);
        EXPECT_EQ(out.json, c.json);
        EXPECT_EQ(out.chain, c.chain);
    }
}

// A reply without any of the three keys leaves the reply empty; present keys are read.
TEST(GDRLTerminalUpdateResponse, Deserialize_MissingOrPresentKeys_OnlyPresentRead) {
    GDRLTerminalUpdateResponse empty;
    empty.deserialize(*GDJSONModel::parseJsonText(R"({"code":"OK"})"));
    EXPECT_FALSE(empty.settingCreate());
    EXPECT_FALSE(empty.settingUpdate());
    EXPECT_FALSE(empty.settingDelete());

    GDRLTerminalUpdateResponse full;
    full.deserialize(*GDJSONModel::parseJsonText(
        R"({"settingCreate":{"tax":{"name":"VAT","uid":"T1"}},"settingUpdate":{"tip":{"tipType":"PERCENTAGE","percentage":5}},"settingDelete":[1]})"));
    // The reply holds a single object here, not an array, and it reads as a list of one. The
    // ASSERTs end the test before front() or a dereference could reach an absent value.
    ASSERT_TRUE(full.settingCreate());
    ASSERT_EQ(full.settingCreate()->size(), 1u);
    ASSERT_TRUE(full.settingCreate()->front()->tax());
    EXPECT_EQ(*full.settingCreate()->front()->tax()->uid(), Value("T1"));
    ASSERT_TRUE(full.settingUpdate());
    EXPECT_TRUE(full.settingUpdate()->front()->tip());
    // The one element, 1, is not an object; the list still counts as present.
    EXPECT_TRUE(full.settingDelete());
}
