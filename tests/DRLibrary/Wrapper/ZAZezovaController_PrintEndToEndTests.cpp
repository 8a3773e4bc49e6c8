// A receipt end to end over Bluetooth LE: built from an image, a Code 128
// barcode and an Arabic line, printed by the simulated reader's printer in
// three blocks it asks for one by one, printed again on its reprint request,
// then ended; the printer's own decoder reads back what it got.
#include "Platform/Graphics/Image.h"
#include "Simulators/SimulatedPrinter.h"
#include "ZAZezovaControllerTestSupport.h"

namespace facadetest {
namespace {

using simulators::SimulatedPrinter;

class PrintEndToEndTest : public LinkedFacadeFixture {
protected:
    // Answers each request for receipt data with the receipt, as an app
    // does, until the printer ends or the time is up.
    void printUntilEnd(const Bytes& receipt) {
        std::size_t answered = 0;
        for (int step = 0; step < 100 && delegate->named(Op::onPrintDataEnd).empty(); ++step) {
            scheduler->runFor(200ms);
            const auto requests = delegate->named(Op::onRequestPrintData_isReprint_);
            for (; answered < requests.size(); ++answered) facade->sendPrintData(Value(receipt));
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
    emvtest::tempData().setCurrDeviceInfoDictionaryWithKey("kEmvDevice3_currDeviceInfoDictionary_CommCmdBlockSize",
                                                           1024);
    const auto printer = SimulatedPrinter::attach(reader, SimulatedPrinter::Options{1});
    const auto picture = stripes(384, 9);
    Bytes receipt = facade->getImageCommand(imageOf(picture));
    for (const Bytes& more :
         {facade->getBarcodeCommand(Dictionary{{"barcodeType", "128"}, {"barcodeDataString", "TRVX-0061"}}),
          facade->getUnicodeCommand(Value("\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85"))})
        receipt.insert(receipt.end(), more.begin(), more.end());
    ASSERT_GT(receipt.size(), 1024u);
    ASSERT_LE(receipt.size(), 1536u);

    facade->startPrint(1, 30);
    printUntilEnd(receipt);

    const auto success = en(trovix::ZAZezovaPrintResult_Success);
    EXPECT_EQ(delegate->operations(),
              (std::vector<Op>{Op::onRequestPrintData_isReprint_, Op::onReturnPrintResult_,
                               Op::onWaitingReprintOrPrintNext, Op::onRequestPrintData_isReprint_,
                               Op::onReturnPrintResult_, Op::onWaitingReprintOrPrintNext, Op::onPrintDataEnd}));
    const auto requests = delegate->named(Op::onRequestPrintData_isReprint_);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].args, (std::vector<Value>{Value(1), Value(false)}));
    EXPECT_EQ(requests[1].args, (std::vector<Value>{Value(1), Value(true)}));
    for (const auto& result : delegate->named(Op::onReturnPrintResult_)) EXPECT_EQ(result.args[0], success);
    EXPECT_EQ(printer->blocksTaken(), (std::vector<int>{0, 1, 2, 0, 1, 2}));
    ASSERT_EQ(printer->printed(), (std::vector<Bytes>{receipt, receipt}));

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
}  // namespace facadetest
