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
