// The reader's answers to the settings, CAPK and report requests, in the
// current and the older firmware format: the one callback record each
// becomes, the status bytes, the GPRS value's layout and the USB CAPK pages.
#include "EmvDevice3TestSupport.h"

#include "DRLibrary/DRLibrary_CAPK/CAPK.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_InputOption.h"

#include <functional>

namespace emvtest {
namespace {

using Errors = std::vector<std::pair<long long, std::string>>;
using trovix::CAPK;
using trovix::EmvDevice3_InputOption;
using trovix::kEmvDevice3_Wrapper_ArrayData1;
using trovix::kEmvDevice3_Wrapper_BoolStatus1;
using trovix::kEmvDevice3_Wrapper_DictData;
using trovix::kEmvDevice3_Wrapper_EnumValue1;
using trovix::kEmvDevice3_Wrapper_StringData1;

constexpr const char* kNotSupported =
    "EmvDevice3_GlobalEnum_ErrorType_CommandNotAvailable: Firmware do not support this function ";

// A template of TLV items.
Bytes templ(const std::string& tag, const Bytes& items) { return SimulatedPayloadCodec::tlv(tag, items); }

class SettingsReplyTest : public LinkedControllerFixture {
protected:
    void TearDown() override {
        // A test that switched the link mode gets the fixture's back, on failure too.
        trovix::EmvDevice3_CommModeController::sharedController().setCommMode("test", modeBefore_);
        EmvDevice3_InputOption::sharedInstance().setUpdateCAPKOption_isRemoveCAPK(false);
        EmvDevice3_InputOption::sharedInstance().setReadTerminalSetting_inputTag("");
        LinkedControllerFixture::TearDown();
    }
    int modeBefore_ = 0;
    void SetUp() override {
        LinkedControllerFixture::SetUp();
        modeBefore_ = trovix::EmvDevice3_CommModeController::sharedController().getCurrentCommMode();
    }
    // The records the request's answer became, once it has been answered with this data.
    std::vector<RecordingDelegate::Delivered> answered(const std::function<void()>& request, const char* command,
                                                       const char* answer, const Bytes& data) {
        recorder->delivered.clear();
        reader->onPayload(command).answer(answer, 0x00, data);
        request();
        scheduler->runFor(500ms);
        return recorder->delivered;
    }
    // The one record of this name among them.
    static Dictionary only(const std::vector<RecordingDelegate::Delivered>& records, const std::string& name) {
        std::vector<Dictionary> found;
        for (const auto& r : records)
            if (r.record.textOr(trovix::kEmvDevice3_Wrapper_CallbackName) == name) found.push_back(r.record);
        EXPECT_EQ(found.size(), 1u) << name;
        return found.empty() ? Dictionary{} : found[0];
    }
    static Errors errorsIn(const std::vector<RecordingDelegate::Delivered>& records) {
        Errors out;
        for (const auto& r : records)
            if (r.record.textOr(trovix::kEmvDevice3_Wrapper_CallbackName) == "PS_onError:")
                out.emplace_back(r.record.signedInteger(kEmvDevice3_Wrapper_EnumValue1).valueOr(-1),
                                 r.record.textOr(kEmvDevice3_Wrapper_StringData1));
        return out;
    }
    void readSetting() { main->readTerminalSetting(Value("9F1A")); }
    void updateSetting() { main->updateTerminalSetting(Value("9F1A020840")); }
};

// The older firmware's status byte: 00 to 08 give the results in turn, 06 an unknown-status error and no result.
TEST_F(SettingsReplyTest, UpdateOldFormat_StatusBytes_ResultOrError) {
    const std::pair<const char*, long long> cases[] = {{"00", 211}, {"01", 213}, {"02", 214}, {"03", 212}, {"04", 215},
                                                       {"05", 216}, {"06", 0},   {"07", 217}, {"08", 218}, {"0A", 0}};
    for (const auto& [byte, result] : cases) {
        SCOPED_TRACE(byte);
        const auto records = answered([&] { updateSetting(); }, "8272", "0273", tlv("DF55", byte));
        if (!result) {
            EXPECT_EQ(errorsIn(records), (Errors{{56, std::string("Received unknown status (") + byte +
                                                          "), please update API."}}));
            EXPECT_EQ(records.size(), 1u);
            continue;
        }
        const Dictionary r = only(records, "PS_onReturnUpdateTerminalSettingResult:");
        EXPECT_EQ(r.signedInteger(kEmvDevice3_Wrapper_EnumValue1).valueOr(0), result);
        EXPECT_EQ(r.boolean(kEmvDevice3_Wrapper_BoolStatus1).valueOr(false), result == 211);
    }
    // No status at all: the answer ends quietly.
    EXPECT_TRUE(answered([&] { updateSetting(); }, "8272", "0273", tlv("DF8201", "00")).empty());
}

// Reads in the current format: on success E0 under the asked tag and E1 under its own; on failure per-tag statuses.
TEST_F(SettingsReplyTest, ReadCurrentFormat_Templates_ValuesOrStatuses) {
    auto records = answered([&] { readSetting(); }, "8270", "0271",
                            tlv("DE", "00") + templ("E0", tlv("9F1A", "0840")) +
                                templ("E1", tlv("5F2A", "0978") + tlv("5F36", "02")));
    Dictionary r = only(records, "PS_onReturnReadTerminalSettingResult:");
    EXPECT_EQ(r.dictionary(kEmvDevice3_Wrapper_DictData).valueOr({}),
              (Dictionary{{"9F1A", "0840"}, {"5F2A", "0978"}, {"5F36", "02"}}));
    EXPECT_EQ(r.signedInteger(kEmvDevice3_Wrapper_EnumValue1).valueOr(0), 211);
    EXPECT_TRUE(r.boolean(kEmvDevice3_Wrapper_BoolStatus1).valueOr(false));

    records = answered([&] { readSetting(); }, "8270", "0271", tlv("DE", "01") + templ("E0", tlv("9F1A", "01")));
    r = only(records, "PS_onReturnReadTerminalSettingResult:");
    EXPECT_EQ(r.dictionary(kEmvDevice3_Wrapper_DictData).valueOr({}),
              (Dictionary{{"9F1A", 213}, {kEmvDevice3_Wrapper_EnumValue1, 213}}));
    EXPECT_FALSE(r.boolean(kEmvDevice3_Wrapper_BoolStatus1).valueOr(true));
}

// Reads in the older format: the E0 value or the status under the asked tag; GPRS and Wi-Fi reads are refused.
TEST_F(SettingsReplyTest, ReadOldFormat_Status_ValueOrRefusal) {
    auto records = answered([&] { readSetting(); }, "8270", "0271", tlv("DF54", "00") + tlv("E0", "0840"));
    EXPECT_EQ(
        only(records, "PS_onReturnReadTerminalSettingResult:").dictionary(kEmvDevice3_Wrapper_DictData).valueOr({}),
        (Dictionary{{"9F1A", "0840"}}));
    records = answered([&] { readSetting(); }, "8270", "0271", tlv("DF54", "01"));
    EXPECT_EQ(
        only(records, "PS_onReturnReadTerminalSettingResult:").dictionary(kEmvDevice3_Wrapper_DictData).valueOr({}),
        (Dictionary{{"9F1A", 213}}));
    records = answered([&] { main->readGprsSettings(); }, "8270", "0271", tlv("DF54", "00"));
    EXPECT_EQ(errorsIn(records), (Errors{{60, std::string(kNotSupported) + "(ZR2-0271)."}}));
    EXPECT_EQ(records.size(), 1u);
}

// GPRS and Wi-Fi reads: the DF8238 fields and the Wi-Fi texts and port come back readable.
TEST_F(SettingsReplyTest, ReadGprsAndWiFi_Success_FieldsDecoded) {
    const std::string gprs = "0501" + hexOf("oper") + "04" + hexOf("apn1") + "00" "00";
    auto records = answered([&] { main->readGprsSettings(); }, "8270", "0271",
                            tlv("DE", "00") + templ("E0", tlv("DF8238", gprs)));
    EXPECT_EQ(only(records, "PS_onReturnReadGprsSettingsResult:").dictionary(kEmvDevice3_Wrapper_DictData).valueOr({}),
              (Dictionary{{"operator", "oper"}, {"apn", "apn1"}, {"username", ""}, {"password", ""}}));
    records = answered([&] { main->readWiFiSettings(); }, "8270", "0271",
                       tlv("DE", "00") + templ("E1", tlv("DF8209", hexOf("net")) + tlv("DF8212", "901F0000")));
    EXPECT_EQ(only(records, "PS_onReturnReadWiFiSettingsResult:").dictionary(kEmvDevice3_Wrapper_DictData).valueOr({}),
              (Dictionary{{"ssid", "net"}, {"portNumber", "8080"}}));
}

// The GPRS value: each field only when it lies wholly inside; a length that does not fit leaves the rest empty.
TEST_F(SettingsReplyTest, DecodeDF8238_Layouts_FieldsOrEmpty) {
    const std::string op = hexOf("ABCD"), apn = hexOf("EFGH");
    struct Case {
        std::string value;
        Dictionary fields;  // the non-empty ones
    };
    const std::vector<Case> cases = {
        {"0501" + op + "04" + apn + "00" "00", {{"operator", "ABCD"}, {"apn", "EFGH"}}},
        {"0501" + op + "04" + apn + "02" + hexOf("us") + "02" + hexOf("pw"),
         {{"operator", "ABCD"}, {"apn", "EFGH"}, {"username", "us"}, {"password", "pw"}}},
        // The operator's bytes do not fit: the apn's length is read where it would have started.
        {"0901" "04" + apn, {{"apn", "EFGH"}}},
        {"0501" + op + "09" + apn, {{"operator", "ABCD"}}},
        {"0501" + op + "0", {{"operator", "ABCD"}}},
        {"0A01" + op, {}},
        {"02", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Dictionary expected{{"operator", ""}, {"apn", ""}, {"username", ""}, {"password", ""}};
        for (const auto& [k, v] : c.fields) expected.set(k, v);
        EXPECT_EQ(EmvDevice3_MainController::decodeDF8238Value(c.value), expected);
    }
}

// Updates: a failed one reports the per-tag statuses under readable names; success is 211 with no data.
TEST_F(SettingsReplyTest, UpdateCurrentFormat_Outcomes_ByPendingCommand) {
    auto records = answered([&] { main->updateWiFiSettings(Value(Dictionary{{"ssid", "x"}})); }, "8272", "0273",
                            tlv("DE", "01") + templ("E0", tlv("DF8209", "02")));
    Dictionary r = only(records, "PS_onReturnUpdateWiFiSettingsResult:");
    EXPECT_EQ(r.dictionary(kEmvDevice3_Wrapper_DictData).valueOr({}),
              (Dictionary{{"ssid", 214}, {kEmvDevice3_Wrapper_EnumValue1, 214}}));
    EXPECT_EQ(r.signedInteger(kEmvDevice3_Wrapper_EnumValue1).valueOr(0), 214);
    EXPECT_FALSE(r.boolean(kEmvDevice3_Wrapper_BoolStatus1).valueOr(true));

    // The several-tag write's result keeps its own name (which the facade ignores).
    records = answered([&] { main->updateTerminalSettings(Value("9F1A020840")); }, "8272", "0273", tlv("DE", "00"));
    r = only(records, "PS_onReturnUpdateTerminalSettingsResult:");
    EXPECT_EQ(r.signedInteger(kEmvDevice3_Wrapper_EnumValue1).valueOr(0), 211);
    EXPECT_TRUE(r.boolean(kEmvDevice3_Wrapper_BoolStatus1).valueOr(false));
    EXPECT_FALSE(r.contains(kEmvDevice3_Wrapper_DictData));

    // The older format serves one-tag writes only.
    records = answered([&] { main->updateTerminalSettings(Value("9F1A020840")); }, "8272", "0273", tlv("DF55", "00"));
    EXPECT_EQ(errorsIn(records), (Errors{{60, std::string(kNotSupported) + "(ZR2-0273)."}}));
    records = answered([&] { main->updateAID(Value(Dictionary{{"aid", ""}})); }, "8272", "0273", tlv("DF55", "00"));
    EXPECT_EQ(errorsIn(records), (Errors{{60, std::string(kNotSupported) + "(ZR2-0273)."}}));
}

// An AID read needs both E3 and E4: the settings with readable names and the statuses, without the summary.
TEST_F(SettingsReplyTest, ReadAid_Templates_SettingsOrRefusal) {
    auto records = answered([&] { main->readAID(Value("1")); }, "8270", "0271",
                            tlv("DE", "00") + templ("E3", tlv("9F06", "A0000000031010")));
    EXPECT_EQ(errorsIn(records), (Errors{{60, std::string(kNotSupported) + "(ZR2-ReadAID)."}}));
    records =
        answered([&] { main->readAID(Value("1")); }, "8270", "0271",
                 templ("E3", tlv("9F06", "A0000000031010") + tlv("9F09", "0002")) + templ("E4", tlv("DF24", "01")));
    EXPECT_EQ(only(records, "PS_onReturnReadAIDResult:").dictionary(kEmvDevice3_Wrapper_DictData).valueOr({}),
              (Dictionary{{"aid", "A0000000031010"}, {"appVersion", "0002"}, {"contactlessTransactionLimit", 213}}));
}

Bytes capkEntry(const std::string& location, const std::string& rid, const std::string& index) {
    return templ("FF8242", tlv("DF824A", location) + tlv("DF824B", rid) + tlv("9F22", index));
}

// CAPK and report answers over Bluetooth LE: each parsed from the payload when it is ok, an empty result when not.
TEST_F(SettingsReplyTest, CapkAndReportReplies_OkOrNot_ParsedOrEmpty) {
    auto records = answered([&] { main->getCAPKList(); }, "8280", "0281",
                            templ("FF8241", capkEntry("01", "A000000003", "92") + capkEntry("02", "A000000004", "05")));
    const auto list = only(records, "PS_onReturnCAPKList:").array(kEmvDevice3_Wrapper_ArrayData1).valueOr({});
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].objectAs<CAPK>()->rid(), "A000000004");

    records = answered([&] { main->getCAPKDetail(Dictionary{{"location", "01"}}); }, "8282", "0283",
                       templ("FF8242", tlv("DF824A", "01") + tlv("DF824E", "C0FFEE")));
    const auto detail = only(records, "PS_onReturnCAPKDetail:").object<CAPK>(trovix::kEmvDevice3_Wrapper_NSObject);
    ASSERT_TRUE(detail.isFound());
    EXPECT_EQ(detail.value()->modulus(), "C0FFEE");

    records = answered([&] { main->findCAPKLocation(Value(Dictionary{{"rid", "A000000003"}, {"index", "92"}})); },
                       "8284", "0285", tlv("DF824A", "07"));
    EXPECT_EQ(only(records, "PS_onReturnCAPKLocation:").textOr(kEmvDevice3_Wrapper_StringData1), "07");

    const Bytes report = templ("FF8240", tlv("DF24", "01") + tlv("9F06", "A0000000031010"));
    records = answered([&] { main->getEmvReportList(); }, "8288", "0289", report);
    EXPECT_EQ(only(records, "PS_onReturnEmvReportList:").dictionary(kEmvDevice3_Wrapper_DictData).valueOr({}),
              (Dictionary{{"01", "A0000000031010"}}));
    // The report is the payload itself, as it came.
    const Bytes raw = tlv("DF8301", "AA") + tlv("9F02", "000000000100");
    records = answered([&] { main->getEmvReport(Value("01")); }, "828A", "028B", raw);
    EXPECT_EQ(only(records, "PS_onReturnEmvReport:").textOr(kEmvDevice3_Wrapper_StringData1), hexFromBytes(raw));

    // Not ok: DE other than 00, or nothing that parses.
    records = answered([&] { main->getCAPKList(); }, "8280", "0281",
                       tlv("DE", "01") + templ("FF8241", capkEntry("01", "A000000003", "92")));
    EXPECT_TRUE(only(records, "PS_onReturnCAPKList:").array(kEmvDevice3_Wrapper_ArrayData1).valueOr({Value()}).empty());
    records = answered([&] { main->getEmvReport(Value("01")); }, "828A", "028B", {});
    EXPECT_EQ(only(records, "PS_onReturnEmvReport:").textOr(kEmvDevice3_Wrapper_StringData1, "x"), "");
    records = answered([&] {
        auto k = std::make_shared<CAPK>();
        k->setLocation("01"); k->setRid("A000000003"); k->setIndex("92"); k->setSize("0008");
        k->setExponent("03"); k->setModulus("03");
        main->updateCAPK(Value(k));
    }, "8286", "0287", tlv("DE", "01"));
    EXPECT_FALSE(only(records, "PS_onReturnUpdateCAPKResult:").boolean(kEmvDevice3_Wrapper_BoolStatus1).valueOr(true));
}

// A removal whose key is found overwrites its slot with the blank key and reports the update's answer as the removal's.
TEST_F(SettingsReplyTest, RemoveCapk_FoundOrNot_BlankKeyOrNo) {
    reader->always("8286").answer("0287", 0x00, tlv("DE", "00"));
    auto records = answered([&] { main->removeCAPK(Value(Dictionary{{"rid", "A000000003"}, {"index", "92"}})); },
                            "8284", "0285", tlv("DF824A", "05"));
    EXPECT_TRUE(only(records, "PS_onReturnRemoveCAPKResult:").boolean(kEmvDevice3_Wrapper_BoolStatus1).valueOr(false));
    EXPECT_TRUE(recorder->named("PS_onReturnCAPKLocation:").empty());
    EXPECT_TRUE(recorder->named("PS_onReturnUpdateCAPKResult:").empty());
    const auto updates = takenPayloads(*reader, "8286");
    ASSERT_EQ(updates.size(), 1u);
    // SHA-1 of the bytes 0000000000 01 03 03.
    const std::string blankSum = "DF824F14" "5B664F667C21F0C72869A372D9268F3E89A54FB1";
    EXPECT_EQ(updates[0],
              "DF824A0105"
              "DF824B050000000000"
              "DF824D0103"
              "DF824E0103" +
                  blankSum +
                  "DF8250020008"
                  "9F220101");

    records = answered([&] { main->removeCAPK(Value(Dictionary{{"rid", "A000000003"}, {"index", "93"}})); }, "8284",
                       "0285", {});
    EXPECT_FALSE(only(records, "PS_onReturnRemoveCAPKResult:").boolean(kEmvDevice3_Wrapper_BoolStatus1).valueOr(true));
    EXPECT_EQ(takenPayloads(*reader, "8286").size(), 1u);
    EXPECT_FALSE(EmvDevice3_InputOption::sharedInstance().updateCAPKOption_isRemoveCAPK());
}

// A removal or update refused as busy leaves the key request in flight as it was: a plain search is not taken for a
// removal (no slot blanked), and a removal under way still ends as one.
TEST_F(SettingsReplyTest, CapkRequests_RefusedWhileOneIsInFlight_InFlightOneUnchanged) {
    const Dictionary a{{"rid", "A000000003"}, {"index", "92"}}, b{{"rid", "A000000004"}, {"index", "05"}};
    auto k = std::make_shared<CAPK>();
    k->setLocation("01"); k->setRid("A000000003"); k->setIndex("92"); k->setSize("0008");
    k->setExponent("03"); k->setModulus("03");
    reader->always("8286").answer("0287", 0x00, tlv("DE", "00"));
    auto refusedAsBusy = [&] {
        const Errors e = recorder->errors();
        return e.size() == 1 && e[0].first == 57;
    };

    reader->onPayload("8284").answer("0285", 0x00, tlv("DF824A", "05")).hold();
    main->findCAPKLocation(Value(a));
    scheduler->runFor(100ms);
    main->removeCAPK(Value(b));
    scheduler->runFor(200ms);
    reader->releaseHeld();
    scheduler->runFor(1s);
    EXPECT_TRUE(refusedAsBusy());
    EXPECT_EQ(recorder->named("PS_onReturnCAPKLocation:").size(), 1u);
    EXPECT_TRUE(recorder->named("PS_onReturnRemoveCAPKResult:").empty());
    EXPECT_TRUE(takenPayloads(*reader, "8286").empty());

    for (const auto& refused : std::vector<std::function<void()>>{[&] { main->updateCAPK(Value(k)); },
                                                                   [&] { main->findCAPKLocation(Value(b)); }}) {
        recorder->delivered.clear();
        reader->onPayload("8284").answer("0285", 0x00, tlv("DF824A", "05")).hold();
        main->removeCAPK(Value(a));
        scheduler->runFor(100ms);
        refused();
        scheduler->runFor(200ms);
        reader->releaseHeld();
        scheduler->runFor(1s);
        EXPECT_TRUE(refusedAsBusy());
        EXPECT_EQ(recorder->named("PS_onReturnRemoveCAPKResult:").size(), 1u);
        EXPECT_TRUE(recorder->named("PS_onReturnCAPKLocation:").empty());
        EXPECT_TRUE(recorder->named("PS_onReturnUpdateCAPKResult:").empty());
    }
}

// A removal asked for before the reader is known is replayed after Init as a removal.
TEST_F(SettingsReplyTest, RemoveCapk_DeferredUntilInit_StillARemoval) {
    tempData().setCurrDeviceInfoDictionary({});
    reader->always("50").answer("5001", 0x00, tlv("D3", "30353030"));
    reader->always("8286").answer("0287", 0x00, tlv("DE", "00"));
    const auto records = answered([&] { main->removeCAPK(Value(Dictionary{{"rid", "A000000003"}, {"index", "92"}})); },
                                  "8284", "0285", tlv("DF824A", "05"));
    EXPECT_TRUE(only(records, "PS_onReturnRemoveCAPKResult:").boolean(kEmvDevice3_Wrapper_BoolStatus1).valueOr(false));
    EXPECT_EQ(takenPayloads(*reader, "8286").size(), 1u);
}

// Over USB the list comes in pages: the next is asked for while pages bring new keys, and a page that brings none ends
// it.
TEST_F(SettingsReplyTest, CapkListUsb_Pages_GatheredUntilNoNewKey) {
    trovix::EmvDevice3_CommModeController::sharedController().setCommMode("test", 4);
    main->getCAPKList();
    scheduler->runFor(100ms);
    auto pendingData = [] { return hexFromBytes(tempData().outCmdDictionary().bytes("apiCommandData").valueOr({})); };
    EXPECT_EQ(pendingData(), "DF824A0100");
    auto page = [&](const Bytes& entries) {
        main->decodeTlvCommandFormat(
            Dictionary{{"apiCommandID", "0281"}, {"apiCommandData", templ("FF8241", entries)}});
        scheduler->runFor(300ms);
    };
    page(capkEntry("01", "A000000003", "92") + capkEntry("02", "A000000003", "94"));
    EXPECT_EQ(pendingData(), "DF824A0119");
    EXPECT_TRUE(recorder->named("PS_onReturnCAPKList:").empty());
    // A second list asked for meanwhile is refused as busy and leaves the pages gathered so far.
    main->getCAPKList();
    scheduler->runFor(200ms);
    EXPECT_EQ(recorder->errors().size(), 1u);
    recorder->delivered.clear();
    tempData().updateOutCmdDictionary([](Dictionary& d) { d.set("apiCommandData", Bytes{}); });
    page(capkEntry("02", "A000000003", "94") + capkEntry("03", "A000000004", "05"));
    EXPECT_EQ(pendingData(), "DF824A0119");
    tempData().updateOutCmdDictionary([](Dictionary& d) { d.set("apiCommandData", Bytes{}); });
    page(capkEntry("03", "A000000004", "05"));  // the reader repeats itself
    EXPECT_EQ(pendingData(), "");
    const auto lists = recorder->named("PS_onReturnCAPKList:");
    ASSERT_EQ(lists.size(), 1u);
    std::vector<std::string> locations;
    for (const Value& v : lists[0].record.array(kEmvDevice3_Wrapper_ArrayData1).valueOr({}))
        locations.push_back(v.objectAs<CAPK>()->location());
    EXPECT_EQ(locations, (std::vector<std::string>{"01", "02", "03"}));

    // Fifty keys gathered end the list even while pages still bring new ones.
    recorder->delivered.clear();
    main->getCAPKList();
    scheduler->runFor(100ms);
    Bytes fifty;
    for (int i = 0; i < 50; ++i) {
        char location[3];
        std::snprintf(location, sizeof location, "%02X", i);
        fifty = fifty + capkEntry(location, "A000000003", location);
    }
    tempData().updateOutCmdDictionary([](Dictionary& d) { d.set("apiCommandData", Bytes{}); });
    page(fifty);
    EXPECT_EQ(pendingData(), "");
    const auto full = recorder->named("PS_onReturnCAPKList:");
    ASSERT_EQ(full.size(), 1u);
    EXPECT_EQ(full[0].record.array(kEmvDevice3_Wrapper_ArrayData1).valueOr({}).size(), 50u);
}

}  // namespace
}  // namespace emvtest
