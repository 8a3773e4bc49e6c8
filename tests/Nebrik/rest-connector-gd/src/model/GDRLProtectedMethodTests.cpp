/*
 * Checks how a request signs itself and how the login URL is built. calcHash joins account, key,
 * date-time and secret with colons, stores the SHA-256 digest of that text in the request and
 * returns the text. The login URL carries a separate SHA-512 digest over its own values, with the
 * same date-time and secret. The tests call calcHash before they serialize, because the hash
 * record in the JSON comes from that call.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLAuthenticationRequest.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLConfigurationRequest.h"
#include "Nebrik/common/src/CoreUtil.h"
#include "Platform/Text/Date.h"
#include "Platform/Text/TimeZone.h"

#include <gtest/gtest.h>

using platform::Value;
using trovix::GDJSONModel;
using trovix::GDRLAccount;
using trovix::GDRLAuthenticationRequest;
using trovix::GDRLConfigurationRequest;

namespace {

std::shared_ptr<GDRLAccount> account4321() {
    auto account = std::make_shared<GDRLAccount>();
    account->setTerminalId(Value("4321"));
    account->setTerminalType(Value("CHP"));
    return account;
}

// Works for both request types, as they share these setters. The secret is a plain string and not
// a JSON value like the key: it goes into the digest but is never written.
template <class Request>
std::shared_ptr<Request> request4321() {
    auto request = std::make_shared<Request>();
    request->setAccount(account4321());
    request->setApiKey(Value("K1"));
    request->setSecret(std::string("s3cret"));
    return request;
}

}  // namespace

// A preset date-time is kept and signed: digest input, algorithm and digest; JSON without secrets.
TEST(GDRLProtectedMethod, CalcHash_PresetDateTime_SignsChainDateAndSecret) {
    auto request = request4321<GDRLConfigurationRequest>();
    // With a fixed time the digest is the same on every run and can be compared with a constant.
    request->setDateTime(Value("2024-05-01T14:03:22"));
    EXPECT_EQ(request->calcHash(), ":4321:CHP:K1:2024-05-01T14:03:22:s3cret");
    ASSERT_TRUE(request->hash());
    EXPECT_EQ(request->hash()->messageDigestAlgorithm(), Value("SHA_256"));
    EXPECT_EQ(request->hash()->digest(), Value("4e7f92c17938e55fc05b752ea896d5cc12917f1302eb867eb9face78f0d43028"));

    const std::string json = GDJSONModel::jsonText(Value(request->serialize()));
    EXPECT_EQ(json,
              R"({"account":{"terminalId":"4321","terminalType":"CHP"},"apiKey":"K1","dateTime":"2024-05-01T14:03:22",)"
              R"("hash":{"digest":"4e7f92c17938e55fc05b752ea896d5cc12917f1302eb867eb9face78f0d43028",)"
              R"("messageDigestAlgorithm":"SHA_256"}})");
    EXPECT_EQ(json.find("s3cret"), std::string::npos);
}

// Without a preset date-time the clock's local time is signed and sent.
TEST(GDRLProtectedMethod, CalcHash_NoDateTime_UsesClockInBothPlaces) {
    // Clock and time zone are replaced together, since the local time depends on both: 1551435630
    // seconds is 10:20:30 on 2019-03-01 in UTC.
    platform::Date::setClock([] { return platform::Date::dateWithTimeIntervalSince1970(1551435630); });
    platform::TimeZone::setDeviceTimeZone(platform::TimeZone::utc());
    auto request = request4321<GDRLAuthenticationRequest>();
    const auto input = request->calcHash();
    // Both are put back before the checks. The JSON below still shows 10:20:30, so calcHash must
    // have stored the time it signed.
    platform::TimeZone::setDeviceTimeZone(std::nullopt);
    platform::Date::setClock(nullptr);
    EXPECT_EQ(input, ":4321:CHP:K1:2019-03-01T10:20:30:s3cret");
    EXPECT_EQ(request->serialize().textOr("dateTime"), "2019-03-01T10:20:30");
    EXPECT_EQ(request->hash()->digest(), Value(trovix::CoreUtil::generateSha256(*input)));
}

// The login URL: strict query encoding, SHA-512 over unencoded values, never in the JSON.
TEST(GDRLProtectedMethod, GetRedirectUrl_LoginExample_GivesSignedEncodedUrl) {
    auto request = request4321<GDRLAuthenticationRequest>();
    request->setDateTime(Value("2024-05-01T14:03:22"));
    request->calcHash();
    request->getRedirectUrl("https://gateway.test/authentication", std::string("4321"), std::string("K1"),
                            std::string("myapp://login?x=1&y=2"));
    // The signed text has the redirection URL unencoded and, unlike the request's own chain, no
    // terminal type.
    const std::string digest =
        GDRLAuthenticationRequest::sha512(":4321:K1:myapp://login?x=1&y=2:2024-05-01T14:03:22:s3cret");
    // SHA-512 gives 64 bytes, which is 128 hex digits.
    EXPECT_EQ(digest.size(), 128u);
    EXPECT_EQ(digest.substr(0, 8), "5e29c308");
    EXPECT_EQ(digest.substr(120), "73d3ee47");
    // The target has its own query, so its ? = and & are encoded; otherwise "y=2" would be read as
    // a parameter of the outer URL. The colons of the date-time are encoded too.
    EXPECT_EQ(request->redirectURL(),
              "https://gateway.test/authentication?terminalId=4321&authenticationRequestKey=K1&redirectionURL="
              "myapp%3A%2F%2Flogin%3Fx%3D1%26y%3D2&dateTime=2024-05-01T14%3A03%3A22&messageDigestAlgorithm=SHA_512"
              "&digest=" + digest);
    EXPECT_EQ(GDJSONModel::jsonText(Value(request->serialize())).find("authentication?"), std::string::npos);

    // A base address that already has a query is continued with & and not a second ?. The #
    // becomes %23, as it would otherwise start a fragment and cut off the digest.
    request->getRedirectUrl("https://gateway.test/auth?lang=en", std::string("4321"), std::string("K1"),
                            std::string("a#b"));
    // rfind with position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(request->redirectURL()->rfind("https://gateway.test/auth?lang=en&terminalId=4321&", 0), 0u);
    EXPECT_NE(request->redirectURL()->find("redirectionURL=a%23b&"), std::string::npos);
}

// Reading a signed request takes the account and key only.
TEST(GDRLStandardRequest, Deserialize_SignedJson_ReadsAccountAndKey) {
    GDRLConfigurationRequest request;
    request.initWithJSONString(R"({"account":{"terminalId":"9"},"apiKey":"K","dateTime":"d"})");
    ASSERT_TRUE(request.account());
    EXPECT_EQ(request.account()->terminalId(), Value("9"));
    EXPECT_EQ(request.apiKey(), Value("K"));
    // The text does have a date-time, so the unset field shows that reading skips it.
    EXPECT_FALSE(request.dateTime());
}
