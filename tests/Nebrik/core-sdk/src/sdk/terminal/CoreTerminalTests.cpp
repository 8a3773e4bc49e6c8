/*
 * Builds terminals through each initialiser and checks which fields are filled, then checks the
 * gateway addresses derived from the base URL and the property dump made by NSObjectHelper. The
 * terminal is plain state: the URL builders read whatever setUrl stored last, so the address can
 * be changed between calls. The dump test ties reading by name to secrecy, since a property that
 * cannot be read by name must not turn up in the dump either.
 */
#include "Nebrik/core-sdk/src/sdk/terminal/CoreTerminal.h"

#include "Trovix/Core/Categories/NSObjectHelper.h"

#include <gtest/gtest.h>

using trovix::CoreTerminal;

// The three initialisers set their fields and leave the rest empty.
TEST(CoreTerminal, Initialisers_GivenFields_SetOnlyThose) {
    CoreTerminal full(std::string("T1"), std::string("s3cr3t"), 51, std::string("CHP"), std::string("tok"));
    EXPECT_EQ(full.terminalId(), "T1");
    EXPECT_EQ(full.secret(), "s3cr3t");
    EXPECT_EQ(full.currency(), 51);
    EXPECT_EQ(full.terminalType(), "CHP");
    EXPECT_EQ(full.token(), "tok");
    EXPECT_FALSE(full.url());
    EXPECT_FALSE(full.requiresTokenForRefunds());
    EXPECT_FALSE(full.isvToken());
    EXPECT_FALSE(full.offlineSdkMode());
    EXPECT_EQ(full.getMode(), 0);

    CoreTerminal noToken(std::string("T2"), std::string("k"), 18, std::string("INTERNET"));
    EXPECT_EQ(noToken.currency(), 18);
    EXPECT_EQ(noToken.terminalType(), "INTERNET");
    EXPECT_FALSE(noToken.token());

    // Without a currency argument the field reads 0, a plain number and not an empty optional.
    CoreTerminal noCurrency(std::string("T3"), std::string("k"), std::string("CHP"));
    EXPECT_EQ(noCurrency.currency(), 0);
    EXPECT_FALSE(noCurrency.token());
    EXPECT_EQ(noCurrency.terminalId(), "T3");
}

// The base URL is used as given: a trailing "/" gives a double slash.
TEST(CoreTerminal, UrlBuilders_BaseUrl_PrependedAsGiven) {
    CoreTerminal t;
    t.setUrl(std::string("https://gw.example/api"));
    EXPECT_EQ(t.getTerminalURL(), "https://gw.example/api/terminal/");
    EXPECT_EQ(t.getAuthorizationURL(), "https://gw.example/api/authentication");
    EXPECT_EQ(t.getDrosselSaleUrl(), "https://gw.example/api/qsapi/3.8/");
    EXPECT_EQ(t.getDrosselReportingUrl(), "https://gw.example/api/rsapi/3.8/");
    t.setUrl(std::string("https://gw.example/"));
    EXPECT_EQ(t.getTerminalURL(), "https://gw.example//terminal/");
    EXPECT_EQ(t.getAuthorizationURL(), "https://gw.example//authentication");
    EXPECT_EQ(t.getDrosselSaleUrl(), "https://gw.example//qsapi/3.8/");
    EXPECT_EQ(t.getDrosselReportingUrl(), "https://gw.example//rsapi/3.8/");
}

// The secrets cannot be read by name, so a property dump never shows them.
TEST(CoreTerminal, PropertyDump_Secrets_LeftOut) {
    CoreTerminal t(std::string("T1"), std::string("s3cr3t"), 51, std::string("CHP"), std::string("tok3n"));
    t.setIsvToken(std::string("isv-t0ken"));
    t.setMode(2);
    const auto dump = trovix::NSObjectHelper::convertToDict(t);
    EXPECT_EQ(dump.textOr("terminalId"), "T1");
    // The fallback of -1 differs from the mode set above, so a missing key cannot pass as 2.
    EXPECT_EQ(dump.signedInteger("mode").valueOr(-1), 2);
    for (const char* key : {"secret", "token", "isvToken"}) EXPECT_FALSE(dump.contains(key)) << key;
    // Checking key names alone would miss a secret exported under another name, so the text values
    // are searched too.
    for (const auto& [key, value] : dump) {
        if (const std::string* text = value.ifText()) {
            EXPECT_EQ(text->find("s3cr3t"), std::string::npos);
            EXPECT_EQ(text->find("t0k"), std::string::npos);
        }
    }
    EXPECT_TRUE(t.valueForKey("secret").isNull());
}
