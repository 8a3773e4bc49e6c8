/*
 * Runs a small HTTPS server on loopback for tests. An accepting thread hands each connection to a
 * thread of its own, which does the TLS handshake, reads one request, has it recorded and answered
 * under the lock, then writes the answer whole or in pieces and closes. The threads share one
 * State: a mutex guards the record, the script and the open sockets, and a condition variable lets
 * a stop cut waits short. Stopping has two steps: a request that raises the flag and wakes blocked
 * sockets, which a connection thread may also make, and then the joins, which belong to the owner.
 */
#include "Simulators/SimulatedPlatform.h"

#include "Simulators/SimulatedFiller.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace simulators {

namespace {

// Checked before each further read, so a head can run past this by up to one 4096-byte buffer
// before it is refused.
constexpr std::size_t kMaxHeadBytes = 64 * 1024;
// Compared with the declared Content-Length before the rest of the body is read; a larger claim
// ends the connection unanswered and unrecorded.
constexpr std::size_t kMaxBodyBytes = 16 * 1024 * 1024;

// Strips spaces and tabs at both ends and keeps inner ones: " a b\t" gives "a b", and a blank
// value gives an empty string.
std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// A status not listed still gets a well-formed status line: 418 goes out as "HTTP/1.1 418 Status".
const char* reasonPhrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 201: return "Created";
        case 204: return "No Content";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        default: return "Status";
    }
}

constexpr std::size_t kPieceBytes = SimulatedFiller::kPieceBytes;

// Writes in pieces of at most kPieceBytes, which also keeps the length within the int that
// SSL_write takes. False means the client went away, a stop shut the socket down or the send
// timeout ran out; part of the bytes may have gone by then.
bool writeAll(SSL* tls, std::string_view bytes) {
    while (!bytes.empty()) {
        const int n = SSL_write(tls, bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), kPieceBytes)));
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Lower-case hex without leading zeros, for chunk sizes: 300 leaves remainders 12, 2 and 1, each
// put in front, giving "12c". The do-while makes 0 come out as "0" rather than as nothing.
std::string hexText(std::size_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    do {
        text.insert(text.begin(), kDigits[value % 16]);
        value /= 16;
    } while (value != 0);
    return text;
}

// Parses a request head (request line and header lines, without the blank
// line) into `request`; false when it is not an HTTP/1.x request.
bool parseHead(std::string_view head, SimulatedPlatform::Request& request, std::size_t& contentLength) {
    // Without a length header the request counts as having no body.
    contentLength = 0;
    auto lineEnd = head.find("\r\n");
    const std::string_view requestLine = head.substr(0, lineEnd);
    const auto firstSpace = requestLine.find(' ');
    const auto lastSpace = requestLine.rfind(' ');
    // The line is split at its first and last space, so "GET /a HTTP/1.1" gives the target "/a"
    // and spaces inside a target are kept. With a single space both searches meet and the line is
    // refused.
    if (firstSpace == std::string_view::npos || lastSpace == firstSpace) return false;
    if (requestLine.substr(lastSpace + 1).rfind("HTTP/1.", 0) != 0) return false;
    request.method = std::string(requestLine.substr(0, firstSpace));
    request.target = std::string(requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1));
    const auto question = request.target.find('?');
    request.path = request.target.substr(0, question);
    // The query stays unset without a "?", while "/a?" gives an empty one, so the two can be told
    // apart.
    if (question != std::string::npos) request.query = request.target.substr(question + 1);
    // The last header line has no line break after it, since the head was cut at the blank line:
    // the search then finds nothing, the rest is taken as the line, and the loop ends.
    while (lineEnd != std::string_view::npos) {
        const auto start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string_view line = head.substr(start, lineEnd == std::string_view::npos ? head.npos : lineEnd - start);
        if (line.empty()) continue;
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) return false;
        std::string name(line.substr(0, colon));
        std::string value = trimmed(line.substr(colon + 1));
        if (name == "Content-Length" || name == "content-length") {
            try {
                // Throws on text without a number and on overflow. It is caught here because an
                // exception leaving a connection's thread would end the process.
                contentLength = std::stoul(value);
            } catch (const std::exception&) {
                return false;
            }
        }
        // Order and repeated names are kept. The moves empty both strings, so the length has to be
        // read first.
        request.headers.emplace_back(std::move(name), std::move(value));
    }
    return true;
}

}  // namespace

// What the owner, the accepting thread and the connection threads share. The options, certificate,
// context and port are set before the accepting thread starts and are then read without the lock.
struct SimulatedPlatform::State {
    Options options;
    std::shared_ptr<SimulatedCertificateAuthority> authority;
    SimulatedCertificateAuthority::ServerCertificate certificate;
    SSL_CTX* context = nullptr;
    int listener = -1;
    int port = 0;
    std::thread acceptor;

    mutable std::mutex mutex;
    std::condition_variable stopped;
    // Goes from false to true once and never back; a change must be made under the mutex, or a
    // waiter on `stopped` could miss it.
    bool stopping = false;
    // Finished threads stay here until `stop` joins them.
    std::vector<std::thread> connections;
    // The sockets still to be closed. A socket leaves the set and is closed under one lock, so a
    // stop can't shut down a descriptor number that has since been given to something else.
    std::set<int> openSockets;
    std::vector<Request> requests;
    // Keyed by method and raw path; each queue is used from the front.
    std::map<std::pair<std::string, std::string>, std::deque<Reply>> script;
    Responder responder;

    ~State() {
        if (context) SSL_CTX_free(context);
    }

    void acceptLoop();
    void serve(int socket);
    // The reply for a request just read, or nothing when over the bound.
    std::optional<Reply> record(Request request);
    // Stops listening and wakes every connection but `keep`.
    void requestStop(int keep = -1);
    // Waits `duration`; false when a stop came first.
    bool pause(std::chrono::milliseconds duration);
    bool serving() const;
    // Writes a streamed answer piece by piece, until it is whole, a write
    // fails (the client went away) or a stop comes.
    void stream(SSL* tls, const Reply& reply);
};

// The wait gives back the value of `stopping`, so it is negated: true means the full time passed.
// A stop that came before the call returns false at once.
bool SimulatedPlatform::State::pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex);
    return !stopped.wait_for(lock, duration, [this] { return stopping; });
}

bool SimulatedPlatform::State::serving() const {
    std::lock_guard lock(mutex);
    return !stopping;
}

void SimulatedPlatform::State::stream(SSL* tls, const Reply& reply) {
    // Left without its closing blank line, because each form adds headers of its own.
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonPhrase(reply.status) + "\r\n" +
                       "Content-Type: " + reply.contentType + "\r\nConnection: close\r\n";
    std::string piece;
    switch (reply.form) {
        case Reply::Form::Whole: return;
        case Reply::Form::HeaderFlood: {
            const std::string body = R"({"code":"A"})";
            head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
            if (!writeAll(tls, head)) return;
            std::size_t written = 0;
            // Counts whole lines, names and line breaks included, so the flood may exceed `size`
            // by part of a line: with a size of 2500 and values of 1000 bytes, each line takes
            // 1014 bytes and three go out, 3042 in all.
            for (std::size_t line = 0; written < reply.size; ++line) {
                piece += "X-Filler-" + std::to_string(line) + ": " + std::string(reply.lineBytes, 'x') + "\r\n";
                // Gathers lines until a piece is full or the total reaches `size`; the second test
                // is what sends a last, smaller piece.
                if (piece.size() < kPieceBytes && written + piece.size() < reply.size) continue;
                if (!serving() || !writeAll(tls, piece)) return;
                written += piece.size();
                piece.clear();
            }
            // The first line break makes the blank line that ends the head, so a client sees the
            // body only after taking in all the filler.
            writeAll(tls, "\r\n" + body);
            return;
        }
        case Reply::Form::Huge: {
            head += reply.chunked ? std::string("Transfer-Encoding: chunked\r\n")
                                  : "Content-Length: " + std::to_string(reply.size) + "\r\n";
            if (!writeAll(tls, head + "\r\n")) return;
            // Advances by the filler bytes alone; chunk framing isn't counted. A 300-byte piece
            // goes out chunked as "12c", a line break, the bytes and another line break.
            for (std::size_t offset = 0; offset < reply.size; offset += piece.size()) {
                piece = SimulatedFiller::piece(reply.size, offset);
                const std::string framed =
                    reply.chunked ? hexText(piece.size()) + "\r\n" + piece + "\r\n" : piece;
                if (!serving() || !writeAll(tls, framed)) return;
            }
            // The zero-length chunk marks the body as complete, so it is sent only when every
            // piece went out.
            if (reply.chunked) writeAll(tls, "0\r\n\r\n");
            return;
        }
        case Reply::Form::Drip: {
            head += "Content-Length: " + std::to_string(reply.size) + "\r\n\r\n";
            if (!writeAll(tls, head)) return;
            for (std::size_t offset = 0; offset < reply.size; ++offset) {
                const char byte = SimulatedFiller::at(reply.size, offset);
                // The pause comes before each byte, the first included: 10 bytes at the default
                // interval take about 10 seconds.
                if (!pause(reply.interval) || !writeAll(tls, std::string_view(&byte, 1))) return;
            }
            return;
        }
    }
}

void SimulatedPlatform::State::acceptLoop() {
    while (true) {
        {
            std::lock_guard lock(mutex);
            // The listener is closed here, by the thread that polls it, and set to -1 under the
            // lock so that `requestStop` sees either an open socket or none.
            if (stopping) {
                ::close(listener);
                listener = -1;
                return;
            }
        }
        pollfd waiting{listener, POLLIN, 0};
        // The 20 ms limit makes the loop look at the flag again even if nothing wakes it; timeouts
        // and errors both lead back there.
        if (::poll(&waiting, 1, 20) <= 0) continue;
        const int socket = ::accept(listener, nullptr, nullptr);
        if (socket < 0) continue;
        // Five seconds without progress fail a blocked read or write, so a silent client can't
        // hold its thread, and a later join, for good.
        timeval timeout{5, 0};
        ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        std::lock_guard lock(mutex);
        // A stop may have come since the check above. Registering the socket under the same lock
        // means that either the stop finds it in the set and wakes it, or this test sees the stop.
        if (stopping) {
            ::close(socket);
            continue;
        }
        openSockets.insert(socket);
        connections.emplace_back([this, socket] { serve(socket); });
    }
}

std::optional<SimulatedPlatform::Reply> SimulatedPlatform::State::record(Request request) {
    std::lock_guard lock(mutex);
    // Requests over the bound aren't recorded: with a bound of 2 the third gets no reply here, and
    // `serve` turns that into the 503 and the stop.
    if (requests.size() >= options.maxRequests) return std::nullopt;
    Reply reply = Reply::empty(404);
    auto found = script.find({request.method, request.path});
    // The responder runs with the mutex held. When it answers, the script's queue isn't advanced.
    if (auto answer = responder ? responder(request) : std::nullopt) {
        reply = std::move(*answer);
    } else if (found != script.end() && !found->second.empty()) {
        reply = found->second.front();
        // The last reply stays in the queue: with A and B scripted, three requests get A, B and B.
        if (found->second.size() > 1) found->second.pop_front();
    }
    // Recorded before the answer is written, so a test that has its answer already finds the
    // request in the record.
    requests.push_back(std::move(request));
    return reply;
}

void SimulatedPlatform::State::serve(int socket) {
    SSL* tls = SSL_new(context);
    // Each way out of `serve` goes through here, and it takes the mutex, so it must not be called
    // with the lock held. SSL_free leaves a descriptor set by SSL_set_fd open, hence the separate
    // close.
    auto finish = [&] {
        if (tls) {
            SSL_shutdown(tls);
            SSL_free(tls);
        }
        std::lock_guard lock(mutex);
        if (openSockets.erase(socket)) ::close(socket);
    };
    if (!tls || SSL_set_fd(tls, socket) != 1 || SSL_accept(tls) != 1) {
        // A client that does not trust our certificate ends here: no request.
        ERR_clear_error();
        return finish();
    }
    std::string received;
    std::size_t headEnd = std::string::npos;
    char buffer[4096];
    // False on a close, an error or the receive timeout, which all end the connection without an
    // answer.
    auto readMore = [&] {
        const int n = SSL_read(tls, buffer, sizeof buffer);
        if (n <= 0) return false;
        received.append(buffer, static_cast<std::size_t>(n));
        return true;
    };
    while ((headEnd = received.find("\r\n\r\n")) == std::string::npos) {
        if (received.size() > kMaxHeadBytes || !readMore()) return finish();
    }
    Request request;
    std::size_t contentLength = 0;
    if (!parseHead(std::string_view(received).substr(0, headEnd), request, contentLength) ||
        contentLength > kMaxBodyBytes)
        return finish();
    // Reading the head may already have brought in part of the body: with the head ending at 100
    // and 110 bytes received, 6 are body, after the 4 of the blank line. Bytes beyond the declared
    // length are dropped.
    while (received.size() - headEnd - 4 < contentLength)
        if (!readMore()) return finish();
    request.body = received.substr(headEnd + 4, contentLength);

    std::optional<Reply> reply = record(std::move(request));
    if (!reply) {
        const std::string refused = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        // Stopped before the answer goes out, so that the client's next
        // request already finds no server.
        requestStop(socket);
        SSL_write(tls, refused.data(), static_cast<int>(refused.size()));
        return finish();
    }
    if (reply->delay.count() > 0) {
        std::unique_lock lock(mutex);
        // Waits on the condition variable rather than sleeping, so a stop ends the delay; the
        // reply is then dropped.
        if (stopped.wait_for(lock, reply->delay, [this] { return stopping; })) {
            // `finish` locks the same mutex, so keeping it here would deadlock.
            lock.unlock();
            return finish();
        }
    }
    if (reply->form != Reply::Form::Whole) {
        stream(tls, *reply);
        return finish();
    }
    if (reply->raw) {
        SSL_write(tls, reply->body.data(), static_cast<int>(reply->body.size()));
        return finish();
    }
    // An early close needs a body to cut: an empty one becomes 64 spaces, so the head promises 64
    // bytes and 4 follow.
    const std::string body = reply->closeEarly && reply->body.empty() ? std::string(64, ' ') : reply->body;
    std::string answer = "HTTP/1.1 " + std::to_string(reply->status) + " " + reasonPhrase(reply->status) + "\r\n";
    if (!body.empty()) answer += "Content-Type: " + reply->contentType + "\r\n";
    answer += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    answer += reply->closeEarly ? body.substr(0, std::min<std::size_t>(4, body.size())) : body;
    SSL_write(tls, answer.data(), static_cast<int>(answer.size()));
    finish();
}

// Raises the flag and wakes threads but joins none, so a connection's own thread can call it
// without waiting for itself. Later calls do nothing. `keep` spares the socket that still has its
// refusal to send.
void SimulatedPlatform::State::requestStop(int keep) {
    std::lock_guard lock(mutex);
    if (stopping) return;
    stopping = true;
    stopped.notify_all();
    // Wakes connections blocked in a read.
    for (const int socket : openSockets)
        if (socket != keep) ::shutdown(socket, SHUT_RDWR);
    // Stops listening at once (new connections are refused) and wakes the
    // accepting thread, which closes the socket.
    if (listener >= 0) ::shutdown(listener, SHUT_RDWR);
}

std::vector<std::string> SimulatedPlatform::Request::headerValues(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& [headerName, value] : headers)
        if (headerName == name) values.push_back(value);
    return values;
}

// The first value when a name is repeated. A header sent with no value gives an empty string; one
// that is absent gives nothing.
std::optional<std::string> SimulatedPlatform::Request::header(std::string_view name) const {
    auto values = headerValues(name);
    if (values.empty()) return std::nullopt;
    return values.front();
}

SimulatedPlatform::Reply SimulatedPlatform::Reply::json(int status, std::string body) {
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

SimulatedPlatform::Reply SimulatedPlatform::Reply::empty(int status) {
    Reply reply;
    reply.status = status;
    return reply;
}

SimulatedPlatform::Reply SimulatedPlatform::Reply::garbage(int status) {
    Reply reply;
    reply.status = status;
    // The length is given explicitly and takes in the literal's closing zero byte: 2 + 10 + 2
    // bytes, and the zero as the fifteenth.
    reply.body = std::string("\xFF\xFE<not json>\x01\x02", 15);
    reply.contentType = "application/octet-stream";
    return reply;
}

// The body is left empty; `serve` puts in filler to cut short.
SimulatedPlatform::Reply SimulatedPlatform::Reply::closedEarly() {
    Reply reply;
    reply.closeEarly = true;
    return reply;
}

SimulatedPlatform::Reply SimulatedPlatform::Reply::notHttp(std::string bytes) {
    Reply reply;
    reply.body = std::move(bytes);
    reply.raw = true;
    return reply;
}

// Stores the size alone; the bytes are made piece by piece while they are sent.
SimulatedPlatform::Reply SimulatedPlatform::Reply::huge(std::size_t bytes, bool chunked) {
    Reply reply;
    reply.form = Form::Huge;
    reply.size = bytes;
    reply.chunked = chunked;
    return reply;
}

SimulatedPlatform::Reply SimulatedPlatform::Reply::headerFlood(std::size_t bytes, std::size_t lineBytes) {
    Reply reply;
    reply.form = Form::HeaderFlood;
    reply.size = bytes;
    // At least one byte, so that no filler header goes out with an empty value.
    reply.lineBytes = std::max<std::size_t>(1, lineBytes);
    return reply;
}

SimulatedPlatform::Reply SimulatedPlatform::Reply::drip(std::size_t bytes, std::chrono::milliseconds interval) {
    Reply reply;
    reply.form = Form::Drip;
    reply.size = bytes;
    reply.interval = interval;
    return reply;
}

// Works on a copy, so one reply can be scripted both with and without a delay.
SimulatedPlatform::Reply SimulatedPlatform::Reply::after(std::chrono::milliseconds wait) const {
    Reply delayed = *this;
    delayed.delay = wait;
    return delayed;
}

SimulatedPlatform::SimulatedPlatform() : SimulatedPlatform(Options{}) {}

SimulatedPlatform::SimulatedPlatform(Options options) : state_(std::make_shared<State>()) {
    // A client that goes away mid-answer must not end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    State& state = *state_;
    state.options = std::move(options);
    // Passing in an authority lets several servers be reached by a client that trusts one CA.
    state.authority =
        state.options.authority ? state.options.authority : std::make_shared<SimulatedCertificateAuthority>();
    state.certificate = state.authority->issueServerCertificate("localhost");
    state.context = SSL_CTX_new(TLS_server_method());
    if (!state.context || SSL_CTX_set_min_proto_version(state.context, TLS1_2_VERSION) != 1 ||
        SSL_CTX_use_certificate(state.context, state.certificate.certificate.get()) != 1 ||
        SSL_CTX_use_PrivateKey(state.context, state.certificate.privateKey.get()) != 1)
        throw std::runtime_error("SimulatedPlatform: TLS set-up failed");

    state.listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port in `address` is zero, so the system picks a free one, and getsockname reads it
    // back.
    if (state.listener < 0 || ::bind(state.listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(state.listener, 16) != 0 ||
        ::getsockname(state.listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("SimulatedPlatform: no port");
    state.port = ntohs(address.sin_port);
    // Comes last, because the thread uses the context and the listener at once. It holds a plain
    // reference to the state, which stays valid because the destructor joins it.
    state.acceptor = std::thread([&state] { state.acceptLoop(); });
}

SimulatedPlatform::~SimulatedPlatform() { stop(); }

int SimulatedPlatform::port() const { return state_->port; }

std::string SimulatedPlatform::hostName() const { return "localhost:" + std::to_string(state_->port); }

std::string SimulatedPlatform::baseURL() const { return "https://" + hostName(); }

const std::string& SimulatedPlatform::trustedCertificatePem() const { return state_->authority->certificatePem(); }

// Adds to the queue and never replaces. As the last reply stays queued, adding B after A has been
// served gives A once more, then B.
void SimulatedPlatform::onRequest(std::string method, std::string path, Reply reply) {
    std::lock_guard lock(state_->mutex);
    state_->script[{std::move(method), std::move(path)}].push_back(std::move(reply));
}

void SimulatedPlatform::setResponder(Responder responder) {
    std::lock_guard lock(state_->mutex);
    state_->responder = std::move(responder);
}

// A copy taken under the lock, so it doesn't change while connections go on recording.
std::vector<SimulatedPlatform::Request> SimulatedPlatform::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

std::size_t SimulatedPlatform::requestCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests.size();
}

// The accepting thread is joined first, so no connection can be added after the swap. The
// connections are joined without the lock, because each needs it to finish. A second call finds
// nothing left to join, and the record stays readable.
void SimulatedPlatform::stop() {
    state_->requestStop();
    if (state_->acceptor.joinable()) state_->acceptor.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(state_->mutex);
        connections.swap(state_->connections);
    }
    for (auto& connection : connections)
        if (connection.joinable()) connection.join();
}

}  // namespace simulators
