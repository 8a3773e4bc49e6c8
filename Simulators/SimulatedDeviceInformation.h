// The simulated reader's answer to a device-information request (payload
// command 8000, answered by 0001 with status 00): a list of tags with their
// values, written with the simulator's own TLV codec (SimulatedPayloadCodec).
//
// The standard answer carries what a reader of this family sends, with the
// shapes the host must cope with:
//   D3     05 00 AB CD                product ID
//   D7     "1.00.03"                  firmware version, ASCII
//   D9     0A 28                      raw battery reading 2600 (0.559 V)
//   DA     00                         not charging
//   DF40   01 00 01                   tracks 1 and 3, not track 2
//   DF8237 "87"                       battery percentage, ASCII
//   DF826E 31 00 32 00 33             serial number "123" padded with 00 bytes
//   DF8625 (empty)                    no firmware ID
//
// Other models and product-code shapes (ASCII, hex, a code that names no
// model) replace D3 alone.
//
// Pure functions apart from `script`, which adds one exchange to a reader's
// script; any thread.
#pragma once

#include "Platform/Records/Hex.h"
#include "Simulators/SimulatedPayloadReader.h"

#include <string>
#include <vector>

namespace simulators {

class SimulatedDeviceInformation {
public:
    struct Tag {
        std::string tagHex;
        platform::Bytes value;
    };

    static std::vector<Tag> standardTags();
    // The standard tags with D3 (the product ID) set to these bytes.
    static std::vector<Tag> tagsWithProductID(const platform::Bytes& productID);
    // The standard tags of a reader of this model: D3 holds the product code
    // as ASCII ("ZRC20" -> 5A 52 43 32 30), or as the bytes its digit pairs
    // name when the code is all hex digits ("03000001" -> 03 00 00 01).
    static std::vector<Tag> tagsForModel(const std::string& productCode);
    // The tags as TLV data, in the order given.
    static platform::Bytes tlvData(const std::vector<Tag>& tags);
    // The reader answers its next device-information request with these tags.
    static void script(SimulatedPayloadReader& reader, const std::vector<Tag>& tags = standardTags());
};

}  // namespace simulators
