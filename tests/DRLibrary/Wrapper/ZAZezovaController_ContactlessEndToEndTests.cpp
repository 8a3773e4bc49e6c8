// Contactless detection end to end over Bluetooth LE through the device
// facade: the simulated reader detects a tag, reads a VAS pass, reports the
// removal twice (heard once), exchanges NDEF data and drives the LEDs.
#include "DRLibrary/DRLibrary_CAPK/VASMerchantConfig.h"
#include "Simulators/SimulatedContactless.h"
#include "ZAZezovaControllerTestSupport.h"

namespace facadetest {
namespace {

using simulators::SimulatedContactless;
using ContactlessEndToEndTest = LinkedFacadeFixture;

// A tag with a VAS pass: detected, its pass, removed once; then a data exchange and the LEDs.
TEST_F(ContactlessEndToEndTest, Detection_TagWithPass_ResultsOnceEach) {
    SimulatedContactless::script(*reader);
    const SimulatedContactless::Tag tag;
    auto merchant = std::make_shared<trovix::VASMerchantConfig>();
    merchant->setProtocolMode(1);
    merchant->setMerchantID(tag.merchantID);
    facade->startNfcDetection(Dictionary{{"nfcOperationMode", 3},
                                         {"vasTerminalMode", trovix::ZAZezovaVASTerminalMode_Mode0},
                                         {"vasMerchantConfigs", Array{Value(merchant)}}});
    scheduler->runFor(2s);
    EXPECT_TRUE(delegate->named(Op::onError_errorMessage_).empty());
    const auto results = delegate->named(Op::onReturnNfcDetectCardResult_data_);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].args[0], en(trovix::ZAZezovaNfcDetectCardResult_CardDetected));
    EXPECT_EQ(results[0].args[1],
              Value(Dictionary{{"nfcCardUID", tag.uidHex}, {"nfcTagInfo", tag.tagInfoHex}, {"ndefRecord", tag.ndefHex}}));
    EXPECT_EQ(results[1].args[0], en(trovix::ZAZezovaNfcDetectCardResult_CardRemoved));
    const auto passes = delegate->named(Op::onReturnVASResult_data_);
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0].args[1], Value(Dictionary{{"vasData", tag.vasDataHex},
                                                  {"mobileToken", tag.mobileTokenHex},
                                                  {"merchantID", tag.merchantID}}));

    delegate->calls.clear();
    facade->nfcDataExchange(Value(Dictionary{{"readNdefRecord", 1}}));
    scheduler->runFor(1s);
    facade->controlLED(Dictionary{{"ledIndex1", Dictionary{{"mode", 1}}}});
    scheduler->runFor(1s);
    EXPECT_EQ(delegate->operations(),
              (std::vector<Op>{Op::onReturnNfcDataExchangeResult_data_, Op::onReturnControlLEDResult_errorMessage_}));
    EXPECT_EQ(delegate->calls[0].args, (std::vector<Value>{Value(true), Value(Dictionary{{"ndefRecord", tag.ndefHex}})}));
    EXPECT_EQ(delegate->calls[1].args[0], Value(true));
}

}  // namespace
}  // namespace facadetest
