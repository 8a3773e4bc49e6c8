// Times reading the loopback platform's 200-transaction listing (each with
// an expanded payment, refunded transaction and batch, three dates, every
// member present) through `MobrelTxn.makeModel`, against a plain
// nlohmann-json parse and walk that reads the same members into plain
// structs with the same kind checks and the same date reads. Prints the
// ratio (ours / reference, CPU time) at the end, and the time per date of
// the listing's dates read alone (goal at most 2 us).
#include "Mobrel/DataObjects/MobrelTxn.h"
#include "Mobrel/Utility/MobrelDateCoding.h"
#include "Platform/Text/Locale.h"
#include "Platform/Text/TimeZone.h"
#include "Simulators/SimulatedPlatformTransactions.h"

#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;

// Made once and shared, so the text is not generated on the clock. The number 200 is repeated in
// the checks of both listing benchmarks and has to change in all three places.
const std::string& listing() {
    static const std::string body = simulators::SimulatedPlatformTransactions::transactionListing(200);
    return body;
}

// The reference: kind-checked reads of a parsed document.
struct Failed {};

// Treats an absent member and an explicit null alike. The pointer refers into the parsed document
// and is valid only while that lives.
const Json* member(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}
// A missing text is nullopt, but one of another kind throws Failed and so ends the read of the
// whole listing.
std::optional<std::string> text(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value) return std::nullopt;
    if (!value->is_string()) throw Failed{};
    return value->get<std::string>();
}
std::optional<std::int64_t> integer(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value) return std::nullopt;
    if (value->is_number_integer()) return value->get<std::int64_t>();
    if (value->is_number_float()) {
        const double d = value->get<double>();
        // A number written as a float is accepted if it is whole and within 2 to the power 53, up
        // to which a double holds every whole number exactly: 12.0 reads as 12, while 12.5 falls
        // through to the throw.
        if (d == std::floor(d) && std::fabs(d) <= 9007199254740992.0) return static_cast<std::int64_t>(d);
    }
    throw Failed{};
}
// Flags arrive as numbers: 1 is true, 0 and negative values are false. A JSON true is not a number
// and throws in integer().
std::optional<bool> flag(const Json& object, const char* key) {
    const auto value = integer(object, key);
    return value ? std::optional<bool>(*value > 0) : std::nullopt;
}
// Gives seconds since 1970. A date that is present but can't be read throws, unlike the batch's
// day in readTxn, which is then left empty.
std::optional<double> date(const Json& object, const char* key) {
    const auto value = text(object, key);
    if (!value) return std::nullopt;
    const auto parsed = mobrel::MobrelDateCoding::customISO8601(*value);
    if (!parsed) throw Failed{};
    return parsed->timeIntervalSince1970();
}
// A linked record comes either as its bare id or expanded to an object, whose "id" is then taken.
// Any other kind gives nullopt instead of a throw, but an expanded object whose id is not a text
// still fails in text().
std::optional<std::string> reference(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value) return std::nullopt;
    if (value->is_string()) return value->get<std::string>();
    if (value->is_object()) return text(*value, "id");
    return std::nullopt;
}

struct PlainPayment {
    std::optional<std::int64_t> method, cvv;
    std::optional<std::string> number, routing, track, ksn, encrypted;
};
struct PlainBatch {
    std::optional<std::string> id, merchant, clientRef;
    std::optional<std::int64_t> status;
    std::optional<double> date, created, modified;
    std::optional<bool> inactive, frozen;
};
// The member names serve as map keys, so the many plain members can be read by three loops over
// the tables below. The refunded transaction is held by pointer because a struct can't contain
// itself by value.
struct PlainTxn {
    std::optional<std::string> id, creator, modifier, merchant, fromtxn, subscription, txnData;
    std::optional<double> created, modified, captured;
    std::map<std::string, std::optional<std::string>> texts;
    std::map<std::string, std::optional<std::int64_t>> integers;
    std::map<std::string, std::optional<bool>> flags;
    std::unique_ptr<PlainPayment> payment;
    std::unique_ptr<PlainTxn> fortxn;
    std::unique_ptr<PlainBatch> batch;
};

const char* const kTexts[] = {"ipCreated", "ipModified", "token", "expiration", "currency", "authCode", "settledCurrency",
                              "order", "description", "descriptor", "terminal", "authorization", "clientIp", "first",
                              "middle", "last", "company", "email", "address1", "address2", "city", "state", "zip",
                              "country", "phone", "checkStage", "entryMode", "status"};
const char* const kIntegers[] = {"authDate", "settled", "settledTotal", "tax", "total", "cashback", "refunded",
                                 "misused", "type", "origin", "reserved", "terminalCapability"};
// "cvv" is a flag on the transaction, while the payment has a member of the same name that is read
// as an integer.
const char* const kFlags[] = {"allowPartial", "cvv", "swiped", "emv", "signature", "unattended", "inactive", "frozen", "imported"};

// Reads one transaction and calls itself for the nested one in "fortxn". A throw at any depth
// leaves through all levels, and the unique pointers free what was built so far.
std::unique_ptr<PlainTxn> readTxn(const Json& object) {
    if (!object.is_object()) throw Failed{};
    auto txn = std::make_unique<PlainTxn>();
    txn->id = text(object, "id");
    txn->creator = reference(object, "creator");
    txn->modifier = reference(object, "modifier");
    txn->created = date(object, "created");
    txn->modified = date(object, "modified");
    txn->captured = date(object, "captured");
    txn->merchant = reference(object, "merchant");
    txn->fromtxn = reference(object, "fromtxn");
    txn->subscription = reference(object, "subscription");
    txn->txnData = reference(object, "txnData");
    for (const char* key : kTexts) txn->texts[key] = text(object, key);
    for (const char* key : kIntegers) txn->integers[key] = integer(object, key);
    for (const char* key : kFlags) txn->flags[key] = flag(object, key);
    // The approved amount may be a text or a number: "1250" and 1250 both give 1250. A text that
    // doesn't start with a number makes stoll throw, which the benchmark's catch-all handles like
    // Failed.
    const Json* approved = member(object, "approved");
    txn->integers["approved"] = approved && approved->is_string() ? std::optional<std::int64_t>(std::stoll(approved->get<std::string>()))
                                                                  : integer(object, "approved");
    // Only an expanded payment is read; a bare id or a missing member leaves the pointer null. The
    // same holds for fortxn and batch below.
    if (const Json* p = member(object, "payment"); p && p->is_object()) {
        auto payment = std::make_unique<PlainPayment>();
        payment->method = integer(*p, "method");
        payment->cvv = integer(*p, "cvv");
        payment->number = text(*p, "number");
        payment->routing = text(*p, "routing");
        payment->track = text(*p, "track");
        payment->ksn = text(*p, "ksn");
        payment->encrypted = text(*p, "encrypted");
        txn->payment = std::move(payment);
    }
    if (const Json* f = member(object, "fortxn"); f && f->is_object()) txn->fortxn = readTxn(*f);
    if (const Json* b = member(object, "batch"); b && b->is_object()) {
        auto batch = std::make_unique<PlainBatch>();
        batch->id = text(*b, "id");
        batch->merchant = reference(*b, "merchant");
        batch->clientRef = text(*b, "clientRef");
        batch->status = integer(*b, "status");
        // The batch's date has only a day and needs its own pattern. If it doesn't parse, the
        // field stays empty and the read goes on.
        if (const auto day = text(*b, "date")) {
            const auto parsed = mobrel::MobrelDateCoding::recordDate(*day, mobrel::MobrelDateCoding::kDayPattern);
            if (parsed) batch->date = parsed->timeIntervalSince1970();
        }
        batch->created = date(*b, "created");
        batch->modified = date(*b, "modified");
        batch->inactive = flag(*b, "inactive");
        batch->frozen = flag(*b, "frozen");
        txn->batch = std::move(batch);
    }
    return txn;
}

// Every date text of the listing with the read the model uses for it: a
// batch's day by the record form, every other date by the four forms.
struct DateText {
    std::string text;
    // Chooses the read: true for the day pattern, false for customISO8601.
    bool day = false;
};

// Walks the whole document and picks dates by member name. Nulls are passed over because only
// strings are collected.
void collectDates(const Json& value, bool inBatch, std::vector<DateText>& out) {
    if (value.is_array()) {
        for (const Json& e : value) collectDates(e, false, out);
        return;
    }
    if (!value.is_object()) return;
    for (auto it = value.begin(); it != value.end(); ++it) {
        const std::string& key = it.key();
        if (it->is_string() && (key == "created" || key == "modified" || key == "captured")) {
            out.push_back({it->get<std::string>(), false});
        } else if (it->is_string() && inBatch && key == "date") {
            out.push_back({it->get<std::string>(), true});
        } else if (it->is_object() || it->is_array()) {
            // inBatch holds just for the object directly under "batch". Objects deeper down or
            // inside an array start again with false, so a "date" member there is not taken for a
            // batch's day.
            collectDates(*it, key == "batch", out);
        }
    }
}

// Parsed once and kept; the benchmark fetches the list before its loop, so the parse stays off the
// clock.
const std::vector<DateText>& listingDates() {
    static const std::vector<DateText> dates = [] {
        std::vector<DateText> found;
        collectDates(Json::parse(listing()), false, found);
        return found;
    }();
    return dates;
}

// One iteration reads every date of the listing, so the reported time is for all of them and main
// divides it by their number.
void BM_TxnListing_Dates(benchmark::State& state) {
    const auto& dates = listingDates();
    for (auto _ : state) {
        for (const auto& date : dates) {
            auto read = date.day ? mobrel::MobrelDateCoding::recordDate(date.text, mobrel::MobrelDateCoding::kDayPattern)
                                 : mobrel::MobrelDateCoding::customISO8601(date.text);
            if (!read) state.SkipWithError("a date did not read");
            benchmark::DoNotOptimize(read);
        }
    }
}

void BM_TxnListing_MakeModel(benchmark::State& state) {
    // The bytes are copied from the listing once, before timing, so each iteration measures only
    // the model read.
    const platform::Bytes data(listing().begin(), listing().end());
    const mobrel::MobrelTxn resource;
    for (auto _ : state) {
        auto result = resource.makeModel(data);
        // Checking the count keeps a failed or partial read, which would be faster, from being
        // reported as a good time.
        if (!result.models || result.models->size() != 200) state.SkipWithError("the listing did not read");
        benchmark::DoNotOptimize(result);
    }
}

void BM_TxnListing_Reference(benchmark::State& state) {
    const std::string& body = listing();
    for (auto _ : state) {
        std::vector<std::unique_ptr<PlainTxn>> txns;
        // The try block takes in Failed as well as the exceptions of the JSON library, such as the
        // one at() throws for a missing member. The parsed document is freed at its end, inside
        // the measured time.
        try {
            const Json document = Json::parse(body);
            const Json& list = document.at("response").at("data");
            txns.reserve(list.size());
            for (const Json& object : list) txns.push_back(readTxn(object));
        } catch (...) {
            state.SkipWithError("the reference did not read");
        }
        if (txns.size() != 200) state.SkipWithError("the reference did not read");
        benchmark::DoNotOptimize(txns);
    }
}

}  // namespace

// main finds the results by these names. No unit is given, so times are in nanoseconds, which the
// division by 1,000 in main relies on.
BENCHMARK(BM_TxnListing_MakeModel);
BENCHMARK(BM_TxnListing_Reference);
BENCHMARK(BM_TxnListing_Dates);

int main(int argc, char** argv) {
    // Locale and time zone are fixed before the first date is read, so that runs on different
    // machines work under the same settings.
    platform::Locale::setCurrentLocale(platform::Locale("en_US_POSIX"));
    platform::TimeZone::setDeviceTimeZone(platform::TimeZone::timeZoneWithName("Europe/Berlin"));
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("200-transaction listing, makeModel", "BM_TxnListing_MakeModel", "BM_TxnListing_Reference");
    // Nanoseconds for the whole list become microseconds per date: 1,600,000 ns over 1,000 dates
    // is 1.6 us, within the goal of 2. The condition also rules out dividing by an empty list.
    if (const double all = reporter.time("BM_TxnListing_Dates"); all > 0 && !listingDates().empty()) {
        // CPU time is in nanoseconds per iteration.
        bench::printRow("listing dates, time per date", all / 1000.0 / static_cast<double>(listingDates().size()),
                        "us per date of " + std::to_string(listingDates().size()), bench::Goal::atMost(2.0));
    }
    benchmark::Shutdown();
    return 0;
}
