// Key, encryption and integrity results through the whole stack: the facade's
// requests go to the simulated reader's secure side, and its answers reach the
// host's delegate as typed calls with the decoded flag and records.
#include "DRLibrary/Wrapper/ZAZezovaControllerTestSupport.h"

#include "Simulators/SimulatedKeyReader.h"

namespace facadetest {
namespace {

using emvtest::hexOf;
using emvtest::tlv;
using simulators::SimulatedKeyReader;

class KeyResultTest : public LinkedFacadeFixture {
protected:
    void SetUp() override {
        LinkedFacadeFixture::SetUp();
        keys = SimulatedKeyReader::attach(reader, platform::bytesFromHex(SimulatedKeyReader::kDefaultKekHex));
    }
    std::vector<Value> argsOf(Op op) {
        scheduler->runFor(std::chrono::seconds(1));
        const auto calls = delegate->named(op);
        return calls.empty() ? std::vector<Value>{} : calls.back().args;
    }
    std::shared_ptr<SimulatedKeyReader> keys;
};

// A session key accepted or refused reaches the message form as "Success" or "Failed".
TEST_F(KeyResultTest, InjectSessionKey_AcceptedOrRefused_SuccessOrFailed) {
    facade->injectSessionKey(Value(Dictionary{{"data", "A1B2"}}));
    EXPECT_EQ(argsOf(Op::onReturnInjectSessionKeyResult_message_), (std::vector<Value>{true, "Success"}));
    keys->cue("8306", SimulatedKeyReader::Cue{std::string("01"), std::string("Bad key"), std::nullopt, std::nullopt,
                                              std::nullopt});
    facade->injectSessionKey(Value(Dictionary{{"data", "A1B2"}}));
    EXPECT_EQ(argsOf(Op::onReturnInjectSessionKeyResult_message_), (std::vector<Value>{false, "Failed"}));
}

// PIN and data encryption, key exchange and the integrity check carry the reader's flag and records.
TEST_F(KeyResultTest, EncryptionAndChecks_ReaderAnswers_FlagAndRecords) {
    facade->encryptPinPan("1234", "4761739001010010");
    const auto pin = argsOf(Op::onReturnEncryptPinResult_data_);
    ASSERT_EQ(pin.size(), 2u);
    EXPECT_EQ(pin[0], Value(true));
    EXPECT_EQ(pin[1].ifDictionary()->textOr("epb").size(), 16u);
    EXPECT_EQ(pin[1].ifDictionary()->textOr("ksn"), SimulatedKeyReader::kKsnHex);

    facade->encryptDataWithSettings(Value(Dictionary{{"data", "0102"}, {"encryptionMethod", 0},
                                                     {"encryptionKeySource", 0}, {"encryptionPaddingMethod", 0}}));
    const auto data = argsOf(Op::onReturnEncryptDataResult_data_);
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[0], Value(true));
    EXPECT_EQ(data[1].ifDictionary()->textOr("encData").size(), 32u);
    EXPECT_EQ(data[1].ifDictionary()->textOr("mac").size(), 8u);

    reader->sendMessage("0035", 0x00, tlv("DF827E", "A1B2"));
    EXPECT_EQ(argsOf(Op::onReturnKeyExchangeResult_data_), (std::vector<Value>{true, Dictionary{{"data", "A1B2"}}}));
    reader->sendMessage("0051", 0x00, tlv("DE", "01"));
    EXPECT_EQ(argsOf(Op::onReturnIntegrityCheckResult_), std::vector<Value>{false});
}

}  // namespace
}  // namespace facadetest
