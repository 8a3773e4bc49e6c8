// Around every test of this binary: the SDK's process-wide settings put back
// to what a fresh process has, before the test's fixture is made and after it
// is gone (on failure too). A listener rather than a fixture base, so that
// plain tests and fixtures of their own get it as well. The reader stack's
// controllers are left to the fixtures that drive them (see the channel,
// protocol-controller and card-reader fixtures), as only those make them;
// the reader protocol's plain records (temporary data, link mode, session
// token, input options) hold no thread or timer and are put back here.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_CmdTempData.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_CommModeController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_InputOption.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_SessionTokenUtility.h"
#include "Nebrik/common/src/CoreLogger.h"
#include "Nebrik/core-sdk/src/sdk/GDRLTerminal.h"
#include "Nebrik/rest-connector-gd/src/RestConnector.h"
#include "Nebrik/rest-connector-gd/src/RestConnectorHttpsFull.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Logging/ConsoleOutput.h"
#include "Platform/Network/HttpClient.h"
#include "Platform/Resources/Bundle.h"
#include "Platform/Text/Date.h"
#include "Platform/Text/Locale.h"
#include "Platform/Text/TimeZone.h"
#include "Trovix/Core/Categories/NSDateHelper.h"
#include "Trovix/Core/Services/TVXPersistenceService.h"
#include "Trovix/Core/Transaction/TVXTransactionUtility.h"
#include "Trovix/Gandrel/TVXGandrelEndpoint.h"
#include "Trovix/Trovix.h"

#include <gtest/gtest.h>

namespace {

void resetReaderProtocolRecords() {
    trovix::EmvDevice3_CmdTempData::sharedInstance().resetForTesting();
    trovix::EmvDevice3_CommModeController::sharedController().setCommMode("test", 0);
    trovix::EmvDevice3_SessionTokenUtility::sharedInstance().clearSessionTokenData("test");
    auto& options = trovix::EmvDevice3_InputOption::sharedInstance();
    options.setUpdateCAPKOption_isRemoveCAPK(false);
    options.setDisplayPromptOption_isDisplayOnly(false);
    options.setReadTerminalSetting_inputTag("");
}

void resetSdkState() {
    // The gateway edition's debug mode off (as a test turned it on).
    if (trovix::CoreLogger::singleton().debugLog()) trovix::CoreLogger::singleton().sdkMode(0);
    trovix::Trovix::resetForTesting();
    trovix::TVXPersistenceService::setSharedInstance(nullptr);
    trovix::TVXTransactionUtility::resetForTesting();
    // The gateway edition's two singletons: token, settings, listeners,
    // requests and the login's web view go with the test that made them.
    trovix::TVXGandrelEndpoint::sharedInstance()->resetForTesting();
    trovix::GDRLTerminal::singleton().resetForTesting();
    // The gateway connector a process starts with (tests install recording
    // ones, or none).
    trovix::RestConnector::install(std::make_shared<trovix::RestConnectorHttpsFull>());
    platform::Bundle::setMainBundleDirectory("");
    platform::Bundle::setSdkBundleDirectory("");
    platform::Bundle::setPreferredLanguages(std::nullopt);
    platform::ConsoleOutput::setSink(nullptr);
    platform::Locale::setCurrentLocale(std::nullopt);
    platform::TimeZone::setDeviceTimeZone(std::nullopt);
    platform::Date::setClock(nullptr);
    trovix::NSDateHelper::setLocalizedStringLookup(nullptr);
    trovix::NSDateHelper::resetStaticsForTesting();
    platform::HttpClient::setCurrent(nullptr);
    platform::Scheduler::setCurrent(nullptr);
    resetReaderProtocolRecords();
}

class SdkStateListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { resetSdkState(); }
    void OnTestEnd(const ::testing::TestInfo&) override { resetSdkState(); }
};

// The listener list owns the listener; appended before main runs the tests.
[[maybe_unused]] const bool listenerAppended = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new SdkStateListener);
    return true;
}();

}  // namespace
