// The reader's final EMV result: its verdict, batch data and the result
// message. Made empty by the reader workflow once per EMV run, filled from the
// reader's final result and kept on the EMV transaction. Main thread.
#pragma once

#include "Platform/Records/ClassDescription.h"
#include "Platform/Records/KeyValueObject.h"
#include "Trovix/Core/Response/TVXMeaningfulMessage.h"

#include <memory>
#include <optional>
#include <string>

namespace trovix {

class TVXTerminalResponse : public platform::KeyValueObject {
public:
    using Text = std::optional<std::string>;

    bool approved() const { return approved_; }
    void setApproved(bool v) { approved_ = v; }
    // The reader decided without the gateway; not set by the SDK.
    bool isOffline() const { return isOffline_; }
    void setIsOffline(bool v) { isOffline_ = v; }
    // EMV TLV hex text.
    const Text& batchData() const { return batchData_; }
    void setBatchData(Text v) { batchData_ = std::move(v); }
    const Text& batchDataKsn() const { return batchDataKsn_; }
    void setBatchDataKsn(Text v) { batchDataKsn_ = std::move(v); }
    // Not set by the SDK.
    const Text& cryptogram() const { return cryptogram_; }
    void setCryptogram(Text v) { cryptogram_ = std::move(v); }
    // The result's name (the title of the reader's result message).
    const Text& status() const { return status_; }
    void setStatus(Text v) { status_ = std::move(v); }
    // The result message, or the error record on failure.
    const std::shared_ptr<TVXMeaningfulMessage>& detail() const { return detail_; }
    void setDetail(std::shared_ptr<TVXMeaningfulMessage> v) { detail_ = std::move(v); }

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    bool approved_ = false;
    bool isOffline_ = false;
    Text batchData_;
    Text batchDataKsn_;
    Text cryptogram_;
    Text status_;
    std::shared_ptr<TVXMeaningfulMessage> detail_;
};

}  // namespace trovix
