// The simulated reader's receipt printer, played on a SimulatedPayloadReader
// with the simulator's own codec (SimulatedPayloadCodec), never the driver's:
//
//   host command        printer's answers
//   8108 print mode     0109 taken (DF35 01), 010A asking for receipt data
//                       (DF1A reprint 00, DF1B the number of data, DF8222 00)
//   8116 print data     0117, then 010A asking for the next block (DF8222 the
//                       block's number); after the last block (DF8222 equal
//                       to DF8223) the receipt prints: 010C with DF52 (the
//                       print status), then 010A asking for a reprint (DF1A
//                       01) while reprints are left, else 0118 with DF8216 00
//                       (printing ended) or 01 (cancelled)
//
// What it printed is decoded by its own reading of the printer command set:
// run-length image rows (1B 2A 43) to a bitmap, FS U text (1C 55) to UTF-16
// code units, and the GS k barcode header (1D 6B 21) to its height, width
// and module bytes.
//
// Owned by the test (shared); its record is guarded, its answers are chosen
// on the fake central's queue.
#pragma once

#include "Simulators/SimulatedPayloadReader.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace simulators {

class SimulatedPrinter : public std::enable_shared_from_this<SimulatedPrinter> {
public:
    struct Options {
        int reprints = 0;              // reprint requests after the first print
        std::uint8_t printStatus = 0;  // DF52 of every print result
        bool cancelAtEnd = false;      // DF8216 01 instead of 00
    };

    // One element of a printed receipt.
    struct Element {
        enum class Kind { Image, Text, Barcode, Unknown };
        Kind kind = Kind::Unknown;
        std::vector<std::vector<bool>> rows;  // image: one row of dots each, true for black
        std::u16string text;                  // text
        int barcodeHeight = 0;                // barcode
        int barcodeModules = 0;
        platform::Bytes barcodeBytes;
    };

    // Adds the printer's exchanges to the reader's script.
    static std::shared_ptr<SimulatedPrinter> attach(const std::shared_ptr<SimulatedPayloadReader>& reader,
                                                    Options options);
    static std::shared_ptr<SimulatedPrinter> attach(const std::shared_ptr<SimulatedPayloadReader>& reader) {
        return attach(reader, Options{});
    }

    // Every receipt printed, its blocks joined, in order.
    std::vector<platform::Bytes> printed() const;
    // The block numbers taken, in order.
    std::vector<int> blocksTaken() const;

    // Reads printer command data; a command it does not know ends the
    // reading with an Unknown element. Never reads past the data.
    static std::vector<Element> decode(const platform::Bytes& data);

private:
    SimulatedPrinter() = default;
    std::vector<SimulatedPayloadReader::Answer> onPrintMode(const SimulatedPayloadReader::Received& command);
    std::vector<SimulatedPayloadReader::Answer> onPrintData(const SimulatedPayloadReader::Received& command);

    Options options_;
    mutable std::mutex mutex_;
    int numberOfData_ = 0;
    int reprintsLeft_ = 0;
    platform::Bytes current_;
    std::vector<platform::Bytes> printed_;
    std::vector<int> blocks_;
};

}  // namespace simulators
