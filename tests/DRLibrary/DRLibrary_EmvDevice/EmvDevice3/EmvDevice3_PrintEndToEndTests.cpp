// A receipt end to end over Bluetooth LE: built from an image, a Code 128
// barcode and an Arabic line, printed by the simulated reader's printer in
// three blocks it asks for one by one, printed again on its reprint request,
// then ended; the printer's own decoder reads back what it got.
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_PrinterUtility.h"
#include "EmvDevice3TestSupport.h"
#include "Simulators/SimulatedPrinter.h"

namespace emvtest {
namespace {

using simulators::SimulatedPrinter;
using trovix::EmvDevice3_PrinterUtility;

class PrintEndToEndTest : public LinkedControllerFixture {
protected:
    // Answers each request for receipt data with the receipt, until the
    // printer ends or the time is up.
    void printUntilEnd(const Bytes& receipt) {
        std::size_t answered = 0;
        for (int step = 0; step < 100 && recorder->named("PS_onPrintDataEnd:").empty(); ++step) {
            scheduler->runFor(200ms);
            const auto requests = recorder->named("PS_onRequestPrintData:");
            for (; answered < requests.size(); ++answered) main->sendPrintData(Value(receipt));
        }
    }
};

// Stripes three dots wide, shifted by a dot on each row.
std::vector<std::vector<bool>> stripes(int width, int height) {
    std::vector<std::vector<bool>> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) rows[static_cast<std::size_t>(y)].push_back(((x + y) / 3) % 2 == 1);
    return rows;
}

Value imageOf(const std::vector<std::vector<bool>>& rows) {
    Bytes rgba;
    for (const auto& row : rows)
        for (bool black : row)
            for (std::uint8_t c : {black ? 0 : 255, black ? 0 : 255, black ? 0 : 255, 255})
                rgba.push_back(c);
    return Value(platform::Image::imageWithRGBAPixels(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), rgba));
}

// The receipt prints in three blocks, again on the reprint request, then ends.
TEST_F(PrintEndToEndTest, Receipt_ThreeBlocksAndReprint_PrintedAsBuilt) {
    // The frame size a printing reader announces in its Init result: a print
    // block travels in one frame.
    tempData().setCurrDeviceInfoDictionaryWithKey("kEmvDevice3_currDeviceInfoDictionary_CommCmdBlockSize", 1024);
    const auto printer = SimulatedPrinter::attach(reader, SimulatedPrinter::Options{1});
    const auto picture = stripes(384, 9);
    Bytes receipt = main->getImageCommand(imageOf(picture));
    const Bytes barcode =
        main->getBarcodeCommand(Dictionary{{"barcodeType", "128"}, {"barcodeDataString", "TRVX-0061"}});
    const Bytes arabic = main->getUnicodeCommand(Value("\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85"));
    receipt = receipt + barcode + arabic;
    ASSERT_GT(receipt.size(), 1024u);
    ASSERT_LE(receipt.size(), 1536u);

    main->startPrinting(1, 30);
    printUntilEnd(receipt);

    EXPECT_TRUE(recorder->errors().empty());
    EXPECT_EQ(recorder->names(),
              (std::vector<std::string>{"PS_onRequestPrintData:", "PS_onReturnPrintResult:",
                                        "PS_onWaitingReprintOrPrintNext:", "PS_onRequestPrintData:",
                                        "PS_onReturnPrintResult:", "PS_onWaitingReprintOrPrintNext:",
                                        "PS_onPrintDataEnd:"}));
    const auto requests = recorder->named("PS_onRequestPrintData:");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].record.boolean(trovix::kEmvDevice3_Wrapper_BoolStatus1).valueOr(true));
    EXPECT_TRUE(requests[1].record.boolean(trovix::kEmvDevice3_Wrapper_BoolStatus1).valueOr(false));
    EXPECT_EQ(printer->blocksTaken(), (std::vector<int>{0, 1, 2, 0, 1, 2}));
    ASSERT_EQ(printer->printed(), (std::vector<Bytes>{receipt, receipt}));
    EXPECT_FALSE(main->isPrintingMode());

    const auto elements = SimulatedPrinter::decode(printer->printed()[0]);
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements[0].kind, SimulatedPrinter::Element::Kind::Image);
    EXPECT_EQ(elements[0].rows, picture);
    EXPECT_EQ(elements[1].kind, SimulatedPrinter::Element::Kind::Barcode);
    EXPECT_EQ(elements[1].barcodeHeight, 40);
    EXPECT_EQ(elements[1].barcodeModules, 34 * 8);  // 9 characters: 134 modules widened twice, padded
    EXPECT_EQ(elements[2].kind, SimulatedPrinter::Element::Kind::Text);
    EXPECT_EQ(elements[2].text, u"\uFEB3\uFEFC\uFEE1");
}

// The printer's decoder stops at what it does not know and never reads past the data.
TEST_F(PrintEndToEndTest, Decoder_TruncatedOrUnknown_UnknownElement) {
    for (const Bytes& data : {Bytes{0x1B, 0x2A, 0x43, 0x05}, Bytes{0x1C, 0x55, 0x08, 0x00, 0x00},
                              Bytes{0x1D, 0x6B, 0x21, 0x28, 0x10, 0x00, 0xFF}, Bytes{0x99}}) {
        const auto elements = SimulatedPrinter::decode(data);
        ASSERT_EQ(elements.size(), 1u);
        EXPECT_EQ(elements[0].kind, SimulatedPrinter::Element::Kind::Unknown);
    }
}

}  // namespace
}  // namespace emvtest
