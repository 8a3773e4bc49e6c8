// The simulated reader's contactless side, played on a SimulatedPayloadReader
// with the simulator's own codec (SimulatedPayloadCodec):
//
//   host command          reader's answers
//   8260 start detection  0261, then 0266 card detected (DF835A 01) with the
//                         tag's UID (DF821D), tag information (DF8357) and
//                         NDEF record (DF8359); with VAS asked for (DF8610
//                         given) 0128 with the pass (DF8619 00, 9F27, 9F2A,
//                         DF8611); then 0266 card removed (DF835A 03) twice,
//                         the same message repeated
//   8262 stop detection   0263
//   8264 data exchange    0265 with DE 00 and the NDEF record (DF8359)
//   8316 LEDs             0317 with DE 00
//
// The card's data are test values. Pure set-up of a reader's script; any
// thread.
#pragma once

#include "Simulators/SimulatedPayloadReader.h"

#include <string>

namespace simulators {

class SimulatedContactless {
public:
    struct Tag {
        std::string uidHex = "04A1B2C3D4E5F6";
        std::string tagInfoHex = "0044";
        std::string ndefHex = "D1010F5402656E48656C6C6F";
        std::string vasDataHex = "5041535344415441";
        std::string mobileTokenHex = "544F4B454E";
        std::string merchantID = "pass.test.merchant";
    };
    static void script(SimulatedPayloadReader& reader, const Tag& tag);
    static void script(SimulatedPayloadReader& reader) { script(reader, Tag{}); }
};

}  // namespace simulators
