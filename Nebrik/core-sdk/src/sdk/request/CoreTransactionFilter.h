// Which transactions a list request asks for: page size, batch state (0 open
// batches only, 1 closed batches only, 2 both), date range and order.
#pragma once

#include "Nebrik/common/src/CorePropertyObject.h"

namespace trovix {

class CoreTransactionFilter : public CorePropertyObject {
public:
    CORE_PROPERTY(IntegerNumber, resultsPerPage, setResultsPerPage)
    CORE_PROPERTY(int, state, setState)
    CORE_PROPERTY(Text, startDate, setStartDate)
    CORE_PROPERTY(Text, endDate, setEndDate)
    CORE_PROPERTY(Text, orderId, setOrderId)

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    IntegerNumber resultsPerPage_{};
    int state_{};
    Text startDate_{};
    Text endDate_{};
    Text orderId_{};
};

}  // namespace trovix
