// A card transaction run through the card's chip (contact or contactless):
// the swipe fields, plus the EMV data exchanged with the reader and the
// gateway and the reader's final result. The reader workflow fills the
// payloads, the offered applications and the terminal response; the gateway
// edition the selected application. Main thread.
#pragma once

#include "Trovix/Core/Response/TVXTerminalResponse.h"
#include "Trovix/Core/Transaction/TVXSwipeTransaction.h"

#include <string>
#include <vector>

namespace trovix {

class TVXEmvTransaction : public TVXSwipeTransaction {
public:
    TVXEmvTransaction() = default;
    explicit TVXEmvTransaction(TVXTransactionType type) : TVXSwipeTransaction(type) {}

    // Stores the reader's final result.
    void applyTerminalResponse(std::shared_ptr<TVXTerminalResponse> response) { setTerminalResponse(std::move(response)); }

    const std::shared_ptr<TVXTerminalResponse>& terminalResponse() const { return terminalResponse_; }
    void setTerminalResponse(std::shared_ptr<TVXTerminalResponse> v) { terminalResponse_ = std::move(v); }
    // EMV TLV data of the reader's online request, as upper-case hex text.
    const Text& onlineTransactionEmvPayload() const { return onlineTransactionEmvPayload_; }
    void setOnlineTransactionEmvPayload(Text v) { onlineTransactionEmvPayload_ = std::move(v); }
    // EMV TLV data the reader gave for a reversal.
    const Text& offlineTransactionEmvPayload() const { return offlineTransactionEmvPayload_; }
    void setOfflineTransactionEmvPayload(Text v) { offlineTransactionEmvPayload_ = std::move(v); }
    const Text& selectedApplication() const { return selectedApplication_; }
    void setSelectedApplication(Text v) { selectedApplication_ = std::move(v); }
    // The EMV applications the card offered.
    const std::vector<std::string>& applications() const { return applications_; }
    void setApplications(std::vector<std::string> v) { applications_ = std::move(v); }

    static const platform::ClassDescription& describedClass();
    const platform::ClassDescription& classDescription() const override { return describedClass(); }

private:
    std::shared_ptr<TVXTerminalResponse> terminalResponse_;
    Text onlineTransactionEmvPayload_;
    Text offlineTransactionEmvPayload_;
    Text selectedApplication_;
    std::vector<std::string> applications_;
};

}  // namespace trovix
