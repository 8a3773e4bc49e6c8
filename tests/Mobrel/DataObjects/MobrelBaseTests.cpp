// The base record's members and the coding rules every resource shares, on
// the login and the sample resource.
#include "Mobrel/DataObjects/MobrelBase.h"
#include "Mobrel/DataObjects/MobrelLogin.h"
#include "Mobrel/DataObjects/MobrelResourcePaths.h"
#include "Mobrel/DataObjects/MobrelSampleModelObject.h"

#include "Simulators/SimulatedPlatformObject.h"

#include "tests/Mobrel/MobrelTestSupport.h"

#include <nlohmann/json.hpp>

namespace mobrel {
namespace {

using simulators::SimulatedPlatformObject;
using Kind = MobrelDecodingError::Kind;

// Checks the coding rules that records have in common, using the base record itself, the login and
// the sample resource. Reading goes through sample(), which builds a valid record, lets the caller
// change it and returns the JSON to decode. Writing sets members on a record and looks at the
// encoded keys. The base's own writer and the resources' writers follow different rules: the base
// writes its dates and logins, while resources leave these out and write references as ids. The
// last test compares the table of resource paths row by row.
class MobrelBaseTest : public testing::PinnedDeviceTest {};

// A sample record with "creator" and "modifier" given by id, then changed by `edit`.
std::string sample(const std::function<void(SimulatedPlatformObject&)>& edit) {
    SimulatedPlatformObject object;
    object.text("id", "S1").text("creator", "C1").text("modifier", "M1");
    // The edit runs last, so it can replace or remove the three members set above.
    edit(object);
    return object.json();
}

// The five base members as they are read; a bad creator or modifier fails the record.
TEST_F(MobrelBaseTest, InitFrom_BaseMembers_ReadOrFail) {
    struct Case {
        const char* scenario;
        std::function<void(SimulatedPlatformObject&)> edit;
        // Set, it names the expected error kind and check stays empty; unset, check is run on the
        // decoded record.
        std::optional<Kind> failure;  // none: the record reads
        std::function<void(const MobrelSampleModelObject&)> check;
    };
    const auto login = SimulatedPlatformObject::login("C2").text("first", "Ada");
    // Creator and modifier are required of a nested login too, so this one cannot be read as a
    // creator.
    const auto bareLogin = SimulatedPlatformObject::login("C3").remove("creator").remove("modifier");
    // The failures are told apart by kind: a missing key gives keyNotFound, a null gives
    // valueNotFound and a wrong type gives typeMismatch. The creator without its own creator and
    // modifier reports typeMismatch, not the keyNotFound of the nested member.
    const Case cases[] = {
        {"id given", [](auto&) {}, {}, [](const auto& r) {
             EXPECT_EQ(r.id(), "S1");
             EXPECT_EQ(r.creator()->id(), "C1");
             // A creator given as a plain id becomes a login that holds that id and nothing else
             // checked here.
             EXPECT_FALSE(r.creator()->username() || r.creator()->login() || r.creator()->created());
             EXPECT_EQ(r.modifier()->id(), "M1");
         }},
        {"id null, dates null", [](auto& o) { o.null("id").null("created").null("modified"); }, {},
         [](const auto& r) { EXPECT_FALSE(r.id() || r.created() || r.modified()); }},
        {"id missing", [](auto& o) { o.remove("id"); }, {}, [](const auto& r) { EXPECT_FALSE(r.id()); }},
        {"creator a full login", [&](auto& o) { o.object("creator", login); }, {}, [](const auto& r) {
             EXPECT_EQ(r.creator()->id(), "C2");
             EXPECT_EQ(r.creator()->first(), "Ada");
             EXPECT_EQ(r.creator()->creator()->id(), "creator-C2");
             EXPECT_EQ(r.creator()->login()->id(), "parent-C2");
         }},
        {"unknown keys", [](auto& o) { o.raw("CHANGEME", "\"x\"").raw("extra", "[1, {\"a\": true}]"); }, {},
         [](const auto& r) { EXPECT_FALSE(r.CHANGEME()); }},
        {"creator missing", [](auto& o) { o.remove("creator"); }, Kind::keyNotFound, {}},
        {"creator null", [](auto& o) { o.null("creator"); }, Kind::valueNotFound, {}},
        {"creator a number", [](auto& o) { o.integer("creator", 7); }, Kind::typeMismatch, {}},
        {"modifier missing", [](auto& o) { o.remove("modifier"); }, Kind::keyNotFound, {}},
        {"creator a login without its own creator and modifier", [&](auto& o) { o.object("creator", bareLogin); },
         Kind::typeMismatch, {}},
        {"id a number", [](auto& o) { o.integer("id", 5); }, Kind::typeMismatch, {}},
        {"created a number", [](auto& o) { o.integer("created", 5); }, Kind::typeMismatch, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        const auto decoded = decode<MobrelSampleModelObject>(sample(c.edit));
        if (c.failure) {
            EXPECT_FALSE(decoded.value);
            ASSERT_TRUE(decoded.error);
            EXPECT_EQ(decoded.error->kind(), *c.failure);
        } else {
            // The error is dereferenced only if the assertion fails, as the streamed message is
            // not evaluated otherwise.
            ASSERT_TRUE(decoded.value) << decoded.error->context().debugDescription;
            c.check(*decoded.value);
        }
    }
    // A value that is no object fails as well.
    for (const char* json : {"\"S1\"", "5", "null", "[]"}) EXPECT_FALSE(decode<MobrelSampleModelObject>(json).value) << json;
}

// The base's own reader and writer: members when present, logins whole.
TEST_F(MobrelBaseTest, BaseCoding_OwnReaderAndWriter_BaseMembers) {
    const auto read = decode<MobrelBase>(sample([](auto& o) { o.text("created", "2019-06-01T14:05:09Z"); })).value;
    ASSERT_TRUE(read);
    // 14:05:09 UTC on 1 June 2019 in seconds since 1970: 1559347200 for midnight plus 50709 for
    // the time of day.
    EXPECT_EQ(read->created(), platform::Date(1559397909.0));
    EXPECT_EQ(read->creator()->id(), "C1");

    MobrelBase empty;
    // The base leaves out absent members, where the login below writes its absent texts as null.
    EXPECT_EQ(encode(empty), "{}");
    auto creator = std::make_shared<MobrelLogin>("C1");
    creator->setUsername("ada");
    read->setCreator(creator);
    const auto json = nlohmann::json::parse(encode(*read));
    EXPECT_EQ(json["id"], "S1");
    // The same instant in another format, without a zone: 14:05:09 UTC is written as 16:05:09, so
    // this expectation depends on a local time two hours ahead of UTC.
    EXPECT_EQ(json["created"], "2019-06-01 16:05:09.0000");
    EXPECT_FALSE(json.contains("modified"));
    EXPECT_EQ(json["creator"]["username"], "ada");
    // A nested login is written by the login's own rules, which leave out its id. The modifier was
    // read from an id alone, so its object below has a null username and "M1" is not checked for.
    EXPECT_FALSE(json["creator"].contains("id"));
    EXPECT_EQ(json["modifier"]["username"], nullptr);
}

// No resource writes the base members; references go out as ids or not at all; absent texts as null.
TEST_F(MobrelBaseTest, Encode_ResourceRules_MembersAsTheirKinds) {
    MobrelLogin record("L1");
    // All base members are set, the id through the constructor, so that their absence from the
    // output comes from the writer's rule and not from empty members.
    record.setCreated(platform::Date(1559397909.0));
    record.setModified(platform::Date(1559397909.0));
    record.setCreator(std::make_shared<MobrelLogin>("C1"));
    record.setModifier(std::make_shared<MobrelLogin>("M1"));
    auto json = nlohmann::json::parse(encode(record));
    for (const char* key : {"id", "created", "modified", "creator", "modifier"}) EXPECT_FALSE(json.contains(key)) << key;
    EXPECT_FALSE(json.contains("login"));       // an absent reference
    // This check has to come before the lookup: json is not const, so operator[] would add a
    // missing key as null and the comparison would pass anyway.
    EXPECT_TRUE(json.contains("username"));     // an absent text
    EXPECT_EQ(json["username"], nullptr);
    EXPECT_FALSE(json.contains("confirmed"));   // an absent flag

    record.setLogin(std::make_shared<MobrelLogin>());  // a reference without an id
    EXPECT_FALSE(nlohmann::json::parse(encode(record)).contains("login"));
    // With an id the reference shrinks to the bare string "P1"; the base's writer would give a
    // whole object.
    record.setLogin(std::make_shared<MobrelLogin>("P1"));
    EXPECT_EQ(nlohmann::json::parse(encode(record))["login"], "P1");

    // The id is set but not written, which leaves an empty object. The local name hides the
    // sample() helper for the rest of this test.
    const MobrelSampleModelObject sample("S1");
    EXPECT_EQ(encode(sample), "{}");
    EXPECT_EQ(sample.methodPath(), "/");
    EXPECT_EQ(sample.id(), "S1");
}

// Flags: greater than 0 reads true; written back as 1 or 0.
TEST_F(MobrelBaseTest, Flags_ReadAndWritten_OneOrZero) {
    // The number itself is not kept: 2 reads as true and goes out as 1, and -1 reads as false and
    // goes out as 0.
    const std::pair<const char*, bool> cases[] = {{"2", true}, {"1", true}, {"0", false}, {"-1", false}};
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value);
        const auto login = decode<MobrelLogin>(SimulatedPlatformObject::login("L1").raw("frozen", value).json()).value;
        ASSERT_TRUE(login);
        EXPECT_EQ(login->frozen(), expected);
        // A flag that was read as absent would be left out and the lookup would give null, which
        // does not equal 0; so "0" has to read as false, not as absent.
        EXPECT_EQ(nlohmann::json::parse(encode(*login))["frozen"], expected ? 1 : 0);
    }
}

// Written bodies are pretty-printed; a text that is not UTF-8 stops the writer with an error.
TEST_F(MobrelBaseTest, Encode_PrettyAndBadText_IndentedOrError) {
    MobrelLogin record;
    record.setUsername("ada");
    // Looks only at the start of the body: two spaces of indent and lastLogin as the first key,
    // null because it was not set.
    EXPECT_NE(encode(record).find("{\n  \"lastLogin\": null,\n"), std::string::npos);
    // The bytes 0xFF and 0xFE do not occur in valid UTF-8.
    record.setFirst(std::string("\xff\xfe", 2));
    // The writer is called directly here to look at both halves of its result: no data, not even a
    // partial body, and the error text.
    const auto result = MobrelJSONWriter::encode(record);
    EXPECT_FALSE(result.data);
    EXPECT_EQ(result.error, "A text is not valid UTF-8.");
}

// One table of resource paths; each resource takes its own row.
TEST_F(MobrelBaseTest, MethodPath_Table_OneRowPerResource) {
    const std::pair<const char*, const char*> expected[] = {
        {"MobrelTxn", "/txns"},           {"MobrelPayment", "/INVALID"},   {"MobrelChargeback", "/chargebacks"},
        {"MobrelMerchant", "/merchants"}, {"MobrelEntity", "/entities"},   {"MobrelFund", "/funds"},
        {"MobrelAccount", "/accounts"},   {"MobrelLogin", "/logins"},      {"MobrelSession", "/sessions"},
        {"MobrelCustomer", "/customers"}, {"MobrelPlan", "/plans"},        {"MobrelSubscription", "/subscriptions"},
        {"MobrelBatch", "/batches"},      {"MobrelMember", "/members"},    {"MobrelTxnData", "/txnDatas"},
        {"MobrelSampleModelObject", "/"},
    };
    // An assertion, so that the loop below does not index past the end of a shorter table.
    ASSERT_EQ(kMobrelResourcePaths.size(), std::size(expected));
    // Rows are compared by position, so reordering the table fails here as well as changing a
    // path.
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(kMobrelResourcePaths[i].recordType, expected[i].first);
        EXPECT_EQ(kMobrelResourcePaths[i].methodPath, expected[i].second);
    }
    // The path is the same with and without an id; the id is not appended to it.
    EXPECT_EQ(MobrelLogin().methodPath(), "/logins");
    EXPECT_EQ(MobrelLogin("L1").methodPath(), "/logins");
    EXPECT_EQ(MobrelSampleModelObject().methodPath(), "/");
}

}  // namespace
}  // namespace mobrel
