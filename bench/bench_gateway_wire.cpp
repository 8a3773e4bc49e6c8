// Times the gateway's wire work against references in the same binary: an
// 8 KB settings reply read into CoreSettings (text parse, wire objects, then
// the SDK's entries) against a plain nlohmann parse plus a walk copying the
// same keys, and signing and writing a settings request against an nlohmann
// dump of an equal object plus one SHA-256 of the same digest input. Prints
// each ratio (ours / reference, CPU time) at the end.
#include "Nebrik/rest-connector-gd/src/model/GDRLConfigurationRequest.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLParserUtil.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLTerminalConfiguration.h"
#include "Platform/Crypto/Digest.h"

#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// About 8 KB of settings reply: currencies, taxes, tips, applications, the
// merchant's details, the switches, then EMV tag entries until the size.
const std::string& settingsReply() {
    // Built once, on the first call, and kept for the life of the program, so both read benchmarks
    // and the closing check in main work on identical bytes. The benchmarks fetch it before their
    // timed loops, which keeps the cost of building it out of the figures.
    static const std::string text = [] {
        std::string t = R"({"currencies":{"currency":["USD","EUR","GBP","CAD"]},"terminalTaxes":{"terminalTax":[)";
        for (int i = 0; i < 6; ++i) {
            if (i) t += ',';
            // For i = 2 this writes {"name":"Tax 2","percentage":7.25,"uid":"tax-1002"}; the
            // fraction keeps every percentage a floating-point number for the parsers.
            t += R"({"name":"Tax )" + std::to_string(i) + R"(","percentage":)" + std::to_string(5 + i) +
                 R"(.25,"uid":"tax-)" + std::to_string(1000 + i) + R"("})";
        }
        t += R"(]},"terminalTips":{"terminalTip":[)";
        for (int i = 0; i < 6; ++i) {
            if (i) t += ',';
            // Even entries carry only a percentage (10.5, 12.5, 14.5) and odd ones only an amount
            // (1.75, 3.75, 5.75), so each read also has to cope with a missing key.
            if (i % 2 == 0)
                t += R"({"tipType":"PERCENTAGE","percentage":)" + std::to_string(10 + i) + R"(.5,"uid":"tip-)" +
                     std::to_string(i) + R"("})";
            else
                t += R"({"tipType":"AMOUNT","amount":)" + std::to_string(i) + R"(.75,"uid":"tip-)" +
                     std::to_string(i) + R"("})";
        }
        t += R"(]},"applications":{"application":[)";
        const char* cards[] = {"VISA", "MASTERCARD", "AMEX", "DISCOVER", "JCB", "MAESTRO"};
        for (int i = 0; i < 6; ++i) {
            if (i) t += ',';
            // The digit 3 + i runs from 3 to 8 and so stays one character, which holds each
            // identifier at 14 hex digits, A0000000031010 for the first.
            t += R"({"applicationMatchType":"PARTIAL","card":")" + std::string(cards[i]) +
                 R"(","identifier":"A00000000)" + std::to_string(3 + i) + R"(1010","version":"0096"})";
        }
        t += R"(]},"merchantDetails":{"name":"Corner Shop","city":"Springfield","address1":"1 Main Street",)"
             R"("address2":"Unit 4","address3":"","country":"US","phone":"555-0100"},)"
             R"("allowKeyed":true,"allowMsrFallback":false,"allowTax":true,"allowTip":1,"allowUnreferenced":false,)"
             R"("avsEnabled":true,"avsCompulsory":false,"allowCardholderSignatureBypass":true,)"
             R"("enableCardHolderReceipt":true,"emvTags":{"emvTag":[)";
        // Entries are added while the text is shorter than 8,072 characters. One entry with its
        // comma takes just under 100, so the last may overrun that mark, yet the text with its
        // closing brackets still ends below 8,192.
        for (int i = 0; t.size() < 8 * 1024 - 120; ++i) {
            if (i) t += ',';
            // Decimal and hex are two spellings of one number: i = 5 gives 40709 and "9F05".
            const int tag = 0x9F00 + i;
            char hex[12];
            std::snprintf(hex, sizeof hex, "%04X", tag);
            t += R"({"decimal":)" + std::to_string(tag) + R"(,"description":"Terminal data element )" +
                 std::to_string(i) + R"(","hex":")" + hex + R"(","value":"00A1B2C3D4E5F6)" +
                 std::to_string(i % 10) + R"("})";
        }
        t += "]}}";
        return t;
    }();
    return text;
}

void BM_SettingsRead_Ours(benchmark::State& state) {
    const std::string& text = settingsReply();
    for (auto _ : state) {
        // A new object on every pass makes each iteration parse from scratch; reusing one would
        // carry state from pass to pass. Its construction and destruction are therefore part of
        // the measured time.
        trovix::GDRLTerminalConfiguration configuration;
        configuration.initWithJSONString(text);
        auto settings = trovix::GDRLParserUtil::parseTerminalConfiguration(configuration);
        benchmark::DoNotOptimize(settings);
    }
    state.SetBytesProcessed(static_cast<long long>(state.iterations() * text.size()));
}

// The reference's plain records of the same keys.
struct RefTax {
    // The walk fills these records by position, so the order of the fields matters: swapping two
    // strings here would still compile and would silently exchange their values.
    std::string name, uid;
    double percentage = 0;
};
struct RefTip {
    std::string tipType, uid;
    // A tip has one of the two in the reply; the other is stored as 0.
    double percentage = 0, amount = 0;
};
struct RefApplication {
    std::string matchType, card, identifier, version;
};
struct RefEmvTag {
    long long decimal = 0;
    std::string description, hex, value;
};
struct RefSettings {
    std::vector<std::string> currencies;
    std::vector<RefTax> taxes;
    std::vector<RefTip> tips;
    std::vector<RefApplication> applications;
    std::vector<RefEmvTag> emvTags;
    std::vector<std::string> merchant;
    std::vector<bool> switches;
};

// A key that is absent or holds something other than text gives an empty string, so the walk needs
// no checks of its own.
std::string textAt(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}
// Integers and fractions both count as numbers and come back as double; anything else gives 0.
double numberAt(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_number() ? it->get<double>() : 0.0;
}
// Returns a reference, not a copy, either into the caller's document or to the shared empty array.
// The document must outlive the loop over the result, so a temporary must not be passed in.
const nlohmann::json& listAt(const nlohmann::json& object, const char* outer, const char* inner) {
    static const nlohmann::json empty = nlohmann::json::array();
    auto it = object.find(outer);
    if (it == object.end() || !it->is_object()) return empty;
    auto list = it->find(inner);
    return list != it->end() && list->is_array() ? *list : empty;
}

void BM_SettingsRead_NlohmannWalk(benchmark::State& state) {
    const std::string& text = settingsReply();
    for (auto _ : state) {
        // The last argument turns exceptions off: malformed text would give a discarded value, in
        // which every lookup below finds nothing.
        const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
        RefSettings s;
        for (const auto& c : listAt(json, "currencies", "currency"))
            if (c.is_string()) s.currencies.push_back(c.get<std::string>());
        for (const auto& e : listAt(json, "terminalTaxes", "terminalTax"))
            s.taxes.push_back({textAt(e, "name"), textAt(e, "uid"), numberAt(e, "percentage")});
        for (const auto& e : listAt(json, "terminalTips", "terminalTip"))
            s.tips.push_back({textAt(e, "tipType"), textAt(e, "uid"), numberAt(e, "percentage"), numberAt(e, "amount")});
        for (const auto& e : listAt(json, "applications", "application"))
            s.applications.push_back(
                {textAt(e, "applicationMatchType"), textAt(e, "card"), textAt(e, "identifier"), textAt(e, "version")});
        // The tag number passes through double on its way to an integer, which is exact for values
        // of this size, such as 40704.
        for (const auto& e : listAt(json, "emvTags", "emvTag"))
            s.emvTags.push_back({static_cast<long long>(numberAt(e, "decimal")), textAt(e, "description"),
                                 textAt(e, "hex"), textAt(e, "value")});
        // When the object is present, seven strings are stored in the order of this key list,
        // empty ones included; when it is absent, the vector stays empty.
        if (auto m = json.find("merchantDetails"); m != json.end() && m->is_object()) {
            for (const char* key : {"name", "city", "address1", "address2", "address3", "country", "phone"})
                s.merchant.push_back(textAt(*m, key));
        }
        // Keys and defaults come from the gateway class's own table, so a switch added there is
        // walked here too.
        for (const auto& sw : trovix::GDRLTerminalConfiguration::switches()) {
            auto it = json.find(sw.key);
            // Only a JSON true or false is taken. A number, such as the 1 the reply holds for
            // allowTip, falls back to the table's default.
            s.switches.push_back(it != json.end() && it->is_boolean() ? it->get<bool>() : sw.byDefault);
        }
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(static_cast<long long>(state.iterations() * text.size()));
}

constexpr const char* kDateTime = "2024-05-01T14:03:22";

void BM_RequestSignWrite_Ours(benchmark::State& state) {
    for (auto _ : state) {
        auto account = std::make_shared<trovix::GDRLAccount>();
        account->setTerminalId(platform::Value("4321"));
        account->setTerminalType(platform::Value("CHP"));
        trovix::GDRLConfigurationRequest request;
        // The pointer is moved into the request, so the account has to be filled in before this
        // line.
        request.setAccount(std::move(account));
        request.setApiKey(platform::Value("K1"));
        request.setSecret(std::string("s3cret"));
        request.setDateTime(platform::Value(kDateTime));
        // The digest covers the account, key, date and secret, so it is computed after all the
        // setters and before serialize, which writes it out.
        request.calcHash();
        std::string json = trovix::GDJSONModel::jsonText(platform::Value(request.serialize()));
        benchmark::DoNotOptimize(json);
    }
}

// The same JSON object written by nlohmann, its digest being one SHA-256 of
// the same digest input in lower-case hex.
void BM_RequestSignWrite_NlohmannSha256(benchmark::State& state) {
    for (auto _ : state) {
        // Gives ":4321:CHP:K1:2024-05-01T14:03:22:s3cret", with a leading colon. At 39 bytes it
        // fits a single SHA-256 block. The secret enters only here and does not appear in the JSON
        // below.
        const std::string input = std::string(":4321:CHP:K1:") + kDateTime + ":s3cret";
        const std::string digest = platform::hexFromBytes(platform::Digest::hash(platform::DigestAlgorithm::SHA256, input));
        // nlohmann turns a braced list into an object when every element is a pair starting with a
        // string, which is why the nested braces become objects and not arrays.
        nlohmann::json object = {{"account", {{"terminalId", "4321"}, {"terminalType", "CHP"}}},
                                 {"apiKey", "K1"},
                                 {"dateTime", kDateTime},
                                 {"hash", {{"digest", digest}, {"messageDigestAlgorithm", "SHA_256"}}}};
        std::string json = object.dump();
        benchmark::DoNotOptimize(json);
    }
}

// The registered names are the function names, and main looks the results up by those strings, so
// a rename has to be made in both places.
BENCHMARK(BM_SettingsRead_Ours);
BENCHMARK(BM_SettingsRead_NlohmannWalk);
BENCHMARK(BM_RequestSignWrite_Ours);
BENCHMARK(BM_RequestSignWrite_NlohmannSha256);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // This reporter has to be the one handed to the run, and the ratios can be printed only after
    // it, since they come from the times it has collected.
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    {
        // The reply our side reads must carry every entry the reference walks.
        trovix::GDRLTerminalConfiguration configuration;
        // Done once more outside the timed loops, so the printed size and tag count add nothing to
        // the measurements.
        configuration.initWithJSONString(settingsReply());
        const auto settings = trovix::GDRLParserUtil::parseTerminalConfiguration(configuration);
        const auto tags = settings->emvTagListArray();
        std::printf("(settings reply: %zu bytes, %zu EMV tags read into CoreSettings)\n", settingsReply().size(),
                    tags ? tags->size() : std::size_t{0});
    }
    reporter.printRatio("8 KB settings reply vs nlohmann parse + walk", "BM_SettingsRead_Ours",
                        "BM_SettingsRead_NlohmannWalk");
    reporter.printRatio("sign + write request vs nlohmann + SHA-256", "BM_RequestSignWrite_Ours",
                        "BM_RequestSignWrite_NlohmannSha256");
    benchmark::Shutdown();
    return 0;
}
