// The loopback payment gateway: cpp-httplib's TLS server on an ephemeral
// port of 127.0.0.1, with a certificate from a test CA made when it starts
// (for "localhost" and 127.0.0.1, or for another host name when asked). A
// client reaches it at `baseURL()` ("https://127.0.0.1:PORT"; the terminal
// paths lie below "/terminal/"), trusting `trustedCertificatePem()` only.
//
// It reads the JSON bodies with its own coding and rebuilds each signed
// message's hash chain with its own codec (chain from the body by message
// kind, amounts scaled from their text, the refund kind word from its key),
// so that a fault in the connector's messages cannot be mirrored here. A
// digest that does not match gets {"code": "G0002"}; a refund without the
// expected "authentication-token" (when one is expected) gets
// {"code": "G0004"}. Sales, refunds, reversals and transaction updates are
// checked; other kinds (stored cards) are not, and their record says so.
//
// Answers come from a script per path below "/terminal/" (the path without
// its query): JSON or any bytes with any status, after a delay, a dropped
// connection (headers promise a body that never comes), a reply written
// twice on one connection, or a hostile reply streamed piece by piece and
// never held whole (a huge body, a flood of header lines, a body that drips
// one byte at a time). A path without a script gets 404 and an empty
// body. Every request that reached the server is recorded as it came.
//
// Owned by the test. Serves on threads of its own (real time; a stop cuts
// delays short); the record and the script are guarded.
#pragma once

#include "Simulators/SimulatedCertificateAuthority.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace simulators {

class SimulatedGateway {
public:
    struct Options {
        // The CA that issues the server's certificate; null: a fresh one.
        std::shared_ptr<SimulatedCertificateAuthority> authority;
        std::string certificateHost = "localhost";
        // The terminal secret that digests are checked with.
        std::string secret;
        // When set, a refund must carry exactly this "authentication-token".
        std::optional<std::string> refundToken;
        // When set, a settings update, or a transaction list (which then
        // carries no signature in its query), must carry exactly this
        // "authentication-token".
        std::optional<std::string> updateToken;
        std::optional<std::string> reportingToken;
        // Keeps each connection open for further requests (up to 100, idle
        // for at most a second, answers sent without delay), as a production
        // gateway does; otherwise every answer closes its connection.
        bool keepAlive = false;
    };

    struct Request {
        std::string method;
        std::string target;  // path and query as sent
        std::string path;    // below "/terminal/", before "?", not decoded
        std::optional<std::string> query;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        // Whether the digest matched; none when the kind has no codec here.
        std::optional<bool> digestMatched;

        std::optional<std::string> header(std::string_view name) const;
    };

    struct Reply {
        // `Huge`: `size` filler bytes in place of `body`, reading as an
        // approving JSON object, with their Content-Length or, when
        // `chunked`, chunked without one. `HeaderFlood`: `size` bytes of
        // filler header lines before `body`. `Drip`: `size` filler bytes
        // with their Content-Length, one every `interval`. A stop cuts each
        // short.
        enum class Form { Whole, Dropped, Twice, Huge, HeaderFlood, Drip };
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
        std::chrono::milliseconds delay{0};
        Form form = Form::Whole;
        std::size_t size = 0;
        bool chunked = false;
        std::chrono::milliseconds interval{1000};

        static Reply json(std::string body, int status = 200);
        static Reply bytes(std::string body, int status = 200, std::string contentType = "text/html");
        // An approved sale: "A" with two reply tags, "emvTags" and "receiptFields".
        static Reply approvedSale();
        // A sale answered with `code` ("A" approves, "D" declines), the
        // gateway's reference, the authorised amount, the reader's tags
        // (8A "3030" for "A", "3035" otherwise, and 91) and receipt fields.
        static Reply sale(const std::string& code, const std::string& uniqueRef, const std::string& authorizedAmount,
                          const std::string& currency = "USD");
        // Follow-ups: tip, signature, receipt. A transaction update answered
        // with `code` ("A" takes it, "D" refuses it) and its description.
        static Reply update(const std::string& code, const std::string& description);

        // A refund answered with `code` ("A" approves), the refund's own
        // reference and the amount returned.
        static Reply refund(const std::string& code, const std::string& uniqueRef, const std::string& amount,
                            const std::string& currency = "USD");
        // One page of the reporting list: {"transactionSummary": entries,
        // "totalCount": n}, each entry {"uniqueRef", "amount": {"amount",
        // "currency"}, "transactionDate", "transactionType",
        // "transactionStatus", "transactionState", "orderId", "keyedCard":
        // {"cardHolderName", "cardNumber", "cardType"}}. No references: an
        // empty page.
        static Reply listPage(const std::vector<std::string>& uniqueRefs, const std::string& currency = "EUR");
        // A list page of the given sales: each {"uniqueRef", "orderId",
        // "amount": {"amount", "currency"}, "transactionType": "SALE",
        // "transactionStatus", "transactionState": "OPEN"}.
        struct Listed {
            std::string uniqueRef;
            std::string orderId;
            double amount = 0;
            std::string status = "APPROVED";
        };
        static Reply listOf(const std::vector<Listed>& sales, const std::string& currency = "USD");
        // A reversal answered with `code` ("A" takes it) and the reversal's own reference.
        static Reply reversal(const std::string& code, const std::string& uniqueRef);
        // A gateway error code ({"code": code, "message": ...}).
        static Reply errorCode(const std::string& code);
        static Reply dropped();
        static Reply twice(std::string body);
        static Reply huge(std::size_t bytes, bool chunked = false);
        static Reply headerFlood(std::size_t bytes);
        static Reply drip(std::size_t bytes, std::chrono::milliseconds interval = std::chrono::seconds(1));
        Reply after(std::chrono::milliseconds wait) const;
    };

    explicit SimulatedGateway(Options options);
    ~SimulatedGateway();
    SimulatedGateway(const SimulatedGateway&) = delete;
    SimulatedGateway& operator=(const SimulatedGateway&) = delete;

    int port() const;
    std::string baseURL() const;
    const std::string& trustedCertificatePem() const;

    // Several replies for one path are used in order, the last one again
    // (until another is added behind it).
    void onRequest(std::string path, Reply reply);
    // Called on the server's thread with each request of `path` as it
    // arrives, before its reply (and the reply's wait) is sent: a test acts
    // there "while the gateway handles the request". One hook per path.
    void onArrival(std::string path, std::function<void(const Request&)> hook);
    std::vector<Request> requests() const;
    // Keeps only the last `limit` requests and issued keys (0, the default:
    // all), so that a long run does not grow.
    void setRecordLimit(std::size_t limit);

    // The gateway's own chain of a message body of `path`; none when it has
    // no codec for that kind or the body is not a JSON object.
    static std::optional<std::string> chainOf(const std::string& path, const std::string& body);

    // Key exchange: "security/temporaryKey/{id}" answers {"key": …}, a new
    // key per call, unless scripted; "security/authenticationRequest" and
    // "settings/get" need a key it issued as "apiKey" (else {"code":
    // "G0003"}), and the former answers {"key": …} with a new request key
    // unless scripted. Keys issued so far, in order:
    std::vector<std::string> issuedKeys() const;
    // How many connections have brought requests so far.
    std::size_t connectionCount() const;
    // Whether a hosted login page address carries the parameters in their
    // order and a SHA-512 digest that matches them and the secret.
    bool loginPageDigestMatches(const std::string& url) const;
    // A transaction list's chain from its query (values percent-decoded).
    static std::string listChainOf(const std::string& query);
    // Health: "common/healthCheck" is answered from its script like any path.

    void stop();

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace simulators
