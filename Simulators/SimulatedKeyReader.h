// The secure side of the simulated reader: it answers the key, encryption
// and key-injection payload commands of a SimulatedPayloadReader from a
// made-up AES key-encryption key (KEK) of its own, with its own OpenSSL calls
// and TLV codec (SimulatedPayloadCodec), never the driver's classes:
//
//   8C32, 8C36, 8C3A  a temporary key (TSK, TKEK, TCMACK): 16 bytes
//       enciphered under the KEK (AES-ECB), then its 3-byte check value (the
//       first bytes of a zero block enciphered under it); answered 0C33,
//       0C37, 0C3B with one status byte (00 when it unwraps and checks).
//   8C3E  the key bundle: 64 bytes AES-CBC (zero vector) under TSK, then the
//       first 4 bytes of its AES-CMAC under TCMACK; deciphered it is 00, the
//       key's length, the key padded to 32 bytes and enciphered AES-CBC
//       under TKEK, the ksn's length, the ksn padded to 16 bytes, the key's
//       check value, zeros. Answered 0C3F 00 when the MAC and the check
//       value hold, and the master key is kept.
//   8306, 8046 (session key) -> 0307, 0047 with DE; 8044, 8036, 8040 -> 0045,
//   0037, 0041 with DE; 8034 (key exchange) -> 0035 with DE and DF827E;
//   8050 (integrity) -> 0051 with DE.
//   8236 (PIN) -> 0237 with CE (the PIN block enciphered under the KEK), DF05,
//   DF5C and CA (the host's random number back).
//   810E (data) -> the acknowledgement 010F, then 0112 with DE, DF1F (the data
//   zero-padded and enciphered under the KEK), DF06, DF0B (4 CMAC bytes)
//   and CA.
//
// Cues per command ID change the status, add a DF827F text or a DF822D
// error status (with DF827C), or force a step's status byte. APDU, RUVAZ
// and chip power commands (8250, 8252, 8254, 8234) are only recorded.
//
// Owned by the test (shared). Its answers are chosen on the fake central's
// queue; its state is guarded.
#pragma once

#include "Simulators/SimulatedPayloadReader.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace simulators {

class SimulatedKeyReader : public std::enable_shared_from_this<SimulatedKeyReader> {
public:
    static constexpr const char* kDefaultKekHex = "C0FFEE0123456789ABCDEF0011223344";
    static constexpr const char* kKsnHex = "FFFF9876543210E00001";

    // What a cued answer carries; empty fields keep the default.
    struct Cue {
        std::optional<std::string> statusHex;    // DE ("00" by default); "" leaves DE out
        std::optional<std::string> errorText;    // DF827F, as text
        std::optional<std::string> errorStatus;  // DF822D hex, with DF827C below
        std::optional<std::string> additionalInfo;
        std::optional<std::uint8_t> stepStatus;  // the status byte of a step answer
    };

    // The reader's own cipher calls, straight on OpenSSL (also what tests
    // check the host's values against): AES without padding, CBC with a zero
    // vector, empty on any refusal; AES-CMAC (the whole tag); the 3-byte
    // check value of a key.
    static platform::Bytes aes(bool encrypt, bool cbc, const platform::Bytes& key, const platform::Bytes& data);
    static platform::Bytes cmac(const platform::Bytes& key, const platform::Bytes& data);
    static platform::Bytes checkValue(const platform::Bytes& key);

    static std::shared_ptr<SimulatedKeyReader> attach(const std::shared_ptr<SimulatedPayloadReader>& reader,
                                                      const platform::Bytes& kek);

    void cue(const std::string& commandId, Cue cue);

    // What the key injection left: the temporary keys as unwrapped, the
    // master key and ksn recovered from the bundle (none until a bundle
    // checked), and why a step was refused.
    std::optional<platform::Bytes> masterKey() const;
    std::optional<platform::Bytes> ksn() const;
    std::vector<std::string> refusals() const;
    // The payloads of the recorded APDU, RUVAZ and chip power commands, as
    // (command ID, data hex).
    std::vector<std::pair<std::string, std::string>> cardCommands() const;

private:
    using Answer = SimulatedPayloadReader::Answer;
    using Received = SimulatedPayloadReader::Received;

    SimulatedKeyReader() = default;
    std::vector<Answer> answer(const Received& received);
    std::vector<Answer> answerStep(const std::string& id, const platform::Bytes& data);
    platform::Bytes resultTlv(const std::string& id, const platform::Bytes& extra);

    std::weak_ptr<SimulatedPayloadReader> reader_;
    platform::Bytes kek_;

    mutable std::mutex mutex_;
    std::map<std::string, Cue> cues_;
    std::map<std::string, platform::Bytes> temporaryKeys_;  // "TSK", "TKEK", "TCMACK"
    std::optional<platform::Bytes> masterKey_;
    std::optional<platform::Bytes> ksn_;
    std::vector<std::string> refusals_;
};

}  // namespace simulators
