// Times the sale message against a reference in the same binary: the
// populated EMV sale (10.00 USD, VAT 10 %, a 15 % tip, 30 EMV tags)
// converted into the wire message, signed and written as JSON text, against
// nlohmann building an equal object, its dump and one SHA-256 of the same
// digest input. Prints the ratio (ours / reference, CPU time) at the end,
// after checking that both sides write the same text.
#include "Nebrik/core-sdk/src/sdk/request/CoreSaleEmv.h"
#include "Nebrik/core-sdk/src/sdk/terminal/CoreTerminal.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLParserUtil.h"

#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char* kDateTime = "2024-05-01T14:03:22";
// Counts 9F02 as well: the loop in tags() stops at 29, which is DF1D in hex, and 9F02 makes 30.
constexpr int kTagCount = 30;

// The sale's tags in tag order: 9F02 with the amount, then DF01.. DF1D.
const std::vector<std::pair<std::string, std::string>>& tags() {
    static const std::vector<std::pair<std::string, std::string>> list = [] {
        std::vector<std::pair<std::string, std::string>> t;
        for (int i = 1; i < kTagCount; ++i) {
            char hex[12];
            std::snprintf(hex, sizeof hex, "DF%02X", i);
            t.emplace_back(hex, "A0B1C2D3E4F5" + std::to_string(i));
        }
        // Appended last although it sorts first, so the list is not in tag order as stored.
        // referenceOnce sorts its own copy before using it.
        t.emplace_back("9F02", "000000001000");
        return t;
    }();
    return list;
}

// The values set here are repeated as literals in referenceOnce, so a change must be made in both.
// The totals follow from them: 10 % VAT on 10.00 is 1.00, the 15 % tip is taken on 11.00 and gives
// 1.65, and the sum is 12.65.
std::shared_ptr<trovix::CoreSaleEmv> populatedSale() {
    auto sale = std::make_shared<trovix::CoreSaleEmv>(10.0, std::string("ORD123"));
    sale->setDeviceType(std::string("RDR"));
    sale->setCardType(std::string("BRANDX"));
    sale->setKsn(std::string("FFFF01"));
    platform::Dictionary emvTags;
    for (const auto& [hex, value] : tags()) emvTags.set(hex, platform::Value(value));
    sale->setEmvTags(emvTags);
    auto tax = std::make_shared<trovix::CoreTax>();
    tax->setName(std::string("VAT"));
    tax->setPercentage(10.0);
    sale->setTax(tax);
    auto tip = std::make_shared<trovix::CoreTip>();
    tip->setPercentage(15.0);
    tip->setTipType(std::string("PERCENTAGE"));
    sale->setTip(tip);
    sale->setSaleRequestType(1);
    sale->setAutoReady(true);
    // A fixed time keeps the digest and the text the same on every run, which the comparison in
    // main depends on.
    sale->setDateTime(std::string(kDateTime));
    return sale;
}

const trovix::CoreTerminal& terminal() {
    static const trovix::CoreTerminal t(std::string("4321"), std::string("s3cret"), 51, std::string("CHP"));
    return t;
}

std::string oursOnce(const trovix::CoreSaleEmv& sale) {
    auto message = trovix::GDRLParserUtil::parseCoreSale(sale, terminal());
    // Must come before serialize, since the written text has to carry the digest.
    message->calcHash();
    return trovix::GDJSONModel::jsonText(platform::Value(message->serialize()));
}

// Gives 64 lowercase hex digits, high half of each byte first: 0xA7 becomes "a7". The case
// matters, because main compares the texts byte for byte.
std::string sha256Hex(const std::string& text) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    static const char* digits = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * SHA256_DIGEST_LENGTH);
    for (unsigned char b : digest) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

std::string referenceOnce() {
    std::string input = ":RDR:ORD123:BRANDX";
    nlohmann::json emvTags = nlohmann::json::array();
    std::vector<std::pair<std::string, std::string>> sorted = tags();
    // Puts 9F02 ahead of the DF tags, as '9' sorts before 'D'. The digest input and the JSON array
    // are filled in one loop and so share this order.
    std::sort(sorted.begin(), sorted.end());
    for (const auto& [hex, value] : sorted) {
        input += ":" + hex + ":" + value;
        emvTags.push_back({{"hex", hex}, {"value", value}});
    }
    // Joins the remaining fields in the order the digest needs. Amounts are in cents here, 100,
    // 165 and 1265, while the JSON below writes them as "1.00", "1.65" and "12.65".
    input += ":FFFF01:SALE:VAT:1000000:100:USD:150000:PERCENTAGE:165:USD:4321:CHP:1265:USD:true:";
    input += kDateTime;
    // The terminal's secret ends the digest input and appears nowhere in the JSON object.
    input += ":s3cret";
    // nlohmann's default object keeps its keys sorted and dump() adds no spaces, so the order
    // written here does not affect the text. The extra braces around tax make it an array holding
    // one object.
    nlohmann::json object = {
        {"account", {{"terminalId", "4321"}, {"terminalType", "CHP"}}},
        {"amount", {{"amount", "12.65"}, {"currency", "USD"}}},
        {"autoReady", true},
        {"dateTime", kDateTime},
        {"deviceType", "RDR"},
        {"hash", {{"digest", sha256Hex(input)}, {"messageDigestAlgorithm", "SHA_256"}}},
        {"orderId", "ORD123"},
        {"paymentMethod", {{"emv", {{"cardType", "BRANDX"}, {"emvTags", emvTags}, {"ksn", "FFFF01"}}}}},
        {"receiptDetailsRequired", true},
        {"requestType", "SALE"},
        {"taxes", {{"tax", {{{"amount", "1.00"}, {"currency", "USD"}, {"name", "VAT"}, {"percentage", 10.0}}}}}},
        {"tip", {{"amount", "1.65"}, {"currency", "USD"}, {"percentage", 15.0}, {"tipType", "PERCENTAGE"}}}};
    return object.dump();
}

void BM_SaleConvertSignWrite_Ours(benchmark::State& state) {
    // The sale is filled once, outside the loop. Each iteration converts, signs and writes it
    // again, while the reference also copies and sorts its tags every time.
    const auto sale = populatedSale();
    for (auto _ : state) {
        std::string json = oursOnce(*sale);
        benchmark::DoNotOptimize(json);
    }
}

void BM_SaleConvertSignWrite_NlohmannSha256(benchmark::State& state) {
    for (auto _ : state) {
        std::string json = referenceOnce();
        benchmark::DoNotOptimize(json);
    }
}

BENCHMARK(BM_SaleConvertSignWrite_Ours);
BENCHMARK(BM_SaleConvertSignWrite_NlohmannSha256);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    // Built again after the runs, so the check costs no measured time. A mismatch only prints NO
    // and leaves the exit code at 0, so read this line before relying on the ratio.
    const std::string ours = oursOnce(*populatedSale());
    std::printf("(sale message: %zu bytes, %d EMV tags; same text as the reference: %s)\n", ours.size(), kTagCount,
                ours == referenceOnce() ? "yes" : "NO");
    reporter.printRatio("EMV sale convert + sign + write vs nlohmann + SHA-256", "BM_SaleConvertSignWrite_Ours",
                        "BM_SaleConvertSignWrite_NlohmannSha256");
    benchmark::Shutdown();
    return 0;
}
