#include "Platform/Network/CurlHttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

namespace platform {

namespace {

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t appendBody(char* data, size_t size, size_t count, void* target) {
    auto* body = static_cast<Bytes*>(target);
    body->insert(body->end(), data, data + size * count);
    return size * count;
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
struct EasyHandleDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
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

CurlHttpClient::CurlHttpClient() : CurlHttpClient(Settings{}) {}

CurlHttpClient::CurlHttpClient(Settings settings) : settings_(std::move(settings)) { initialiseCurlOnce(); }

CurlHttpClient::~CurlHttpClient() = default;

HttpError CurlHttpClient::errorForCurlCode(int curlCode) {
    switch (static_cast<CURLcode>(curlCode)) {
        case CURLE_URL_MALFORMAT: return HttpError::withCode(HttpError::kBadURL);
        case CURLE_UNSUPPORTED_PROTOCOL: return HttpError::withCode(HttpError::kUnsupportedURL);
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST: return HttpError::withCode(HttpError::kCannotFindHost);
        case CURLE_COULDNT_CONNECT: return HttpError::withCode(HttpError::kCannotConnectToHost);
        case CURLE_OPERATION_TIMEDOUT: return HttpError::withCode(HttpError::kTimedOut);
        case CURLE_GOT_NOTHING:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM: return HttpError::withCode(HttpError::kNetworkConnectionLost);
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR: return HttpError::withCode(HttpError::kServerCertificateUntrusted);
        case CURLE_SSL_CONNECT_ERROR: return HttpError::withCode(HttpError::kSecureConnectionFailed);
        default: return HttpError::withCode(HttpError::kUnknown);
    }
}

HttpOutcome CurlHttpClient::exchange(const HttpRequest& request) {
    std::unique_ptr<CURL, EasyHandleDeleter> handle(curl_easy_init());
    if (!handle) return HttpOutcome::failed(HttpError::withCode(HttpError::kUnknown));
    CURL* curl = handle.get();

    const auto timeoutMs = std::max<long>(
        1, static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(request.timeout.value_or(settings_.timeout)).count()));
    Bytes body;
    auto headers = headerLines(request);
    static const char kNoBody[] = "";

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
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
    if (result != CURLE_OK) return HttpOutcome::failed(errorForCurlCode(result));
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return HttpOutcome::answered(static_cast<int>(status), std::move(body));
}

}  // namespace platform
