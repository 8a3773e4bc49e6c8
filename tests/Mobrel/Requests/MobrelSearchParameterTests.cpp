/*
 * Pins what a search parameter keeps in its fields. Text passed as the value is percent-encoded
 * once, by the constructor, while the property name and later writes to the value field go in
 * untouched. The search functions are checked through their raw texts, in both directions, and as
 * keys of a hash set.
 */
#include "Mobrel/Requests/MobrelSearchParameter.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace mobrel {
namespace {

using Function = MobrelSearchParameter::MobrelSearchFunction;

// The constructor's encoding: characters outside the URL host set escaped with upper-case hex.
TEST(MobrelSearchParameter, Init_Values_PercentEncodedOutsideHostSet) {
    // Escaping works byte by byte, so the two UTF-8 bytes C3 A9 become %C3%A9. A percent sign is
    // itself escaped, so "100%" gives "100%25" and text that was already encoded would be encoded
    // a second time. Commas pass through, which keeps a list for the in function readable as a
    // list.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"a b", "a%20b"},
        {"100%", "100%25"},
        {"a/b?c#d", "a%2Fb%3Fc%23d"},
        {"caf\xC3\xA9", "caf%C3%A9"},
        {"open,closed,lost", "open,closed,lost"},
        {"a&b=c:d[e]", "a&b=c:d[e]"},
        {"-._~!$'()*+;", "-._~!$'()*+;"},
        {"\"<>\\^`{|}", "%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {"\r\n", "%0D%0A"},
        {"", ""},
    };
    for (const auto& [value, stored] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(MobrelSearchParameter("status", Function::in, value).parameterValue, stored);
    }
}

// The property name and a value written afterwards are stored as given.
TEST(MobrelSearchParameter, Fields_WrittenAfterInit_StoredRaw) {
    MobrelSearchParameter parameter("a b/%", Function::equals, "0");
    EXPECT_EQ(parameter.propertyName, "a b/%");
    EXPECT_EQ(parameter.searchFunction, Function::equals);
    parameter.parameterValue = "x y%";
    EXPECT_EQ(parameter.parameterValue, "x y%");
    MobrelSearchParameter copy = parameter;
    copy.parameterValue = "z";
    EXPECT_EQ(parameter.parameterValue, "x y%");
}

// Raw values: exact texts only.
TEST(MobrelSearchParameter, FunctionFromRawValue_Texts_ExactMatchOnly) {
    // The rejected texts differ from a real one by case, a missing letter or a trailing space.
    const std::pair<std::string_view, std::optional<Function::Case>> cases[] = {
        {"sort", Function::sort}, {"equals", Function::equals}, {"exact", Function::exact},
        {"less", Function::less}, {"greater", Function::greater}, {"like", Function::like},
        {"in", Function::in},     {"Equals", std::nullopt},     {"equal", std::nullopt},
        {"IN", std::nullopt},     {"", std::nullopt},           {"in ", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        const auto function = Function::fromRawValue(text);
        ASSERT_EQ(function.has_value(), expected.has_value());
        if (function) {
            EXPECT_EQ(Function::Case(*function), *expected);
            EXPECT_EQ(function->rawValue(), text);
        }
    }
    // Equal functions must hash alike: three entries with one repeat leave two.
    std::unordered_set<Function> functions{Function::in, Function::in, Function::like};
    EXPECT_EQ(functions.size(), 2u);
}

}  // namespace
}  // namespace mobrel
