#include "Platform/Network/CurlHttpClient.h"

#include <curl/curl.h>
#include <poll.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace platform {

namespace {

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What one exchange takes in, within the client's caps. The callbacks below
// refuse the piece that would pass a cap (libcurl then stops the transfer
// with a write error) and note why, so that the exchange fails as an answer
// that could not be read rather than as a local write failure.
struct Reception {
    Bytes body;
    std::size_t maxBodyBytes = 0;
    std::size_t headerBytes = 0;
    std::size_t maxHeaderBytes = 0;
    // Whether the last header line taken was the blank line that ends a head.
    bool headEnded = false;
    bool overCap = false;
    // How often the request was about to go out.
    int sends = 0;
};

size_t appendBody(char* data, size_t size, size_t count, void* target) {
    auto* reception = static_cast<Reception*>(target);
    const size_t length = size * count;
    Bytes& body = reception->body;
    if (length > reception->maxBodyBytes - body.size()) {
        reception->overCap = true;
        return 0;
    }
    // Grown by doubling as usual, but never reserved past the cap.
    const size_t needed = body.size() + length;
    if (needed > body.capacity())
        body.reserve(std::min(reception->maxBodyBytes, std::max(needed, body.capacity() * 2)));
    body.insert(body.end(), data, data + length);
    return length;
}

size_t countHeader(char* data, size_t size, size_t count, void* target) {
    auto* reception = static_cast<Reception*>(target);
    const size_t length = size * count;
    if (length > reception->maxHeaderBytes - reception->headerBytes) {
        reception->overCap = true;
        return 0;
    }
    reception->headerBytes += length;
    const std::string_view line(data, length);
    reception->headEnded = line == "\r\n" || line == "\n";
    return length;
}

// libcurl sends a request again, on a new connection, when a kept one dies
// before anything of the answer came; the request may have reached the
// server, so the second send is refused and the exchange fails instead.
int refuseSecondSend(void* target, char*, char*, int, int) {
    auto* reception = static_cast<Reception*>(target);
    return ++reception->sends > 1 ? CURL_PREREQFUNC_ABORT : CURL_PREREQFUNC_OK;
}

void raiseTo(std::atomic<std::size_t>& most, std::size_t value) {
    std::size_t seen = most.load();
    while (value > seen && !most.compare_exchange_weak(seen, value)) {
    }
}

bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool hasHeader(const HttpHeaderList& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& header) { return sameNameIgnoringCase(header.first, name); });
}

struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The header lines libcurl sends: ours as given ("Name;" is libcurl's form
// of a header with an empty value, "Name:" would remove it), and libcurl's
// own additions removed where they would add to what the caller asked for.
std::unique_ptr<curl_slist, HeaderListDeleter> headerLines(const HttpRequest& request) {
    std::unique_ptr<curl_slist, HeaderListDeleter> list;
    auto add = [&list](const std::string& line) {
        curl_slist* grown = curl_slist_append(list.get(), line.c_str());
        if (grown) {
            (void)list.release();
            list.reset(grown);
        }
    };
    for (const auto& [name, value] : request.headers)
        add(value.empty() ? name + ";" : name + ": " + value);
    if (!hasHeader(request.headers, "Expect")) add("Expect:");
    const bool sendsBody =
        request.body || request.method == HttpMethod::Post || request.method == HttpMethod::Put;
    if (sendsBody && !hasHeader(request.headers, "Content-Type")) add("Content-Type:");
    return list;
}

}  // namespace

// The client's idle easy handles, each with the connection it keeps. Any
// thread; a handle is used by one exchange at a time.
class CurlHttpClient::HandlePool {
public:
    HandlePool() = default;
    HandlePool(const HandlePool&) = delete;
    HandlePool& operator=(const HandlePool&) = delete;
    ~HandlePool() {
        for (const Idle& idle : idle_) curl_easy_cleanup(idle.handle);
    }

    // The handle used last (its connection is the one least likely to have
    // been closed by the server), or a new one; null when libcurl cannot
    // make one. A handle whose kept connection the server has closed
    // meanwhile is dropped rather than used: libcurl would find out only
    // after writing the request to it.
    CURL* take() {
        for (;;) {
            Idle idle{};
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (idle_.empty()) break;
                idle = idle_.back();
                idle_.pop_back();
            }
            if (stillOpen(idle.socket)) return idle.handle;
            curl_easy_cleanup(idle.handle);
        }
        return curl_easy_init();
    }

    // Takes back a handle whose exchange ended well: its options are cleared
    // (it keeps only its connection and TLS session); dropped when the pool
    // is full.
    void give(CURL* handle) {
        curl_socket_t socket = CURL_SOCKET_BAD;
        if (curl_easy_getinfo(handle, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK) socket = CURL_SOCKET_BAD;
        curl_easy_reset(handle);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (idle_.size() < kMaxIdleHandles) {
                idle_.push_back({handle, socket});
                return;
            }
        }
        curl_easy_cleanup(handle);
    }

private:
    struct Idle {
        CURL* handle;
        // The kept connection's socket, or CURL_SOCKET_BAD when the
        // exchange left none open (the server asked to close).
        curl_socket_t socket;
    };

    // Nothing may arrive on an idle connection: readable means closed by the
    // server (its end of the stream, a reset, or its TLS closing alert).
    static bool stillOpen(curl_socket_t socket) {
        if (socket == CURL_SOCKET_BAD) return true;
        pollfd watched{socket, POLLIN, 0};
        return ::poll(&watched, 1, 0) == 0;
    }

    std::mutex mutex_;
    std::vector<Idle> idle_;
};

namespace {

// One exchange's hold on a handle: back to the pool once `keep` is set,
// otherwise closed with its connections.
class HandleLease {
public:
    HandleLease(CURL* handle, std::function<void(CURL*)> give) : handle_(handle), give_(std::move(give)) {}
    HandleLease(const HandleLease&) = delete;
    HandleLease& operator=(const HandleLease&) = delete;
    ~HandleLease() {
        if (!handle_) return;
        if (keep)
            give_(handle_);
        else
            curl_easy_cleanup(handle_);
    }
    CURL* get() const { return handle_; }
    bool keep = false;

private:
    CURL* handle_;
    std::function<void(CURL*)> give_;
};

}  // namespace

CurlHttpClient::CurlHttpClient() : CurlHttpClient(Settings{}) {}

CurlHttpClient::CurlHttpClient(Settings settings)
    : settings_(std::move(settings)), pool_(std::make_unique<HandlePool>()) {
    initialiseCurlOnce();
}

CurlHttpClient::~CurlHttpClient() = default;

CurlHttpClient::Statistics CurlHttpClient::statistics() const {
    return {mostBodyBytesHeld_.load(), mostHeaderBytesTaken_.load()};
}

HttpError CurlHttpClient::errorForCurlCode(int curlCode) {
    switch (static_cast<CURLcode>(curlCode)) {
        case CURLE_URL_MALFORMAT: return HttpError::withCode(HttpError::kBadURL);
        case CURLE_UNSUPPORTED_PROTOCOL: return HttpError::withCode(HttpError::kUnsupportedURL);
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST: return HttpError::withCode(HttpError::kCannotFindHost);
        case CURLE_COULDNT_CONNECT: return HttpError::withCode(HttpError::kCannotConnectToHost);
        case CURLE_OPERATION_TIMEDOUT: return HttpError::withCode(HttpError::kTimedOut);
        case CURLE_WEIRD_SERVER_REPLY: return HttpError::withCode(HttpError::kBadServerResponse);
        case CURLE_GOT_NOTHING:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM: return HttpError::withCode(HttpError::kNetworkConnectionLost);
        // The announced body is larger than the client keeps.
        case CURLE_FILESIZE_EXCEEDED: return HttpError::withCode(HttpError::kCannotParseResponse);
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR: return HttpError::withCode(HttpError::kServerCertificateUntrusted);
        case CURLE_SSL_CONNECT_ERROR: return HttpError::withCode(HttpError::kSecureConnectionFailed);
        default: return HttpError::withCode(HttpError::kUnknown);
    }
}

HttpOutcome CurlHttpClient::exchange(const HttpRequest& request) {
    HandleLease handle(pool_->take(), [pool = pool_.get()](CURL* used) { pool->give(used); });
    if (!handle.get()) return HttpOutcome::failed(HttpError::withCode(HttpError::kUnknown));
    CURL* curl = handle.get();

    const auto timeoutMs = std::max<long>(
        1, static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(request.timeout.value_or(settings_.timeout)).count()));
    Reception reception;
    reception.maxBodyBytes = settings_.maxBodyBytes;
    reception.maxHeaderBytes = settings_.maxHeaderBytes;
    auto headers = headerLines(request);
    static const char kNoBody[] = "";

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    curl_easy_setopt(curl, CURLOPT_MAXAGE_CONN, static_cast<long>(kMaxIdle.count()));
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, refuseSecondSend);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, &reception);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reception);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, countHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reception);
    // An announced length over the cap fails before any of the body comes
    // (0 would mean no limit to libcurl; the write callback refuses then).
    if (settings_.maxBodyBytes > 0) {
        const auto most = std::min<std::size_t>(settings_.maxBodyBytes, std::numeric_limits<curl_off_t>::max());
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(most));
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

    curl_blob trusted{};
    if (!settings_.trustedCertificates.empty()) {
        trusted.data = const_cast<char*>(settings_.trustedCertificates.data());
        trusted.len = settings_.trustedCertificates.size();
        trusted.flags = CURL_BLOB_NOCOPY;
        curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &trusted);
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    }

    const std::string method(httpMethodText(request.method));
    if (request.body) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS,
                         request.body->empty() ? kNoBody : reinterpret_cast<const char*>(request.body->data()));
        if (request.method != HttpMethod::Post) curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (request.method == HttpMethod::Get) {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
        if (request.method != HttpMethod::Delete) {
            // POST and PUT without a body still say so: Content-Length 0.
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, kNoBody);
        }
    }

    const CURLcode result = curl_easy_perform(curl);
    raiseTo(mostBodyBytesHeld_, reception.body.capacity());
    raiseTo(mostHeaderBytesTaken_, reception.headerBytes);
    if (reception.overCap) return HttpOutcome::failed(HttpError::withCode(HttpError::kCannotParseResponse));
    if (reception.sends > 1) return HttpOutcome::failed(HttpError::withCode(HttpError::kNetworkConnectionLost));
    // libcurl holds one header line whole before it hands it over, up to a
    // limit of its own, and fails past it as if out of memory: with the
    // request sent and the answer's head unfinished, that is a header line
    // over the cap too.
    long requestBytes = 0;
    curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &requestBytes);
    if (result == CURLE_OUT_OF_MEMORY && requestBytes > 0 && !reception.headEnded)
        return HttpOutcome::failed(HttpError::withCode(HttpError::kCannotParseResponse));
    // libcurl reports an answer that is not HTTP (HTTP/0.9 is refused) as an
    // unsupported protocol, as it does a URL that is not https; only the
    // first goes out.
    if (result == CURLE_UNSUPPORTED_PROTOCOL && requestBytes > 0)
        return HttpOutcome::failed(HttpError::withCode(HttpError::kBadServerResponse));
    if (result != CURLE_OK) return HttpOutcome::failed(errorForCurlCode(result));
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    handle.keep = true;
    return HttpOutcome::answered(static_cast<int>(status), std::move(reception.body));
}

}  // namespace platform
