// The gateway edition wired for tests: virtual time, the gateway terminal
// singleton behind a scripted connector (RecordingRestConnector) or, for the
// loopback tests, the HTTPS connector against the simulated gateway; the
// store on a real SQLite file; every log line captured.
#pragma once

#include "Nebrik/common/src/CoreLogger.h"
#include "Nebrik/core-sdk/src/sdk/GDRLTerminal.h"
#include "Nebrik/rest-connector-gd/src/RecordingRestConnector.h"
#include "Platform/Dispatch/Fake/VirtualScheduler.h"
#include "Platform/Logging/Fake/CapturingLogDestination.h"
#include "Platform/Logging/Log.h"
#include "Platform/Records/Decimal.h"
#include "Platform/Resources/Bundle.h"
#include "Platform/Storage/AppDirectories.h"
#include "Trovix/Core/Components/TVXAmount.h"
#include "Trovix/Core/Persistence/TVXSQLitePersistenceService.h"
#include "Trovix/Core/Reader/CardReaderTestSupport.h"
#include "Trovix/Core/Response/TVXMeaningfulError.h"
#include "Trovix/Core/Utilities/TVXUtilities.h"
#include "Trovix/Gandrel/TVXGandrelEndpoint.h"
#include "Trovix/Gandrel/TVXGandrelGatewayResponse.h"
#include "Trovix/Gandrel/TVXGandrelTerminal.h"
#include "Trovix/Gandrel/TVXGandrelTransaction.h"
#include "Trovix/Trovix.h"
#include "support/TempDirectory.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace gandreltest {

using namespace std::chrono_literals;
using trovix::CoreEmvTag;
using trovix::CoreSaleResponse;
using trovix::TVXGandrelEndpoint;
using trovix::TVXGandrelGatewayResponse;
using trovix::TVXGandrelTerminal;
using trovix::TVXGandrelTransaction;
using trovix::TVXMeaningfulError;
using trovix::test::RecordingRestConnector;

// One answer of a gateway result handler.
struct GatewayAnswer {
    std::shared_ptr<trovix::TVXGatewayResponse> response;
    std::shared_ptr<TVXMeaningfulError> error;
};

class GandrelTest : public ::testing::Test {
protected:
    void SetUp() override {
        scheduler = platform::VirtualScheduler::install();
        std::filesystem::create_directories(dir.path("Documents"));
        platform::AppDirectories::setDataDirectory(dir.path());
        platform::Bundle::setMainBundleDirectory(std::string(TROVIX_TEST_DATA_DIR) + "/Nebrik/payconfig/AllEntries");
        platform::Log::addDestination(log, platform::LogLevel::All);
        trovix::TVXUtilities::setStorePassword(std::string("store password"));
        store = std::make_shared<trovix::TVXSQLitePersistenceService>(dir.path("Documents"));
        trovix::TVXPersistenceService::setSharedInstance(store);
        connector = RecordingRestConnector::install();
    }
    void TearDown() override {
        // Listener removals and late deliveries run out before the process ends.
        scheduler->runFor(5s);
        trovix::RestConnector::install(nullptr);
        trovix::TVXPersistenceService::setSharedInstance(nullptr);
        store.reset();
        trovix::TVXUtilities::setStorePassword(std::nullopt);
        platform::Log::removeDestination(log);
        platform::Bundle::setMainBundleDirectory("");
        platform::AppDirectories::setDataDirectory("");
    }

    // The host app's terminal, given to the product class.
    std::shared_ptr<TVXGandrelTerminal> makeTerminal(const std::string& url = "https://gateway.test") {
        auto terminal = std::make_shared<TVXGandrelTerminal>(std::string("4321"), std::string("s3cr3t-key"), url);
        trovix::Trovix::initializeWithTerminal(terminal);
        return terminal;
    }
    static std::shared_ptr<TVXGandrelEndpoint> endpoint() { return TVXGandrelEndpoint::sharedInstance(); }
    static trovix::GDRLTerminal& gateway() { return trovix::GDRLTerminal::singleton(); }

    static std::shared_ptr<TVXGandrelTransaction> sale(const std::string& amount = "10.00") {
        auto t = std::make_shared<TVXGandrelTransaction>(trovix::TVXTransactionType::SALE);
        t->setTotalAmount(std::make_shared<trovix::TVXAmount>(platform::Decimal::fromString(amount)));
        return t;
    }
    static std::shared_ptr<CoreSaleResponse> saleResponse(const std::string& code, const std::string& reference) {
        auto r = std::make_shared<CoreSaleResponse>();
        r->setCode(code);
        r->setUniqueRef(reference);
        r->setAuthorizedAmount(std::string("10.00"));
        r->setCurrency(51);
        auto tag = std::make_shared<CoreEmvTag>();
        tag->setHex(std::string("91"));
        tag->setValue(std::string("0102030405060708"));
        r->setEmvTagListArray(std::vector<std::shared_ptr<CoreEmvTag>>{tag});
        return r;
    }
    trovix::TVXGatewayResultHandler recordInto(std::vector<GatewayAnswer>& answers) {
        return [&answers](std::shared_ptr<trovix::TVXGatewayResponse> r, std::shared_ptr<TVXMeaningfulError> e) {
            answers.push_back({std::move(r), std::move(e)});
        };
    }
    bool logged(const std::string& part) const {
        for (const auto& line : log->lines())
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

    std::shared_ptr<platform::VirtualScheduler> scheduler;
    testsupport::TempDirectory dir{"gandrel"};
    std::shared_ptr<platform::CapturingLogDestination> log = std::make_shared<platform::CapturingLogDestination>();
    std::shared_ptr<trovix::TVXSQLitePersistenceService> store;
    std::shared_ptr<RecordingRestConnector> connector;
};

// Reader runs with no reader linked, on the host app's terminal. The card-reader
// controller is the process's: each test starts with the facade's events
// reaching it (an earlier test may have given the protocol controller a
// delegate of its own, now gone, so that no error would end a run) and with
// no run open, and a run the test leaves open, with the handlers it holds,
// goes with the test.
class GandrelReaderRunFixture : public GandrelTest {
protected:
    void SetUp() override {
        GandrelTest::SetUp();
        trovix_test::resetCardReaderController();
        makeTerminal();
    }
    void TearDown() override {
        GandrelTest::TearDown();
        trovix_test::resetCardReaderController();
    }
};

}  // namespace gandreltest
