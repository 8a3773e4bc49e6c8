// The generic resource request over the fake HTTP client: URLs, the "SEARCH"
// header, bodies, refused calls and answer handling.
#include "Mobrel/DataObjects/MobrelLogin.h"
#include "Mobrel/DataObjects/MobrelSession.h"
#include "Mobrel/PublicInterface/MobrelConfig.h"
#include "Mobrel/Requests/MobrelRequest.h"

#include "Platform/Dispatch/Fake/VirtualScheduler.h"
#include "Platform/Network/Fake/FakeHttpClient.h"
#include "Simulators/SimulatedPlatformEnvelope.h"
#include "Simulators/SimulatedPlatformObject.h"

#include "tests/Mobrel/MobrelTestSupport.h"

namespace mobrel {
namespace {

using simulators::SimulatedPlatformEnvelope;
using simulators::SimulatedPlatformObject;
using testing::bytes;
using Request = MobrelRequest<MobrelLogin>;
using Function = MobrelSearchParameter::MobrelSearchFunction;

constexpr const char* kBase = "https://api.example.test/logins";

// What the completion of one call delivered. `calls` starts at 0 so that a test can tell an answer
// still outstanding from one given twice; the other three stay empty until the completion runs.
struct Outcome {
    int calls = 0;
    Request::Records records;
    std::shared_ptr<MobrelResponseDetails> details;
    Request::Errors errors;
};

// Gives each test a fresh request over a fake client and a virtual scheduler. A call is made
// first, then the scheduler is run, and after that the client shows what was sent and the
// `Outcome` what came back.
class MobrelRequestTest : public testing::PinnedDeviceTest {
protected:
    // The client, test mode and host are global settings, so they are set again before each test.
    // The host has to match `kBase`.
    void SetUp() override {
        PinnedDeviceTest::SetUp();
        platform::HttpClient::setCurrent(client);
        MobrelSetTestMode(false);
        MobrelSetAPIHostname("api.example.test");
    }
    // Takes the global client and scheduler away again, so that a later test cannot run on this
    // fixture's fakes.
    void TearDown() override {
        platform::HttpClient::setCurrent(nullptr);
        platform::Scheduler::setCurrent(nullptr);
        PinnedDeviceTest::TearDown();
    }

    // Builds a completion that counts itself and moves its three values into `outcome`. It holds a
    // reference, so the `Outcome` must outlive the scheduler run that delivers the answer.
    Request::Completion into(Outcome& outcome) {
        return [&outcome](auto records, auto details, auto errors) {
            ++outcome.calls;
            outcome.records = std::move(records);
            outcome.details = std::move(details);
            outcome.errors = std::move(errors);
        };
    }
    // The one request the client saw.
    platform::HttpRequest sent() {
        // Runs the queued work until the request has reached the client. Completions run in here
        // too, so callers can check their `Outcome` right after `sent()`.
        scheduler->runUntilIdle();
        const auto requests = client->requests();
        // The count covers everything since the last `client->clear()`, so a test with several
        // calls clears in between. A fatal ASSERT cannot be used in a function that returns a
        // value, hence the default request when the list is empty.
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? platform::HttpRequest{} : requests.front();
    }
    // Finds a header by exact, case-sensitive name and gives nullopt when it is absent. The loop
    // does not stop at the first match, so a name sent twice fails the test.
    static std::optional<std::string> header(const platform::HttpRequest& request, const std::string& name) {
        std::optional<std::string> value;
        for (const auto& [key, text] : request.headers)
            if (key == name) {
                EXPECT_FALSE(value) << "twice: " << name;
                value = text;
            }
        return value;
    }

    // Members are made in the order they are declared, so the virtual scheduler is installed
    // before the request exists. `SetUp` runs after all three.
    std::shared_ptr<platform::VirtualScheduler> scheduler = platform::VirtualScheduler::install();
    std::shared_ptr<platform::FakeHttpClient> client = std::make_shared<platform::FakeHttpClient>();
    std::shared_ptr<Request> request = Request::init(std::make_shared<MobrelLogin>());
};

// Load URLs from id, expansions and paging, in that order, every term ending in "&".
TEST_F(MobrelRequestTest, Load_IdExpansionsPaging_URL) {
    // One load: how the request is set up, whether it goes by id, and the exact URL it must
    // produce.
    struct Case {
        const char* scenario;
        std::function<void(Request&)> set;
        // Selects the overload: with a value the test calls `load(id, ...)`, without one
        // `load(...)`.
        std::optional<std::string> fromId;
        std::string url;
    };
    // Without any term the URL has no "?" either. Page numbers 0 and -3 go out as given, since
    // only an unset number is left out. The full case reads: base, "/L-17", "?",
    // "expand[payment][]&", "expand[fortxn][]&", "page[number]=2&", "page[limit]=25&".
    const Case cases[] = {
        {"nothing", [](Request&) {}, {}, kBase},
        {"only a page limit", [](Request& r) { r.setPageLimit(10); }, {}, std::string(kBase) + "?page[limit]=10&"},
        {"page number 0", [](Request& r) { r.setPageNumber(0); }, {}, std::string(kBase) + "?page[number]=0&"},
        {"negative page number", [](Request& r) { r.setPageNumber(-3); }, {}, std::string(kBase) + "?page[number]=-3&"},
        {"two expansions",
         [](Request& r) {
             // Two calls make two separate terms. One call with both names makes a single nested
             // term, "expand[payment][fortxn][]&", as the next case shows.
             r.addPropertyExpansion({"payment"});
             r.addPropertyExpansion({"fortxn"});
         },
         {}, std::string(kBase) + "?expand[payment][]&expand[fortxn][]&"},
        {"one nested expansion", [](Request& r) { r.addPropertyExpansion({"payment", "fortxn"}); }, {},
         std::string(kBase) + "?expand[payment][fortxn][]&"},
        {"an empty expansion", [](Request& r) { r.addPropertyExpansion({}); }, {}, std::string(kBase) + "?expand[]&"},
        {"cleared expansions",
         [](Request& r) {
             r.addPropertyExpansion({"payment"});
             r.clearPropertyExpansions();
         },
         {}, kBase},
        {"by id with everything",
         [](Request& r) {
             // The settings come before the load by id, which shows that an id in the path does
             // not drop expansions or paging from the query.
             r.addPropertyExpansion({"payment"});
             r.addPropertyExpansion({"fortxn"});
             r.setPageNumber(2);
             r.setPageLimit(25);
         },
         "L-17", std::string(kBase) + "/L-17?expand[payment][]&expand[fortxn][]&page[number]=2&page[limit]=25&"},
        {"the request's own id", [](Request& r) { r.setId("L-9"); }, {}, std::string(kBase) + "/L-9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        // `sent()` expects exactly one recorded request, so the one from the case before has to
        // go.
        client->clear();
        // A new request for each case; on a shared one, expansions and paging would carry over
        // into the next URL.
        auto fresh = Request::init(std::make_shared<MobrelLogin>());
        c.set(*fresh);
        Outcome outcome;
        if (c.fromId)
            fresh->load(*c.fromId, into(outcome));
        else
            fresh->load(into(outcome));
        // Hides the fixture member of the same name: from here on `request` is the HTTP request
        // the client saw, not the resource request that sent it.
        const auto request = sent();
        EXPECT_EQ(request.url, c.url);
        EXPECT_EQ(request.method, platform::HttpMethod::Get);
        EXPECT_FALSE(request.body);
        // `lastURL` keeps the whole URL including the query, not just the path.
        EXPECT_EQ(fresh->lastURL(), c.url);
        EXPECT_EQ(outcome.calls, 1);
    }
}

// The "SEARCH" header: terms joined by one "&"; loads only; a custom one goes out when the search is empty.
TEST_F(MobrelRequestTest, Search_TermsAndCustomHeaders_OnLoadsOnly) {
    // A term is written as name[function]=value, here "inactive[equals]=0".
    request->addSearchParameter(MobrelSearchParameter("inactive", Function::equals, "0"));
    request->load([](auto, auto, auto) {});
    EXPECT_EQ(header(sent(), "SEARCH"), "inactive[equals]=0");

    client->clear();
    // Search parameters stay on the request after a load, so this one joins the first and the next
    // header holds both. The commas in the value are sent unchanged.
    request->addSearchParameter(MobrelSearchParameter("status", Function::in, "open,closed,lost"));
    // A header with the same name as the search header. While search parameters exist, a load
    // sends the search in its place, and `header()` would fail if both went out.
    request->addHTTPHeader("SEARCH", "custom");
    request->addHTTPHeader("X-Extra", "1");
    request->load([](auto, auto, auto) {});
    auto load = sent();
    EXPECT_EQ(header(load, "SEARCH"), "inactive[equals]=0&status[in]=open,closed,lost");
    EXPECT_EQ(header(load, "X-Extra"), "1");

    // The search parameters are still set during these three writes, yet the custom value goes
    // out. Update and delete are given an id because they would be refused without one.
    for (const auto& send : std::vector<std::function<void()>>{
             [&] { request->create(nullptr, [](auto, auto, auto) {}); },
             [&] { request->update(std::make_shared<MobrelLogin>("L1"), [](auto, auto, auto) {}); },
             [&] { request->delete_("L1", [](auto, auto, auto) {}); }}) {
        client->clear();
        send();
        EXPECT_EQ(header(sent(), "SEARCH"), "custom");
    }

    client->clear();
    // Removes the search terms but not the added headers, so the next load falls back to the
    // custom "SEARCH" value.
    request->clearSearchParameters();
    request->load([](auto, auto, auto) {});
    load = sent();
    EXPECT_EQ(header(load, "SEARCH"), "custom");

    client->clear();
    // Neither argument matches an added header, and still both "SEARCH" and "X-Extra" are gone
    // from the next load.
    request->clearHTTPHeaders("unrelated", "whatever");
    request->load([](auto, auto, auto) {});
    load = sent();
    EXPECT_FALSE(header(load, "SEARCH"));
    EXPECT_FALSE(header(load, "X-Extra"));
}

// Create, update and delete: method, URL, body and console line.
TEST_F(MobrelRequestTest, Writes_Methods_BodiesAndLines) {
    // Creating from no object still sends a body, the empty JSON object, rather than none.
    request->create(nullptr, [](auto, auto, auto) {});
    auto post = sent();
    EXPECT_EQ(post.method, platform::HttpMethod::Post);
    EXPECT_EQ(post.url, kBase);
    EXPECT_EQ(post.body, bytes("{}"));

    client->clear();
    auto login = std::make_shared<MobrelLogin>("L1");
    login->setUsername("ada");
    request->update(login, [](auto, auto, auto) {});
    auto put = sent();
    EXPECT_EQ(put.method, platform::HttpMethod::Put);
    EXPECT_EQ(put.url, std::string(kBase) + "/L1");
    // Fatal, because the next line reads through the optional.
    ASSERT_TRUE(put.body);
    // Compares with the writer's own encoding of the same login. This checks that update sends
    // those bytes, not what the JSON looks like.
    EXPECT_EQ(*put.body, *MobrelJSONWriter::encode(*login).data);

    client->clear();
    // This overload takes the id from the login; nothing else of it is sent, as the missing body
    // shows.
    request->delete_(login, [](auto, auto, auto) {});
    auto del = sent();
    EXPECT_EQ(del.method, platform::HttpMethod::Delete);
    EXPECT_EQ(del.url, std::string(kBase) + "/L1");
    EXPECT_FALSE(del.body);

    // The console is not cleared between the three calls, so each expected line is looked up as a
    // whole line, wherever it stands.
    const auto lines = console->lines();
    const auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(has(std::string("MobrelFramework: POST: ") + kBase));
    EXPECT_TRUE(has(std::string("MobrelFramework: PUT: ") + kBase + "/L1"));
    EXPECT_TRUE(has(std::string("MobrelFramework: DELETE: ") + kBase + "/L1"));
    EXPECT_EQ(request->lastURL(), std::string(kBase) + "/L1");
}

// Calls that cannot go out (an id that would not name one resource, no id, a URL that does not form): nothing
// sent, no console line, `lastURL` kept, and one answer on a later turn with the client's own error.
TEST_F(MobrelRequestTest, RefusedCalls_BadIdNoIdOrBadURL_OneErrorNothingSent) {
    // A marker value: each refused call below must leave it as it is.
    request->setLastURL("before");
    // One refused call, kept as a function so that the same checks can run over each of them, with
    // the error code it must answer.
    struct Call {
        std::string scenario;
        std::function<void(Request::Completion)> run;
        std::int64_t code;
    };
    std::vector<Call> calls;
    // Ids that are empty, dot segments, or contain a slash, backslash, "?", "#", blank, control
    // character or percent sign. "%2e%2e" is ".." in percent encoding. The literal "a\x01" "b" is
    // split because the hex escape would otherwise swallow the "b" and become the single character
    // 0x1b.
    const std::vector<std::string> badIds{"",          ".",         "..",          "a/b",      "L1/../../merchants",
                                          "L1?x=1",    "L1#x",      "a b",         "a\tb",     std::string("a\x01" "b"),
                                          "a\x7f",     "a\\b",      "%2E%2E%2Fmerchants", "%2e%2e", "a%20b"};
    for (const std::string& id : badIds) {
        // The brackets keep an empty or blank id visible in the failure trace.
        const std::string shown = "[" + id + "]";
        // The id is captured by value: the lambda runs in a later loop, when this loop's `id` no
        // longer exists.
        calls.push_back({"load " + shown, [this, id](auto c) { request->load(id, std::move(c)); },
                         MobrelError::kInvalidResourceID});
        calls.push_back({"list by id " + shown,
                         [this, id](auto c) {
                             // Sets the id on the shared request just for this load and takes it
                             // away again, or later loads without an id would be refused too. The
                             // refusal still arrives afterwards, so the id is read during the
                             // call.
                             request->setId(id);
                             request->load(std::move(c));
                             request->setId(std::nullopt);
                         },
                         MobrelError::kInvalidResourceID});
        calls.push_back({"update " + shown,
                         [this, id](auto c) { request->update(std::make_shared<MobrelLogin>(id), std::move(c)); },
                         MobrelError::kInvalidResourceID});
        calls.push_back({"delete " + shown, [this, id](auto c) { request->delete_(id, std::move(c)); },
                         MobrelError::kInvalidResourceID});
    }
    // A login made without an id is refused with the same code as one with a bad id.
    calls.push_back({"update without id", [this](auto c) { request->update(std::make_shared<MobrelLogin>(), std::move(c)); },
                     MobrelError::kInvalidResourceID});
    calls.push_back({"update of nothing", [this](auto c) { request->update(nullptr, std::move(c)); },
                     MobrelError::kInvalidResourceID});
    calls.push_back({"delete without id",
                     [this](auto c) { request->delete_(std::make_shared<MobrelLogin>(), std::move(c)); },
                     MobrelError::kInvalidResourceID});
    // The typed null pointer selects the overload that takes a login, as `delete_` also takes an
    // id.
    calls.push_back({"delete of nothing",
                     [this](auto c) { request->delete_(std::shared_ptr<MobrelLogin>(), std::move(c)); },
                     MobrelError::kInvalidResourceID});
    calls.push_back({"expansion with a blank",
                     [](auto c) {
                         // Uses its own request, because the expansion would stay on the shared
                         // one and spoil its later URLs. This request goes out of scope before the
                         // answer is due, and the completion still has to run.
                         auto r = Request::init(std::make_shared<MobrelLogin>());
                         r->addPropertyExpansion({"pay ment"});
                         r->load(std::move(c));
                     },
                     MobrelError::kInvalidRequestURL});
    // A broken host setting: every kind of call.
    const std::vector<std::pair<std::string, std::function<void(Request::Completion)>>> kinds{
        {"create", [this](auto c) { request->create(nullptr, std::move(c)); }},
        {"load", [this](auto c) { request->load(std::move(c)); }},
        {"load by id", [this](auto c) { request->load("L1", std::move(c)); }},
        {"update", [this](auto c) { request->update(std::make_shared<MobrelLogin>("L1"), std::move(c)); }},
        {"delete", [this](auto c) { request->delete_("L1", std::move(c)); }},
    };
    // `run = run` copies the function into the lambda; the name of a structured binding could not
    // be captured directly before C++20.
    for (const auto& [kind, run] : kinds)
        calls.push_back({"broken host, " + kind,
                         [run = run](auto c) {
                             // The host is empty only while the call itself runs and is back
                             // before the scheduler does. The error therefore shows that the URL
                             // is formed within the call. The ids used here are valid, so the URL
                             // error is the one reported.
                             MobrelSetAPIHostname("");
                             run(std::move(c));
                             MobrelSetAPIHostname("api.example.test");
                         },
                         MobrelError::kInvalidRequestURL});

    for (const Call& call : calls) {
        SCOPED_TRACE(call.scenario);
        Outcome outcome;
        call.run(into(outcome));
        // The refusal must not call back from inside the call, so nothing may have arrived before
        // the scheduler runs.
        EXPECT_EQ(outcome.calls, 0) << "answered before the call returned";
        scheduler->runUntilIdle();
        EXPECT_TRUE(client->requests().empty());
        // Fatal, since the checks below would otherwise look at an `Outcome` that was never
        // filled.
        ASSERT_EQ(outcome.calls, 1);
        EXPECT_FALSE(outcome.records);
        EXPECT_FALSE(outcome.details);
        ASSERT_TRUE(outcome.errors);
        ASSERT_EQ(outcome.errors->size(), 1u);
        EXPECT_EQ(outcome.errors->front().code(), call.code);
        EXPECT_EQ(outcome.errors->front().severity(), 1);
        EXPECT_EQ(outcome.errors->front().message(),
                  call.code == MobrelError::kInvalidResourceID ? "Invalid resource id" : "Invalid request URL");
        EXPECT_EQ(request->lastURL(), "before");
        EXPECT_TRUE(console->lines().empty());
    }
}

// Ids that stay one resource of the collection go out as they are.
TEST_F(MobrelRequestTest, SafeIds_GoOutAsTheyAre) {
    // Dots are refused only when they are the whole id, "." or "..", so "..a" and "a." pass. The
    // last id is UTF-8 text with bytes outside ASCII.
    for (const std::string id : {"L1", "t_1-2.x~", "..a", "a.", "\xC3\xA9t\xC3\xA9"}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(Request::isSafeID(id));
    }
    Outcome outcome;
    // Sends one of them for real: the leading dots are neither escaped nor resolved as a path
    // step.
    request->load("..a", into(outcome));
    EXPECT_EQ(sent().url, std::string(kBase) + "/..a");
}

// Answers: status, transfer failure, no data, or the envelope's three values.
TEST_F(MobrelRequestTest, Answers_StatusFailureData_Completion) {
    // A readable answer with one login. The cases with a refused status carry it as well, which
    // shows that the status decides before the body is read.
    const std::string envelope = SimulatedPlatformEnvelope().data({SimulatedPlatformObject::login("L1").json()}).json();
    struct Case {
        const char* scenario;
        platform::HttpOutcome answer;
        // Absent for the success cases, but also for "200 without a body", whose error has a
        // message and no code.
        std::optional<std::int64_t> code;
        std::optional<std::string> message;  // the one error record; none: the envelope's values
        // The one console line expected; set whenever `message` is, as the check below reads
        // through it.
        std::optional<std::string> line;
        std::optional<std::size_t> records;
    };
    // The statuses sit on both sides of the accepted range: 199 and 300 fail, 200 and 299 deliver
    // one record. An empty data list is a success whose records are absent, not an empty list.
    const Case cases[] = {
        {"199", platform::HttpOutcome::answered(199, bytes(envelope)), 199, "Request returned HTTP Status Code 199",
         "MobrelFramework: Request returned HTTP Status Code 199", {}},
        {"300", platform::HttpOutcome::answered(300, bytes(envelope)), 300, "Request returned HTTP Status Code 300",
         "MobrelFramework: Request returned HTTP Status Code 300", {}},
        {"404 with an envelope", platform::HttpOutcome::answered(404, bytes(envelope)), 404,
         "Request returned HTTP Status Code 404", "MobrelFramework: Request returned HTTP Status Code 404", {}},
        {"200", platform::HttpOutcome::answered(200, bytes(envelope)), {}, {}, {}, 1},
        {"299", platform::HttpOutcome::answered(299, bytes(envelope)), {}, {}, {}, 1},
        {"transfer failure", platform::HttpOutcome::failed(platform::HttpError::withCode(platform::HttpError::kTimedOut)),
         platform::HttpError::kTimedOut, platform::HttpError::withCode(platform::HttpError::kTimedOut).description,
         "MobrelFramework: Request returned Error " +
             platform::HttpError::withCode(platform::HttpError::kTimedOut).description,
         {}},
        {"200 without a body", platform::HttpOutcome::answered(200, {}), {}, "Request returned no data",
         "MobrelFramework: Request returned no data", {}},
        {"an empty data list", platform::HttpOutcome::answered(200, bytes(SimulatedPlatformEnvelope().data({}).json())), {},
         {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        // The console is compared as a whole below, so lines from the case before must not remain.
        console->clear();
        client->answerWith(c.answer);
        Outcome outcome;
        request->load(into(outcome));
        scheduler->runUntilIdle();
        EXPECT_EQ(outcome.calls, 1);
        // Comparing optionals keeps "no records" apart from "zero records"; a plain size would
        // merge them.
        EXPECT_EQ(outcome.records ? std::optional(outcome.records->size()) : std::nullopt, c.records);
        if (c.message) {
            EXPECT_FALSE(outcome.details);
            ASSERT_TRUE(outcome.errors);
            ASSERT_EQ(outcome.errors->size(), 1u);
            const auto& error = outcome.errors->front();
            // Both sides are optionals, so a missing code must be missing in the error too and
            // does not pass as 0.
            EXPECT_EQ(error.code(), c.code);
            EXPECT_EQ(error.severity(), 1);
            EXPECT_EQ(error.message(), c.message);
            EXPECT_FALSE(error.field());
            EXPECT_EQ(console->lines(), std::vector<std::string>{*c.line});
        } else {
            EXPECT_FALSE(outcome.errors);
            // A load that succeeds writes nothing to the console, unlike create, update and
            // delete, which log their URL.
            EXPECT_TRUE(console->lines().empty());
        }
    }
}

// Two calls in flight: each completes once, and lastURL names the later one.
TEST_F(MobrelRequestTest, TwoCallsInFlight_EachCompletes_LastURLOfLater) {
    Outcome first, second;
    // Both loads start before the scheduler runs, so neither has completed when the second begins.
    request->load("A", into(first));
    request->load("B", into(second));
    // The scheduler has not run yet, so `lastURL` is set by the call itself and not by its answer.
    EXPECT_EQ(request->lastURL(), std::string(kBase) + "/B");
    // Watches the request's lifetime without extending it.
    std::weak_ptr<Request> held = request;
    request.reset();  // the calls in flight keep it
    EXPECT_FALSE(held.expired());
    scheduler->runUntilIdle();
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
    // Once both completions have run, nothing may hold the request any longer; a reference left in
    // a stored callback would show here.
    EXPECT_TRUE(held.expired());
}

}  // namespace
}  // namespace mobrel
