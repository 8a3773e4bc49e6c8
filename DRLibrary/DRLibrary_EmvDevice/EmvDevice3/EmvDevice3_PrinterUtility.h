// EmvDevice3_PrinterUtility: builds printer command data, as upper-case hex
// text, for the receipt printers that hang off a reader or connect as a
// Bluetooth classic accessory: Code 39 and Code 128 barcodes, black-and-white
// bitmap images (run-length rows or 8-row bands), Unicode text (Arabic shaped
// by EmvDevice3_ArabicCharacterUtility), and the Pro printers' font, 1D/2D
// barcode, 576-dot image and charset text commands. The builders send
// nothing.
//
// A stateless singleton, callable from any thread. A failure is reported
// once through the protocol controller's error callback and the builder
// returns empty text.
#pragma once

#include "Platform/Records/Value.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class Image;
}  // namespace platform

namespace trovix {

class EmvDevice3_PrinterUtility {
public:
    static EmvDevice3_PrinterUtility& sharedInstance();

    // The widest image the RevazoZudav builders take, in pixels, and the text
    // they return in place of command data for a wider one (no error report).
    static constexpr int kMaxImageWidth = 384;
    static constexpr const char* kImageTooWideText = "ErrorType_InvalidInput - Maximum image width is 384 pixel.";
    static constexpr int kDefaultImageThreshold = 150;
    static constexpr int kDefaultBarcodeHeight = 40;

    // ---- RevazoZudav commands
    // {"barcodeDataString", "barcodeType" ("39" or "128"), "barcodeHeight"}.
    std::string getBarcodeCommand_RevazoZudav(const platform::Value& barcodeDict) const;
    // Run-length rows ("1B2A43"); `image` holds a platform::Image.
    std::string getBWImageCommand_RevazoZudav(const platform::Value& image, int threshold) const;
    // 8-row bands, one byte per column ("1B2A00").
    std::string getImageCommand_WithoutCompression_RevazoZudav(const platform::Value& image, int threshold) const;
    // "1C55", the data length, then the UTF-16 code units of `text` (UTF-8).
    std::string getUnicodeCommand_RevazoZudav(const std::string& text) const;

    // ---- Pro commands
    std::string getSelectFontCommand_Generic(const platform::Dictionary& fontDict, bool isSPPro) const;
    // {"barcodeDataString", "barcodeType", "SPPro_param1", "SPPro_param2", "SPPro_param3"}.
    std::string getBarcodeCommand_SPPro(const platform::Dictionary& barcodeDict) const;
    std::string getBarcodeCommand1(int barcodeType, const platform::Bytes& data, int param1, int param2,
                                   int param3) const;
    std::string getBarcodeCommand2(const std::string& text, int barcodeType, int param1, int param2,
                                   int param3) const;
    // {"image", "alignType", "padding"}: rows of a 576-dot line.
    std::string getBWImageCommand_SPPro(const platform::Dictionary& imageDict) const;
    std::string getColorImageCommand_SPPro(const platform::Dictionary& imageDict) const;
    // Charset 1 or 2: GB 18030, 3: EUC-KR, any other: Windows-1252. A
    // character the charset cannot hold becomes "?".
    std::string getUnicodeCommand_SPPro(const std::string& text, int charset) const;

    // ---- One character (the first UTF-16 code unit of `character`)
    // The character in `encoding` (an ICU converter name; UTF-16BE when
    // empty) as lower-case hex, behind "\u" unless the prefix is removed,
    // its bytes reversed on request.
    std::string getUnicodeStringWithOneCharacter(const std::string& character, bool isRemovedFirstUnicdeCodeFormatByte,
                                                 const std::string& encoding, bool isReverseByte) const;
    int getUnicodeIntValueWithOneCharacter(const std::string& character) const;
    // The character's bytes in `encoding`, read as one big-endian number.
    long long getUnicodeIntValueWithOneCharacter(const std::string& character, const std::string& encoding) const;

    // ---- The connected Bluetooth classic accessory
    static bool isRevazoZudavPro();
    static bool isRevazoZudavMFi();
    // The same tests on an accessory's model number and maker.
    static bool isRevazoZudavPro(const std::string& modelNumber, const std::string& manufacturer);
    static bool isRevazoZudavMFi(const std::string& modelNumber);

    // ---- Building blocks, open for checks
    // Code 39: 12 modules per character ("1" bar, "0" space); nullptr when
    // the character has no pattern.
    static const char* code39Pattern(char c);
    // Code 128: the 11-module pattern of each symbol value 0..106 (106 is
    // STOP with its termination bar, 13 modules).
    static const std::array<const char*, 107>& code128Patterns();
    // The set-B value of a character, -1 outside set B.
    static int code128SetBValue(char c);
    static std::string code39BitString(const std::string& data);
    static std::string code128BitString(const std::string& data);
    // Widens and packs a module string into upper-case hex; empty when it
    // is too long for the printer.
    static std::string Barcode_bitStringToByteString(const std::string& bitString);
    // The 8 x 8 ordered-dither matrix of the colour image builder.
    static const std::array<std::array<int, 8>, 8>& bayerMatrix();

    void TriggerCallback_onError(int errorType, const std::string& errorMessage) const;

private:
    EmvDevice3_PrinterUtility() = default;
};

// Hex helpers shared by the builders: one byte ("%02X"), and a length as two
// bytes, low byte first.
std::string printerHexByte(unsigned value);
std::string printerHexLength(std::size_t length);

// The image of a builder input at scale 1: a platform::Image of scale 1 as
// it is, one of another scale redrawn at its point size. nullptr when the
// input holds no image.
std::shared_ptr<platform::Image> printerImageAtScaleOne(const platform::Value& image);

}  // namespace trovix
