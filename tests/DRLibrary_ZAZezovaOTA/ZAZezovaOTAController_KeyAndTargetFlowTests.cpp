// The remote key injection and the three target-version operations end to
// end, against the simulated reader and the loopback service.
#include "DRLibrary_ZAZezovaOTA/OTAFlowTestSupport.h"

#include <algorithm>
#include <cctype>

namespace {

using namespace otatest;
using namespace std::chrono_literals;

// The GetToken members for a key injection. The same "KT-1" has to come back in the request for
// the working keys, which the first test checks.
std::map<std::string, std::string> keyToken() { return {{"KeyToken", "KT-1"}}; }

// One bundle entry as JSON; "" leaves a member empty.
std::string entry(const std::string& type, const std::string& material) {
    // Key, KSN and MAC get the same material, so a single value such as "44" tells which entry a
    // reader step was fed from. The check value is fixed and only left empty together with the
    // material.
    return R"({"Type":")" + type + R"(","EncIPEK":")" + material + R"(","EncKSN":")" + material + R"(","KCV":")" +
           (material.empty() ? "" : "A1B2C3") + R"(","MAC":")" + material + R"("})";
}

// Writes the body as text because KeyBundle is an array of objects. The comma goes before each
// entry except the first, so an empty list still gives valid JSON.
Reply workingKeys(const std::vector<std::string>& entries, const std::string& tmackKcv, const std::string& tskKcv) {
    std::string bundle;
    for (const auto& e : entries) bundle += (bundle.empty() ? "" : ",") + e;
    return Reply::bytes(R"({"ResponseCode":"0000","TMACKKCV":")" + tmackKcv + R"(","TSKKCV":")" + tskKcv +
                            R"(","KeyBundle":[)" + bundle + "]}",
                        200, "application/json");
}

std::string lower(std::string text) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char can hold.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A TLV reader's key injection: the four slots signed MAC, Track, Data, PIN; empty and "000000" entries skipped;
// then the reader back in normal mode and one success.
TEST_F(OTAFlowFixture, KeyInjection_Tlv_SignsSlotsInOrderThenNormalMode) {
    const std::vector<std::string> four{entry("010101", "11"), entry("010202", "22"), entry("010303", "33"),
                                        entry("010404", "44")};
    std::vector<std::string> six = four;
    // Neither addition may change the result: "000000" is skipped for its type although it has
    // material, and "010606" for its missing material although it has a type. The expected slots
    // are thus the same for four and for six entries.
    six.push_back(entry("000000", "55"));
    six.push_back(entry("010606", ""));
    for (const auto& bundle : {four, six}) {
        SCOPED_TRACE(bundle.size());
        delegate->calls.clear();
        delegate->progress.clear();
        freshReader();
        useService();
        scriptSession(keyToken());
        // The service's check values in lower case match the reader's upper-case ones.
        service->onMethod("InjectWorkingKey3", workingKeys(bundle, "abcdef", "123456"));
        controller->startRemoteKeyInjectionWithData(credentials());
        runToEnd();

        expectOneEnd("key", 0, "Update success");
        std::vector<std::string> slots;
        for (const auto& items : reader().allItems("8C68")) slots.push_back(platform::hexFromBytes(items.at("DF74")));
        // The reader gets the slots in the reverse of the bundle's order, so the sequence is the
        // controller's own and does not follow the service's reply.
        EXPECT_EQ(slots, (std::vector<std::string>{"010404", "010303", "010202", "010101"}));
        // "44" is the material of entry 010404, the first slot signed. This ties each key to its
        // slot: a reordering that moved only the slot names would fail here.
        EXPECT_EQ(platform::hexFromBytes(reader().allItems("8C68").at(0).at("DF6F")), "44");
        EXPECT_EQ(reader().mode(), 0);
        // The closing 8C50 is the same command that entered update mode, now bringing the reader
        // back to mode 0. It must be last, since a later step would find the reader in normal
        // mode.
        EXPECT_EQ(reader().steps().back(), "8C50");
        const auto keys = requestsOf("InjectWorkingKey3");
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_EQ(keys[0].member("EncTSK"), std::string(32, '4'));
        EXPECT_EQ(keys[0].member("EncTMACK"), std::string(32, '5'));
        EXPECT_EQ(keys[0].member("KeyToken"), "KT-1");
        const auto notices = requestsOf("NotifyTMS");
        ASSERT_EQ(notices.size(), 2u);
        EXPECT_EQ(notices[0].member("OTAStatus"), "started");
        EXPECT_EQ(notices[1].member("OTAStatus"), "completed");
        EXPECT_EQ(delegate->progress.back(), 100.0f);
        const std::vector<float> keySteps(delegate->progress.end() - 8, delegate->progress.end());
        // The four values 68, 78, 88 and 98 match the four signed slots at 10 points each. They
        // are the same for the six-entry bundle, so skipped entries do not move the progress.
        EXPECT_EQ(keySteps, (std::vector<float>{30, 40, 50, 68, 78, 88, 98, 100}));
    }
}

// The check values of the working keys: only the service's are brought to upper case.
TEST_F(OTAFlowFixture, KeyInjection_Tlv_KcvCaseDecides) {
    struct Case {
        const char* name;
        bool readerLowerCase;
        std::string serviceTmackKcv;
        unsigned result;
        std::string message;
    };
    // "abcdef" from the service is raised to ABCDEF and matches the reader. The reader's own value
    // is compared as it comes, so lower case on that side fails even though the digits are equal.
    const Case cases[] = {
        {"service lower case", false, "abcdef", 0, "Update success"},
        {"reader lower case", true, "ABCDEF", 5, "Incorrect KCV 10"},
        {"another value", false, "ABCDE0", 5, "Incorrect KCV 10"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        delegate->calls.clear();
        freshReader();
        useService();
        scriptSession(keyToken());
        service->onMethod("InjectWorkingKey3", workingKeys({entry("010101", "11")}, k.serviceTmackKcv, "123456"));
        // Changes a single reply of the simulated reader, the one whose DF30 is 0C5D; replies
        // without that item pass through. It is set anew for each row, and the row it refers to
        // lives on in the table until the run has ended.
        flow->alterTlvReply = [&k](Dictionary& items) {
            if (k.readerLowerCase && items.text("DF30").valueOr("") == "0C5D")
                items.set("DF71", Value(lower(items.text("DF71").valueOr(""))));
        };
        controller->startRemoteKeyInjectionWithData(credentials());
        runToEnd();
        expectOneEnd("key", k.result, k.message);
        // With one entry in the bundle a match signs one slot. A wrong check value has to end the
        // operation before any key is written, hence zero.
        EXPECT_EQ(reader().allItems("8C68").size(), k.result == 0 ? 1u : 0u);
    }
}

// An older reader's key injection: KSN, key and signature per slot; its NFC and Message entries are passed over.
TEST_F(OTAFlowFixture, KeyInjection_OlderReader_ThreeStepsPerSlotSkipsNfcAndMessage) {
    useService();
    flow->tlv = false;
    scriptSession(keyToken());
    // Entries 04 and 05 have valid material, so they can only be passed over for their type. The
    // remaining four slots give the twelve steps checked below.
    service->onMethod("InjectWorkingKey",
                      workingKeys({entry("00", "11"), entry("01", "22"), entry("02", "33"), entry("03", "44"),
                                   entry("04", "55"), entry("05", "66")},
                                  "ABCDEF", "123456"));
    controller->startRemoteKeyInjectionWithData(credentials());
    runToEnd();
    expectOneEnd("key", 0, "Update success");
    const auto& steps = reader().steps();
    const auto from = std::find(steps.begin(), steps.end(), "8D02");
    ASSERT_NE(from, steps.end());
    // Counted from 8D02, two steps come first, then four slots of three steps each, then B000 to
    // return to normal mode: 2 + 12 + 1 = 15. Comparing up to the end of the list also shows that
    // nothing follows the mode command.
    EXPECT_EQ(std::vector<std::string>(from, steps.end()),
              (std::vector<std::string>{"8D02", "8502", "A000", "A002", "A004", "9F00", "9F02", "9F04", "8F00", "8F02",
                                        "8F04", "8E00", "8E02", "8E04", "B000"}));
    EXPECT_EQ(reader().mode(), 0);
}

// A target-version read returns the service's versions, a ZodeRer 1 reader's per processor, with no progress.
TEST_F(OTAFlowFixture, TargetVersionRead_ByReaderKind_VersionsWithoutProgress) {
    for (const bool zodeRer1 : {false, true}) {
        SCOPED_TRACE(zodeRer1);
        delegate->calls.clear();
        useService();
        flow->deviceInfo["productID"] = zodeRer1 ? "03000001" : "0100";
        // A charge of 5 would end an update at once, so a result of 0 shows again that a read
        // ignores the battery.
        flow->deviceInfo["batteryPercentage"] = "5";
        // Both kinds of reader get the same reply with all the versions. The difference in the
        // expected data therefore comes from productID alone.
        scriptSession({{"FirmwareVersion", "F2"}, {"CoprocessorVersion", "C2"}, {"MainProcessorVersion", "M2"},
                       {"TerminalSettingVersion", "T2"}});
        controller->getTargetVersionWithData(credentials());
        runToEnd();
        ASSERT_EQ(delegate->calls.size(), 1u);
        EXPECT_EQ(delegate->calls[0].callback, "targetVersion");
        EXPECT_EQ(delegate->calls[0].result, 0u);
        // DeviceSettingVersion is not in the reply, yet the caller finds the key with an empty
        // text. A caller can rely on the key being there but must test for an empty value.
        const Dictionary expected =
            zodeRer1 ? Dictionary{{"coprocessorVersion", Value("C2")}, {"mainProcessorVersion", Value("M2")},
                                  {"terminalSettingVersion", Value("T2")}, {"deviceSettingVersion", Value("")}}
                     : Dictionary{{"firmwareVersion", Value("F2")}, {"terminalSettingVersion", Value("T2")},
                                  {"deviceSettingVersion", Value("")}};
        EXPECT_EQ(Value(*delegate->calls[0].data), Value(expected));
        // The read stops after GetToken and closes its session. No notice is sent, as no update
        // was started.
        EXPECT_EQ(methods(), (std::vector<std::string>{"Login", "CreateNewSession", "GetToken", "QuitSession"}));
        const auto token = requestsOf("GetToken").at(0);
        EXPECT_FALSE(token.member("UserOTAToken"));
        EXPECT_FALSE(token.member("ForceUpdate"));
        EXPECT_TRUE(delegate->progress.empty());
        // Back in Idle, the controller can take the next operation, which the second pass of this
        // loop needs.
        EXPECT_EQ(controller->getZAZezovaOTAState(), trovix::ZAZezovaOTAState_Idle);
    }
}

// Setting and listing target versions; a failed read reports its message as {"errorMessage": ...}.
TEST_F(OTAFlowFixture, TargetVersions_SetListAndFailure_OneCallbackEach) {
    useService();
    scriptSession({});
    service->onMethod("SetTargetVersion", Reply::members({{"ResponseMessage", "Target set"}}));
    // Only firmwareVersion is given along with listType 0. The first letter changes on the way:
    // the input firmwareVersion reaches the service as FirmwareVersion.
    controller->setTargetVersionWithData(with(with(credentials(), "listType", Value(0)), "firmwareVersion", Value("F3")));
    runToEnd();
    expectOneEnd("setTargetVersion", 0, "Target set");
    EXPECT_EQ(requestsOf("SetTargetVersion").at(0).member("FirmwareVersion"), "F3");
    EXPECT_EQ(requestsOf("QuitSession").size(), 1u);

    delegate->calls.clear();
    useService();
    scriptSession({});
    // Both lists are in the reply, so the test also shows that listType 1 returns the firmware
    // list alone and drops the T1 entry.
    service->onMethod("GetTargetVersionList",
                      Reply::bytes(R"({"ResponseCode":"0000","ResponseMessage":"Two lists",)"
                                   R"("TargetFirmwareList":[{"FirmwareVersion":"F1","ListType":"0"},{"FirmwareVersion":"F2"}],)"
                                   R"("TargetConfigList":[{"TerminalSettingVersion":"T1"}]})",
                                   200, "application/json"));
    controller->getTargetVersionListWithData(with(credentials(), "listType", Value(1)));
    runToEnd();
    ASSERT_EQ(delegate->calls.size(), 1u);
    EXPECT_EQ(delegate->calls[0].result, 0u);
    EXPECT_EQ(delegate->calls[0].message, "Two lists");
    // The second entry had no ListType and gets no listType key either. This differs from the
    // target-version read, where a missing version becomes an empty text.
    EXPECT_EQ(Value(*delegate->calls[0].list),
              Value(platform::Array{Value(Dictionary{{"firmwareVersion", Value("F1")}, {"listType", Value("0")}}),
                                    Value(Dictionary{{"firmwareVersion", Value("F2")}})}));

    delegate->calls.clear();
    useService();
    service->onMethod("Login", Reply::members({{"LoginToken", "LT-1"}}));
    service->onMethod("CreateNewSession", Reply::members({{"SessionID", "S-1"}}));
    // The refusal comes at the token, with login and session already accepted, so the text the
    // caller sees is the service's own and not that of a failed login.
    service->onMethod("GetToken", Reply::members({{"ResponseCode", "0001"}, {"ResponseMessage", "Invalid vendor"}}));
    controller->getTargetVersionWithData(credentials());
    runToEnd();
    ASSERT_EQ(delegate->calls.size(), 1u);
    EXPECT_EQ(delegate->calls[0].result, 5u);
    // The failure uses the same callback and the same data argument as a success, so a caller has
    // to look at the result before reading versions from the dictionary.
    EXPECT_EQ(Value(*delegate->calls[0].data), Value(Dictionary{{"errorMessage", Value("Invalid vendor")}}));
}

}  // namespace
