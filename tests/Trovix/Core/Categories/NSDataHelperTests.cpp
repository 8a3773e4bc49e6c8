/*
 * Checks Base64 in both directions: strict vectors first, then loosely formed input for the
 * decoder, then line wrapping in the encoder. Expected bytes are written as plain text and
 * converted by one small helper.
 */
#include "Trovix/Core/Categories/NSDataHelper.h"

#include <gtest/gtest.h>

using namespace trovix;
using platform::Bytes;

namespace {
// Copies the characters without a terminating null, so "" gives empty Bytes.
Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }
}  // namespace

// RFC 4648 section 10 test vectors, both ways.
TEST(NSDataHelper, Base64_Rfc4648Vectors_RoundTrip) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        SCOPED_TRACE(encoded);
        // A line length of 0 turns wrapping off; otherwise a line feed would follow the groups.
        EXPECT_EQ(NSDataHelper::base64EncodingWithLineLength(bytesOf(plain), 0), encoded);
        EXPECT_EQ(NSDataHelper::dataWithBase64EncodedString(encoded), bytesOf(plain));
        EXPECT_EQ(NSDataHelper::initWithBase64EncodedString(encoded), bytesOf(plain));
    }
}

// Characters outside the alphabet are skipped, "=" ends the data, short last groups give partial bytes.
TEST(NSDataHelper, DataWithBase64EncodedString_LooseText_Bytes) {
    EXPECT_EQ(NSDataHelper::dataWithBase64EncodedString("Zm9v\nYmFy"), bytesOf("foobar"));
    EXPECT_EQ(NSDataHelper::dataWithBase64EncodedString(" Zm 9v\r\nYm\tFy \n"), bytesOf("foobar"));
    // The missing padding costs nothing: "Yg" holds 12 bits, enough for the one byte "b".
    EXPECT_EQ(NSDataHelper::dataWithBase64EncodedString("Zm9vYg"), bytesOf("foob"));
    EXPECT_EQ(NSDataHelper::dataWithBase64EncodedString("Zm9vYmE"), bytesOf("fooba"));
    // A single leftover character carries only six bits, less than a byte, so "Y" adds nothing.
    EXPECT_EQ(NSDataHelper::dataWithBase64EncodedString("Zm9vY"), bytesOf("foo"));
    EXPECT_EQ(NSDataHelper::dataWithBase64EncodedString("Zg==Zm8="), bytesOf("f"));
    // The two leading bytes are one UTF-8 letter; both are skipped.
    EXPECT_EQ(NSDataHelper::dataWithBase64EncodedString("\xC3\xA9Zg=="), bytesOf("f"));
    EXPECT_TRUE(NSDataHelper::dataWithBase64EncodedString("").empty());
}

// A line feed follows each group after which the line holds the line length or more.
TEST(NSDataHelper, Base64EncodingWithLineLength_Lengths_LineFeeds) {
    // With 4, each group fills its line, so even the last one is followed by a line feed.
    EXPECT_EQ(NSDataHelper::base64EncodingWithLineLength(bytesOf("foobar"), 4), "Zm9v\nYmFy\n");
    // After one group the line holds 4, below 6; after two it holds 8 and breaks. The last group,
    // at 4, gets no line feed.
    EXPECT_EQ(NSDataHelper::base64EncodingWithLineLength(bytesOf("foobarbaz"), 6), "Zm9vYmFy\nYmF6");
    EXPECT_EQ(NSDataHelper::base64EncodingWithLineLength(bytesOf("foobarbaz"), 8), "Zm9vYmFy\nYmF6");
    Bytes all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
    const std::string wrapped = NSDataHelper::base64EncodingWithLineLength(all, 76);
    // 76 is a multiple of 4, so the first break falls exactly at index 76.
    EXPECT_EQ(wrapped.substr(76, 1), "\n");
    EXPECT_EQ(NSDataHelper::dataWithBase64EncodedString(wrapped), all);
}
