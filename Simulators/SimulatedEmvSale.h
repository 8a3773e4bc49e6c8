// The simulated reader's side of one whole chip sale, played on a
// SimulatedPayloadReader and written with the simulator's own TLV codec
// (SimulatedPayloadCodec), never the driver's:
//
//   host command            reader's answers
//   8200 start              0201 accepted, 0240 amount request
//   8206 amount             0207 accepted, 023E card request (DF0E 07: swipe,
//                           insert or tap), 020A the application names (DF27)
//   820C application        020D accepted, 0228 final confirmation request
//   822A final confirmation 022B accepted, 0248 online request: the DF3B
//                           marker beside the card's items (4F, 5A, 9F02,
//                           9F34, C0 the online message's key serial number,
//                           C2 the enciphered online message)
//   8218 online result      0219 accepted, then by the host's result (the
//                           DF3B value, itself TLV): with 8A "3030" the batch
//                           data (0248 with the DF3C marker beside 4F, C3 and
//                           C5) and 0226 DF2A 00 (approved, or the card's
//                           result after an approval); with any other
//                           8A, or none, 0226 DF2A 02 (declined)
//
// Its device information carries the PIN key serial number (DF05) beside the
// standard tags of the model. The card's data are test values: a test card
// number, no real key.
//
// Pure functions apart from `script`, which adds the sale's exchanges to a
// reader's script; any thread.
#pragma once

#include "Simulators/SimulatedDeviceInformation.h"
#include "Simulators/SimulatedPayloadReader.h"

#include <string>
#include <vector>

namespace simulators {

class SimulatedEmvSale {
public:
    struct Card {
        // The names the reader offers, in order; the second carries a brand word.
        std::vector<std::string> applications{"LOCAL DEBIT", "VISA CREDIT"};
        std::string aidHex = "A0000000031010";  // 4F, a VISA application
        std::string panHex = "4761739001010010";  // 5A, a test card number
        std::string amountHex = "000000001000";    // 9F02
        std::string cvmResultsHex = "420300";      // 9F34: enciphered PIN verified online
        std::string onlineKsnHex = "FFFF9876543210E00003";  // C0
        std::string encOnlineMessageHex = "0123456789ABCDEF0123456789ABCDEF";  // C2
        std::string encTrack2EqHex = "FEDCBA9876543210FEDCBA9876543210";  // C8, enciphered track 2 equivalent data
        std::string batchKsnHex = "FFFF9876543210E00004";  // C3
        std::string encBatchMessageHex = "1122334455667788";  // C5
        std::string pinKsnHex = "FFFF9876543210E00001";  // DF05 of the device information
        // The reader's result (DF2A) after an approving online result: 00
        // approved, 02 declined, 0F card removed; empty: the reader goes
        // silent after accepting the online result.
        std::string resultAfterApprovalHex = "00";
    };

    // The standard tags of a reader of this model with the card's PIN key
    // serial number (DF05) added.
    static std::vector<SimulatedDeviceInformation::Tag> deviceInformation(const std::string& productCode,
                                                                          const Card& card);
    static std::vector<SimulatedDeviceInformation::Tag> deviceInformation(const std::string& productCode) {
        return deviceInformation(productCode, Card{});
    }
    // The TLV data of the reader's online request (0248).
    static platform::Bytes onlineRequest(const Card& card);
    // The TLV data of the batch items (0248) the reader sends after an approval.
    static platform::Bytes batchData(const Card& card);
    // The DF27 value: each name followed by a 00 byte.
    static platform::Bytes applicationNames(const Card& card);
    // Whether the data of an online result command (8218) approve: its DF3B
    // value holds an 8A item of "3030" ("00").
    static bool approves(const platform::Bytes& onlineResultData);
    // The reader's next sale runs as above.
    static void script(SimulatedPayloadReader& reader, const Card& card);
    static void script(SimulatedPayloadReader& reader) { script(reader, Card{}); }
};

}  // namespace simulators
