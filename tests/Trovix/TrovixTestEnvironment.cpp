// Around every test of this binary: the SDK's process-wide settings put back
// to what a fresh process has, before the test's fixture is made and after it
// is gone (on failure too). A listener rather than a fixture base, so that
// plain tests and fixtures of their own get it as well. The reader stack's
// controllers are left to the fixtures that drive them (see the channel and
// card-reader fixtures), as only those make them.
#include "Nebrik/core-sdk/src/sdk/GDRLTerminal.h"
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

void resetSdkState() {
    trovix::Trovix::resetForTesting();
    trovix::TVXPersistenceService::setSharedInstance(nullptr);
    trovix::TVXTransactionUtility::resetForTesting();
    // The gateway edition's two singletons: token, settings, listeners,
    // requests and the login's web view go with the test that made them.
    trovix::TVXGandrelEndpoint::sharedInstance()->resetForTesting();
    trovix::GDRLTerminal::singleton().resetForTesting();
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
