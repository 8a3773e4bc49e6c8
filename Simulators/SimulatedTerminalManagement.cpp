/*
 * Runs a TLS server on the loopback address whose one handler records each request it gets, picks
 * the next scripted reply by the path's last component and sends it whole, cut short or without an
 * end. Handler threads and the test's thread meet in State, where one mutex guards the script, the
 * record and the stop flag. The constructor sets up certificate and handlers before it starts
 * listening; stop() wakes sleeping handlers before it ends the listener. The accessors of a
 * recorded request parse its body anew on each call.
 */
#include "Simulators/SimulatedTerminalManagement.h"

#include "Simulators/SimulatedLoopbackListener.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace simulators {

namespace {

using nlohmann::json;

bool sameName(std::string_view a, std::string_view b) {
    // Sizes are compared first because std::equal reads as many characters of b as a has. The cast
    // below is needed because tolower is undefined for a negative char.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string objectText(const std::map<std::string, std::string>& members, bool withCode) {
    json out = json::object();
    // Set before the members, so that a member named ResponseCode replaces the 0000.
    if (withCode) out["ResponseCode"] = "0000";
    for (const auto& [key, value] : members) out[key] = value;
    return out.dump();
}

}  // namespace

std::optional<std::string> SimulatedTerminalManagement::Request::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (sameName(key, name)) return value;
    return std::nullopt;
}

std::optional<std::string> SimulatedTerminalManagement::Request::member(std::string_view name) const {
    // With exceptions turned off, a body that is not JSON parses to a discarded value; that is no
    // object either, so one test covers both cases.
    const json parsed = json::parse(body, nullptr, false);
    if (!parsed.is_object()) return std::nullopt;
    const auto it = parsed.find(std::string(name));
    if (it == parsed.end() || it->is_null()) return std::nullopt;
    return it->is_string() ? it->get<std::string>() : it->dump();
}

int SimulatedTerminalManagement::Request::memberCount() const {
    const json parsed = json::parse(body, nullptr, false);
    return parsed.is_object() ? static_cast<int>(parsed.size()) : -1;
}

namespace {
using ordered = nlohmann::ordered_json;

std::optional<SimulatedTerminalManagement::Request::Pairs> pairsOf(const ordered& object) {
    if (!object.is_object()) return std::nullopt;
    SimulatedTerminalManagement::Request::Pairs pairs;
    for (const auto& [key, value] : object.items())
        pairs.emplace_back(key, value.is_string() ? value.get<std::string>() : value.dump());
    return pairs;
}

std::optional<ordered> memberOf(const std::string& body, std::string_view name) {
    // The ordered form keeps the members as written, where plain json would sort them by key. The
    // result is a copy, as the parsed document ends with this call.
    const ordered parsed = ordered::parse(body, nullptr, false);
    if (!parsed.is_object()) return std::nullopt;
    const auto it = parsed.find(std::string(name));
    if (it == parsed.end()) return std::nullopt;
    return *it;
}
}  // namespace

std::optional<SimulatedTerminalManagement::Request::Pairs> SimulatedTerminalManagement::Request::objectPairs(
    std::string_view name) const {
    const auto value = memberOf(body, name);
    if (!value) return std::nullopt;
    // A text member is parsed a second time: the text {"a":1} gives the pair a, 1. Text that is
    // not JSON gives none, through the same discarded value.
    if (value->is_string()) return pairsOf(ordered::parse(value->get<std::string>(), nullptr, false));
    return pairsOf(*value);
}

std::optional<std::vector<SimulatedTerminalManagement::Request::Pairs>>
SimulatedTerminalManagement::Request::arrayOfObjects(std::string_view name) const {
    const auto value = memberOf(body, name);
    if (!value || !value->is_array()) return std::nullopt;
    std::vector<Pairs> out;
    for (const auto& entry : *value) {
        auto pairs = pairsOf(entry);
        // One entry that is not an object refuses the whole array, while an empty array gives an
        // empty list.
        if (!pairs) return std::nullopt;
        out.push_back(std::move(*pairs));
    }
    return out;
}

SimulatedTerminalManagement::Reply SimulatedTerminalManagement::Reply::members(
    const std::map<std::string, std::string>& members) {
    Reply reply;
    reply.body = objectText(members, true);
    return reply;
}

SimulatedTerminalManagement::Reply SimulatedTerminalManagement::Reply::withoutResponseCode(
    const std::map<std::string, std::string>& members) {
    Reply reply;
    reply.body = objectText(members, false);
    return reply;
}

SimulatedTerminalManagement::Reply SimulatedTerminalManagement::Reply::bytes(std::string body, int status,
                                                                             std::string contentType) {
    Reply reply;
    reply.body = std::move(body);
    reply.status = status;
    reply.contentType = std::move(contentType);
    return reply;
}

SimulatedTerminalManagement::Reply SimulatedTerminalManagement::Reply::dropped() {
    // Starts from a real body, as there must be something to promise and then not deliver.
    Reply reply = members({});
    reply.form = Form::Dropped;
    return reply;
}

SimulatedTerminalManagement::Reply SimulatedTerminalManagement::Reply::neverEnding() {
    Reply reply = members({});
    reply.form = Form::NeverEnding;
    return reply;
}

SimulatedTerminalManagement::Reply SimulatedTerminalManagement::Reply::late(std::chrono::milliseconds after) && {
    delay = after;
    return std::move(*this);
}

struct SimulatedTerminalManagement::State {
    std::shared_ptr<SimulatedCertificateAuthority> authority;
    SimulatedCertificateAuthority::ServerCertificate certificate;
    std::unique_ptr<httplib::SSLServer> server;
    std::thread listener;
    int port = 0;

    mutable std::mutex mutex;
    std::condition_variable stopped;
    bool stopping = false;
    std::map<std::string, std::vector<Reply>> script;
    std::vector<Request> requests;

    // Waits `delay` or until a stop; answers whether still serving.
    bool wait(std::chrono::milliseconds delay) {
        std::unique_lock lock(mutex);
        // wait_for answers the predicate's last value, true once stopping, hence the negation. The
        // predicate is also tested before sleeping, so a stop that came earlier is not missed. The
        // mutex is released during the sleep, so other requests go on.
        return !stopped.wait_for(lock, delay, [this] { return stopping; });
    }

    void serve(const httplib::Request& in, httplib::Response& out) {
        Request request;
        request.httpMethod = in.method;
        request.path = in.path;
        // "/a/Login" gives "Login". Without a slash, npos + 1 wraps to 0 and the whole path is the
        // method.
        request.method = in.path.substr(in.path.find_last_of('/') + 1);
        for (const auto& [key, value] : in.headers) request.headers.emplace_back(key, value);
        request.body = in.body;
        Reply reply = Reply::members({});
        {
            // Recording and choosing happen under one lock, so two requests at once cannot take
            // the same queue step. The lock must end before the delay below, because wait() takes
            // this same mutex, which is not recursive.
            std::lock_guard lock(mutex);
            requests.push_back(request);
            auto& queue = script[request.method];
            if (!queue.empty()) {
                reply = queue.front();
                // The last reply is kept: with A and B scripted, three requests get A, B, B.
                if (queue.size() > 1) queue.erase(queue.begin());
            }
        }
        if (reply.delay.count() > 0 && !wait(reply.delay)) return;
        out.status = reply.status;
        switch (reply.form) {
            case Reply::Form::Whole:
                out.set_content(reply.body, reply.contentType);
                return;
            case Reply::Form::Dropped: {
                // The headers promise the whole body; half of it comes.
                const std::string body = reply.body;
                // The provider runs after serve() has returned, so it holds its own copy of the
                // body. For the default body of 23 bytes the headers promise 23, 11 are written,
                // and false ends the transfer.
                out.set_content_provider(body.size(), reply.contentType,
                                         [body](size_t, size_t, httplib::DataSink& sink) {
                                             sink.write(body.data(), body.size() / 2);
                                             return false;
                                         });
                return;
            }
            case Reply::Form::NeverEnding: {
                const std::string body = reply.body;
                out.set_content_provider(body.size(), reply.contentType,
                                         [this, body](size_t offset, size_t, httplib::DataSink& sink) {
                                             // The first call sends one byte, so later calls come
                                             // with offset 1 and only sleep. An hour without a
                                             // stop answers true and the library asks again; a
                                             // stop answers false and ends the reply.
                                             if (offset == 0) return sink.write(body.data(), 1);
                                             return wait(std::chrono::hours(1));
                                         });
                return;
            }
        }
    }
};

SimulatedTerminalManagement::SimulatedTerminalManagement(std::shared_ptr<SimulatedCertificateAuthority> authority)
    : state_(std::make_shared<State>()) {
    State& state = *state_;
    state.authority = authority ? std::move(authority)
                                : std::make_shared<SimulatedCertificateAuthority>("Simulated Terminal Management Test CA");
    state.certificate = state.authority->issueServerCertificate("localhost");
    state.server =
        std::make_unique<httplib::SSLServer>(state.certificate.certificate.get(), state.certificate.privateKey.get());
    // Thrown before the listener starts, because the destructor, which stops it, does not run when
    // a constructor throws.
    if (!state.server->is_valid()) throw std::runtime_error("SimulatedTerminalManagement: TLS server not valid");
    // The handler holds a plain reference, so the State has to outlive the running server; the
    // destructor calls stop() before it lets go of state_.
    auto handler = [&state](const httplib::Request& in, httplib::Response& out) { state.serve(in, out); };
    state.server->Get(".*", handler);
    state.server->Post(".*", handler);
    state.server->set_keep_alive_max_count(1);
    state.port = startLoopbackListener(*state.server, state.listener, "SimulatedTerminalManagement");
}

SimulatedTerminalManagement::~SimulatedTerminalManagement() { stop(); }

int SimulatedTerminalManagement::port() const { return state_->port; }

std::string SimulatedTerminalManagement::baseURL() const { return "https://127.0.0.1:" + std::to_string(state_->port); }

const std::string& SimulatedTerminalManagement::trustedCertificatePem() const {
    return state_->authority->certificatePem();
}

void SimulatedTerminalManagement::onMethod(std::string method, Reply reply) {
    std::lock_guard lock(state_->mutex);
    // Goes behind the replies still queued, the kept last one included: if A was served and
    // stayed, adding B gives A once more and then B.
    state_->script[std::move(method)].push_back(std::move(reply));
}

std::vector<SimulatedTerminalManagement::Request> SimulatedTerminalManagement::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

void SimulatedTerminalManagement::stop() {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stopping) return;
        state_->stopping = true;
    }
    // Comes before the listener is stopped, so that handlers asleep in wait() return now and do
    // not hold up its end for the rest of their delay.
    state_->stopped.notify_all();
    stopLoopbackListener(*state_->server, state_->listener);
}

}  // namespace simulators
