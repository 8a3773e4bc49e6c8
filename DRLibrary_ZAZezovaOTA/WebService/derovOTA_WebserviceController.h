// derovOTA_WebserviceController: the one transport of the reader update's
// calls to the terminal-management web service. A web step names a method
// and gives its request members; the transport posts them as JSON to the
// service base URL plus "/" plus the method name, joins the reply's chunks
// until they parse as one JSON document, keeps the parsed reply under the
// method name (the last reply of every method, side by side, until
// `clearInputAndResponseData`) and tells its delegate.
//
// The exchange goes through platform::HttpClient (`sendInBackground`, https
// only, certificates always checked); its outcome comes back as the two
// connection entries below, posted to the queue that started the request
// (the main queue when it was started outside any queue). The client hands
// a whole body over as one chunk; the entries join chunks as they come.
//
// A reply is complete the moment it parses: the HTTP status is not looked
// at, and a body that never parses (an error page, a cut transfer) is never
// reported (the caller's step timer ends the step). The request members
// carry credentials and tokens: they never reach a log.
//
// One instance for the process (`sharedInstance`). Any thread; the state is
// guarded by a lock, and the delegate is called without it.
#pragma once

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_OptionalOperations.h"
#include "Platform/Network/HttpError.h"
#include "Platform/Records/Value.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace trovix {

// Told by the transport; every operation optional (`answers`). Held weakly.
class derovOTA_WebserviceControllerDelegate {
public:
    enum class Operation { onStartJsonWsEnded, onReceiveWsResponse_, onReturnConnectionError_, Count };
    using Operations = CH3_OptionalOperations<Operation>;

    explicit derovOTA_WebserviceControllerDelegate(Operations answered = Operations::all()) : wsAnswered_(answered) {}
    virtual ~derovOTA_WebserviceControllerDelegate() = default;
    bool answers(Operation op) const { return wsAnswered_.answers(op); }

    // A request has been handed to the client, before any reply.
    virtual void onStartJsonWsEnded() {}
    // A reply parsed and was stored: every stored reply, by method name.
    virtual void onReceiveWsResponse(const platform::Dictionary& /*responses*/) {}
    // The exchange failed (refused, timed out, not https, untrusted ...).
    virtual void onReturnConnectionError(const platform::HttpError& /*error*/) {}

private:
    Operations wsAnswered_;
};

class derovOTA_WebserviceController {
public:
    static derovOTA_WebserviceController& sharedInstance();

    void setDelegate(const std::shared_ptr<derovOTA_WebserviceControllerDelegate>& delegate);
    std::shared_ptr<derovOTA_WebserviceControllerDelegate> delegate() const;
    // Seconds each exchange may take; 60 when made.
    void setTimeoutOfURLRequest(float seconds);
    float timeoutOfURLRequest() const;
    // The service base URL; none when made.
    void setObjUrl(const std::optional<std::string>& url);
    std::optional<std::string> objUrl() const;

    // Starts one request (method name, request members). A request still
    // running is not cancelled; every chunk that comes from now on is filed
    // under this method. Chunks left from an earlier reply that never parsed
    // are dropped first, so they cannot spoil this reply.
    void startJsonWs(const std::string& wsMethodCode, const platform::Dictionary& inputDataDict);

    // The method of the request started last; none before any.
    std::optional<std::string> getCurrWsMethodCode() const;
    // A member of a stored reply as text; "" when the reply or the member is
    // absent, or the member is null or not a text.
    std::string getWsResponseStringByWsMethodCode(const std::string& wsMethodCode, const std::string& dataKey) const;
    // A member of a stored reply when it is a list.
    std::optional<platform::Array> getWsResponseArrayByWsMethodCode(const std::string& wsMethodCode,
                                                                    const std::string& dataKey) const;
    bool isWsResultContainsKey(const std::string& wsMethodCode, const std::string& dataKey) const;
    // Forgets the current request and every stored reply.
    void clearInputAndResponseData();

    // The connection's entries: one chunk of a reply's bytes, and a failed
    // exchange. The client calls them (through the starting queue); tests
    // call them with chunks of their own.
    void connectionDidReceiveData(const platform::Bytes& data);
    void connectionDidFailWithError(const platform::HttpError& error);

    derovOTA_WebserviceController(const derovOTA_WebserviceController&) = delete;
    derovOTA_WebserviceController& operator=(const derovOTA_WebserviceController&) = delete;

private:
    derovOTA_WebserviceController() = default;
    // Stores a parsed reply under the current method (with the lock held);
    // answers the stored replies to report, none without a current method.
    std::optional<platform::Dictionary> takeReplyLocked(platform::Value reply);

    mutable std::mutex mutex_;
    std::weak_ptr<derovOTA_WebserviceControllerDelegate> delegate_;
    float timeoutOfURLRequest_ = 60;
    std::optional<std::string> objUrl_;
    platform::Dictionary wsInputDataDict_;
    platform::Dictionary wsResponseDataDict_;
    // Chunks that did not parse yet, "<method>_<nn>" -> bytes.
    platform::Dictionary blockResponseDataDict_;
    // Counts `clearInputAndResponseData`: the outcome of a request started
    // before the last one is dropped.
    std::uint64_t clearGeneration_ = 0;
    bool isForgotten(std::uint64_t generation) const;
};

}  // namespace trovix
