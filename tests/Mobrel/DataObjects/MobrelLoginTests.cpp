// The login resource: its members, its own "lastLogin" form and its
// reference to another login.
#include "Mobrel/DataObjects/MobrelLogin.h"
#include "Mobrel/DataObjects/MobrelSampleModelObject.h"

#include "Simulators/SimulatedPlatformObject.h"

#include "tests/Mobrel/MobrelTestSupport.h"

#include <nlohmann/json.hpp>

namespace mobrel {
namespace {

using simulators::SimulatedPlatformObject;

// The expected times in these tests are Berlin clock times, so they hold only while dates are read
// and written in that zone.
class MobrelLoginTest : public testing::PinnedDeviceTest {};

// Every member read by its kind.
TEST_F(MobrelLoginTest, InitFrom_FullLogin_EveryMember) {
    SimulatedPlatformObject object = SimulatedPlatformObject::login("L1");
    // The order has to match the list of getters below, since the two are compared by position.
    const char* texts[] = {"username", "password", "first", "middle", "last", "email", "fax", "phone", "country",
                           "zip", "state", "city", "address1", "address2", "division"};
    // Each value contains its own key, so two members read from each other's keys would show as a
    // mismatch.
    for (const char* key : texts) object.text(key, std::string("v-") + key);
    // These are added to what the simulated login already carries. The confirmed and inactive
    // flags, the parent login and both base dates checked below are not set in this test and come
    // from there.
    object.text("lastLogin", "2019-05-01 13:45:00").integer("roles", 12).integer("frozen", 3);
    const auto login = decode<MobrelLogin>(object.json()).value;
    ASSERT_TRUE(login);
    const std::optional<std::string> got[] = {login->username(), login->password(), login->first(), login->middle(),
                                              login->last(),     login->email(),    login->fax(),   login->phone(),
                                              login->country(),  login->zip(),      login->state(), login->city(),
                                              login->address1(), login->address2(), login->division()};
    for (std::size_t i = 0; i < std::size(texts); ++i) EXPECT_EQ(got[i], std::string("v-") + texts[i]);
    EXPECT_EQ(login->roles(), 12);
    EXPECT_EQ(login->confirmed(), true);
    EXPECT_EQ(login->inactive(), false);
    // The flag was sent as 3, and a number above zero is true.
    EXPECT_EQ(login->frozen(), true);
    EXPECT_EQ(login->login()->id(), "parent-L1");
    EXPECT_EQ(login->id(), "L1");
    EXPECT_EQ(login->created(), platform::Date(1554193800.25));
    EXPECT_EQ(login->modified(), platform::Date(1554284710.0));
    // 13:45 in Berlin in summer.
    EXPECT_EQ(login->lastLogin(), platform::Date(testing::berlinSummer(1556718300.0)));
}

// "confirmed", "lastLogin" and "login" in their forms: read, absent or failing the login.
TEST_F(MobrelLoginTest, InitFrom_MemberForms_ReadAbsentOrFail) {
    struct Case {
        const char* key;
        const char* json;
        bool reads;
        std::function<void(const MobrelLogin&)> check;
    };
    // Builds the check for one expected value. It is captured by copy because the returned
    // function runs long after this call has ended.
    const auto confirmed = [](std::optional<bool> expected) {
        return [expected](const MobrelLogin& l) { EXPECT_EQ(l.confirmed(), expected); };
    };
    // An empty expectation means that the login reads but has no date, which is how a text in the
    // wrong form ends. A number is no text and fails the login instead.
    const auto lastLogin = [](std::optional<double> expected) {
        return [expected](const MobrelLogin& l) {
            EXPECT_EQ(l.lastLogin(), expected ? std::optional(platform::Date(*expected)) : std::nullopt);
        };
    };
    // A login refers to another login, and an expanded one has to carry that reference too. This
    // one does not, so the outer login fails. A bare id ends the chain, because nothing further is
    // read from it.
    const std::string withoutLogin = SimulatedPlatformObject::login("P1").remove("login").json();
    // Zero and below is false and above zero is true, but neither JSON booleans nor the text "1"
    // are taken as a flag. The last login reads only as date, space and time without a fraction or
    // zone.
    const Case cases[] = {
        {"confirmed", "0", true, confirmed(false)},
        {"confirmed", "1", true, confirmed(true)},
        {"confirmed", "7", true, confirmed(true)},
        {"confirmed", "-3", true, confirmed(false)},
        {"confirmed", "null", true, confirmed(std::nullopt)},
        {"confirmed", "true", false, {}},
        {"confirmed", "false", false, {}},
        {"confirmed", "\"1\"", false, {}},
        {"lastLogin", "\"2019-05-01 13:45:00\"", true, lastLogin(testing::berlinSummer(1556718300.0))},
        {"lastLogin", "\"2019-05-01T13:45:00Z\"", true, lastLogin(std::nullopt)},
        {"lastLogin", "\"2019-05-01 13:45:00.0000\"", true, lastLogin(std::nullopt)},
        {"lastLogin", "\"junk\"", true, lastLogin(std::nullopt)},
        {"lastLogin", "null", true, lastLogin(std::nullopt)},
        {"lastLogin", "1556718300", false, {}},
        {"login", "\"abc\"", true, [](const MobrelLogin& l) {
             // A reference made from a text has the id alone: neither its own members nor the base
             // ones are filled.
             EXPECT_EQ(l.login()->id(), "abc");
             EXPECT_FALSE(l.login()->username() || l.login()->creator());
         }},
        {"login", withoutLogin.c_str(), false, {}},
        {"login", "null", false, {}},
        {"login", "5", false, {}},
        {"roles", "2.5", false, {}},
        {"username", "7", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.json);
        // raw replaces the member in an otherwise complete login. Each case here has a JSON text,
        // so the missing key is tested separately after the loop.
        const auto decoded = decode<MobrelLogin>(SimulatedPlatformObject::login("L1").raw(c.key, c.json).json());
        ASSERT_EQ(decoded.value != nullptr, c.reads);
        if (c.reads) c.check(*decoded.value);
    }
    // A login without "login" at all fails.
    EXPECT_FALSE(decode<MobrelLogin>(SimulatedPlatformObject::login("L1").remove("login").json()).value);
}

// An expanded login that fails its own reading fails the record that refers to it.
TEST_F(MobrelLoginTest, InitFrom_ExpandedLoginWithoutLogin_ReferrerFails) {
    const auto bad = SimulatedPlatformObject::login("C1").remove("login");
    // The later object replaces the text "x" under the same key, so creator is the only member
    // that can fail.
    const auto referrer = SimulatedPlatformObject().text("creator", "x").text("modifier", "y").object("creator", bad);
    const auto decoded = decode<MobrelSampleModelObject>(referrer.json());
    EXPECT_FALSE(decoded.value);
    ASSERT_TRUE(decoded.error);
    // The second read's failure: the member is no text.
    EXPECT_EQ(decoded.error->kind(), MobrelDecodingError::Kind::typeMismatch);
    // The reference is tried as an object first and then as a text. Both fail, and the error that
    // remains is the text's, so it speaks of a String and not of the login missing inside.
    EXPECT_EQ(decoded.error->context().debugDescription, "Expected to decode String but found a dictionary instead.");
    // Checked before the path is indexed. One element means that the path ends at creator and does
    // not lead into the expanded object.
    ASSERT_EQ(decoded.error->context().codingPath.size(), 1u);
    EXPECT_EQ(decoded.error->context().codingPath[0].description(), "creator");
}

// Written: the own members only, "lastLogin" with four fraction digits, which reading does not take back.
TEST_F(MobrelLoginTest, Encode_WithLastLogin_FourDigitsNotReadBack) {
    MobrelLogin login("L1");
    // The fraction .125 has an exact binary value, so the four digits .1250 below do not depend on
    // rounding.
    login.setLastLogin(platform::Date(testing::berlinSummer(1556718300.125)));
    login.setPassword("pw");
    login.setConfirmed(true);
    login.setInactive(false);
    login.setRoles(3);
    // Only the id of this login is written, so it needs no other members.
    login.setLogin(std::make_shared<MobrelLogin>("P1"));
    const std::string body = encode(login);
    const auto json = nlohmann::json::parse(body);
    EXPECT_EQ(json["lastLogin"], "2019-05-01 13:45:00.1250");
    EXPECT_EQ(json["password"], "pw");
    EXPECT_EQ(json["confirmed"], 1);
    EXPECT_EQ(json["inactive"], 0);
    // Not set, so it has no key, unlike inactive, which was set to false and is written as 0.
    EXPECT_FALSE(json.contains("frozen"));
    EXPECT_EQ(json["roles"], 3);
    EXPECT_EQ(json["login"], "P1");
    // Only the password was set among the texts, so the count also shows that the other fourteen
    // are written without a value.
    EXPECT_EQ(json.size(), 20u);  // login, lastLogin, 15 texts, roles and two flags; no base members

    // The written body has no creator or modifier. They are added to a copy so that their absence
    // is not what fails the reading, and the missing date is then the only loss looked for.
    auto withBase = json;
    withBase["creator"] = "C1";
    withBase["modifier"] = "M1";
    const auto back = decode<MobrelLogin>(withBase.dump()).value;
    ASSERT_TRUE(back);
    // The fraction digits make this a form that reading does not know. The date is dropped and the
    // login still reads, as the password below confirms.
    EXPECT_FALSE(back->lastLogin());
    EXPECT_EQ(back->password(), "pw");
}

}  // namespace
}  // namespace mobrel
