// An EMV transaction that refers to an earlier one (a referenced refund or a
// reversal). It adds and changes nothing: the gateway edition tells a
// referenced operation from an unreferenced one by this class.
#pragma once

#include "Trovix/Core/Transaction/TVXEmvTransaction.h"

namespace trovix {

class TVXReferenceTransaction : public TVXEmvTransaction {
public:
    TVXReferenceTransaction() = default;
    explicit TVXReferenceTransaction(TVXTransactionType type) : TVXEmvTransaction(type) {}

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }
};

}  // namespace trovix
