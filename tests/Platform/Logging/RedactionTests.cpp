/*
 * Feeds texts, key names and one nested record to the static Redaction functions and compares each
 * answer with an exact expected value. The tests go from plain text to key names to a record,
 * where the two meet: a key judged secret loses its value, while other texts and bytes go through
 * the masking of plain text. The tests share no state, so they can run in any order.
 */
#include "Platform/Logging/Redaction.h"

#include <gtest/gtest.h>

using namespace platform;

// Every masking rule, its boundaries, and the texts that must pass unchanged.
TEST(Redaction, RedactText_Table_MasksExactlyTheDocumentedForms) {
    // Each pair is an input and the whole text expected back, so masking too much fails just as
    // masking too little does. Digits are counted without their separators: a 13-digit number
    // keeps 6 and 4 and shows 3 stars, a 19-digit one shows 9.
    const std::pair<const char*, const char*> cases[] = {
        // card numbers: first 6 and last 4 kept, separators kept
        {"card 4111111111111111 ok", "card 411111******1111 ok"},
        {"4111 1111 1111 1111", "4111 11** **** 1111"},
        {"4111-1111-1111-1111", "4111-11**-****-1111"},
        {"4222222222222", "422222***2222"},                // 13 digits
        {"6011000990139424123", "601100*********4123"},    // 19 digits
        {"123456789012", "123456789012"},                  // 12 digits: not a card number
        {"12345678901234567890", "[REDACTED]"},            // 20 digits
        {"(4111111111111111)", "(411111******1111)"},
        // track data
        {"%B4111111111111111^DOE/JOHN Q^25121010000000000000? end", "[REDACTED TRACK] end"},
        {"B4111111111111111^DOE/JOHN^2512101", "[REDACTED TRACK]"},
        {";4111111111111111=25121010000000000000?", "[REDACTED TRACK]"},
        {"read 4111111111111111=2512101 done", "read [REDACTED TRACK] done"},
        {"4761739001010010D22122011143804400000F", "[REDACTED TRACK]"},
        // values of secret names
        {"password=hunter2&user=bob", "password=***&user=bob"},
        {"{\"sessionKey\":\"abc def\",\"amount\":\"1.00\"}", "{\"sessionKey\":\"***\",\"amount\":\"1.00\"}"},
        {"PIN: 1234", "PIN: ***"},
        {"terminalKey = 0123", "terminalKey = ***"},
        {"ksn:FFFF9876543210E00001", "ksn:***"},
        {"APIKEY: abc-123, next", "APIKEY: ***, next"},
        {"token='x y'", "token='***'"},
        {"secret: {\"a\":1}", "secret: {\"a\":1}"},  // nested records are left to the other rules
        {"shipping: 5", "shipping: 5"},
        {"company=ACME", "company=ACME"},
        // hex runs
        {"key 0123456789ABCDEFFEDCBA9876543210 done", "key [REDACTED] done"},
        {"0x0123456789abcdef", "0x[REDACTED]"},
        {"frame 02 00 1A 41 11 11 11 11 11 AB CD", "frame [REDACTED]"},
        {"deadbeef", "deadbeef"},                            // short
        {"0123456789ABCDE", "0123456789ABCDE"},              // 15 hex digits
        // what must pass unchanged
        {"2024/05/01 14:03:22:517 TrovixEndpoint 40: -----> Not Implemented.",
         "2024/05/01 14:03:22:517 TrovixEndpoint 40: -----> Not Implemented."},
        {"amount 12.34 USD", "amount 12.34 USD"},
        {"Zahlung \xC3\xBC" "ber 10,00 \xE2\x82\xAC", "Zahlung \xC3\xBC" "ber 10,00 \xE2\x82\xAC"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) {
        // Every row is checked by the same line below, so the trace is what tells which input
        // failed.
        SCOPED_TRACE(in);
        EXPECT_EQ(Redaction::redactText(in), out);
    }
}

// Names that carry secrets are recognised in any case and style; look-alikes are not.
TEST(Redaction, IsSecretKey_Table_MatchesSecretNamesOnly) {
    // Some look-alikes hold a secret name inside a longer word, as "pin" in "shipping" and
    // "spinner" or "pan" in "company" and "panel", so a plain substring search would fail here. In
    // "userPin" a capital marks where the secret word starts, and in "store_passwd" an underscore
    // does.
    const std::pair<const char*, bool> cases[] = {
        {"terminalKey", true},     {"APIKEY", true},      {"SESSIONKEY", true},   {"password", true},
        {"userPin", true},         {"PINBlock", true},    {"encPINBlock", true},  {"PAN", true},
        {"maskedPan", true},       {"cvv2", true},        {"track2Data", true},   {"KSN", true},
        {"authenticationToken", true}, {"store_passwd", true}, {"pin", true},
        {"shipping", false},       {"company", false},    {"amount", false},      {"userName", false},
        {"spinner", false},        {"currency", false},   {"panel", false},       {"", false},
    };
    for (const auto& [name, secret] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Redaction::isSecretKey(name), secret);
    }
}

// Records: secret keys lose their values whatever their kind; texts and bytes elsewhere are redacted.
TEST(Redaction, RedactDictionary_NestedRecord_SecretsMaskedOthersRedacted) {
    // Secret keys appear at the top level and inside "inner", and card numbers under a harmless
    // key and inside a list, so the redaction has to descend into both kinds of container.
    Dictionary record{
        {"terminalKey", Bytes{1, 2, 3}},
        {"amount", "10.00"},
        {"note", "card 4111111111111111"},
        {"inner", Dictionary{{"pin", 1234}, {"count", 2}}},
        {"list", Array{"4111111111111111", 7}},
        {"raw", Bytes{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}},
        {"short", Bytes{0xAB, 0xCD}},
        {"flag", true},
    };
    Dictionary out = Redaction::redactDictionary(record);
    EXPECT_EQ(out.textOr("terminalKey"), "***");
    EXPECT_EQ(out.textOr("amount"), "10.00");
    EXPECT_EQ(out.textOr("note"), "card 411111******1111");
    // The integer 1234 comes back as the text "***": masking changes the kind of the value, while
    // the sibling "count" stays an integer.
    EXPECT_EQ(out.dictionary("inner").value().textOr("pin"), "***");
    EXPECT_EQ(out.dictionary("inner").value().signedInteger("count").value(), 2);
    EXPECT_EQ(*out.array("list").value()[0].ifText(), "411111******1111");
    // Bytes are judged by their hex text. Eight bytes give 16 digits, enough to count as a hex
    // run, while the two bytes of "short" give only 4 and come back readable as "ABCD".
    EXPECT_EQ(out.textOr("raw"), "[REDACTED]");
    EXPECT_EQ(out.textOr("short"), "ABCD");
    EXPECT_TRUE(out.boolean("flag").value());
}
