// The update controller in the real driver stack: the card reader layer binds
// it to the driver's facade, and its first step reaches the simulated reader,
// whose device information comes back to it.
#include "DRLibrary/Wrapper/ZAZezovaControllerTestSupport.h"
#include "DRLibrary_ZAZezovaOTA/OTAControllerTestSupport.h"
#include "Platform/Logging/Fake/CapturingLogDestination.h"
#include "Platform/Logging/Log.h"
#include "Trovix/Core/Reader/TVXCardReaderController.h"

namespace {

using namespace std::chrono_literals;
using namespace otatest;

class OTAControllerStackTest : public facadetest::LinkedFacadeFixture {
protected:
    void SetUp() override {
        LinkedFacadeFixture::SetUp();
        ota = ZAZezovaOTAController::sharedController();
        ota->instantStopOtaAction();
        scheduler->runUntilIdle();
        readerController = trovix::TVXCardReaderController::sharedController();
    }
    void TearDown() override {
        ota->instantStopOtaAction();
        scheduler->runUntilIdle();
        ota->setDelegate(nullptr);
        ota->setDebugLogEnabled(false);
        trovix::derovOTA_WebserviceController::sharedInstance().setObjUrl(std::nullopt);
        facade->setOTAController(nullptr);
        LinkedFacadeFixture::TearDown();
        readerController->resetForTesting();
    }
    std::shared_ptr<ZAZezovaOTAController> ota;
    std::shared_ptr<trovix::TVXCardReaderController> readerController;
};

// initialiseOTAController binds this controller to the facade; a request passes its checks and the reader's
// device information comes back to it.
TEST_F(OTAControllerStackTest, InitialiseOTAController_RealFacade_BindsAndReachesReader) {
    readerController->initialiseOTAController();
    EXPECT_EQ(facade->getOTAController(), std::static_pointer_cast<trovix::EmvDevice3_UpdateControllerLink>(ota));
    auto recorder = std::make_shared<RecordingOTADelegate>();
    ota->setDelegate(recorder);
    ota->setOTAServerURLWithResult(std::string(kServiceURL));
    auto lines = std::make_shared<platform::CapturingLogDestination>();
    platform::Log::addDestination(lines, platform::LogLevel::Verbose);
    ota->setDebugLogEnabled(true);
    reader->onPayload("8000").answer("0001", 0x00, emvtest::tlv("DF8237", "3830"));
    // The operation stops at its first step: the service is not part of this test.
    std::vector<std::string> done;
    ota->setStepCompletedObserver([&done](const std::string& a, const std::optional<std::string>&) { done.push_back(a); });
    ota->getTargetVersionWithData(credentials());
    scheduler->runFor(2s);
    platform::Log::removeDestination(lines);
    EXPECT_TRUE(recorder->calls.empty());
    EXPECT_EQ(ota->getZAZezovaOTAState(), trovix::ZAZezovaOTAState_Busy);
    EXPECT_EQ(taken("8000").size(), 1u);
    bool answered = false;
    for (const auto& line : lines->lines())
        answered = answered || line.find("receiveOTAResponse: - deviceInfoDict:") != std::string::npos;
    EXPECT_TRUE(answered);
    EXPECT_EQ(done, std::vector<std::string>{"getDeviceInfo"});
    ota->setStepCompletedObserver(nullptr);
}

}  // namespace
