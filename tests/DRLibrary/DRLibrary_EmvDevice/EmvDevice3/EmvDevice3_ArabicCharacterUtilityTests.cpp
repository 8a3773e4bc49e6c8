// Arabic shaping for the printer: the form table ICU fills, the contextual
// forms and lam-alef ligatures, and agreement with ICU's own shaper.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ArabicCharacterUtility.h"

#include <gtest/gtest.h>
#include <unicode/ushape.h>

#include <cstdio>
#include <random>
#include <vector>

namespace {

using trovix::EmvDevice3_ArabicCharacterUtility;
using A = EmvDevice3_ArabicCharacterUtility;

std::string shape(const std::u16string& text) { return A::sharedInstance().convertToPresentationB(text); }

// The table has one record per code point of the range, with the forms of
// each joining kind and the ligatures of the four alefs.
TEST(ArabicCharacterUtilityTest, FormTable_JoiningKinds_FormsAndLigatures) {
    ASSERT_EQ(A::arabic_forms_b().size(), 172u);
    struct Case {
        char32_t cp;
        A::Record record;
    };
    const Case cases[] = {
        {0x0628, {0xFE8F, 0xFE90, 0xFE91, 0xFE92, -1, -1, 0, 0}},        // beh, dual
        {0x067E, {0xFB56, 0xFB57, 0xFB58, 0xFB59, -1, -1, 0, 0}},        // peh, Forms-A
        {0x06CC, {0xFBFC, 0xFBFD, 0xFBFE, 0xFBFF, -1, -1, 0, 0}},        // farsi yeh, Forms-A
        {0x0698, {0xFB8A, 0xFB8B, 0, 0, -1, -1, 0, 0}},                  // jeh, right, Forms-A
        {0x0649, {0xFEEF, 0xFEF0, 0, 0, -1, -1, 0, 0}},                  // alef maksura: no Uighur forms
        {0x0621, {0xFE80, 0, 0, 0, -1, -1, 0, 0}},                       // hamza
        {0x0622, {0xFE81, 0xFE82, 0, 0, -1, -1, 0xFEF5, 0xFEF6}},        // alef madda
        {0x0627, {0xFE8D, 0xFE8E, 0, 0, -1, -1, 0xFEFB, 0xFEFC}},        // alef
        {0x0640, {0x0640, 0x0640, 0x0640, 0x0640, -1, -1, 0, 0}},        // tatweel
        {0x064B, {0, 0, 0, 0, -1, -1, 0, 0}},                            // fathatan
        {0x0661, {0, 0, 0, 0, -1, -1, 0, 0}},                            // digit one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.cp));
        EXPECT_EQ(*A::recordOf(c.cp), c.record);
    }
    EXPECT_EQ(A::recordOf(0x0620), nullptr);
    EXPECT_EQ(A::recordOf(0x06CD), nullptr);
}

// The examples of contextual shaping, the ligature, the zero-width
// non-joiner, and code points without a form.
TEST(ArabicCharacterUtilityTest, ConvertToPresentationB_Words_ExpectedForms) {
    struct Case {
        std::u16string text;
        std::string hex;
    };
    const Case cases[] = {
        {u"\u0633\u0644\u0627\u0645", "FEB3FEFCFEE1"},  // salam: final lam-alef, alef not emitted
        {u"\u0644\u0627", "FEFB"},                      // isolated lam-alef
        {u"\u067E\u067E", "FB58FB57"},
        {u"\u0628\u200C\u0628", "FE8FFE8F"},              // the non-joiner is dropped and breaks the joining
        {u"\u0628\u0628\u0628", "FE91FE92FE90"},
        {u"\u0661\u0662", "06610662"},                  // Arabic-Indic digits print themselves
        {u"\u0628\u064E", "FE91064E"},                  // a mark prints itself
        {u"\u0628\u0621", "FE91FE80"},                  // hamza has no final form: its isolated one
        {u"a\u0628", "0061FE8F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(shape(c.text), c.hex);
    }
}

// Words of joining letters shape as ICU's shaper shapes them, with lam-alef
// merged into one code unit.
TEST(ArabicCharacterUtilityTest, ConvertToPresentationB_RandomWords_EqualIcuShaper) {
    std::vector<char16_t> letters;
    for (char16_t c = 0x0622; c <= 0x06CC; ++c)
        if (A::recordOf(c) && (*A::recordOf(c))[A::Isolated] != 0 && c != 0x0640) letters.push_back(c);
    std::mt19937 random(61);
    for (int word = 0; word < 300; ++word) {
        std::u16string text;
        const int length = 1 + static_cast<int>(random() % 7);
        for (int i = 0; i < length; ++i) text += letters[random() % letters.size()];
        if (word % 5 == 0) text += u"\u0644\u0627";  // always some lam-alef
        UChar out[64];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = u_shapeArabic(reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
                                        out, 64, U_SHAPE_LETTERS_SHAPE | U_SHAPE_LAMALEF_RESIZE | U_SHAPE_TEXT_DIRECTION_LOGICAL,
                                        &status);
        ASSERT_TRUE(U_SUCCESS(status));
        std::string expected;
        char buffer[5];
        for (int32_t i = 0; i < n; ++i) {
            std::snprintf(buffer, sizeof buffer, "%04X", static_cast<unsigned>(out[i]));
            expected += buffer;
        }
        SCOPED_TRACE(expected);
        EXPECT_EQ(shape(text), expected);
    }
}

}  // namespace
