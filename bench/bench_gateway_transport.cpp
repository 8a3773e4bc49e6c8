// Times gateway exchanges through RestConnectorBase::doRequest (headers, the
// reply parsed and screened) against a raw libcurl easy handle sending the
// identical request (same headers and body, the same trusted CA) to the same
// loopback gateway, in the same binary, in two pairs:
// - a first request: a gateway that closes every connection after its
//   answer, and a new client (a new raw handle) for each, so each exchange
//   makes a new TLS 1.3 connection with a full handshake on both sides;
// - a second request to the same gateway: one that keeps its connections
//   open, our client installed once (its kept connection warm) against one
//   raw handle reused for every request.
// Prints the median ours / reference ratio of wall time over five
// repetitions for each, the second with the first request's cost beside it.
// The kit's client speaks HTTPS only, so there is no plain HTTP pair.
#include "Nebrik/core-sdk/src/admin/RestConnectorBase.h"
#include "Platform/Network/CurlHttpClient.h"
#include "RatioReporter.h"
#include "Simulators/SimulatedGateway.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

const std::string kBody = R"({"account":{"terminalId":"4321","terminalType":"CHP"},"uniqueRef":"S1"})";
const std::string kReply = R"({"code":"A","uniqueRef":"V1","description":"APPROVAL"})";

// The gateway that closes after each answer, and the one that keeps its
// connections open.
simulators::SimulatedGateway& gateway(bool keepAlive = false) {
    auto make = [](bool keep) {
        simulators::SimulatedGateway::Options options;
        options.secret = "k";
        options.keepAlive = keep;
        auto server = std::make_unique<simulators::SimulatedGateway>(options);
        server->onRequest("bench", simulators::SimulatedGateway::Reply::json(kReply));
        return server;
    };
    static auto closing = make(false);
    static auto keeping = make(true);
    return keepAlive ? *keeping : *closing;
}

std::string url(bool keepAlive = false) { return gateway(keepAlive).baseURL() + "/terminal/bench"; }

void exchangeThroughDoRequest(benchmark::State& state, const std::string& target) {
    for (auto _ : state) {
        trovix::RestConnectorBase::Error error;
        auto reply = trovix::RestConnectorBase::doRequest(target, "POST", kBody, error, {}, false);
        if (!reply || error) state.SkipWithError("exchange failed");
        benchmark::DoNotOptimize(reply);
    }
}

// A client of its own for each request, as the raw side makes a handle of
// its own: nothing of an earlier TLS session is kept.
void BM_Exchange_DoRequest(benchmark::State& state) {
    platform::CurlHttpClient::Settings settings;
    settings.trustedCertificates = gateway().trustedCertificatePem();
    const std::string target = url();
    for (auto _ : state) {
        platform::HttpClient::setCurrent(std::make_shared<platform::CurlHttpClient>(settings));
        trovix::RestConnectorBase::Error error;
        auto reply = trovix::RestConnectorBase::doRequest(target, "POST", kBody, error, {}, false);
        if (!reply || error) state.SkipWithError("exchange failed");
        benchmark::DoNotOptimize(reply);
    }
    platform::HttpClient::setCurrent(nullptr);
}

void BM_SecondExchange_DoRequest(benchmark::State& state) {
    platform::CurlHttpClient::Settings settings;
    settings.trustedCertificates = gateway(true).trustedCertificatePem();
    platform::HttpClient::setCurrent(std::make_shared<platform::CurlHttpClient>(settings));
    const std::string target = url(true);
    // The first request opens the connection that the timed ones reuse.
    trovix::RestConnectorBase::Error error;
    if (!trovix::RestConnectorBase::doRequest(target, "POST", kBody, error, {}, false) || error)
        state.SkipWithError("first exchange failed");
    exchangeThroughDoRequest(state, target);
    platform::HttpClient::setCurrent(nullptr);
}

size_t collect(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// One raw exchange on `curl`, set up as our client sets up its own.
bool rawExchange(CURL* curl, const std::string& target, const std::string& pem) {
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Accept: application/json");
    headers = curl_slist_append(headers, "Content-Type: application/json");
    headers = curl_slist_append(headers, "sdk-version: 1.4.6");
    headers = curl_slist_append(headers, "Expect:");
    std::string body;
    curl_blob trusted{const_cast<char*>(pem.data()), pem.size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(curl, CURLOPT_URL, target.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, kBody.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(kBody.size()));
    curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &trusted);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const bool answered = curl_easy_perform(curl) == CURLE_OK;
    benchmark::DoNotOptimize(body);
    curl_slist_free_all(headers);
    return answered;
}

void BM_Exchange_RawCurl(benchmark::State& state) {
    const std::string target = url();
    const std::string& pem = gateway().trustedCertificatePem();
    for (auto _ : state) {
        CURL* curl = curl_easy_init();
        if (!rawExchange(curl, target, pem)) state.SkipWithError("exchange failed");
        curl_easy_cleanup(curl);
    }
}

void BM_SecondExchange_RawCurl(benchmark::State& state) {
    const std::string target = url(true);
    const std::string& pem = gateway(true).trustedCertificatePem();
    CURL* curl = curl_easy_init();
    if (!rawExchange(curl, target, pem)) state.SkipWithError("first exchange failed");
    for (auto _ : state) {
        if (!rawExchange(curl, target, pem)) state.SkipWithError("exchange failed");
    }
    curl_easy_cleanup(curl);
}

BENCHMARK(BM_Exchange_DoRequest)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Exchange_RawCurl)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SecondExchange_DoRequest)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SecondExchange_RawCurl)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps the wall time of each aggregate run.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    double time(const std::string& name) const {
        auto it = times_.find(name);
        return it == times_.end() ? 0 : it->second;
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto median = [&reporter](const char* name) {
        return reporter.time(std::string(name) + "/repeats:5/real_time_median");
    };
    const double firstOurs = median("BM_Exchange_DoRequest"), firstReference = median("BM_Exchange_RawCurl");
    if (firstOurs > 0 && firstReference > 0)
        bench::printRow("gateway exchange, new TLS connection", firstOurs / firstReference,
                        "doRequest / raw libcurl, median wall time");
    const double secondOurs = median("BM_SecondExchange_DoRequest");
    const double secondReference = median("BM_SecondExchange_RawCurl");
    if (secondOurs > 0 && secondReference > 0) {
        char first[32];
        std::snprintf(first, sizeof first, "%.2f", firstOurs / 1e6);
        const std::string measure =
            std::string("doRequest / raw libcurl reusing its handle, median wall time; first request ") + first +
            " ms";
        bench::printRow("gateway exchange, second request, same gateway", secondOurs / secondReference, measure,
                        bench::Goal::atMost(1.1));
    }
    benchmark::Shutdown();
    return 0;
}
