// EMV data as it travels between the reader, the transaction and the
// gateway: hexadecimal text of BER-TLV data objects (tag, length, value) with
// no separators.
#pragma once

#include <string>

namespace trovix {

using TVXEmvPayload = std::string;

}  // namespace trovix
