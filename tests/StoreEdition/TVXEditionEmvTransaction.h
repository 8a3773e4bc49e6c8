// An EMV transaction of a library outside the SDK, as the gateway edition or
// the reader bridge derives one: it adds a field of its own. Registered with
// the store by StoreEditionClasses. Owned by the host app; main thread.
#pragma once

#include "Trovix/Core/Transaction/TVXEmvTransaction.h"

#include <optional>
#include <string>

namespace storeedition {

class TVXEditionEmvTransaction : public trovix::TVXEmvTransaction {
public:
    TVXEditionEmvTransaction() = default;
    explicit TVXEditionEmvTransaction(trovix::TVXTransactionType type) : TVXEmvTransaction(type) {}

    const std::optional<std::string>& batchNumber() const { return batchNumber_; }
    void setBatchNumber(std::optional<std::string> v) { batchNumber_ = std::move(v); }

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    std::optional<std::string> batchNumber_;
};

}  // namespace storeedition
