/*
 * Checks the parser for quoted key and value entries, which turns a whole text into a table or
 * answers nothing with an error message. One test covers the accepted syntax, one a text without
 * entries, and one the refusals.
 */
#include "Platform/Resources/StringTable.h"

#include <gtest/gtest.h>

using namespace platform;

// Comments, blanks, every escape, line breaks inside quotes and repeated keys read as documented.
TEST(StringTable, Parse_FullFormat_EntriesAsDocumented) {
    const std::string text =
        "\xEF\xBB\xBF/* header\n   comment */\n"
        "// line comment\n"
        "\"plain\" = \"Hello\";\n"
        "\"escapes\"=\"q\\\" a\\' b\\\\ n\\n t\\t r\\r\";\n"
        "  \"unicode\" /* between */ = \"\\u00FC \\U20AC \\uD83D\\uDE00\" ;\n"
        "\"multi\" = \"line one\nline two\";\n"
        "\"raw utf8\" = \"\xC3\xBC\";\n"
        "\"empty\" = \"\";\n"
        "\"plain\" = \"Hello again\";\n";
    std::string error;
    auto table = StringTable::parse(text, &error);
    ASSERT_TRUE(table) << error;
    // Seven entries give six keys because "plain" occurs twice, and the later value wins.
    EXPECT_EQ(table->size(), 6u);
    EXPECT_EQ(table->at("plain"), "Hello again");
    EXPECT_EQ(table->at("escapes"), "q\" a' b\\ n\n t\t r\r");
    // The pair D83D DE00 joins into one character: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600,
    // written in UTF-8 as F0 9F 98 80.
    EXPECT_EQ(table->at("unicode"), "\xC3\xBC \xE2\x82\xAC \xF0\x9F\x98\x80");
    EXPECT_EQ(table->at("multi"), "line one\nline two");
    EXPECT_EQ(table->at("raw utf8"), "\xC3\xBC");
    EXPECT_EQ(table->at("empty"), "");
}

// An empty file or one with comments only is an empty table.
TEST(StringTable, Parse_CommentsOnly_EmptyTable) {
    auto table = StringTable::parse("/* nothing */\n// here\n");
    // No entries is still success, so the result must hold a table.
    ASSERT_TRUE(table);
    EXPECT_TRUE(table->empty());
}

// Any flaw makes the whole file unreadable, with the line named in the error.
TEST(StringTable, Parse_Malformed_FailsWithLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"\"a\" = \"b\"\n\"c\" = \"d\";", "line 2"},
        {"\"a\" = \"b\\x\";", "unknown escape"},
        {"\"a\" = \"b;", "unclosed quote"},
        {"/* open", "unclosed comment"},
        {"a = \"b\";", "double quotes"},
        {"\"a\" \"b\";", "expected '='"},
        {"\"a\" = \"\\uD83D\";", "surrogate"},
        {"\"a\" = \"\\uDE00\";", "surrogate"},
        {"\"a\" = \"\\u12\";", "\\u"},
        {"\"a\" = \"b\";\n\"c\" = \"caf\xE9\";", "not valid UTF-8 at line 2"},
        {"\"\xED\xA0\x80\" = \"b\";", "not valid UTF-8 at line 1"},
        {"/* \xFF */ \"a\" = \"b\";", "not valid UTF-8"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_FALSE(StringTable::parse(text, &error));
        EXPECT_NE(error.find(expected), std::string::npos) << error;
    }
}
