// EmvDevice3_FormatProtocol: the command table of the current reader
// protocol (`CmdSetDict`): every command's name, which also tells who sends it
// and its place in a dialogue ("HostCmd_GetDeviceInfo_0x8000"), and its
// command ID as hex text ("8000"). Senders look their ID up here by name;
// received IDs are turned back into names for dispatch; the channel layer
// checks received command IDs against it.
//
// The table is data: 216 rows in a fixed order (the update command pair is
// listed twice), 214 names, 199 IDs. Several names share an ID; "0271" and
// "0273" are told apart by the pending host command.
//
// One process-wide instance (`sharedInstance`), immutable; any thread.
#pragma once

#include "Platform/Records/Value.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace trovix {

class EmvDevice3_FormatProtocol {
public:
    struct Row {
        const char* name;
        const char* commandID;
    };

    static EmvDevice3_FormatProtocol& sharedInstance();

    // The table rows in their order.
    static const std::vector<Row>& rows();
    // A new name -> ID dictionary of the table.
    platform::Dictionary GetCmdSetDict() const;
    // The table itself, shared: what a holder keeps instead of a copy.
    const std::shared_ptr<const platform::Dictionary>& sharedCmdSetDict() const { return table_; }
    // The ID of a name; the empty text when the name is not in the table.
    std::string commandID(const std::string& name) const;
    bool containsCommandName(const std::string& name) const;
    // The last "_"-separated piece of the name with every "0x" removed
    // ("DeviceCmd_RequestSetAmount_0x0240" gives "0240"); empty when none.
    static std::string extractCommandIDFromCommandIDName(const std::string& name);

private:
    EmvDevice3_FormatProtocol();
    std::shared_ptr<const platform::Dictionary> table_;
};

}  // namespace trovix
