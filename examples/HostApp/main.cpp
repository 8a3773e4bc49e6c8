// The example host app: a point-of-sale app's start, sale and follow-ups on
// the SDK, written as a template to copy. Its peers (a simulated card reader
// and a loopback gateway or payment platform) run in this process, on
// threads of their own; see SimulatedPeers.h. Everything else is what a host
// app writes.
//
// A host app drives the SDK's main queue from its main thread: every handler
// the SDK calls runs there. This one posts its first step, then runs the
// main queue until the app quits (`MainQueue::run` until `stop`); an app with
// a loop of its own calls `runOnce` from it instead.
#include "AppSettings.h"
#include "BridgeMode.h"
#include "ExitCodes.h"
#include "GatewayApp.h"
#include "SimulatedPeers.h"

#include "Platform/Dispatch/Scheduler.h"

#include <chrono>
#include <iostream>
#include <optional>
#include <string>

namespace {

using namespace hostapp;
using namespace std::chrono_literals;

constexpr const char* kUsageText =
    "usage: example_host_app [gateway] [--gateway=approve|decline|fail|no-reply]\n"
    "       example_host_app bridge\n"
    "\n"
    "gateway (the default) sells 10.00 USD with a chip card through the gateway edition;\n"
    "--gateway chooses how the loopback gateway answers the sale:\n"
    "  approve   approves (the default); then the tip, receipt, history and void\n"
    "  decline   declines the sale\n"
    "  fail      refuses the sale with an error code (nothing charged)\n"
    "  no-reply  takes the sale and drops the connection before answering: the\n"
    "            outcome is unknown until the SDK has looked it up and reversed it\n"
    "bridge reads a swiped card through the reader bridge and submits it to the\n"
    "payment platform.\n"
    "\n"
    "exit status:\n"
    "  0  approved, stored and every follow-up taken (bridge: the platform took the sale)\n"
    "  1  a step before or after the sale failed, or the run took more than 25 s\n"
    "  2  unknown argument\n"
    "  3  declined (--gateway=decline)\n"
    "  4  failed, nothing charged (--gateway=fail; bridge: the read or the platform failed)\n"
    "  5  outcome unknown, settled by the SDK (--gateway=no-reply)\n"
    "  6  approved, not completed and not reversed: void it\n"
    "\n"
    "environment: TROVIX_EXAMPLE_DATA_DIR (default TrovixExampleData), TROVIX_EXAMPLE_STORE_PASSWORD,\n"
    "TROVIX_EXAMPLE_TERMINAL_KEY, TROVIX_EXAMPLE_PLATFORM_PASSWORD\n";

// Past this the example gives up (its steps take a few seconds).
constexpr auto kTimeLimit = 25s;

// Runs the app on the main queue from this, the main thread, until it quits.
template <class App>
int runOnMainQueue(App& app) {
    auto& mainQueue = platform::Scheduler::current()->mainQueue();
    int exitCode = kNotRun;
    mainQueue.post([&] {
        app.start([&](int code) {
            exitCode = code;
            mainQueue.stop();
        });
    });
    auto limit = mainQueue.postAfter(kTimeLimit, [&] { app.giveUp(); });
    mainQueue.run();
    limit.cancel();
    // The turns the SDK has posted meanwhile (the reader's disconnect, releases).
    mainQueue.runFor(200ms);
    return exitCode;
}

int runGatewayMode(GatewayAnswer answer) {
    const std::string order = "EXAMPLE-ORDER-0001";
    GatewayPeers peers(answer, terminalKey(), order);
    GatewayApp app({peers.gatewayURL(), order});
    const int exitCode = runOnMainQueue(app);
    peers.stop();
    return exitCode;
}

int runBridgeMode() {
    const std::string serial = "RDR-20240517-0042", user = "corner-shop";
    BridgePeers peers(serial, user, platformPassword());
    auto app = std::make_shared<BridgeApp>(
        BridgeApp::Settings{serial, user, peers.platformHostName(), peers.platformURL()});
    const int exitCode = runOnMainQueue(*app);
    peers.stop();
    return exitCode;
}

std::optional<GatewayAnswer> answerNamed(const std::string& name) {
    if (name == "approve") return GatewayAnswer::Approve;
    if (name == "decline") return GatewayAnswer::Decline;
    if (name == "fail") return GatewayAnswer::Fail;
    if (name == "no-reply") return GatewayAnswer::NoReply;
    return std::nullopt;
}

}  // namespace

// The bridge takes the SDK's one terminal, so each mode runs in a process
// of its own.
int main(int argc, char** argv) {
    std::string mode = "gateway";
    std::optional<GatewayAnswer> answer;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::string flag = "--gateway=";
        if (arg == "gateway" || arg == "bridge") {
            mode = arg;
        } else if (arg.rfind(flag, 0) == 0 && answerNamed(arg.substr(flag.size()))) {
            answer = answerNamed(arg.substr(flag.size()));
        } else if (arg == "--help" || arg == "-h") {
            std::cout << kUsageText;
            return 0;
        } else {
            std::cerr << "unknown argument: " << arg << "\n" << kUsageText;
            return kUsage;
        }
    }
    if (mode == "bridge") {
        if (answer) {
            std::cerr << "--gateway is for the gateway mode\n" << kUsageText;
            return kUsage;
        }
        return runBridgeMode();
    }
    return runGatewayMode(answer.value_or(GatewayAnswer::Approve));
}
