#include "Platform/Records/PercentEncoding.h"

#include <gtest/gtest.h>

// Every byte outside the unreserved set is encoded with upper-case hex, and decodes back.
TEST(PercentEncoding, Encode_ReservedAndUtf8Bytes_UpperHexAndRoundTrip) {
    const std::pair<const char*, const char*> cases[] = {
        {"aZ09-._~", "aZ09-._~"}, {"a b+c", "a%20b%2Bc"}, {"&=#?/:", "%26%3D%23%3F%2F%3A"},
        {"\xC3\xA9", "%C3%A9"},   {"", ""}};
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(platform::percentEncodeQueryComponent(plain), encoded);
        EXPECT_EQ(platform::percentEncodePathSegment(plain), encoded);
        EXPECT_EQ(platform::percentDecode(encoded), std::string(plain));
    }
}

// A "%" without two hex digits is refused; lower-case hex and "+" decode as they are.
TEST(PercentEncoding, Decode_MalformedEscape_GivesNothing) {
    for (const char* bad : {"%", "%4", "a%G1", "%%"}) EXPECT_FALSE(platform::percentDecode(bad)) << bad;
    EXPECT_EQ(platform::percentDecode("%2f+x"), "/+x");
}
