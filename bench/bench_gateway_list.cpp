// Times reading the gateway's transaction list reply against a reference in
// the same binary: reply texts of 1 and 100 summaries parsed, read into the
// wire list and converted into CoreTransactions, against nlohmann parsing
// the same text and walking the same keys. Prints ours / reference for both
// sizes (goal at most 2) and the per-summary cost at 100 over that at 1
// (CPU time).
#include "Nebrik/core-sdk/src/sdk/response/CoreTransactions.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLTransactionList.h"

#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

namespace {

// Summaries differ only in uniqueRef and orderId, so their lengths stay nearly equal and the cost
// per summary can be compared between sizes. For i = 10 they are U100010 and O10. A count of 0
// gives an empty array.
std::string listReply(int count) {
    std::string text = R"({"totalCoumt": )" + std::to_string(count) + R"(, "transactionSummary": [)";
    for (int i = 0; i < count; ++i) {
        if (i) text += ",";
        text += R"({"uniqueRef": "U)" + std::to_string(100000 + i) +
                R"(", "orderId": "O)" + std::to_string(i) +
                R"(", "transactionDate": "2019-03-01T10:20:30.123+0000", "transactionState": "OPEN",
                    "transactionStatus": "APPROVED", "transactionType": "SALE", "commerceType": "CP",
                    "amount": {"amount": 12.5, "currency": "EUR"},
                    "keyedCard": {"cardHolderName": "J SMITH", "cardNumber": "4111********1111",
                                  "cardType": "VISA", "expiryDate": "1226"}})";
    }
    return text + "]}";
}

// Builds both objects anew on each call, so nothing read earlier is reused. The returned size
// gives the benchmark a result to keep and main a number to check against the reference.
std::size_t oursOnce(const std::string& text) {
    trovix::GDRLTransactionList list;
    list.initWithJSONString(text);
    trovix::CoreTransactions transactions;
    transactions.deserialize(list);
    return transactions.transactionSummary().size();
}

// The same keys read by name, the date cut to its first 19 characters.
std::size_t referenceOnce(const std::string& text) {
    // With exceptions turned off, bad text gives a discarded value instead of a throw. find then
    // returns end() and the function reports 0 summaries.
    const nlohmann::json reply = nlohmann::json::parse(text, nullptr, false);
    std::size_t read = 0;
    const auto it = reply.find("transactionSummary");
    if (it == reply.end() || !it->is_array()) return 0;
    for (const auto& s : *it) {
        // Collecting the strings in one buffer makes the reference pay for copying what it reads,
        // not just for finding it.
        std::string out;
        for (const char* key : {"uniqueRef", "orderId", "transactionState", "transactionStatus", "transactionType"}) {
            // The contains test has to come first: operator[] on a const json must not be given a
            // missing key. is_string guards get_ref, which throws on another type.
            if (s.contains(key) && s[key].is_string()) out += s[key].get_ref<const std::string&>();
        }
        if (s.contains("transactionDate") && s["transactionDate"].is_string()) {
            // "2019-03-01T10:20:30.123+0000" becomes "2019-03-01T10:20:30", dropping the
            // milliseconds and the offset. A shorter date would be taken whole.
            out += s["transactionDate"].get_ref<const std::string&>().substr(0, 19);
        }
        double amount = 0;
        if (s.contains("amount") && s["amount"].is_object()) {
            const auto& a = s["amount"];
            if (a.contains("amount") && a["amount"].is_number()) amount = a["amount"].get<double>();
            if (a.contains("currency") && a["currency"].is_string()) out += a["currency"].get_ref<const std::string&>();
        }
        if (s.contains("keyedCard") && s["keyedCard"].is_object()) {
            // expiryDate, like commerceType above, is parsed with the reply but not read by this
            // walk.
            for (const char* key : {"cardHolderName", "cardNumber", "cardType"}) {
                const auto& c = s["keyedCard"];
                if (c.contains(key) && c[key].is_string()) out += c[key].get_ref<const std::string&>();
            }
        }
        benchmark::DoNotOptimize(out);
        benchmark::DoNotOptimize(amount);
        // Counts array elements, whether or not their keys were found, so the count alone does not
        // show that the fields were read.
        ++read;
    }
    return read;
}

void BM_ListRead_Ours(benchmark::State& state) {
    // The text is built before the loop, so only parsing and reading are timed.
    const std::string text = listReply(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(oursOnce(text));
}

void BM_ListRead_NlohmannWalk(benchmark::State& state) {
    const std::string text = listReply(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(referenceOnce(text));
}

// The arguments end up in the names as /1 and /100, which main uses to look up the times.
BENCHMARK(BM_ListRead_Ours)->Arg(1)->Arg(100);
BENCHMARK(BM_ListRead_NlohmannWalk)->Arg(1)->Arg(100);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Runs each side once more, outside the timing. Both should print 1 and 100; any other number
    // means the ratios below compare unequal work.
    std::printf("\n(summaries read: ours %zu and %zu, reference %zu and %zu)\n", oursOnce(listReply(1)),
                oursOnce(listReply(100)), referenceOnce(listReply(1)), referenceOnce(listReply(100)));
    reporter.printRatio("list of 1 read into CoreTransactions vs nlohmann", "BM_ListRead_Ours/1",
                        "BM_ListRead_NlohmannWalk/1", 2.0);
    reporter.printRatio("list of 100 read into CoreTransactions vs nlohmann", "BM_ListRead_Ours/100",
                        "BM_ListRead_NlohmannWalk/100", 2.0);
    const double one = reporter.time("BM_ListRead_Ours/1");
    const double hundred = reporter.time("BM_ListRead_Ours/100");
    if (one > 0 && hundred > 0) {
        // Divides the time for 100 by 100 and then by the time for 1: 150 us against 2 us gives
        // 0.75. Fixed costs per reply pull it below 1, while work that grows faster than the list
        // pushes it up. The 1.30 is only printed, not enforced.
        std::printf("%-46s %6.2f  (per summary at 100 / at 1; at most 1.30)\n", "ours, per-summary cost",
                    hundred / 100.0 / one);
    }
    benchmark::Shutdown();
    return 0;
}
