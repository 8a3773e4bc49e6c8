// Test doubles for the SDK core's seams: a store that records what it is
// asked to persist, a reader source with a settable reader, an endpoint that
// keeps its submissions for the test to answer, and a gateway response that
// approves on code "A" as the gateway edition's does.
#pragma once

#include "Trovix/Core/Endpoint/TVXEndpoint.h"
#include "Trovix/Core/Reader/TrovixCardReader.h"
#include "Trovix/Core/Response/TVXGatewayResponse.h"
#include "Trovix/Core/Services/TVXConnectedReaderSource.h"
#include "Trovix/Core/Services/TVXPersistenceService.h"
#include "Trovix/Core/Transaction/TVXTransaction.h"

#include <cctype>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace trovix_test {

using namespace trovix;

class RecordingPersistenceService : public TVXPersistenceService {
public:
    struct Record {
        std::string className;
        std::optional<std::string> internalID;
        TVXTransactionStatus currentStatus;
        TVXTransactionStatus pendingStatus;
    };
    std::vector<Record> records;

    void persistTransaction(const TVXTransaction& t, std::shared_ptr<TVXMeaningfulError>*) override {
        records.push_back({t.instanceClassName(), t.internalID(), t.currentStatus(), t.pendingStatus()});
    }

    // Installs a new recorder as the process's store and returns it.
    static std::shared_ptr<RecordingPersistenceService> install() {
        auto s = std::make_shared<RecordingPersistenceService>();
        TVXPersistenceService::setSharedInstance(s);
        return s;
    }
};

class FakeReaderSource : public TVXConnectedReaderSource {
public:
    std::shared_ptr<TrovixCardReader> reader;
    std::shared_ptr<TrovixCardReader> connectedReader() override { return reader; }
};

class FakeEndpoint : public TVXEndpoint {
public:
    struct Submission {
        std::shared_ptr<TVXTransaction> transaction;
        TVXGatewayResultHandler handler;
    };
    std::vector<Submission> submissions;
    std::set<TVXTransactionType> unsupported;

    void submitTransaction(std::shared_ptr<TVXTransaction> t, TVXGatewayResultHandler h) override {
        submissions.push_back({std::move(t), std::move(h)});
    }
    std::optional<std::string> gatewayUrl() const override { return url_; }
    void setGatewayUrl(std::optional<std::string> url) override { url_ = std::move(url); }
    bool supportsTransactionType(TVXTransactionType type) const override { return unsupported.count(type) == 0; }

private:
    std::optional<std::string> url_;
};

// Approves when `code` is "A" in either case, like the gateway edition's response.
class ApprovingOnCodeResponse : public TVXGatewayResponse {
public:
    explicit ApprovingOnCodeResponse(std::string code) { setCode(std::move(code)); }
    bool isApproved() const override {
        return code() && code()->size() == 1 && std::toupper(static_cast<unsigned char>((*code())[0])) == 'A';
    }
    std::string getEmvPayload() const override { return ""; }
};

}  // namespace trovix_test
