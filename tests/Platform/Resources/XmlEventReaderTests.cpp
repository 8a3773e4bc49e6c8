#include "Platform/Resources/XmlEventReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

// Writes every event as one line: "<name k=v", "text:run", ">name".
struct Recorder : XmlEventReaderDelegate {
    std::vector<std::string> events;
    void didStartElement(const std::string& name, const XmlAttributes& attributes) override {
        std::string e = "<" + name;
        for (const auto& [k, v] : attributes) e += " " + k + "=" + v;
        events.push_back(e);
    }
    void foundCharacters(const std::string& run) override { events.push_back("text:" + run); }
    void didEndElement(const std::string& name) override { events.push_back(">" + name); }
};

}  // namespace

// Elements, attributes and text arrive in document order, line breaks inside a run merged.
TEST(XmlEventReader, Parse_TextWithLineBreaks_OneRunBetweenTags) {
    Recorder r;
    ASSERT_TRUE(XmlEventReader::parse("<r><s name=\"a\" x='1'>\n  tok\r\n  en\n</s></r>", r));
    const std::vector<std::string> expected{"<r", "<s name=a x=1", "text:\n  tok\n  en\n", ">s", ">r"};
    EXPECT_EQ(r.events, expected);
}

// References and comments are markup: they end the run before them.
TEST(XmlEventReader, Parse_ReferencesAndComments_SplitRuns) {
    Recorder r;
    ASSERT_TRUE(XmlEventReader::parse("<r>a&amp;b&#65;c<!-- x -->d</r>", r));
    const std::vector<std::string> expected{"<r", "text:a", "text:&", "text:b", "text:A", "text:c", "text:d", ">r"};
    EXPECT_EQ(r.events, expected);
}

// Malformed input, a DTD or an entity declaration fail with an error text.
TEST(XmlEventReader, Parse_MalformedOrDoctype_FailsWithError) {
    const char* cases[] = {
        "<r><s></r>",
        "",
        "<!DOCTYPE r [<!ENTITY e \"boom\">]><r>&e;</r>",
        "<!DOCTYPE r SYSTEM \"file:///etc/passwd\"><r/>",
        "<r>&undefined;</r>",
    };
    for (const char* xml : cases) {
        SCOPED_TRACE(xml);
        Recorder r;
        std::string error;
        EXPECT_FALSE(XmlEventReader::parse(xml, r, &error));
        EXPECT_FALSE(error.empty());
        for (const auto& e : r.events) EXPECT_EQ(e.find("boom"), std::string::npos);
    }
}

// A missing file fails without events.
TEST(XmlEventReader, ParseFile_MissingFile_Fails) {
    Recorder r;
    std::string error;
    EXPECT_FALSE(XmlEventReader::parseFile("/nonexistent/payconfig.xml", r, &error));
    EXPECT_TRUE(r.events.empty());
    EXPECT_FALSE(error.empty());
}
