// Values escaped for a string literal reach the page's fields as they were,
// run in the scripted web view's interpreter.
#include "Platform/WebView/JavaScriptStringLiteral.h"

#include "Platform/Dispatch/Fake/VirtualScheduler.h"
#include "Platform/WebView/Fake/ScriptedWebView.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using namespace std::chrono_literals;

// Every character that could end a literal or change the script, in both values of a three-statement fill script.
TEST(JavaScriptStringLiteral, Content_HostileValues_ReachFieldsCharacterForCharacter) {
    auto scheduler = VirtualScheduler::install();
    struct Case {
        std::string value;
        std::string arrives;  // what the field holds afterwards
    };
    // The value with a NUL gives its length, 10, since a string built from the bare literal would
    // stop after "nul". In the malformed case each bad byte becomes its own U+FFFD: three for FF
    // C0 AF, three more for the encoded surrogate ED A0 80.
    const Case cases[] = {
        {"O'Brien", "O'Brien"},
        {"back\\slash\\", "back\\slash\\"},
        {"line\nbreak\r\n", "line\nbreak\r\n"},
        {"sep\u2028par\u2029", "sep\u2028par\u2029"},
        {"tab\t \"quoted\"", "tab\t \"quoted\""},
        {std::string("nul\0bell\a\x7F", 10), std::string("nul\0bell\a\x7F", 10)},
        {"\\'; document.forms[0].elements['other'].value = 'injected'; '", "\\'; document.forms[0].elements['other'].value = 'injected'; '"},
        {"</script><!-- caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "</script><!-- caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"bad \xFF\xC0\xAF \xED\xA0\x80 end", "bad \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD end"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // A new view for each case keeps the submission count at one and the fields at their
        // starting values.
        auto view = std::make_shared<ScriptedWebView>();
        view->addPage({"<html></html>",
                       ScriptedForm{"https://login.example/Submit", {{"username", ""}, {"password", ""}, {"other", "kept"}}}});
        view->load("https://login.example/Login");
        // The page arrives only after a load delay; until then there is no form for the script to
        // fill.
        scheduler->runFor(1s);
        // The value under test comes first, so one that broke out of its literal would disturb the
        // statements after it. A trailing backslash, for example, would swallow the closing quote.
        // The added "!" makes the two fields differ, even for the empty value.
        const std::string script = "document.forms[0].elements['password'].value = '" +
                                   javaScriptStringLiteralContent(c.value) +
                                   "'; document.forms[0].elements['username'].value = '" +
                                   javaScriptStringLiteralContent(c.value + "!") +
                                   "'; document.forms[0].elements['login'].click();";
        std::optional<WebViewError> error;
        view->evaluateJavaScript(script, [&](std::optional<std::string>, std::optional<WebViewError> e) { error = e; });
        // The completion runs from the scheduler, not inside the call, and writes to the local
        // error, so it has to run before this pass ends.
        scheduler->runUntilIdle();
        EXPECT_FALSE(error.has_value()) << error->localizedDescription;
        // No error alone would also fit a completion that never ran; the submission proves the
        // script reached its last statement.
        ASSERT_EQ(view->submissions().size(), 1u);
        const auto& values = view->submissions()[0].values;
        EXPECT_EQ(values.at("password"), c.arrives);
        EXPECT_EQ(values.at("username"), c.arrives + "!");
        // Only a value run as code could have changed this field.
        EXPECT_EQ(values.at("other"), "kept");
    }
}

// The escapes themselves: what each special character becomes, and plain text left alone.
TEST(JavaScriptStringLiteral, Content_SpecialCharacters_EscapeSequences) {
    EXPECT_EQ(javaScriptStringLiteralContent("a'b\\c\"d"), "a\\'b\\\\c\\\"d");
    EXPECT_EQ(javaScriptStringLiteralContent("\n\r\t\x01\x1F\x7F"), "\\n\\r\\t\\u0001\\u001F\\u007F");
    EXPECT_EQ(javaScriptStringLiteralContent("\u2028\u2029"), "\\u2028\\u2029");
    // A lead byte without its continuation is replaced, while the complete pair C3 A9 below passes
    // through unescaped.
    EXPECT_EQ(javaScriptStringLiteralContent("\xC3"), "\\uFFFD");
    EXPECT_EQ(javaScriptStringLiteralContent("plain caf\xC3\xA9"), "plain caf\xC3\xA9");
}

}  // namespace
}  // namespace platform
