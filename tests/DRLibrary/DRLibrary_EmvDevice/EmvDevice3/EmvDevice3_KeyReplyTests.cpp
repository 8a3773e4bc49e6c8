// Key, encryption and integrity replies, from the simulated reader to the
// callback record; and the four-step master-key injection end to end over
// Bluetooth LE against the simulated reader's own unwrapping of the keys.
#include "EmvDevice3KeyTestSupport.h"

namespace emvtest {
namespace {

using Errors = std::vector<std::pair<long long, std::string>>;
using trovix::kEmvDevice3_Wrapper_BoolStatus1;
using trovix::kEmvDevice3_Wrapper_DictData;
using trovix::kEmvDevice3_Wrapper_StringData1;
using trovix::kEmvDevice3_Wrapper_StringData2;

constexpr const char* kMk = "00112233445566778899AABBCCDDEEFF";
constexpr const char* kKsn = "FFFF9876543210E0";

class KeyReplyTest : public KeyReaderFixture {
protected:
    void deliver(const std::string& id, const Bytes& data) {
        recorder->delivered.clear();
        reader->sendMessage(id, 0x00, data);
        scheduler->runFor(400ms);
    }
    std::vector<std::string> stepsTaken() {
        std::vector<std::string> ids;
        for (const auto& [id, data] : taken())
            if (id.rfind("8C3", 0) == 0) ids.push_back(id);
        return ids;
    }
    Dictionary masterKeyInput() const {
        return Dictionary{{"mk", kMk}, {"ksn", kKsn}, {"kek", SimulatedKeyReader::kDefaultKekHex}};
    }
};

// Each reply's callback, success flag (none: no flag in the record) and result dictionary.
TEST_F(KeyReplyTest, Replies_Table_FlagAndRecord) {
    const Bytes badKey = tlv("DF827F", hexOf("Bad key"));
    const std::string decoded =
        EmvDevice3_MainController::decodeErrorStatus_DF822D("06", std::string("1003")).textOr("errorMessage");
    struct Case {
        const char* what;
        const char* id;
        Bytes data;
        const char* callback;
        std::optional<bool> flag;
        Dictionary result;
    };
    const char* session = "PS_onReturnInjectSessionKeyResult:";
    const char* master = "PS_onReturnInjectMasterKeyResult:";
    const Case cases[] = {
        {"session key refused with a text", "0307", tlv("DE", "01") + badKey, session, false,
         {{"isSuccess", false}, {"errorMessage", "Failed to inject session key"}}},
        {"session key without status", "0307", badKey, session, false,
         {{"isSuccess", false}, {"errorMessage", "Bad key"}}},
        {"three keys injected", "0047", tlv("DE", "00") + tlv("DF827E", "A1B2"), session, true,
         {{"isSuccess", true}, {"data", "A1B2"}}},
        {"key exchange without status", "0035", tlv("DF827E", "A1B2"), "PS_onReturnKeyExchangeResult:", true,
         {{"data", "A1B2"}}},
        {"key exchange refused", "0035", tlv("DE", "01") + badKey, "PS_onReturnKeyExchangeResult:", false,
         {{"data", ""}, {"errorMessage", "Bad key"}}},
        {"key block injected", "0037", tlv("DE", "00"), master, true, {{"data", ""}}},
        {"enciphered key without status", "0045", {}, master, false, {{"errorMessage", ""}}},
        {"enciphered key injected", "0045", tlv("DE", "00"), master, true, {}},
        {"disable refused", "0041", tlv("DE", "01") + badKey, "PS_onReturnDisableInjectMasterKeyResult:", false,
         {{"errorMessage", "Bad key"}}},
        {"integrity without status", "0051", {}, "PS_onReturnIntegrityCheckResult:", false, {}},
        {"integrity", "0051", tlv("DE", "00"), "PS_onReturnIntegrityCheckResult:", true, {}},
        {"PIN without block", "0237", tlv("DF05", "0102"), "PS_onReturnEncryptPinResult:", false, {{"ksn", "0102"}}},
        {"PIN block", "0237", tlv("CE", "AABB") + tlv("DF05", "0102") + tlv("DF5C", "CC") + tlv("CA", "DD"),
         "PS_onReturnEncryptPinResult:", true,
         {{"epb", "AABB"}, {"ksn", "0102"}, {"encWorkingKey", "CC"}, {"randomNumber", "DD"}}},
        {"PIN error status", "0237", tlv("DF822D", "06") + tlv("DF827C", "1003"), "PS_onReturnEncryptPinResult:",
         false, {{"errorMessage", decoded}}},
        {"data without status", "0112", tlv("DF1F", "AA") + tlv("DF06", "BB") + tlv("DF0B", "CC"),
         "PS_onReturnEncryptDataResult:", std::nullopt, {{"encData", "AA"}, {"ksn", "BB"}, {"mac", "CC"}}},
        {"data with status and error", "0112", tlv("DE", "00") + tlv("DF822D", "06") + tlv("DF827C", "1003"),
         "PS_onReturnEncryptDataResult:", true, {{"isSuccess", true}, {"errorMessage", decoded}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        deliver(c.id, c.data);
        ASSERT_EQ(recorder->names(), std::vector<std::string>{c.callback});
        const Dictionary& record = recorder->delivered[0].record;
        EXPECT_EQ(record.boolean(kEmvDevice3_Wrapper_BoolStatus1).optional(), c.flag);
        EXPECT_EQ(record.dictionary(kEmvDevice3_Wrapper_DictData).valueOr({}), c.result);
    }
    deliver("0237", tlv("CE", "AABB") + tlv("DF05", "0102"));
    EXPECT_EQ(recorder->delivered[0].record.textOr(kEmvDevice3_Wrapper_StringData1), "AABB");
    EXPECT_EQ(recorder->delivered[0].record.textOr(kEmvDevice3_Wrapper_StringData2), "0102");
}

// Cut-off or odd reader payloads: each reply still ends in exactly one record, with no key taken from them.
TEST_F(KeyReplyTest, Replies_CutOffPayloads_OneRecordNoKeys) {
    for (const char* id : {"0307", "0047", "0035", "0037", "0045", "0041", "0051", "0237", "0112", "0C33", "0C3F"})
        for (const Bytes& data : {Bytes{0xDF}, Bytes{0xCE, 0x08, 0xAA}, Bytes{0xDF, 0x82, 0x7E, 0x81}}) {
            SCOPED_TRACE(std::string(id) + " " + hexFromBytes(data));
            deliver(id, data);
            ASSERT_EQ(recorder->delivered.size(), 1u);
            const Dictionary& record = recorder->delivered[0].record;
            EXPECT_EQ(record.dictionary(kEmvDevice3_Wrapper_DictData).valueOr({}).textOr("epb"), "");
            if (std::string(id) == "0237") {
                EXPECT_FALSE(record.boolean(kEmvDevice3_Wrapper_BoolStatus1).valueOr(true));
            }
        }
}

// DF822D in a key-exchange reply is the generic error alone; the data acknowledgement posts nothing.
TEST_F(KeyReplyTest, ErrorStatusAndAcknowledgement_ErrorOnlyOrNothing) {
    deliver("0035", tlv("DF822D", "06"));
    EXPECT_EQ(recorder->names(), std::vector<std::string>{"PS_onError:"});
    deliver("010F", {});
    EXPECT_TRUE(recorder->delivered.empty());
}

// A clear key and the reader's KEK: four steps, each sent at once on the last one's 00, then one success; the
// reader recovers the key and ksn from the bundle and the kept values are cleared.
TEST_F(KeyReplyTest, FourSteps_ReaderAcceptsEach_OneSuccessAndKeyRecovered) {
    main->injectMasterKey(Value(masterKeyInput()));
    scheduler->runFor(5s);
    EXPECT_EQ(stepsTaken(), (std::vector<std::string>{"8C32", "8C36", "8C3A", "8C3E"}));
    ASSERT_EQ(recorder->names(), std::vector<std::string>{"PS_onReturnInjectMasterKeyResult:"});
    EXPECT_TRUE(recorder->delivered[0].record.boolean(kEmvDevice3_Wrapper_BoolStatus1).valueOr(false));
    EXPECT_EQ(recorder->delivered[0].record.dictionary(kEmvDevice3_Wrapper_DictData).valueOr({{"x", 1}}), Dictionary{});
    EXPECT_TRUE(keys->refusals().empty());
    EXPECT_EQ(keys->masterKey(), bytesFromHex(kMk));
    EXPECT_EQ(keys->ksn(), bytesFromHex(kKsn));
    EXPECT_TRUE(tempData().injectMasterKeyInputDict().empty());
    // A repeated step answer after the chain ended starts nothing, and a repeated last answer reports nothing again.
    for (const char* id : {"0C33", "0C3F"}) {
        SCOPED_TRACE(id);
        deliver(id, Bytes{0x00});
        EXPECT_TRUE(stepsTaken().empty());
        EXPECT_TRUE(recorder->delivered.empty());
    }
    for (const char* step : {"HostCmd_InjectMasterKey_SetTSK_0x8C32", "HostCmd_InjectMasterKey_SetTKEK_0x8C36",
                             "HostCmd_InjectMasterKey_SetTCMACK_0x8C3A", "HostCmd_InjectMasterKey_InjectKeybundle_0x8C3E"})
        EXPECT_EQ(main->commandTimeoutFor(step), (std::pair<double, std::optional<int>>{10.0, 6})) << step;
}

// 01 to the TKEK step ends the chain with its failure and no TCMACK step; the kept values stay until the next
// chain. A KEK the reader does not hold fails at the first step.
TEST_F(KeyReplyTest, FourSteps_StepRefused_FailureTextAndNoFurtherStep) {
    keys->cue("8C36", SimulatedKeyReader::Cue{std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0x01});
    main->injectMasterKey(Value(masterKeyInput()));
    scheduler->runFor(5s);
    EXPECT_EQ(stepsTaken(), (std::vector<std::string>{"8C32", "8C36"}));
    ASSERT_EQ(recorder->names(), std::vector<std::string>{"PS_onReturnInjectMasterKeyResult:"});
    EXPECT_FALSE(recorder->delivered[0].record.boolean(kEmvDevice3_Wrapper_BoolStatus1).valueOr(true));
    EXPECT_EQ(recorder->delivered[0].record.dictionary(kEmvDevice3_Wrapper_DictData).valueOr({}),
              (Dictionary{{"errorMessage", "Failed to set TKEK."}}));
    EXPECT_EQ(tempData().injectMasterKeyInputDict().size(), 4u);
    // A late 00 to the refused step starts nothing.
    deliver("0C37", Bytes{0x00});
    EXPECT_TRUE(stepsTaken().empty());
    EXPECT_TRUE(recorder->delivered.empty());

    recorder->delivered.clear();
    Dictionary otherKek = masterKeyInput();
    otherKek.set("kek", "000102030405060708090A0B0C0D0E0F");
    main->injectMasterKey(Value(otherKek));
    scheduler->runFor(5s);
    EXPECT_EQ(stepsTaken(), std::vector<std::string>{"8C32"});
    EXPECT_EQ(recorder->delivered.at(0).record.dictionary(kEmvDevice3_Wrapper_DictData).valueOr({}),
              (Dictionary{{"errorMessage", "Failed to set TSK."}}));
    EXPECT_FALSE(keys->masterKey());
}

// A reset while a step waits for its answer ends the chain: the late 00 sends no further step and reports nothing.
TEST_F(KeyReplyTest, FourSteps_ResetWhileStepWaits_LateAnswerStartsNothing) {
    reader->onPayload("8C36").answer("0C37", 0x00, Bytes{0x00}).hold();
    main->injectMasterKey(Value(masterKeyInput()));
    scheduler->runFor(1s);
    EXPECT_EQ(stepsTaken(), (std::vector<std::string>{"8C32", "8C36"}));
    main->ResetTimerAndResetTempData();
    recorder->delivered.clear();
    reader->releaseHeld();
    scheduler->runFor(2s);
    EXPECT_TRUE(stepsTaken().empty());
    EXPECT_TRUE(recorder->named("PS_onReturnInjectMasterKeyResult:").empty());
}

// A reader that takes the TCMACK step and stays silent: the chain ends with one error once the step's 10 s times 6
// sends have passed, and no result.
TEST_F(KeyReplyTest, FourSteps_ReaderSilent_OneErrorAfterItsSends) {
    reader->onPayload("8C3A");  // taken, never answered
    const auto start = scheduler->now();
    main->injectMasterKey(Value(masterKeyInput()));
    scheduler->runFor(55s);
    EXPECT_TRUE(recorder->delivered.empty());
    scheduler->runFor(20s);
    std::size_t sends = 0;
    for (const auto& [id, data] : taken()) sends += id == "8C3A";
    EXPECT_EQ(sends, 1u);  // acknowledged on the channel: not sent again
    ASSERT_EQ(recorder->names(), std::vector<std::string>{"PS_onError:"});
    EXPECT_GT(channeltest::secondsSince(start, recorder->delivered[0].at), 59.0);
}

}  // namespace
}  // namespace emvtest
