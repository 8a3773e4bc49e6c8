// Printer command data: barcodes, run-length and banded images, Unicode
// text, the Pro font, barcode, image and charset commands, each failure with
// its reported number and text.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_PrinterUtility.h"
#include "EmvDevice3TestSupport.h"
#include "Platform/Graphics/ImageContext.h"

#include <set>

namespace emvtest {
namespace {

using trovix::EmvDevice3_PrinterUtility;
using Errors = std::vector<std::pair<long long, std::string>>;

EmvDevice3_PrinterUtility& utility() { return EmvDevice3_PrinterUtility::sharedInstance(); }

// An image of one colour per pixel, given row by row as 0xRRGGBBAA.
Value image(int width, int height, const std::vector<std::uint32_t>& pixels, double scale = 1.0) {
    Bytes rgba;
    for (int i = 0; i < width * height; ++i) {
        const std::uint32_t p = pixels.empty() ? 0xFFFFFFFFu : pixels[static_cast<std::size_t>(i) % pixels.size()];
        for (int shift : {24, 16, 8, 0}) rgba.push_back(static_cast<std::uint8_t>(p >> shift));
    }
    return Value(platform::Image::imageWithRGBAPixels(width, height, rgba, scale));
}

constexpr std::uint32_t kBlack = 0x000000FFu;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

class PrinterUtilityTest : public ControllerFixture {
protected:
    // The builder's result, and what it reported.
    template <typename F>
    std::string run(F&& build, Errors& errors) {
        recorder->delivered.clear();
        std::string out = build();
        scheduler->runUntilIdle();
        errors = recorder->errors();
        return out;
    }
    Dictionary barcode(const std::string& type, const std::string& data) {
        return Dictionary{{"barcodeType", type}, {"barcodeDataString", data}};
    }
};

// Code 39 leaves out characters without a pattern; Code 128 widens by its
// module count and refuses what the printer cannot hold.
TEST_F(PrinterUtilityTest, Barcode_RevazoZudav_ExactCommandsAndLimits) {
    Errors errors;
    EXPECT_EQ(run([&] { return utility().getBarcodeCommand_RevazoZudav(barcode("39", "abc")); }, errors),
              "1D6B21285000E071F8FC70381C7E3F1C0A");
    EXPECT_TRUE(errors.empty());

    struct Case {
        std::size_t length;
        std::size_t packedBytes;
    };
    for (const Case c : {Case{8, 47}, Case{9, 34}, Case{31, 47}}) {
        SCOPED_TRACE(c.length);
        Dictionary d = barcode("128", std::string(c.length, 'A'));
        d.set("barcodeHeight", 100);
        const std::string out = run([&] { return utility().getBarcodeCommand_RevazoZudav(d); }, errors);
        EXPECT_TRUE(errors.empty());
        ASSERT_EQ(out.size(), 12 + c.packedBytes * 2 + 2);
        EXPECT_EQ(out.substr(0, 12), "1D6B2164" + platform::hexFromBytes(Bytes{
                                                     static_cast<std::uint8_t>(c.packedBytes * 8 & 0xFF),
                                                     static_cast<std::uint8_t>(c.packedBytes * 8 >> 8)}));
        EXPECT_EQ(out.substr(out.size() - 2), "0A");
    }

    const struct {
        Dictionary input;
        std::string message;
    } failures[] = {
        {barcode("128", std::string(32, 'A')), "Invalid data length"},
        {barcode("93", "1"), "Invalid barcodeType - RevazoZudav supports barcode code type 39 and 128 only"},
        {Dictionary{{"barcodeDataString", "1"}},
         "Invalid barcodeType - RevazoZudav supports barcode code type 39 and 128 only"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.message);
        EXPECT_EQ(run([&] { return utility().getBarcodeCommand_RevazoZudav(f.input); }, errors), "");
        EXPECT_EQ(errors, (Errors{{50, f.message}}));
    }
}

// Code 128's check symbol and the symbol tables: 11 modules of three bars
// and three spaces each, all different, STOP with its termination bar.
TEST_F(PrinterUtilityTest, Barcode_Code128Tables_CheckValueAndPatterns) {
    const auto& patterns = EmvDevice3_PrinterUtility::code128Patterns();
    EXPECT_EQ(EmvDevice3_PrinterUtility::code128BitString("ABC"),
              std::string(patterns[104]) + patterns[33] + patterns[34] + patterns[35] + patterns[1] + patterns[106]);
    // Characters outside set B are left out of the symbols and the check.
    EXPECT_EQ(EmvDevice3_PrinterUtility::code128BitString("A\xC3\xA9" "BC\n"),
              EmvDevice3_PrinterUtility::code128BitString("ABC"));
    std::set<std::string> distinct;
    for (std::size_t v = 0; v < 106; ++v) {
        SCOPED_TRACE(v);
        const std::string p = patterns[v];
        ASSERT_EQ(p.size(), 11u);
        int edges = 0;
        for (std::size_t i = 1; i < p.size(); ++i) edges += p[i] != p[i - 1];
        EXPECT_EQ(p.front(), '1');
        EXPECT_EQ(p.back(), '0');
        EXPECT_EQ(edges, 5);
        distinct.insert(p);
    }
    EXPECT_EQ(distinct.size(), 106u);
    EXPECT_STREQ(patterns[104], "11010010000");
    EXPECT_STREQ(patterns[106], "1100011101011");
    EXPECT_EQ(EmvDevice3_PrinterUtility::code128SetBValue('\x7F'), 95);
    EXPECT_EQ(EmvDevice3_PrinterUtility::code128SetBValue('\x1F'), -1);

    // Code 39: 12 modules, 5 bars and 4 spaces of which three are wide.
    for (char c : std::string("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*")) {
        SCOPED_TRACE(c);
        const char* p = EmvDevice3_PrinterUtility::code39Pattern(c);
        ASSERT_NE(p, nullptr);
        const std::string s = p;
        ASSERT_EQ(s.size(), 12u);
        std::vector<int> runs{1};
        for (std::size_t i = 1; i < s.size(); ++i) s[i] == s[i - 1] ? ++runs.back() : (runs.push_back(1), 0);
        EXPECT_EQ(runs.size(), 9u);
        EXPECT_EQ(std::count(runs.begin(), runs.end(), 2), 3);
    }
    EXPECT_EQ(EmvDevice3_PrinterUtility::code39Pattern('a'), nullptr);
}

// Run-length rows: white first, long runs split by an empty run, the pixel
// test on alpha and the colour mean, the limits of the input.
TEST_F(PrinterUtilityTest, BWImage_RevazoZudav_RowsAndLimits) {
    Errors errors;
    auto bw = [&](const Value& v, int threshold = 150) {
        return run([&] { return utility().getBWImageCommand_RevazoZudav(v, threshold); }, errors);
    };
    EXPECT_EQ(bw(image(384, 1, {kWhite})), "1B2A438001FF00810A");
    EXPECT_EQ(bw(image(3, 1, {kBlack, kWhite, kWhite})), "1B2A4303000001020A");
    std::vector<std::uint32_t> longBlack(300, kBlack);
    longBlack.resize(384, kWhite);
    EXPECT_EQ(bw(image(384, 1, longBlack)), "1B2A43800100FF002D540A");
    // Alpha 49 is white whatever the colour; the mean must be below the threshold.
    EXPECT_EQ(bw(image(4, 1, {0x00000031u, 0x00000032u, 0x959595FFu, 0x969696FFu})), "1B2A4304000102010A");
    EXPECT_EQ(bw(image(1, 2, {kBlack})), "1B2A43010000010A" "1B2A43010000010A");
    EXPECT_TRUE(errors.empty());
    // Scale 2 prints at its point size.
    EXPECT_EQ(bw(image(4, 2, {kBlack}, 2.0)), "1B2A43020000020A");
    EXPECT_EQ(bw(image(8, 0, {})), "");
    EXPECT_EQ(bw(image(385, 1, {kWhite})), "ErrorType_InvalidInput - Maximum image width is 384 pixel.");
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(bw(Value("picture")), "");
    EXPECT_EQ(errors, (Errors{{50, "image is not UIImage"}}));
}

// Images an app draws in the graphics layer (premultiplied there, straight in
// the image): the same rows, the alpha cut at 50, the default threshold, and
// a scale-2 drawing printed at its point size.
TEST_F(PrinterUtilityTest, BWImage_DrawnInGraphicsLayer_SameRows) {
    Errors errors;
    using platform::Color;
    using platform::Rect;
    auto drawn = [](double width, double height, double scale, const std::vector<std::pair<Rect, Color>>& fills) {
        platform::ImageContext context(platform::Size(width, height), false, scale);
        for (const auto& [rect, color] : fills) context.context().fillRect(rect, color);
        return Value(context.makeImage());
    };
    const Color black = Color::blackColor();
    const Color white = Color::whiteColor();
    auto bw = [&](const Value& v) {
        return run([&] { return utility().getBWImageCommand_RevazoZudav(v, EmvDevice3_PrinterUtility::kDefaultImageThreshold); },
                   errors);
    };
    EXPECT_EQ(bw(drawn(384, 1, 1, {{Rect(0, 0, 384, 1), white}})), "1B2A438001FF00810A");
    EXPECT_EQ(bw(drawn(384, 1, 1, {{Rect(0, 0, 384, 1), white}, {Rect(0, 0, 1, 1), black}})),
              "1B2A4380010001FF00800A");
    // Left clear (alpha 0), alpha 49 and alpha 50 of black; a gray of mean 149 and one of 150.
    EXPECT_EQ(bw(drawn(5, 1, 1,
                       {{Rect(1, 0, 1, 1), Color(0, 0, 0, 49 / 255.0)},
                        {Rect(2, 0, 1, 1), Color(0, 0, 0, 50 / 255.0)},
                        {Rect(3, 0, 1, 1), Color::colorWithWhite(149 / 255.0, 1)},
                        {Rect(4, 0, 1, 1), Color::colorWithWhite(150 / 255.0, 1)}})),
              "1B2A4305000202010A");
    // 2 x 1 points at scale 2, the left point black: one row of two dots.
    EXPECT_EQ(bw(drawn(2, 1, 2, {{Rect(0, 0, 1, 1), black}})), "1B2A430200000101" "0A");
    EXPECT_TRUE(errors.empty());
}

// Bands of 8 rows, one byte a column with the top row in the top bit, the
// last band padded white.
TEST_F(PrinterUtilityTest, Image_WithoutCompression_BandsPaddedWhite) {
    Errors errors;
    std::vector<std::uint32_t> pixels(2 * 9, kWhite);
    pixels[0] = kBlack;           // row 0, column 0
    pixels[2 * 7 + 1] = kBlack;   // row 7, column 1
    pixels[2 * 8 + 0] = kBlack;   // row 8, column 0
    EXPECT_EQ(run([&] { return utility().getImageCommand_WithoutCompression_RevazoZudav(image(2, 9, pixels), 150); },
                  errors),
              "1B2A00020080010A" "1B2A00020080000A");
    EXPECT_EQ(run([&] { return utility().getImageCommand_WithoutCompression_RevazoZudav(image(385, 1, {}), 150); },
                  errors),
              EmvDevice3_PrinterUtility::kImageTooWideText);
    EXPECT_TRUE(errors.empty());
}

// UTF-16 code units high byte first behind FS U and the byte count.
TEST_F(PrinterUtilityTest, Unicode_RevazoZudav_CodeUnits) {
    EXPECT_EQ(utility().getUnicodeCommand_RevazoZudav("abc"), "1C550600006100620063");
    EXPECT_EQ(utility().getUnicodeCommand_RevazoZudav("\xC3\xBF\xF0\x9F\x98\x80"), "1C55060000ffd83dde00");
    // Arabic text is shaped and written in upper case.
    EXPECT_EQ(utility().getUnicodeCommand_RevazoZudav("\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 1"),
              "1C550A00FEB3FEFCFEE100200031");
    EXPECT_EQ(utility().getUnicodeCommand_RevazoZudav(""), "1C550000");
}

// Font selection with every limit.
TEST_F(PrinterUtilityTest, SelectFont_Generic_ModesAndLimits) {
    Errors errors;
    Dictionary font{{"characterType", 1}, {"width", 2}, {"height", 3}, {"bold", 1}, {"underline", 0}};
    EXPECT_EQ(run([&] { return utility().getSelectFontCommand_Generic(font, true); }, errors), "1B21091D2123");
    EXPECT_EQ(run([&] { return utility().getSelectFontCommand_Generic(font, false); }, errors), "1B21081D21231B4D01");
    font.set("isUnicode", true);
    font.set("underline", 1);
    EXPECT_EQ(run([&] { return utility().getSelectFontCommand_Generic(font, false); }, errors), "1B21881D21231D2101");
    EXPECT_TRUE(errors.empty());
    const struct {
        const char* key;
        int value;
        const char* message;
    } failures[] = {{"characterType", 2, "Invalid mCharacterFont"}, {"width", 8, "Invalid mWidth"},
                    {"height", -1, "Invalid mHeight"},             {"bold", 2, "Invalid mBold"},
                    {"underline", 2, "Invalid mUnderline"}};
    for (const auto& f : failures) {
        SCOPED_TRACE(f.message);
        Dictionary bad = font;
        bad.set(f.key, f.value);
        EXPECT_EQ(run([&] { return utility().getSelectFontCommand_Generic(bad, true); }, errors), "");
        EXPECT_EQ(errors, (Errors{{52, f.message}}));
    }
}

// Pro barcodes: the 1D and 2D commands, Code 128's code sets, and every
// parameter limit.
TEST_F(PrinterUtilityTest, Barcode_SPPro_CommandsAndLimits) {
    Errors errors;
    auto pro = [&](long long type, const std::string& data, long long p1, long long p2, long long p3) {
        const Dictionary d{{"barcodeType", type},
                           {"barcodeDataString", data},
                           {"SPPro_param1", p1},
                           {"SPPro_param2", p2},
                           {"SPPro_param3", p3}};
        return run([&] { return utility().getBarcodeCommand_SPPro(d); }, errors);
    };
    const std::string head = "1D77031D68501D4802";
    EXPECT_EQ(pro(73, "1234567890", 3, 0x50, 2), head + "1D6B4907" + hexOf("{C") + "0C22384E5A");
    EXPECT_EQ(pro(73, "12345678A", 3, 0x50, 2), head + "1D6B490B" + hexOf("{B12345678A"));
    EXPECT_EQ(pro(73, "A\t123456789", 3, 0x50, 2),
              head + "1D6B490F" + hexOf("{BA{A\t{C") + "0C22384E" + hexOf("{B9"));
    EXPECT_EQ(pro(72, "AB", 3, 0x50, 2), head + "1D6B48024142");
    EXPECT_EQ(pro(4, "AB", 3, 0x50, 2), head + "1D6B04414200");
    EXPECT_EQ(pro(102, "\xC3\xA9", 10, 77, 4), "1D5A021B5A0A4D040200C3A9");
    EXPECT_EQ(pro(100, "x", 1, 8, 0), "1D5A001B5A0108000100" + hexOf("x"));
    EXPECT_TRUE(errors.empty());

    const struct {
        long long type, p1, p2, p3;
        const char* message;
    } failures[] = {
        {0, 1, 1, 0, "Invalid param1 (1D Barcode)"},    {73, 7, 1, 0, "Invalid param1 (1D Barcode)"},
        {73, 2, 0, 0, "Invalid param2 (1D Barcode)"},   {7, 6, 256, 0, "Invalid param2 (1D Barcode)"},
        {72, 6, 255, 4, "Invalid param3 (1D Barcode)"}, {100, 0, 0, 0, "Invalid param1 (PDF417)"},
        {100, 31, 0, 0, "Invalid param1 (PDF417)"},     {100, 30, 9, 0, "Invalid param2 (PDF417)"},
        {101, 145, 0, 0, "Invalid param1 (DATAMATRIX)"}, {101, 144, 7, 0, "Invalid param2 (DATAMATRIX)"},
        {101, 0, 145, 0, "Invalid param2 (DATAMATRIX)"}, {102, 31, 72, 1, "Invalid param1 (QRCODE)"},
        {102, 30, 73, 1, "Invalid param2 (QRCODE)"},     {102, 0, 81, 0, "Invalid param3 (QRCODE)"},
        {102, 0, 81, 256, "Invalid param3 (QRCODE)"},   {8, 2, 1, 0, "Invalid barcodeType (8)"},
        {103, 2, 1, 0, "Invalid barcodeType (103)"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.message);
        EXPECT_EQ(pro(f.type, "12", f.p1, f.p2, f.p3), "");
        EXPECT_EQ(errors, (Errors{{52, f.message}}));
    }
}

// The 576-dot line: margin by alignment or padding, rounded down to whole
// bytes; pixels past the last whole byte are not printed.
TEST_F(PrinterUtilityTest, BWImage_SPPro_AlignmentAndPadding) {
    Errors errors;
    std::vector<std::uint32_t> row(20, kWhite);
    row[0] = kBlack;
    row[9] = kBlack;
    row[19] = kBlack;  // in the cut-off last four pixels
    const Value picture = image(20, 1, row);
    auto pro = [&](long long align, long long padding) {
        const Dictionary d{{"image", picture}, {"alignType", align}, {"padding", padding}};
        return run([&] { return utility().getBWImageCommand_SPPro(d); }, errors);
    };
    auto line = [](int marginBytes) {
        return "16" + platform::hexFromBytes(Bytes{static_cast<std::uint8_t>(marginBytes + 2)}) +
               std::string(static_cast<std::size_t>(marginBytes) * 2, '0') + "8040" "1501";
    };
    EXPECT_EQ(pro(0, 99), line(0));
    EXPECT_EQ(pro(1, 0), line(34));  // (576 - 20) / 2 = 278 -> 272
    EXPECT_EQ(pro(2, 0), line(69));  // 556 -> 552
    EXPECT_EQ(pro(3, 17), line(2));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(run([&] { return utility().getBWImageCommand_SPPro(Dictionary{{"alignType", 0}}); }, errors), "");
    EXPECT_EQ(errors, (Errors{{50, "image is not UIImage"}}));
}

// Ordered dither: a flat gray prints the matrix cells above its level (gray / 4).
TEST_F(PrinterUtilityTest, ColorImage_SPPro_BayerDither) {
    Errors errors;
    const Value gray = image(8, 8, {0x828282FFu});  // gray 130, level 32.5
    const std::string out =
        run([&] { return utility().getColorImageCommand_SPPro(Dictionary{{"image", gray}, {"alignType", 0}}); },
            errors);
    std::string expected;
    for (const auto& matrixRow : EmvDevice3_PrinterUtility::bayerMatrix()) {
        unsigned byte = 0;
        for (int cell : matrixRow) byte = (byte << 1) | (32.5 < cell ? 1u : 0u);
        expected += "1601" + platform::hexFromBytes(Bytes{static_cast<std::uint8_t>(byte)}) + "1501";
    }
    EXPECT_EQ(out, expected);
    EXPECT_EQ(expected.substr(4, 2), "15");  // 0 32 8 40 2 34 10 42: cells 40, 34, 42
}

// Charset text, and "?" for what the charset cannot hold.
TEST_F(PrinterUtilityTest, Unicode_SPPro_Charsets) {
    const struct {
        std::string text;
        int charset;
        std::string hex;
    } cases[] = {
        {"\xE4\xB8\xAD\xE6\x96\x87", 1, "1C4300D6D0CEC41C2E"},
        {"\xE4\xB8\xAD\xE6\x96\x87", 2, "1C4300D6D0CEC41C2E"},
        {"\xED\x95\x9C\xEA\xB8\x80", 3, "1C4302C7D1B1DB1C2E"},
        {"\xC3\xA9\xE2\x82\xAC", 0, "1C2E1B7410E980"},
        {"\xE4\xB8\xAD" "a", 9, "1C2E1B74103F61"},
        {"\xD8\xA8", 3, "1C43023F1C2E"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(utility().getUnicodeCommand_SPPro(c.text, c.charset), c.hex);
    }
    EXPECT_EQ(utility().getUnicodeStringWithOneCharacter("\xC3\xA9x", false, "", false), "\\u00e9");
    EXPECT_EQ(utility().getUnicodeStringWithOneCharacter("\xC3\xA9", true, "", true), "e900");
    EXPECT_EQ(utility().getUnicodeIntValueWithOneCharacter("\xC3\xA9"), 0xE9);
    EXPECT_EQ(utility().getUnicodeIntValueWithOneCharacter("\xE4\xB8\xAD", "GB18030"), 0xD6D0);
}

// Pro and MFi printers by model number and maker.
TEST_F(PrinterUtilityTest, PrinterModel_ModelAndMaker_ProOrMFi) {
    EXPECT_TRUE(EmvDevice3_PrinterUtility::isRevazoZudavPro("SPR20", ""));
    EXPECT_TRUE(EmvDevice3_PrinterUtility::isRevazoZudavPro("", "ISSC"));
    EXPECT_FALSE(EmvDevice3_PrinterUtility::isRevazoZudavPro("SPR11", "Other"));
    EXPECT_TRUE(EmvDevice3_PrinterUtility::isRevazoZudavMFi("SPR11"));
    EXPECT_FALSE(EmvDevice3_PrinterUtility::isRevazoZudavMFi("SPR20"));
    // Nothing connected.
    EXPECT_FALSE(EmvDevice3_PrinterUtility::isRevazoZudavPro());
    EXPECT_FALSE(EmvDevice3_PrinterUtility::isRevazoZudavMFi());
}

}  // namespace
}  // namespace emvtest
