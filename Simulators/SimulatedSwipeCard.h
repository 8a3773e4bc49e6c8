// A magnetic-stripe card swiped on the simulated reader during a sale: the
// reader's side of a start-EMV command (8200) whose card check ends in a
// swipe, written with the simulator's own TLV codec (SimulatedPayloadCodec):
//   0201  DE 00                      the start acknowledged
//   023E  DF0E 01                    the reader asks for a swiped card
//   0102  DF50 02                    a swiped card, with
//         C4    masked PAN (F for each hidden digit)
//         D0    encrypted track 1
//         D1    encrypted track 2
//         DF07  DUKPT key serial number of the track data
//
// Pure functions apart from `script`, which adds one exchange to a reader's
// script; any thread.
#pragma once

#include "Platform/Records/Hex.h"
#include "Simulators/SimulatedPayloadReader.h"

#include <string>

namespace simulators {

class SimulatedSwipeCard {
public:
    // Hex texts of the card's data as the reader sends it.
    struct Card {
        std::string maskedPAN = "541333FFFFFF4444";
        std::string encTrack1 = "8F3A5C7E91B2D4F6081A2B3C4D5E6F70";
        std::string encTrack2 = "1F2E3D4C5B6A79880716253443526170";
        std::string ksn = "FFFF9876543210E00007";
    };

    // The TLV data of the 0102 answer for `card`.
    static platform::Bytes checkCardResult(const Card& card);
    // The reader answers its next start-EMV command with the swipe of `card`.
    static void script(SimulatedPayloadReader& reader, const Card& card);
    static void script(SimulatedPayloadReader& reader);  // the default card

    SimulatedSwipeCard() = delete;
};

}  // namespace simulators
