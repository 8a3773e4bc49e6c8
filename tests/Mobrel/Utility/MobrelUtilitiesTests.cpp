#include "Mobrel/Utility/MobrelUtilities.h"

#include <gtest/gtest.h>

namespace mobrel {
namespace {

platform::Bytes bytes(std::string_view text) { return platform::Bytes(text.begin(), text.end()); }

// Merging: the second map's entries win, names compared exactly; an empty second map changes nothing.
TEST(MobrelUtilities, ConcatDictionaries_Maps_SecondWinsExactNames) {
    MobrelUtilities::StringMap first{{"Content-Type", "text/json"}, {"APIKEY", "k"}};
    const MobrelUtilities::StringMap original = first;
    EXPECT_EQ(&MobrelUtilities::concatDictionaries(first, {}), &first);
    EXPECT_EQ(first, original);

    MobrelUtilities::concatDictionaries(first, {{"Content-Type", "X"}, {"content-type", "y"}, {"SEARCH", "a=1"}});
    EXPECT_EQ(first, (MobrelUtilities::StringMap{
                         {"Content-Type", "X"}, {"content-type", "y"}, {"APIKEY", "k"}, {"SEARCH", "a=1"}}));
}

// JSON is written back indented; bytes that are not JSON return normally.
TEST(MobrelUtilities, PrettyPrintJSON_JsonAndGarbage_ReturnsNormally) {
    EXPECT_EQ(MobrelUtilities::prettyPrintJSON(bytes(R"({"a":[1,{"b":"c"}]})")),
              "{\n    \"a\": [\n        1,\n        {\n            \"b\": \"c\"\n        }\n    ]\n}");
    EXPECT_EQ(MobrelUtilities::prettyPrintJSON(bytes("7")), "7");
    // The last one: a text that is not UTF-8 makes the JSON invalid.
    for (const std::string_view garbage : {"", "{", "not json", "{\"a\":}", "\xFF\xFE", "[\"\xC3\"]"}) {
        SCOPED_TRACE(garbage);
        EXPECT_EQ(MobrelUtilities::prettyPrintJSON(bytes(garbage)), "");
    }
}

}  // namespace
}  // namespace mobrel

namespace mobrel {
namespace {

// The URL check before a request is sent: the generic syntax, brackets in the query, no fragment.
TEST(MobrelUtilities, IsValidRequestURL_Texts_FormsOrNot) {
    const std::pair<const char*, bool> cases[] = {
        {"https://api.example.test/logins", true},
        {"https://localhost:8443/txns/T-1_a.b~c", true},
        {"https://api.example.test/txns?expand[payment][fortxn][]&page[limit]=10&", true},
        {"https://api.example.test/logins/%41%7e", true},
        {"https://[::1]:8443/logins", true},
        {"https://test-/logins", true},
        {"https://api.example.test", true},
        {"https:///logins", false},                        // no host
        {"https://api.example.test/log ins", false},       // a blank
        {"https://api.example.test/logins/a%zz", false},   // a bad escape
        {"https://api.example.test/logins/a%4", false},
        {"https://api.example.test/logins#top", false},    // a fragment
        {"https://api.example.test/lo[gins", false},       // brackets outside the query
        {"https://api.exa mple.test/logins", false},
        {"https://api.example.test:84x3/logins", false},
        {"https://api.example.test/l\xc3\xa9", false},      // not ASCII
        {"https://api.example.test/a\nb", false},
        {"api.example.test/logins", false},                // no scheme
        {"https:/api.example.test/logins", false},
        {"", false},
    };
    for (const auto& [url, valid] : cases) EXPECT_EQ(MobrelUtilities::isValidRequestURL(url), valid) << url;
}

}  // namespace
}  // namespace mobrel
