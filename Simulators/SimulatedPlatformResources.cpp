/*
 * Produces fixed JSON listings of sample resources, the same text on each call. Each listing
 * method starts its main objects with `based`, chains the resource's own members onto them and
 * hands the finished texts to `listing` for the envelope. The two objects of a listing differ in
 * shape: the second has fewer members, and some of its values are of another JSON kind. Nested
 * objects must be filled before they are attached, because attaching encodes them at once.
 */
#include "Simulators/SimulatedPlatformResources.h"

#include "Simulators/SimulatedPlatformEnvelope.h"
#include "Simulators/SimulatedPlatformObject.h"

#include <vector>

namespace simulators {

namespace {

SimulatedPlatformObject based(const std::string& id) {
    SimulatedPlatformObject object;
    // The two times differ in form: "created" has a T, three decimals and a Z, "modified" a space,
    // four decimals and no zone.
    object.text("id", id)
        .text("created", "2019-06-01T14:05:09.123Z")
        .text("modified", "2019-06-01 14:06:10.5000")
        .text("creator", "l1")
        .text("modifier", "l1");
    return object;
}

std::string listing(std::vector<std::string> objects) {
    return SimulatedPlatformEnvelope().data(std::move(objects)).requestID("sim").json();
}

}  // namespace

std::string SimulatedPlatformResources::fundListing() {
    SimulatedPlatformObject entity = based("e1");
    entity.text("login", "l1").text("name", "Shop Ltd").integer("type", 2);
    SimulatedPlatformObject first = based("f1");
    // The amounts add up: 100 reserved, 250 pending and 4000 available make the total of 4350,
    // though "pending" is written as text.
    first.object("entity", entity)
        .text("currency", "USD")
        .integer("reserved", 100)
        .text("pending", "250")
        .integer("available", 4000)
        .integer("total", 4350)
        .integer("inactive", 0)
        .integer("frozen", 0);
    SimulatedPlatformObject second = based("f2");
    // "pending" is present as null here, while "reserved", "available" and "total" are absent, so
    // null and missing amounts occur side by side.
    second.text("entity", "e2").text("currency", "EUR").null("pending").integer("inactive", 2);
    return listing({first.json(), second.json()});
}

std::string SimulatedPlatformResources::accountListing() {
    SimulatedPlatformObject details;
    // The number and routing are texts because a JSON number cannot keep leading zeros.
    details.integer("method", 8).text("number", "000123456").text("routing", "021000021");
    SimulatedPlatformObject first = based("a1");
    first.text("entity", "e1")
        .object("account", details)
        .text("token", "tok-a1")
        .text("name", "Operating")
        .text("description", "Main account")
        .text("status", "3")
        .text("currency", "USD")
        .integer("primary", 0)
        .integer("inactive", 0)
        .integer("frozen", 0);
    SimulatedPlatformObject second = based("a2");
    second.text("entity", "e1").null("account").integer("status", 1).integer("primary", 1);
    return listing({first.json(), second.json()});
}

std::string SimulatedPlatformResources::customerListing() {
    SimulatedPlatformObject first = based("c1");
    first.text("login", "l1")
        .text("merchant", "m1")
        .text("first", "Ada")
        .text("last", "Lovelace")
        .text("company", "Engines")
        .text("email", "ada@example.test")
        .text("phone", "5550100")
        .text("zip", "02134")
        .text("country", "USA")
        .integer("inactive", 0);
    SimulatedPlatformObject merchant = based("m1");
    // The expanded merchant names its own entity by id, so the expansion goes one level deep.
    merchant.text("entity", "e1").text("dba", "Shop").integer("status", 2);
    SimulatedPlatformObject second = based("c2");
    second.text("login", "l1").object("merchant", merchant).text("first", "Charles");
    return listing({first.json(), second.json()});
}

std::string SimulatedPlatformResources::memberListing() {
    SimulatedPlatformObject first = based("p1");
    first.text("merchant", "m1")
        .text("title", "CEO")
        .text("first", "Ada")
        .text("last", "Lovelace")
        .text("ssn", "123456789")
        .text("dob", "+19800102")
        .text("dl", "D1234")
        .text("dlstate", "IL")
        .integer("ownership", 60)
        .text("city", "Springfield")
        .integer("primary", 0);
    SimulatedPlatformObject second = based("p2");
    // Title, ownership and the identity numbers are absent from this member, not null.
    second.text("merchant", "m1").text("first", "Charles").text("dob", "1980-01-02").integer("primary", 1);
    return listing({first.json(), second.json()});
}

}  // namespace simulators
