// The batch resource: its merchant, status and day, and what it writes.
#include "Mobrel/DataObjects/MobrelBatch.h"

#include "Simulators/SimulatedPlatformObject.h"

#include "tests/Mobrel/MobrelTestSupport.h"

#include <nlohmann/json.hpp>

namespace mobrel {
namespace {

using simulators::SimulatedPlatformObject;

class MobrelBatchTest : public testing::PinnedDeviceTest {};

// A batch that reads as it stands, with its merchant given as a bare id. Each case starts from a
// new object and changes one member, so a different outcome comes from that member alone.
SimulatedPlatformObject batch() {
    return SimulatedPlatformObject().text("id", "B1").text("merchant", "M1").text("creator", "c").text("modifier", "m");
}

// Batch members in their forms: read, absent or failing the batch.
TEST_F(MobrelBatchTest, InitFrom_MemberForms_ReadAbsentOrFail) {
    struct Case {
        const char* key;
        const char* json;  // null: the member is left out
        // When false, check is left empty and must not be called, because an empty std::function
        // throws.
        bool reads;
        std::function<void(const MobrelBatch&)> check;
    };
    // The table keeps only the pointer from c_str(), so this string has to outlive the cases.
    const std::string merchant =
        SimulatedPlatformObject().text("id", "M2").text("dba", "Shop").text("entity", "E1").text("creator", "c").text("modifier", "m").json();
    // For texts in another form than year-month-day: the batch still reads and only the date is
    // absent. A number in place of the text fails the whole batch.
    const auto noDate = [](const MobrelBatch& b) { EXPECT_FALSE(b.date()); };
    // Flags are numbers, and only one above zero is true: 1 gives true, 0 and -1 give false, and a
    // JSON boolean fails the batch. A status of no case, such as 4, fails it too, while null
    // leaves the status absent.
    const Case cases[] = {
        {"merchant", "\"M9\"", true, [](const MobrelBatch& b) {
             // A bare text becomes a merchant that has this id but no dba.
             EXPECT_EQ(b.merchant()->id(), "M9");
             EXPECT_FALSE(b.merchant()->dba());
         }},
        {"merchant", merchant.c_str(), true, [](const MobrelBatch& b) { EXPECT_EQ(b.merchant()->dba(), "Shop"); }},
        {"merchant", nullptr, false, {}},
        {"merchant", "null", false, {}},
        {"status", "3", true, [](const MobrelBatch& b) { EXPECT_EQ(b.status(), MobrelBatchStatus::processed); }},
        {"status", "4", false, {}},
        {"status", "null", true, [](const MobrelBatch& b) { EXPECT_FALSE(b.status()); }},
        {"date", "\"2019-05-01\"", true,
         [](const MobrelBatch& b) { EXPECT_EQ(b.date(), platform::Date(testing::berlinSummer(1556668800.0))); }},
        {"date", "\"2019-05-01 10:00:00\"", true, noDate},
        {"date", "\"2019-05-01Z\"", true, noDate},
        {"date", "\"2019-05-01+02:00\"", true, noDate},
        {"date", "\"01-05-2019\"", true, noDate},
        {"date", "20190501", false, {}},
        {"inactive", "1", true, [](const MobrelBatch& b) { EXPECT_EQ(b.inactive(), true); }},
        {"inactive", "0", true, [](const MobrelBatch& b) { EXPECT_EQ(b.inactive(), false); }},
        {"frozen", "-1", true, [](const MobrelBatch& b) { EXPECT_EQ(b.frozen(), false); }},
        {"inactive", "true", false, {}},
        {"clientRef", "5", false, {}},
        {"creator", nullptr, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + (c.json ? c.json : "(missing)"));
        auto object = batch();
        if (c.json)
            object.raw(c.key, c.json);
        else
            object.remove(c.key);
        const auto decoded = decode<MobrelBatch>(object.json());
        // ASSERT leaves the test on a wrong outcome, so the check below cannot run on a null
        // value.
        ASSERT_EQ(decoded.value != nullptr, c.reads);
        if (c.reads) c.check(*decoded.value);
    }
}

// Written: "clientRef" and "date" always, the rest only when present; never the base.
TEST_F(MobrelBatchTest, Encode_EmptyAndSet_WriteTableKeys) {
    // Both sides are parsed, so key order and spacing do not count. The id passed to the
    // constructor does not appear in the output.
    EXPECT_EQ(nlohmann::json::parse(encode(MobrelBatch("B1"))), nlohmann::json::parse(R"({"clientRef": null, "date": null})"));

    MobrelBatch set;
    set.setStatus(MobrelBatchStatus::closed);
    set.setInactive(false);
    set.setMerchant(std::make_shared<MobrelMerchant>("M1"));
    // 1556668800 is midnight UTC on 2019-05-01. berlinSummer moves it two hours back, to the
    // instant when Berlin's clocks show midnight.
    set.setDate(platform::Date(testing::berlinSummer(1556668800.0)));
    // No value was set for frozen, so its key is missing rather than null. The date is written
    // with a time and four fraction digits, unlike the day-only text that reading takes.
    EXPECT_EQ(nlohmann::json::parse(encode(set)),
              nlohmann::json::parse(R"({"clientRef": null, "date": "2019-05-01 00:00:00.0000", "status": 1,
                                        "inactive": 0, "merchant": "M1"})"));
    EXPECT_EQ(set.methodPath(), "/batches");
}

}  // namespace
}  // namespace mobrel
