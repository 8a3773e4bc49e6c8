/*
 * Posts a method's members as JSON and files the parsed reply under the method's name. A request
 * records its method and hands the exchange to the HTTP client; the outcome is posted back to a
 * task queue and enters through the data or the failure entry, which tell the delegate. The
 * getters read the stored replies afterwards. One mutex guards the shared fields, and since it is
 * not recursive it is released before each delegate call, so that a delegate may call straight
 * back in.
 */
#include "DRLibrary_ZAZezovaOTA/WebService/derovOTA_WebserviceController.h"

#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Network/HttpClient.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>

namespace trovix {

namespace {

using nlohmann::json;
using platform::Dictionary;
using platform::Value;

// The JSON edge: members to request text and reply text to records. Numbers
// keep their kind (signed, unsigned, double); null stays null.
json jsonOf(const Value& v) {
    if (const bool* b = v.ifBool()) return *b;
    if (const auto* s = v.ifSigned()) return *s;
    if (const auto* u = v.ifUnsigned()) return *u;
    if (const double* d = v.ifDouble()) return *d;
    if (const std::string* t = v.ifText()) return *t;
    // JSON has no byte type, so bytes travel as hex text; a reply holding such text comes back
    // from valueOf as text, not as bytes.
    if (const auto* bytes = v.ifBytes()) return platform::hexFromBytes(*bytes);
    if (const platform::Array* a = v.ifArray()) {
        json out = json::array();
        for (const Value& e : *a) out.push_back(jsonOf(e));
        return out;
    }
    if (const Dictionary* d = v.ifDictionary()) {
        json out = json::object();
        for (const auto& [key, value] : *d) out[key] = jsonOf(value);
        return out;
    }
    return nullptr;
}

Value valueOf(const json& j) {
    switch (j.type()) {
        case json::value_t::boolean: return Value(j.get<bool>());
        case json::value_t::number_integer: return Value(j.get<long long>());
        // The parser gives non-negative integers the unsigned kind: 5 arrives here, -5 in the
        // signed case above.
        case json::value_t::number_unsigned: return Value(j.get<unsigned long long>());
        case json::value_t::number_float: return Value(j.get<double>());
        case json::value_t::string: return Value(j.get<std::string>());
        case json::value_t::array: {
            platform::Array out;
            for (const json& e : j) out.push_back(valueOf(e));
            return Value(std::move(out));
        }
        case json::value_t::object: {
            Dictionary out;
            for (auto it = j.begin(); it != j.end(); ++it) out.set(it.key(), valueOf(it.value()));
            return Value(std::move(out));
        }
        default: return Value();
    }
}

// A whole JSON document, or none (never throws).
std::optional<Value> parsed(const platform::Bytes& bytes) {
    // The null is the unused parser callback; false turns exceptions off, so malformed or empty
    // input yields a discarded value, tested next.
    json j = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return valueOf(j);
}

// Names a pending chunk, padded to at least two digits: "GetToken" and 3 give "GetToken_03", 100
// gives "GetToken_100". Storing and joining both go through here, so the two stay in step.
std::string chunkKey(const std::string& method, std::size_t number) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "_%02zu", number);
    return method + suffix;
}

// Base URL plus one path component, one slash between them.
std::string urlFor(std::string base, const std::string& method) {
    while (!base.empty() && base.back() == '/') base.pop_back();
    // With no base URL set, the result is just "/" and the method name.
    return base + "/" + method;
}

}  // namespace

derovOTA_WebserviceController& derovOTA_WebserviceController::sharedInstance() {
    static derovOTA_WebserviceController instance;
    return instance;
}

void derovOTA_WebserviceController::setDelegate(const std::shared_ptr<derovOTA_WebserviceControllerDelegate>& delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = delegate;
}

std::shared_ptr<derovOTA_WebserviceControllerDelegate> derovOTA_WebserviceController::delegate() const {
    std::lock_guard lock(mutex_);
    // The returned shared pointer keeps the delegate alive for the length of the caller's use; it
    // is null once the owner has let go.
    return delegate_.lock();
}

void derovOTA_WebserviceController::setTimeoutOfURLRequest(float seconds) {
    std::lock_guard lock(mutex_);
    timeoutOfURLRequest_ = seconds;
}

float derovOTA_WebserviceController::timeoutOfURLRequest() const {
    std::lock_guard lock(mutex_);
    return timeoutOfURLRequest_;
}

void derovOTA_WebserviceController::setObjUrl(const std::optional<std::string>& url) {
    std::lock_guard lock(mutex_);
    objUrl_ = url;
}

std::optional<std::string> derovOTA_WebserviceController::objUrl() const {
    std::lock_guard lock(mutex_);
    return objUrl_;
}

void derovOTA_WebserviceController::startJsonWs(const std::string& wsMethodCode, const Dictionary& inputDataDict) {
    platform::HttpRequest request;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        // Read under the same lock that records the method, so a concurrent clear falls wholly
        // before or wholly after this request.
        generation = clearGeneration_;
        wsInputDataDict_ = Dictionary{{"wsMethodCode", Value(wsMethodCode)}, {"inputDataDict", Value(inputDataDict)}};
        blockResponseDataDict_.clear();
        request.url = urlFor(objUrl_.value_or(""), wsMethodCode);
        // Going through double seconds keeps a fraction such as 2.5 until the cast to the
        // platform's unit.
        request.timeout = std::chrono::duration_cast<platform::Duration>(
            std::chrono::duration<double>(static_cast<double>(timeoutOfURLRequest_)));
    }
    // The replace handler substitutes invalid UTF-8 in a member; the default handler would throw
    // here.
    const std::string body = jsonOf(Value(inputDataDict)).dump(2, ' ', false, json::error_handler_t::replace);
    request.method = platform::HttpMethod::Post;
    request.headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};
    request.body = platform::Bytes(body.begin(), body.end());

    // Outcomes come back on the queue that started the request (held
    // weakly: a queue that has gone takes no more work), or on the main
    // queue of the scheduler current then.
    std::shared_ptr<platform::TaskQueue> home = platform::Scheduler::current()->currentQueue();
    std::weak_ptr<platform::TaskQueue> weakHome = home;
    // Decided now, because a weak pointer that never had a queue and one whose queue has gone both
    // lock to null later, and only the first may fall back to the main queue.
    const bool onMain = !home;
    platform::HttpClient::current()->sendInBackground(
        std::move(request), [weakHome, onMain, generation](platform::HttpOutcome outcome) {
            auto deliver = [outcome = std::move(outcome), generation] {
                auto& self = sharedInstance();
                // A request made before the transport forgot its requests
                // belongs to an operation that has ended: its late outcome
                // must not reach the one running now.
                if (self.isForgotten(generation)) return;
                // An error takes precedence over a body. An outcome with neither an error nor a
                // non-empty body reaches no entry, so the delegate hears nothing.
                if (outcome.error) self.connectionDidFailWithError(*outcome.error);
                else if (outcome.body && !outcome.body->empty()) self.connectionDidReceiveData(*outcome.body);
            };
            if (onMain) platform::Scheduler::current()->mainQueue().post(std::move(deliver));
            else if (auto queue = weakHome.lock()) queue->post(std::move(deliver));
        });

    // Runs on the caller's thread before startJsonWs returns, with the lock already released.
    if (auto d = delegate(); d && d->answers(derovOTA_WebserviceControllerDelegate::Operation::onStartJsonWsEnded))
        d->onStartJsonWsEnded();
}

std::optional<std::string> derovOTA_WebserviceController::getCurrWsMethodCode() const {
    std::lock_guard lock(mutex_);
    return wsInputDataDict_.text("wsMethodCode").optional();
}

std::string derovOTA_WebserviceController::getWsResponseStringByWsMethodCode(const std::string& wsMethodCode,
                                                                              const std::string& dataKey) const {
    std::lock_guard lock(mutex_);
    const auto reply = wsResponseDataDict_.dictionary(wsMethodCode).optional();
    return reply ? reply->text(dataKey).valueOr("") : std::string();
}

std::optional<platform::Array> derovOTA_WebserviceController::getWsResponseArrayByWsMethodCode(
    const std::string& wsMethodCode, const std::string& dataKey) const {
    std::lock_guard lock(mutex_);
    const auto reply = wsResponseDataDict_.dictionary(wsMethodCode).optional();
    return reply ? reply->array(dataKey).optional() : std::nullopt;
}

// Separates an absent member from one holding an empty text, which the text getter reports alike.
bool derovOTA_WebserviceController::isWsResultContainsKey(const std::string& wsMethodCode,
                                                         const std::string& dataKey) const {
    std::lock_guard lock(mutex_);
    const auto reply = wsResponseDataDict_.dictionary(wsMethodCode).optional();
    return reply && reply->contains(dataKey);
}

// A request started at generation 3 is forgotten as soon as one clear makes the counter 4.
bool derovOTA_WebserviceController::isForgotten(std::uint64_t generation) const {
    std::lock_guard lock(mutex_);
    return generation != clearGeneration_;
}

void derovOTA_WebserviceController::clearInputAndResponseData() {
    std::lock_guard lock(mutex_);
    // This step is what drops outcomes still under way. Pending chunks may stay: without a current
    // method connectionDidReceiveData returns early, and startJsonWs empties them before a new
    // method's data is filed.
    ++clearGeneration_;
    wsInputDataDict_.clear();
    wsResponseDataDict_.clear();
}

// The caller must hold the mutex, as this does not lock. The replies are returned by value so that
// the delegate can be given them after the lock is released.
std::optional<Dictionary> derovOTA_WebserviceController::takeReplyLocked(Value reply) {
    blockResponseDataDict_.clear();
    const auto method = wsInputDataDict_.text("wsMethodCode").optional();
    if (!method) return std::nullopt;
    // Replaces an earlier reply of the same method and leaves those of other methods in place.
    wsResponseDataDict_.set(*method, std::move(reply));
    return wsResponseDataDict_;
}

void derovOTA_WebserviceController::connectionDidReceiveData(const platform::Bytes& data) {
    std::optional<Dictionary> report;
    {
        std::lock_guard lock(mutex_);
        const auto method = wsInputDataDict_.text("wsMethodCode").optional();
        // No request has been started since the last clear, so there is no name to file the bytes
        // under.
        if (!method) return;
        // The chunk is tried alone first, which settles the usual case of a whole body without
        // storing or joining anything.
        if (auto whole = parsed(data)) {
            report = takeReplyLocked(std::move(*whole));
        } else {
            // Pending chunks are numbered from 0 without gaps, so their count is the next free
            // number: with _00 and _01 stored, the new one becomes _02.
            std::size_t stored = 0;
            for (const auto& [key, value] : blockResponseDataDict_)
                if (key.rfind(*method + "_", 0) == 0) ++stored;
            blockResponseDataDict_.set(chunkKey(*method, stored), Value(data));
            platform::Bytes joined;
            // Runs up to and including the chunk just stored. Going by number keeps the order of
            // arrival, whatever order the dictionary iterates in.
            for (std::size_t i = 0; i <= stored; ++i)
                if (const auto chunk = blockResponseDataDict_.bytes(chunkKey(*method, i)).optional())
                    joined.insert(joined.end(), chunk->begin(), chunk->end());
            // If the joined bytes still do not parse, the chunks stay stored and the next one is
            // tried together with them.
            if (auto whole = parsed(joined)) report = takeReplyLocked(std::move(*whole));
        }
    }
    if (!report) return;
    if (auto d = delegate(); d && d->answers(derovOTA_WebserviceControllerDelegate::Operation::onReceiveWsResponse_))
        d->onReceiveWsResponse(*report);
}

// Only passes the error on: stored replies, pending chunks and the current method stay as they
// were.
void derovOTA_WebserviceController::connectionDidFailWithError(const platform::HttpError& error) {
    if (auto d = delegate(); d && d->answers(derovOTA_WebserviceControllerDelegate::Operation::onReturnConnectionError_))
        d->onReturnConnectionError(error);
}

}  // namespace trovix
