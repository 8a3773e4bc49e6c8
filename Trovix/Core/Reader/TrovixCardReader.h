// The record of a connected card reader, as the SDK core uses it: its
// connection status and its model's display name (`name`, "UNKNOWN" here;
// each reader model class answers its own). The card-reader layer fills in
// the rest of the record
// (identity, versions, key serial numbers, battery, connection method) and
// derives the reader models from it.
//
// Owned by the card-reader controller while connected, and kept by the card
// transactions created meanwhile. Main thread.
#pragma once

#include "Platform/Records/ClassDescription.h"
#include "Platform/Records/KeyValueObject.h"

#include <cstdint>
#include <string>

namespace trovix {

class TrovixCardReader : public platform::KeyValueObject {
public:
    // The connection status number that means "connected".
    static constexpr std::uint64_t kConnectionStatusConnected = 2;

    std::uint64_t connectionStatus() const { return connectionStatus_; }
    void setConnectionStatus(std::uint64_t v) { connectionStatus_ = v; }
    bool isConnected() const { return connectionStatus_ == kConnectionStatusConnected; }

    // The display name of the reader model (what the local store records).
    virtual std::string name() const { return "UNKNOWN"; }

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    std::uint64_t connectionStatus_ = 0;
};

}  // namespace trovix
