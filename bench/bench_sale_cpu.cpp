// The CPU the SDK spends on one whole EMV sale, as the example host app runs
// it: a gateway-edition sale of 10.00 USD with a chip card, from execute to
// the completion handler and the acknowledgements after it, against the
// simulated Bluetooth LE reader and the loopback HTTPS gateway, both
// answering at once, on the real scheduler. "At once" holds for the link too:
// the fake radio confirms writes and delivers notifications without delay,
// and the reader sends the frames of an answer back to back. The gateway
// keeps its connections open, as a real one does, so that a sale reuses the
// connection (and TLS session) of the one before.
//
// The host's main queue runs on a thread of its own; the bench's main thread
// only starts each sale and waits on a condition variable. What is counted is
// the CPU time of the process (CLOCK_PROCESS_CPUTIME_ID, so that short-lived
// threads count too) less that of the peers' threads (the reader's queues
// and the gateway's listener and workers, each read through its thread's CPU
// clock) and of the bench's main thread. The fake radio delivers the
// central's writes to the reader on the central's queue, an SDK thread, so
// the reader's frame parsing counts as ours: the figure errs high.
//
// Prints the median over 20 sales of the SDK's CPU per sale (goal at most
// 2 ms) and of the wall time beyond the protocol's own delays (goal at most
// 5 ms): the driver reports each reader message 0.12 s after it decoded it,
// and five of those reports lie on the sale's path (amount request,
// application names, final confirmation, online request, result; the card
// request's report runs beside the application names', the batch data's
// beside the result's).
#include "Platform/Bluetooth/Fake/FakeBluetoothEnvironment.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Network/CurlHttpClient.h"
#include "Platform/Storage/AppDirectories.h"
#include "Simulators/SimulatedCertificateAuthority.h"
#include "Simulators/SimulatedEmvSale.h"
#include "Simulators/SimulatedGateway.h"
#include "Simulators/SimulatedPayloadReader.h"
#include "Trovix/Core/Components/TVXAmount.h"
#include "Trovix/Core/Components/TVXTaxLineItem.h"
#include "Trovix/Core/Reader/TVXCardReaderController.h"
#include "Trovix/Core/Response/TVXMeaningfulError.h"
#include "Trovix/Core/Utilities/TVXTransactionStatuses.h"
#include "Trovix/Core/Utilities/TVXUtilities.h"
#include "Trovix/Gandrel/TVXGandrelTerminal.h"
#include "Trovix/Gandrel/TVXGandrelTransaction.h"
#include "Trovix/Trovix.h"

#include "bench/RatioReporter.h"

#include <dirent.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kSales = 20;
constexpr auto kReportDelay = 120ms;
constexpr int kReportsOnThePath = 5;
constexpr double kCpuGoalMs = 2.0;
constexpr double kWallGoalMs = 5.0;
const std::string kTerminalID = "EXAMPLE-TERMINAL";
const std::string kTerminalKey = "example terminal key";

// The threads of this process now, by kernel thread id.
std::set<pid_t> threadIds() {
    std::set<pid_t> ids;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.') ids.insert(static_cast<pid_t>(std::atoi(entry->d_name)));
        }
        closedir(dir);
    }
    return ids;
}

double cpuSeconds(clockid_t clock) {
    timespec t{};
    if (clock_gettime(clock, &t) != 0) return 0;  // a thread that has ended
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The CPU clock of a thread of this process known by its kernel id: the
// encoding pthread_getcpuclockid gives (the id inverted, shifted by three,
// with the per-thread and scheduler bits), for threads whose pthread_t the
// bench never sees (the gateway's workers).
clockid_t threadCpuClock(pid_t tid) {
    return static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6u);
}

double medianOf(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The host's main thread: runs the main queue until stopped; `run` hands it
// work and waits for the work's own signal.
class HostThread {
public:
    HostThread() {
        thread_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "host-main");
            platform::Scheduler::current()->mainQueue().run();
        });
    }
    ~HostThread() {
        platform::Scheduler::current()->mainQueue().stop();
        thread_.join();
    }
    void post(std::function<void()> work) { platform::Scheduler::current()->mainQueue().post(std::move(work)); }

private:
    std::thread thread_;
};

// A flag the main queue sets and the bench's thread waits for.
class Signal {
public:
    void set() {
        std::lock_guard lock(m_);
        done_ = true;
        cv_.notify_all();
    }
    bool waitFor(std::chrono::milliseconds limit) {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, limit, [this] { return done_; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
};

struct SaleRun {
    double cpuMs = 0;
    double wallMs = 0;
    bool approved = false;
};

class SaleBench {
public:
    bool setUp(std::string& error) {
        const std::set<pid_t> before = threadIds();
        authority_ = std::make_shared<simulators::SimulatedCertificateAuthority>("Sale CPU Bench Test CA");
        simulators::SimulatedGateway::Options options;
        options.authority = authority_;
        options.secret = kTerminalKey;
        options.keepAlive = true;
        gateway_ = std::make_unique<simulators::SimulatedGateway>(options);
        using Reply = simulators::SimulatedGateway::Reply;
        gateway_->onRequest("settings/get", Reply::json(R"({"currencies":{"currency":["USD"]}})"));
        gateway_->onRequest("payment/sale", Reply::sale("A", "GW-BENCH-0001", "10.00"));
        gateway_->setRecordLimit(8);
        platform::CurlHttpClient::Settings http;
        http.trustedCertificates = authority_->certificatePem();
        platform::HttpClient::setCurrent(std::make_shared<platform::CurlHttpClient>(http));

        radio_ = platform::FakeBluetoothEnvironment::install();
        simulators::SimulatedReader::Options instant;
        instant.replyDelay = 0ms;
        instant.frameGap = 0ms;
        reader_ = simulators::SimulatedPayloadReader::make(radio_, instant);
        reader_->setRecordLimit(64);
        reader_->device()->setWriteConfirmDelay(0ms);
        reader_->device()->setNotifyDelay(0ms);
        reader_->onPayload("50").answer("5001", 0x00, platform::bytesFromHex("D30430353030"));
        simulators::SimulatedDeviceInformation::script(*reader_,
                                                       simulators::SimulatedEmvSale::deviceInformation("ZRC20"));
        std::this_thread::sleep_for(200ms);  // the gateway's workers are up
        for (pid_t id : threadIds())
            if (!before.count(id)) peerThreads_.push_back(id);

        directory_ = std::filesystem::temp_directory_path() / ("trovix-bench-sale-" + std::to_string(::getpid()));
        std::filesystem::create_directories(directory_);
        host_.emplace();
        pthread_getcpuclockid(pthread_self(), &benchClock_);

        Signal ready;
        bool connected = false;
        host_->post([&] {
            platform::AppDirectories::setDataDirectory(directory_.string());
            trovix::TVXUtilities::setStorePassword("bench store password");
            terminal_ = std::make_shared<trovix::TVXGandrelTerminal>(kTerminalID, kTerminalKey, gateway_->baseURL());
            trovix::Trovix::initializeWithTerminal(terminal_);
            terminal_->authenticate([&](bool ok, std::shared_ptr<trovix::TVXMeaningfulError>) {
                if (!ok) return ready.set();
                using Controller = trovix::TVXCardReaderController;
                auto readers = Controller::sharedController();
                onConnected_ = Controller::connectedHandler([&](const std::shared_ptr<trovix::TrovixCardReader>&) {
                    connected = true;
                    ready.set();
                });
                onFailed_ = Controller::errorHandler([&](const Controller::Error&) { ready.set(); });
                readers->subscribeOnCardReaderConnected(onConnected_);
                readers->subscribeOnCardReaderConnectionFailed(onFailed_);
                readers->connectBluetoothReader(nullptr);
            });
        });
        if (!ready.waitFor(30s) || !connected) {
            error = "the terminal did not authenticate or the reader did not connect";
            return false;
        }
        std::this_thread::sleep_for(1s);  // the start-up exchange ends
        const SaleRun warmUp = sell(0);
        if (!warmUp.approved) {
            error = "the warm-up sale did not end approved";
            return false;
        }
        return true;
    }

    SaleRun sell(int number) {
        simulators::SimulatedEmvSale::script(*reader_);
        SaleRun run;
        Signal done;
        const double cpuBefore = sdkCpuSeconds();
        host_->post([&, number] {
            sale_ = std::make_shared<trovix::TVXGandrelTransaction>(trovix::TVXTransactionType::SALE);
            sale_->setCurrency("USD");
            sale_->setSubtotal(trovix::TVXAmount::amountWithString("9.50"));
            sale_->addTaxItem(std::make_shared<trovix::TVXTaxLineItem>(
                "State tax", trovix::TVXAmount::amountWithString("0.50"), trovix::TVXSurchargeCalculationMethod::Fixed));
            sale_->calculateAmounts();
            sale_->setOrderId("BENCH-ORDER-" + std::to_string(number));
            const auto start = Clock::now();
            sale_->execute(
                [&, start](trovix::TVXTransactionStatus status, std::shared_ptr<trovix::TVXMeaningfulError> error) {
                    run.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                    run.approved = status == trovix::TVXTransactionStatus::APPROVED && !error;
                    done.set();
                },
                nullptr);
        });
        if (!done.waitFor(20s)) return run;
        std::this_thread::sleep_for(100ms);  // the last acknowledgements and stores settle
        run.cpuMs = (sdkCpuSeconds() - cpuBefore) * 1e3;
        return run;
    }

    void tearDown() {
        Signal released;
        host_->post([&] {
            if (auto readers = trovix::TVXCardReaderController::sharedController()) {
                readers->unsubscribeOnCardReaderConnected(onConnected_);
                readers->unsubscribeOnCardReaderConnectionFailed(onFailed_);
            }
            sale_.reset();
            released.set();
        });
        released.waitFor(5s);
        host_.reset();
        gateway_->stop();
        platform::HttpClient::setCurrent(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }

private:
    // The process's CPU less the peers' threads' and the bench thread's.
    double sdkCpuSeconds() const {
        double cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuSeconds(benchClock_);
        for (pid_t id : peerThreads_) cpu -= cpuSeconds(threadCpuClock(id));
        return cpu;
    }

    std::shared_ptr<simulators::SimulatedCertificateAuthority> authority_;
    std::unique_ptr<simulators::SimulatedGateway> gateway_;
    std::shared_ptr<platform::FakeBluetoothEnvironment> radio_;
    std::shared_ptr<simulators::SimulatedPayloadReader> reader_;
    std::vector<pid_t> peerThreads_;
    clockid_t benchClock_{};
    std::filesystem::path directory_;
    std::optional<HostThread> host_;
    std::shared_ptr<trovix::TVXGandrelTerminal> terminal_;
    std::shared_ptr<trovix::TVXGandrelTransaction> sale_;
    trovix::TVXCardReaderConnectedHandler onConnected_;
    trovix::TVXCardReaderErrorHandler onFailed_;
};

}  // namespace

int main() {
    SaleBench bench;
    std::string error;
    if (!bench.setUp(error)) {
        std::printf("whole EMV sale: %s\n", error.c_str());
        bench.tearDown();
        return 1;
    }
    std::vector<double> cpu, wall;
    for (int i = 1; i <= kSales; ++i) {
        const SaleRun run = bench.sell(i);
        if (!run.approved) {
            std::printf("whole EMV sale: sale %d did not end approved\n", i);
            bench.tearDown();
            return 1;
        }
        cpu.push_back(run.cpuMs);
        wall.push_back(run.wallMs);
    }
    bench.tearDown();
    const double protocolMs = kReportsOnThePath * std::chrono::duration<double, std::milli>(kReportDelay).count();
    std::printf("whole EMV sale against the simulated reader and the loopback gateway, median of %d sales:\n", kSales);
    std::printf("  SDK CPU per sale %.3f ms (min %.3f, max %.3f); wall %.1f ms, of which %.0f ms the protocol's delays\n",
                medianOf(cpu), *std::min_element(cpu.begin(), cpu.end()), *std::max_element(cpu.begin(), cpu.end()),
                medianOf(wall), protocolMs);
    bench::printRow("whole EMV sale, SDK CPU per sale", medianOf(cpu), "ms of CPU", bench::Goal::atMost(kCpuGoalMs));
    bench::printRow("whole EMV sale, wall beyond the protocol's delays", medianOf(wall) - protocolMs, "ms",
                    bench::Goal::atMost(kWallGoalMs));
    return 0;
}
