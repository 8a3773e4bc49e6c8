// The identity of one stored row of the entity "Transaction": the row's
// number in the store file. A row not yet stored has a temporary identity.
// Plain value type.
#pragma once

#include <cstdint>

namespace trovix {

class TVXCoreTransactionID {
public:
    TVXCoreTransactionID() = default;
    explicit TVXCoreTransactionID(std::int64_t rowID) : rowID_(rowID), isTemporaryID_(false) {}

    std::int64_t rowID() const { return rowID_; }
    bool isTemporaryID() const { return isTemporaryID_; }
    bool operator==(const TVXCoreTransactionID&) const = default;

private:
    std::int64_t rowID_ = 0;
    bool isTemporaryID_ = true;
};

}  // namespace trovix
