// EmvDevice3_ZROldProtocl_FormatProtocol: the command table of the old
// ZodeRer0 firmware protocol: 101 command names, each with its one-byte ID.
// Where names share an ID the first one names a received frame.
//
// One process-wide instance (`sharedInstance`), immutable: any thread.
#pragma once

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_OldProtocl_Common.h"

namespace trovix {

class EmvDevice3_ZROldProtocl_FormatProtocol {
public:
    static const EmvDevice3_ZROldProtocl_FormatProtocol& sharedInstance();
    // name -> ID
    platform::Dictionary GetCmdSetDict() const { return table_.GetCmdSetDict(); }
    const EmvDevice3_OldProtocl_CommandTable& table() const { return table_; }

private:
    EmvDevice3_ZROldProtocl_FormatProtocol();
    EmvDevice3_OldProtocl_CommandTable table_;
};

}  // namespace trovix
