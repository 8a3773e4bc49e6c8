// End to end over Bluetooth LE in virtual time: the facade's CAPK, report
// and settings requests against the simulated reader's store, which answers
// with its own codec, up to the facade delegate's calls.
#include "ZAZezovaControllerTestSupport.h"

#include "DRLibrary/DRLibrary_CAPK/CAPK.h"
#include "Simulators/SimulatedReaderConfiguration.h"

namespace facadetest {
namespace {

using emvtest::operator+;
using platform::hexFromBytes;
using simulators::SimulatedReaderConfiguration;
using trovix::CAPK;

class ConfigurationEndToEndTest : public LinkedFacadeFixture {
protected:
    void SetUp() override {
        LinkedFacadeFixture::SetUp();
        store = SimulatedReaderConfiguration::install(*reader);
        store->storeCapk({"01", "A000000003", "92", "03", "C0FFEE0123", "", "00B0"});
        store->storeCapk({"02", "A000000004", "05", "010001", "0BADF00D", "", "0008"});
    }
    // The delegate's calls of one operation after the request has been answered.
    std::vector<RecordingFacadeDelegate::Call> after(const std::function<void()>& request, Op op) {
        delegate->calls.clear();
        request();
        scheduler->runFor(1s);
        return delegate->named(op);
    }
    std::shared_ptr<SimulatedReaderConfiguration> store;
};

// List, detail and location of stored keys, then an update the store takes: YES.
TEST_F(ConfigurationEndToEndTest, CapkListDetailFindUpdate_StoredKeys_Delivered) {
    auto calls = after([&] { facade->getCAPKList(); }, Op::onReturnCAPKList_);
    ASSERT_EQ(calls.size(), 1u);
    const auto list = *calls[0].args[0].ifArray();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].objectAs<CAPK>()->rid(), "A000000004");

    calls = after([&] { facade->getCAPKDetail(Value("02")); }, Op::onReturnCAPKDetail_);
    ASSERT_EQ(calls.size(), 1u);
    const auto detail = calls[0].args[0].objectAs<CAPK>();
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->exponent(), "010001");
    EXPECT_EQ(detail->modulus(), "0BADF00D");
    EXPECT_EQ(detail->checksum(),
              SimulatedReaderConfiguration::checksumOf({"", "A000000004", "05", "010001", "0BADF00D", "", ""}));

    calls = after([&] { facade->findCAPKLocation(Value(Dictionary{{"rid", "A000000004"}, {"index", "05"}})); },
                  Op::onReturnCAPKLocation_);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0], Value("02"));

    auto key = std::make_shared<CAPK>();
    key->setLocation("03");
    key->setRid("A000000025");
    key->setIndex("0F");
    key->setSize("0080");
    key->setExponent("03");
    key->setModulus("FEEDFACE");
    calls = after([&] { facade->updateCAPK(Value(key)); }, Op::onReturnUpdateCAPKResult_);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0], Value(true));  // the reader found the host's checksum right
    EXPECT_EQ(store->capks().size(), 3u);
}

// Removing a stored key writes the blank key into its slot (YES); a key not stored is NO with no update sent.
TEST_F(ConfigurationEndToEndTest, RemoveCapk_StoredOrNot_BlankKeyOrNo) {
    auto calls = after([&] { facade->removeCAPK(Value(Dictionary{{"rid", "A000000003"}, {"index", "92"}})); },
                       Op::onReturnRemoveCAPKResult_);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0], Value(true));
    EXPECT_TRUE(delegate->named(Op::onReturnCAPKLocation_).empty());
    EXPECT_TRUE(delegate->named(Op::onReturnUpdateCAPKResult_).empty());
    const auto updates = taken("8286");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].substr(0, 38), "DF824A0101" "DF824B050000000000" "DF824D0103");
    ASSERT_EQ(store->capks().size(), 1u);
    EXPECT_EQ(store->capks()[0].location, "02");

    calls = after([&] { facade->removeCAPK(Value(Dictionary{{"rid", "A000000003"}, {"index", "92"}})); },
                  Op::onReturnRemoveCAPKResult_);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0], Value(false));
    EXPECT_EQ(taken("8286").size(), 1u);
}

// The report list and one report reach the delegate; the report as the reader's TLV.
TEST_F(ConfigurationEndToEndTest, EmvReports_ListAndOne_Delivered) {
    const Bytes report = emvtest::tlv("DF24", "01") + emvtest::tlv("9F02", "000000000100");
    store->addReport({"01", "A0000000031010", report});
    auto calls = after([&] { facade->getEmvReportList(); }, Op::onReturnEmvReportList_);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0], Value(Dictionary{{"01", "A0000000031010"}}));
    calls = after([&] { facade->getEmvReport(Value("01")); }, Op::onReturnEmvReport_);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0], Value(hexFromBytes(report)));
}

// GPRS and Wi-Fi settings written through the facade read back the same from the reader's store.
TEST_F(ConfigurationEndToEndTest, GprsAndWiFi_WriteThenRead_SameValues) {
    const Dictionary gprs{{"operator", "Tel"}, {"apn", "web.tel"}, {"username", "u"}, {"password", "secret"}};
    auto calls = after([&] { facade->updateGprsSettings(Value(gprs)); }, Op::onReturnUpdateGprsSettingsResult_data_);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0], Value(true));
    EXPECT_EQ(store->gprsValue(), SimulatedReaderConfiguration::encodeGprs({"Tel", "web.tel", "u", "secret"}));
    calls = after([&] { facade->readGprsSettings(); }, Op::onReturnReadGprsSettingsResult_data_);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[1], Value(gprs));

    const Dictionary wifi{{"ssid", "shop"}, {"password", "pw"}, {"url", "h.example"}, {"portNumber", "8080"}};
    calls = after([&] { facade->updateWiFiSettings(Value(wifi)); }, Op::onReturnUpdateWiFiSettingsResult_data_);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0], Value(true));
    calls = after([&] { facade->readWiFiSettings(); }, Op::onReturnReadWiFiSettingsResult_data_);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[1], Value(wifi));
}

// A terminal setting the reader keeps reads back after a write; one it does not keep is reported per tag.
TEST_F(ConfigurationEndToEndTest, TerminalSetting_WriteThenRead_ValueOrStatus) {
    store->setTerminalSetting("9F1A", "0840");
    auto calls = after([&] { facade->updateTerminalSetting(Value("9F1A020978")); },
                       Op::onReturnUpdateTerminalSettingResult_);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0], en(trovix::ZAZezovaTerminalSettingStatus_Success));
    calls = after([&] { facade->readTerminalSetting(Value("9F1A")); }, Op::onReturnReadTerminalSettingResult_);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0].ifDictionary()->textOr("9F1A"), "0978");

    store->setFormat(SimulatedReaderConfiguration::Format::Older);
    calls = after([&] { facade->readTerminalSetting(Value("9F1A")); }, Op::onReturnReadTerminalSettingResult_);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0].ifDictionary()->textOr("9F1A"), "0978");
}

// The facade's prompt options reach the reader as 01 and 00: option 1 waits for the keypad and reports its result,
// option 0 only displays.
TEST_F(ConfigurationEndToEndTest, DisplayPrompt_FacadeOptions_KeypadOrDisplayOnly) {
    after([&] { facade->displayPrompt(Dictionary{{"promptData", "4142"}, {"option", 1}}); }, Op::onRequestKeypadResponse);
    EXPECT_EQ(taken("8134").back(), "DF8522024142" "DF85230101");
    EXPECT_EQ(delegate->named(Op::onRequestKeypadResponse).size(), 1u);
    EXPECT_TRUE(delegate->named(Op::onDeviceDisplayingPrompt).empty());
    const auto results = delegate->named(Op::onReturnDisplayPromptResult_);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].args[0], en(trovix::ZAZezovaDisplayPromptResult_ConfirmButtonPressed));

    after([&] { facade->displayPrompt(Dictionary{{"promptData", "4142"}, {"option", 0}}); }, Op::onDeviceDisplayingPrompt);
    EXPECT_EQ(taken("8134").back(), "DF8522024142" "DF85230100");
    EXPECT_EQ(delegate->named(Op::onDeviceDisplayingPrompt).size(), 1u);
    EXPECT_TRUE(delegate->named(Op::onRequestKeypadResponse).empty());
    EXPECT_TRUE(delegate->named(Op::onReturnDisplayPromptResult_).empty());
}

// An AID page, a key exchange and the integrity check asked through the facade come back from the reader's store.
TEST_F(ConfigurationEndToEndTest, AidKeyExchangeIntegrity_Requests_Delivered) {
    store->setAid("00000001", {{"9F06", "A0000000031010"}, {"9F09", "0002"}});
    auto calls = after([&] { facade->readAID(Value("1")); }, Op::onReturnReadAIDResult_);
    ASSERT_EQ(calls.size(), 1u);
    const Dictionary aid = *calls[0].args[0].ifDictionary();
    EXPECT_EQ(aid.textOr("aid"), "A0000000031010");
    EXPECT_EQ(aid.textOr("appVersion"), "0002");

    calls = after([&] { facade->keyExchange(Value(Dictionary{{"data", "0102"}})); }, Op::onReturnKeyExchangeResult_data_);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0], Value(true));
    EXPECT_EQ(taken("8034"), std::vector<std::string>{"DF827D020102"});

    calls = after([&] { facade->integrityCheck(); }, Op::onReturnIntegrityCheckResult_);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0], Value(true));
}

}  // namespace
}  // namespace facadetest
