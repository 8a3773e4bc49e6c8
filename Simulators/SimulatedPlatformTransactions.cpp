/*
 * Writes sample transactions and chargebacks as JSON and answers requests for them. The builders
 * depend on their arguments alone, so a transaction's expected values can be worked out from its
 * number n; the listings wrap the finished texts in an envelope. `serve` installs `answer`, which
 * echoes a posted object with platform members added or returns a fixed listing. Nothing is stored
 * between requests: after a POST to "/txns", a GET there still lists "t0" and "t1".
 */
#include "Simulators/SimulatedPlatformTransactions.h"

#include "Simulators/SimulatedPlatformEnvelope.h"
#include "Simulators/SimulatedPlatformObject.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace simulators {

namespace {

SimulatedPlatformObject based(const std::string& id) {
    SimulatedPlatformObject object;
    object.text("id", id)
        .text("created", "2019-06-01T14:05:09.123Z")
        .text("modified", "2019-06-01 14:06:10.5000")
        .text("creator", "l1")
        .text("modifier", "l1");
    return object;
}

SimulatedPlatformObject payment(std::size_t n) {
    // A payment has no dates, creator or modifier, so it does not start from `based`. Its id and
    // track follow n: 3 gives "p3" and "TRACK-3".
    SimulatedPlatformObject object;
    object.text("id", "p" + std::to_string(n))
        .integer("method", 2)
        .text("number", "411111******1111")
        .text("routing", "0")
        .integer("cvv", 123)
        .text("track", "TRACK-" + std::to_string(n))
        .text("ksn", "FFFF9876543210E00001")
        .text("encrypted", "dukpt");
    return object;
}

SimulatedPlatformObject batch() {
    // The same batch "b1" goes into each transaction, whatever its number.
    SimulatedPlatformObject object = based("b1");
    object.text("merchant", "m1").text("date", "2019-06-01").integer("status", 1).text("clientRef", "ref-b1").integer("inactive", 0).integer("frozen", 0);
    return object;
}

// Every member but the references and the base.
SimulatedPlatformObject& ownMembers(SimulatedPlatformObject& object, std::size_t n) {
    // Some members follow n and others are fixed: 3 gives token "tok-3", authorization "AUTH3" and
    // total 1253, while "settledTotal" stays 1250.
    const std::string id = std::to_string(n);
    object.text("ipCreated", "10.0.0." + std::to_string(n % 250))
        .text("ipModified", "10.0.1.1")
        .text("token", "tok-" + id)
        .integer("type", 1)
        .text("expiration", "1230")
        .text("currency", "USD")
        .integer("authDate", 20190601)
        .text("authCode", "A" + id)
        .text("captured", "2019-06-01T14:05:10Z")
        .integer("settled", 20190602)
        .text("settledCurrency", "USD")
        .integer("settledTotal", 1250)
        .integer("allowPartial", 0)
        .text("order", "order-" + id)
        .text("description", "Coffee and cake")
        .text("descriptor", "SHOP")
        .text("terminal", "T1")
        .integer("terminalCapability", 5)
        .text("entryMode", "2")
        .integer("origin", 1)
        .integer("tax", 100)
        .integer("total", 1250 + static_cast<std::int64_t>(n))
        .integer("cashback", 0)
        .text("authorization", "AUTH" + id)
        .integer("cvv", 1)
        .integer("swiped", 1)
        .integer("emv", 0)
        .integer("signature", 1)
        .integer("unattended", 0)
        .text("clientIp", "192.0.2.1")
        .text("first", "Jane")
        .text("middle", "Q")
        .text("last", "Doe")
        .text("company", "Acme")
        .text("email", "jane@example.test")
        .text("address1", "1 Main St")
        .text("address2", "Suite 2")
        .text("city", "Springfield")
        .text("state", "IL")
        .text("zip", "62701")
        .text("country", "USA")
        .text("phone", "5550100")
        .text("status", "3")
        .integer("refunded", 0)
        .integer("reserved", 0)
        .integer("misused", 0)
        .text("checkStage", "none")
        .integer("inactive", 0)
        .integer("frozen", 0)
        .integer("imported", 0);
    // Both forms stand for 1250, so a reader has to accept either; a listing of two or more
    // transactions holds both.
    if (n % 2 == 0)
        object.integer("approved", 1250);
    else
        object.text("approved", "1250");
    return object;
}

}  // namespace

std::string SimulatedPlatformTransactions::transaction(std::size_t n) {
    // The nested transaction is built from the same n, so "f3" inside "t3" has the same token,
    // order and total. It is not expanded further: its payment is the id "p0" for each n.
    SimulatedPlatformObject refunded = based("f" + std::to_string(n));
    refunded.text("merchant", "m1").text("payment", "p0");
    // This must run before `refunded` is attached below, since attaching encodes it at once.
    ownMembers(refunded, n);

    SimulatedPlatformObject object = based("t" + std::to_string(n));
    object.text("merchant", "m1")
        .object("payment", payment(n))
        .object("fortxn", refunded)
        .text("fromtxn", "t0")
        .object("batch", batch())
        .text("subscription", "s1")
        .text("txnData", "d" + std::to_string(n));
    // Called last, so these members follow the references in the text. The two sets share no key,
    // so no reference is replaced.
    ownMembers(object, n);
    return object.json();
}

std::string SimulatedPlatformTransactions::transactionListing(std::size_t count) {
    std::vector<std::string> objects;
    objects.reserve(count);
    for (std::size_t n = 0; n < count; ++n) objects.push_back(transaction(n));
    // The page stays 1 of 1 whatever the count; a count of 0 gives an empty "data" list.
    return SimulatedPlatformEnvelope().data(std::move(objects)).requestID("sim").page(1, 1).json();
}

std::string SimulatedPlatformTransactions::chargeback(const std::string& id, bool withMerchant) {
    SimulatedPlatformObject object = based(id);
    // Without a merchant the key is absent, neither null nor an empty text.
    if (withMerchant) object.text("merchant", "m1");
    object.text("txn", "t0")
        .text("mid", "mid-1")
        .text("description", "Not received")
        .integer("total", 1250)
        .integer("representedTotal", 0)
        .text("cycle", "first")
        .text("currency", "USD")
        .text("platform", "VCORE")
        .text("ref", "r-" + id)
        .text("reason", "Goods not received")
        .text("reasonCode", "13.1")
        .integer("issued", 20190601)
        .integer("received", 20190602)
        .integer("reply", 20190610)
        .text("bankRef", "bank-1")
        .text("chargebackRef", "cb-1")
        .text("status", "open")
        .text("lastStatusChange", "2019-06-02")
        .integer("inactive", 0)
        .integer("frozen", 0);
    return object.json();
}

std::string SimulatedPlatformTransactions::chargebackListing(bool withMerchant) {
    // The flag reaches the second chargeback alone; the first has its merchant in either case.
    return SimulatedPlatformEnvelope().data({chargeback("cb1", true), chargeback("cb2", withMerchant)}).requestID("sim").json();
}

namespace {

// The received object as a new record: the platform's base members, and
// for a transaction its status and approval; nothing when the body is no
// JSON object.
std::optional<std::string> created(const std::string& body, bool transaction) {
    // With exceptions turned off, bad JSON gives a discarded value, which is not an object. Broken
    // text, an empty body and valid arrays or numbers therefore all take the same way out.
    nlohmann::json object = nlohmann::json::parse(body, nullptr, false);
    if (!object.is_object()) return std::nullopt;
    // These assignments overwrite members of the same name in the body, so an "id" sent by the
    // caller does not survive; members not named here are echoed as they came.
    object["id"] = "tx-new";
    object["created"] = "2019-06-01T14:05:09.123Z";
    object["modified"] = "2019-06-01 14:06:10.5000";
    object["creator"] = "l1";
    object["modifier"] = "l1";
    if (transaction) {
        object["status"] = 1;
        object["approved"] = 1;
    }
    return object.dump();
}

}  // namespace

// `answer` is static and keeps no state, so the responder depends on no object's lifetime.
void SimulatedPlatformTransactions::serve(SimulatedPlatform& platform) { platform.setResponder(&answer); }

std::optional<SimulatedPlatform::Reply> SimulatedPlatformTransactions::answer(const SimulatedPlatform::Request& request) {
    if (request.method == "POST" && (request.path == "/txns" || request.path == "/txnDatas")) {
        const auto object = created(request.body, request.path == "/txns");
        // The error's field is unset and so left out, which leaves code, severity and message in
        // the body.
        if (!object) return SimulatedPlatform::Reply::json(400, SimulatedPlatformEnvelope::errorList({{400, 1, "Bad body", {}}}));
        // No request id is set here, so unlike the listings this reply has no "details".
        return SimulatedPlatform::Reply::json(200, SimulatedPlatformEnvelope().data({*object}).json());
    }
    if (request.method == "GET" && request.path == "/txns")
        return SimulatedPlatform::Reply::json(200, transactionListing(2));
    if (request.method == "GET" && request.path == "/chargebacks")
        return SimulatedPlatform::Reply::json(200, chargebackListing(true));
    // Paths are compared whole, so a request for "/txns/t1" ends here too.
    return std::nullopt;
}

}  // namespace simulators
