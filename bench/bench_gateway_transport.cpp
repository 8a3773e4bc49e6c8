// Times one gateway exchange through RestConnectorBase::doRequest (headers,
// a fresh TLS 1.3 connection, the reply parsed and screened) against a raw
// libcurl easy handle sending the identical request (same headers and body,
// fresh connection, the same trusted CA) to the same loopback gateway, in the
// same binary. Prints the median ours / reference ratio of wall time over
// five repetitions. The kit's client speaks HTTPS only, so there is no plain
// HTTP pair.
#include "Nebrik/core-sdk/src/admin/RestConnectorBase.h"
#include "Platform/Network/CurlHttpClient.h"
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

simulators::SimulatedGateway& gateway() {
    static simulators::SimulatedGateway server([] {
        simulators::SimulatedGateway::Options options;
        options.secret = "k";
        return options;
    }());
    static bool scripted = [] {
        server.onRequest("bench", simulators::SimulatedGateway::Reply::json(kReply));
        return true;
    }();
    (void)scripted;
    return server;
}

std::string url() { return gateway().baseURL() + "/terminal/bench"; }

void BM_Exchange_DoRequest(benchmark::State& state) {
    platform::CurlHttpClient::Settings settings;
    settings.trustedCertificates = gateway().trustedCertificatePem();
    platform::HttpClient::setCurrent(std::make_shared<platform::CurlHttpClient>(settings));
    const std::string target = url();
    for (auto _ : state) {
        trovix::RestConnectorBase::Error error;
        auto reply = trovix::RestConnectorBase::doRequest(target, "POST", kBody, error, {}, false);
        if (!reply || error) state.SkipWithError("exchange failed");
        benchmark::DoNotOptimize(reply);
    }
    platform::HttpClient::setCurrent(nullptr);
}

size_t collect(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

void BM_Exchange_RawCurl(benchmark::State& state) {
    const std::string target = url();
    const std::string& pem = gateway().trustedCertificatePem();
    for (auto _ : state) {
        CURL* curl = curl_easy_init();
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
        if (curl_easy_perform(curl) != CURLE_OK) state.SkipWithError("exchange failed");
        benchmark::DoNotOptimize(body);
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
    }
}

BENCHMARK(BM_Exchange_DoRequest)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Exchange_RawCurl)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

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
    const double ours = reporter.time("BM_Exchange_DoRequest/repeats:5/real_time_median");
    const double reference = reporter.time("BM_Exchange_RawCurl/repeats:5/real_time_median");
    if (ours > 0 && reference > 0)
        std::printf("fresh TLS 1.3 exchange, doRequest vs raw libcurl (median wall time): %.2f\n", ours / reference);
    benchmark::Shutdown();
    return 0;
}
