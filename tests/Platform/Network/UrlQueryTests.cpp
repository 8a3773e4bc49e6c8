#include "Platform/Network/UrlQuery.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using platform::UrlQuery;

namespace {

struct QueryCase {
    const char* url;
    std::vector<std::string> variables;
};

struct ValueCase {
    const char* url;
    const char* name;
    std::optional<std::string> value;
};

}  // namespace

// The query is everything after the first "?", cut at "&" with empty segments dropped; nothing before the "?"
// and nothing inside a segment is changed.
TEST(UrlQuery, Variables_Addresses_SegmentsInOrder) {
    const std::vector<QueryCase> cases = {
        {"myapp://login", {}},
        {"myapp://login?", {}},
        {"", {}},
        {"?a=1", {"a=1"}},
        {"https://h.example/p?a=1&&b=2&", {"a=1", "b=2"}},
        {"myapp://login?&&&", {}},
        {"myapp://x?next=/p?q=1&c", {"next=/p?q=1", "c"}},
        {"myapp://x?message=Bad+card%20read", {"message=Bad+card%20read"}},
        {"https://h.example/a&b=1?c=2", {"c=2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(UrlQuery(c.url).variables(), c.variables);
    }
}

// A value is the text after "name=" of the first segment that has one; a bare name, an empty value, a longer
// name or a name that only ends the same way read as absent.
TEST(UrlQuery, ValueForVariable_Names_FirstNonEmptyValue) {
    const std::vector<ValueCase> cases = {
        {"myapp://login?isError=true&message=Bad+card", "message", "Bad+card"},
        {"myapp://login?message=first&message=second", "message", "first"},
        {"myapp://login?token=&token=later", "token", "later"},
        {"myapp://login?token=", "token", std::nullopt},
        {"myapp://login?token", "token", std::nullopt},
        {"myapp://login?tokenID=7", "token", std::nullopt},
        {"myapp://login?xtoken=7", "token", std::nullopt},
        {"myapp://login?a=b=c", "a", "b=c"},
        {"myapp://login", "a", std::nullopt},
        {"myapp://login?a=1", "", std::nullopt},
        {"myapp://login?=1", "", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " / " + c.name);
        EXPECT_EQ(UrlQuery(c.url).valueForVariable(c.name), c.value);
    }
}
