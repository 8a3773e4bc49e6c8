// Reading the platform's answer envelope into records, details and errors,
// from bytes the loopback platform's own coding wrote.
#include "Mobrel/DataObjects/MobrelLogin.h"
#include "Mobrel/DataObjects/MobrelSampleModelObject.h"
#include "Mobrel/PublicInterface/MobrelConfig.h"
#include "Mobrel/Requests/MobrelResource.h"

#include "Simulators/SimulatedPlatform.h"
#include "Simulators/SimulatedPlatformEnvelope.h"
#include "Simulators/SimulatedPlatformObject.h"

#include "tests/Mobrel/MobrelTestSupport.h"

namespace mobrel {
namespace {

using simulators::SimulatedPlatformEnvelope;
using simulators::SimulatedPlatformObject;
using testing::bytes;
using Error = SimulatedPlatformEnvelope::Error;
using Strings = std::vector<std::string>;

// A password placed in the records, to be searched for in the console afterwards. Some raw JSON
// bodies below spell it out again, so both have to change together.
constexpr const char* kSecret = "pw-secret-7781";

// The JSON text of one login that carries the secret, ready to be put into an envelope's data
// list.
std::string login(const std::string& id) { return SimulatedPlatformObject::login(id).text("password", kSecret).json(); }

// Needs no client or scheduler: the tests hand answer bytes straight to `makeModel` and read the
// three values and the console.
class MobrelResourceTest : public testing::PinnedDeviceTest {
protected:
    void TearDown() override {
        // No report line holds the body: the password inside never shows.
        EXPECT_EQ(console->text().find(kSecret), std::string::npos);
        PinnedDeviceTest::TearDown();
    }
};

// Keeps three states apart for comparison: no error list gives nullopt, an empty list gives an
// empty one, and an error without a message shows as "<absent>".
std::optional<Strings> messages(const std::optional<std::vector<MobrelError>>& errors) {
    if (!errors) return std::nullopt;
    Strings out;
    for (const auto& error : *errors) out.push_back(error.message().value_or("<absent>"));
    return out;
}

// Does the same for records, with their ids: absent models give nullopt and a record without an id
// shows as "<absent>".
template <class Model>
std::optional<Strings> ids(const MobrelModelResult<Model>& result) {
    if (!result.models) return std::nullopt;
    Strings out;
    for (const auto& model : *result.models) out.push_back(model->id().value_or("<absent>"));
    return out;
}

// The envelope's forms: which records, details and errors come out.
TEST_F(MobrelResourceTest, MakeModel_EnvelopeForms_ModelsDetailsErrors) {
    struct Case {
        const char* scenario;
        std::string body;
        std::optional<Strings> models;
        // Whether details exist at all. `requestID` and `page` are compared only when they do.
        bool details;
        std::optional<std::string> requestID;
        // The page's current and last numbers, in that order.
        std::optional<std::pair<std::int64_t, std::int64_t>> page;
        std::optional<Strings> errors;
    };
    const Error denied{401, 2, "Session expired", "session"};
    const Error invalid{422, 1, "Invalid total", "total"};
    // Top-level errors win whenever they are present, even as an empty list: with "Invalid total"
    // in the response and [] on top, the result is an empty list. Without them the response's
    // errors count, but an empty list there reads as absent. Empty data also reads as absent. A
    // page that cannot be read is dropped alone: with the text "two" for a page, "req-3" still
    // comes through.
    const Case cases[] = {
        {"only top-level errors", SimulatedPlatformEnvelope::errorList({denied}), {}, false, {}, {}, Strings{"Session expired"}},
        {"empty data", SimulatedPlatformEnvelope().data({}).json(), {}, false, {}, {}, {}},
        {"data and its errors", SimulatedPlatformEnvelope().data({login("L1"), login("L2")}).responseErrors({invalid}).json(),
         Strings{"L1", "L2"}, false, {}, {}, Strings{"Invalid total"}},
        {"empty response errors, no top-level", SimulatedPlatformEnvelope().data({login("L1")}).responseErrors({}).json(),
         Strings{"L1"}, false, {}, {}, {}},
        {"empty top-level errors win", SimulatedPlatformEnvelope().data({login("L1")}).responseErrors({invalid}).errors({}).json(),
         Strings{"L1"}, false, {}, {}, Strings{}},
        {"top-level errors over the response's", SimulatedPlatformEnvelope().responseErrors({invalid}).errors({denied}).json(),
         {}, false, {}, {}, Strings{"Session expired"}},
        {"\"msg\" fills message", R"({"errors": [{"code": 1, "msg": "m"}, {"code": 2, "message": "not read"}]})", {}, false, {}, {},
         Strings{"m", "<absent>"}},
        {"page read", SimulatedPlatformEnvelope().data({login("L1")}).requestID("req-2").page(2, 5).json(), Strings{"L1"}, true,
         "req-2", std::make_pair(2, 5), {}},
        {"page a text", R"({"response": {"details": {"requestID": "req-3", "page": "two"}}})", {}, true, "req-3", {}, {}},
        {"page with a text member", R"({"response": {"details": {"page": {"current": "2", "last": 5}}}})", {}, true, {}, {}, {}},
        {"page null", R"({"response": {"details": {"page": null, "requestID": "req-4"}}})", {}, true, "req-4", {}, {}},
        {"totals ignored", R"({"response": {"details": {"requestID": "req-5", "totals": {"amount": "x", "n": [1.5]}}}})", {},
         true, "req-5", {}, {}},
        {"unknown and null members", R"({"response": {"data": null, "errors": null, "extra": 1}, "errors": null, "x": []})", {},
         false, {}, {}, {}},
        {"empty object", "{}", {}, false, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        const auto result = MobrelLogin().makeModel(bytes(c.body));
        EXPECT_EQ(ids(result), c.models);
        // Fatal, because the following lines read through `details`; the same holds for the page
        // below.
        ASSERT_EQ(result.details != nullptr, c.details);
        if (result.details) {
            EXPECT_EQ(result.details->requestID(), c.requestID);
            ASSERT_EQ(result.details->page() != nullptr, c.page.has_value());
            if (c.page) {
                EXPECT_EQ(result.details->page()->current(), c.page->first);
                EXPECT_EQ(result.details->page()->last(), c.page->second);
            }
        }
        EXPECT_EQ(messages(result.errors), c.errors);
    }
    // Nothing clears the console in the loop, so this covers all the cases: odd but readable forms
    // are accepted without a report.
    EXPECT_TRUE(console->lines().empty());
}

// Error records keep all four members; the sample resource reads as a model too.
TEST_F(MobrelResourceTest, MakeModel_ErrorMembersAndSampleModel_Read) {
    // The second error is empty, to show that missing members read as absent and do not make the
    // answer unreadable.
    const auto errors = MobrelLogin().makeModel(bytes(SimulatedPlatformEnvelope::errorList({{401, 2, "Denied", "login"}, {}})));
    ASSERT_TRUE(errors.errors);
    ASSERT_EQ(errors.errors->size(), 2u);
    const MobrelError& first = errors.errors->front();
    EXPECT_EQ(first.code(), 401);
    EXPECT_EQ(first.severity(), 2);
    EXPECT_EQ(first.message(), "Denied");
    EXPECT_EQ(first.field(), "login");
    // Each operand is an optional, so a member that was read as 0 would count as present and fail
    // the check.
    EXPECT_FALSE(errors.errors->back().code() || errors.errors->back().severity() || errors.errors->back().message() ||
                 errors.errors->back().field());

    const auto sample = SimulatedPlatformObject().text("id", "S1").text("CHANGEME", "x").text("creator", "c").text("modifier", "m");
    const auto samples = MobrelSampleModelObject().makeModel(bytes(SimulatedPlatformEnvelope().data({sample.json()}).json()));
    ASSERT_EQ(ids(samples), Strings{"S1"});
    EXPECT_FALSE(samples.models->front()->CHANGEME());
    // The creator was sent as the plain text "c" and comes back as an object with that text as its
    // id.
    EXPECT_EQ(samples.models->front()->creator()->id(), "c");
}

// Unreadable answers: three absent values and the report of the first failure, with its coding path.
TEST_F(MobrelResourceTest, MakeModel_UnreadableAnswers_AbsentAndReported) {
    // `lines` is the complete console output expected for the body, in order.
    struct Case {
        const char* scenario;
        std::string body;
        Strings lines;
    };
    const std::string path = "DecodingError.Context: codingPath:";
    // The path steps down to the first record, shared by the failures inside it.
    const std::string inData[] = {"  [0] = response", "  [1] = data", "  [2] = Index 0"};
    // Joins the error lines, the path heading, the three steps above and any deeper step. For
    // "creator null" that is one error line, the heading, response, data, Index 0 and "[3] =
    // creator", six lines in all.
    const auto withData = [&](Strings head, Strings tail = {}) {
        head.push_back(path);
        head.insert(head.end(), std::begin(inData), std::end(inData));
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    // The envelope also carries a readable request id, so a failing record is shown to take the
    // details away with it.
    const auto dataOf = [](const SimulatedPlatformObject& object) {
        return SimulatedPlatformEnvelope().data({object.json()}).requestID("r").json();
    };
    // The cases work on copies, so each changes a single member of an otherwise readable login.
    const auto base = SimulatedPlatformObject::login("L1").text("password", kSecret);
    // The path names where reading stopped. A missing key is reported at the record that lacks it,
    // a null or bad value at the member itself, and text that is not JSON has no steps at all.
    // Type mismatches print an extra "nil" line before the path. In the last case the good record
    // at index 0 is lost too, because the one at index 1 fails.
    const Case cases[] = {
        {"error code a text", R"({"errors": [{"code": "401", "msg": "pw-secret-7781"}]})",
         {"MobrelFramework: DecodingError.typeMismatch: Expected to decode Int but found a string instead.", "nil", path,
          "  [0] = errors", "  [1] = Index 0", "  [2] = code"}},
        {"empty body", "", {"MobrelFramework: DecodingError.dataCorrupted: The given data was not valid JSON.", path}},
        {"not JSON", simulators::SimulatedPlatform::Reply::garbage().body,
         {"MobrelFramework: DecodingError.dataCorrupted: The given data was not valid JSON.", path}},
        {"cut short", R"({"response": {"data": ["pw-secret-7781")",
         {"MobrelFramework: DecodingError.dataCorrupted: The given data was not valid JSON.", path}},
        {"top-level array", "[{\"errors\": []}]",
         {"MobrelFramework: DecodingError.typeMismatch: Expected to decode MobrelWrapper but found an array instead.", "nil",
          path}},
        {"response a text", R"({"response": "pw-secret-7781"})",
         {"MobrelFramework: DecodingError.typeMismatch: Expected to decode MobrelResponse but found a string instead.", "nil",
          path, "  [0] = response"}},
        {"errors an object", R"({"errors": {"code": 1}})",
         {"MobrelFramework: DecodingError.typeMismatch: Expected to decode Array but found a dictionary instead.", "nil", path,
          "  [0] = errors"}},
        {"creator missing", dataOf(SimulatedPlatformObject(base).remove("creator")),
         withData({"MobrelFramework: DecodingError.keyNotFound: creator was not found, No value associated with key creator."})},
        {"creator null", dataOf(SimulatedPlatformObject(base).null("creator")),
         withData({"MobrelFramework: DecodingError.valueNotFound: No value was found for String, Expected String value but "
                   "found null instead."},
                  {"  [3] = creator"})},
        {"a null record", R"({"response": {"data": [null]}})",
         withData({"MobrelFramework: DecodingError.valueNotFound: No value was found for MobrelLogin, Expected MobrelLogin "
                   "value but found null instead."})},
        {"a bad date", dataOf(SimulatedPlatformObject(base).text("modified", "junk")),
         withData({"MobrelFramework: DecodingError.dataCorrupted: Invalid date: junk"}, {"  [3] = modified"})},
        {"a record after a good one", SimulatedPlatformEnvelope().data({login("L1"), "{}"}).json(),
         {"MobrelFramework: DecodingError.keyNotFound: login was not found, No value associated with key login.", path,
          "  [0] = response", "  [1] = data", "  [2] = Index 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        // The console is compared in full for each case, so it must start empty.
        console->clear();
        const auto result = MobrelLogin().makeModel(bytes(c.body));
        EXPECT_FALSE(result.models);
        EXPECT_FALSE(result.details);
        EXPECT_FALSE(result.errors);
        EXPECT_EQ(console->lines(), c.lines);
    }
}

// A date text with a line break is quoted on one console line.
TEST_F(MobrelResourceTest, MakeModel_DateWithLineBreak_OneReportLine) {
    // The text holds a real line break followed by what looks like a report line of its own.
    const auto record = SimulatedPlatformObject::login("L1").text("created", "junk\nMobrelFramework: forged");
    MobrelLogin().makeModel(bytes(SimulatedPlatformEnvelope().data({record.json()}).json()));
    const auto lines = console->lines();
    ASSERT_FALSE(lines.empty());
    // The break is written as a backslash and an "n", so the second part stays inside the quoted
    // date and does not start a line.
    EXPECT_EQ(lines.front(), "MobrelFramework: DecodingError.dataCorrupted: Invalid date: junk\\nMobrelFramework: forged");
    for (const auto& line : lines) EXPECT_EQ(line.find('\n'), std::string::npos);
}

// Logins nested in logins: 512 levels read, one more is refused before parsing.
TEST_F(MobrelResourceTest, MakeModel_DeepNesting_BoundedAt512Levels) {
    // Levels: the envelope, "response", "data", then one per login.
    const auto nested = [](int logins) {
        // Builds from the inside out: it starts with the innermost login and wraps it in the next
        // lower number until L1 is outermost.
        SimulatedPlatformObject inner = SimulatedPlatformObject::login("L" + std::to_string(logins));
        for (int i = logins - 1; i >= 1; --i) inner = SimulatedPlatformObject::login("L" + std::to_string(i)).object("login", inner);
        return SimulatedPlatformEnvelope().data({inner.json()}).json();
    };
    // The limit itself: three levels for the envelope, "response" and "data", plus 509 logins,
    // make 512.
    const auto deepest = MobrelLogin().makeModel(bytes(nested(509)));
    ASSERT_EQ(ids(deepest), Strings{"L1"});
    std::shared_ptr<MobrelLogin> at = deepest.models->front();
    // Counts the outermost login as 1 and steps inward while the next one has a username. The
    // innermost login's own parent is known just by its id, so the walk ends there.
    int depth = 1;
    while (at->login() && at->login()->username()) at = at->login(), ++depth;
    EXPECT_EQ(depth, 509);
    EXPECT_EQ(at->login()->id(), "parent-L509");

    // One login more makes 513 levels, and nothing of the answer is kept.
    const auto tooDeep = MobrelLogin().makeModel(bytes(nested(510)));
    EXPECT_FALSE(tooDeep.models || tooDeep.details || tooDeep.errors);
    // The path has no steps, since the refusal comes before any member is read.
    EXPECT_EQ(console->lines(), (Strings{"MobrelFramework: DecodingError.dataCorrupted: The given data is nested deeper "
                                         "than 512 levels.",
                                         "DecodingError.Context: codingPath:"}));
    // Arrays count as well; brackets inside texts do not.
    console->clear();
    // The brackets are balanced, so the text is valid JSON and its depth is the one reason to
    // refuse it.
    EXPECT_FALSE(MobrelLogin().makeModel(bytes(std::string(600, '[') + std::string(600, ']'))).errors);
    ASSERT_FALSE(console->lines().empty());
    EXPECT_NE(console->lines().front().find("nested deeper than 512 levels"), std::string::npos);
    console->clear();
    // The escaped quote in the middle must not count as the end of the text; if it did, the 600
    // braces after it would be taken for levels and the answer refused.
    const auto inText = MobrelLogin().makeModel(
        bytes("{\"errors\": [{\"msg\": \"" + std::string(600, '[') + "\\\"" + std::string(600, '{') + "\"}]}"));
    ASSERT_TRUE(inText.errors);
    // 600 brackets, one quote and 600 braces: the escape sequence of two characters reads as one.
    EXPECT_EQ(inText.errors->front().message()->size(), 1201u);
}

// The URL follows the settings at each read, not those of the record's making.
TEST_F(MobrelResourceTest, Url_HostChangedAfterMaking_ShowsNewHost) {
    // Made before the host is set, so a URL stored at construction could not match either check
    // below.
    const MobrelLogin record;
    MobrelSetTestMode(false);
    MobrelSetAPIHostname("api.example.test");
    EXPECT_EQ(record.url(), "https://api.example.test/logins");
    MobrelSetTestMode(true);
    MobrelSetAPIHostname("other.example.test");
    // Test mode puts "test-" directly before the host name.
    EXPECT_EQ(record.url(), "https://test-other.example.test/logins");
    // The sample resource adds no path of its own, so its URL ends at the slash after the host.
    EXPECT_EQ(MobrelSampleModelObject().url(), "https://test-other.example.test/");
}

}  // namespace
}  // namespace mobrel
