/*
 * Answers a host's print commands as a receipt printer would, and reads the printed bytes back
 * into elements. attach() hooks two handlers into the reader's script: onPrintMode() starts a job
 * and asks for block 0, and onPrintData() gathers blocks in current_ until the last one, adds the
 * receipt to printed_, then asks for a reprint or ends the job. The handlers and the record
 * getters share their state under mutex_. decode() is static and uses none of it, so it works on
 * any bytes, such as an entry of printed().
 */
#include "Simulators/SimulatedPrinter.h"

namespace simulators {

using platform::Bytes;
using Answer = SimulatedPayloadReader::Answer;
using Received = SimulatedPayloadReader::Received;

namespace {

Bytes one(std::uint8_t b) { return Bytes{b}; }

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Gives the first byte of the tag's value, 0 to 255, or -1 when the tag is missing or its value is
// empty, so callers can tell a real 0 from no value.
int byteOf(const std::map<std::string, Bytes>& tlv, const std::string& tag) {
    const auto it = tlv.find(tag);
    return it == tlv.end() || it->second.empty() ? -1 : it->second[0];
}

Answer message(const char* commandId, Bytes data) {
    Answer a;
    a.commandId = commandId;
    a.data = std::move(data);
    return a;
}

Answer requestData(bool reprint, int numberOfData, int block) {
    return message("010A", join({SimulatedPayloadCodec::tlv("DF1A", one(reprint ? 1 : 0)),
                                 SimulatedPayloadCodec::tlv("DF1B", one(static_cast<std::uint8_t>(numberOfData))),
                                 SimulatedPayloadCodec::tlv("DF8222", one(static_cast<std::uint8_t>(block)))}));
}

SimulatedPrinter::Element element(SimulatedPrinter::Element::Kind kind) {
    SimulatedPrinter::Element e;
    e.kind = kind;
    return e;
}

}  // namespace

std::shared_ptr<SimulatedPrinter> SimulatedPrinter::attach(const std::shared_ptr<SimulatedPayloadReader>& reader,
                                                           Options options) {
    auto printer = std::shared_ptr<SimulatedPrinter>(new SimulatedPrinter());
    printer->options_ = options;
    // The handlers hold the printer only weakly, so the caller must keep the returned pointer:
    // once the printer is gone, both commands get an empty list of answers.
    std::weak_ptr<SimulatedPrinter> weak = printer;
    reader->always("8108").answerFrom([weak](const Received& command) {
        auto self = weak.lock();
        return self ? self->onPrintMode(command) : std::vector<Answer>{};
    });
    reader->always("8116").answerFrom([weak](const Received& command) {
        auto self = weak.lock();
        return self ? self->onPrintData(command) : std::vector<Answer>{};
    });
    return printer;
}

std::vector<Answer> SimulatedPrinter::onPrintMode(const Received& command) {
    const auto tlv = SimulatedPayloadCodec::parseTlv(command.parsed ? command.parsed->data : Bytes{});
    std::lock_guard lock(mutex_);
    // A missing DF19 reads as -1 and counts as 0. Only an unfinished receipt is dropped here;
    // printed_ and blocks_ carry on from job to job.
    numberOfData_ = std::max(0, byteOf(tlv, "DF19"));
    reprintsLeft_ = options_.reprints;
    current_.clear();
    return {message("0109", SimulatedPayloadCodec::tlv("DF35", one(1))), requestData(false, numberOfData_, 0)};
}

std::vector<Answer> SimulatedPrinter::onPrintData(const Received& command) {
    const auto tlv = SimulatedPayloadCodec::parseTlv(command.parsed ? command.parsed->data : Bytes{});
    const int block = byteOf(tlv, "DF8222");
    const int last = byteOf(tlv, "DF8223");
    const auto data = tlv.find("DF1C");
    std::lock_guard lock(mutex_);
    std::vector<Answer> out{message("0117", {})};
    // Without both block numbers and the data tag, the command gets just its 0117 and changes
    // neither the record nor the receipt.
    if (block < 0 || last < 0 || data == tlv.end()) return out;
    blocks_.push_back(block);
    current_.insert(current_.end(), data->second.begin(), data->second.end());
    if (block < last) {
        // Fewer reprints left than configured means the first print is done. With reprints = 1,
        // blocks 0 and 1 are asked for with DF1A 00, then both again with DF1A 01. Since block <
        // last <= 255, block + 1 fits in one byte.
        out.push_back(requestData(reprintsLeft_ < options_.reprints, numberOfData_, block + 1));
        return out;
    }
    printed_.push_back(current_);
    current_.clear();
    out.push_back(message("010C", SimulatedPayloadCodec::tlv("DF52", one(options_.printStatus))));
    if (reprintsLeft_ > 0) {
        --reprintsLeft_;
        out.push_back(requestData(true, numberOfData_, 0));
    } else {
        out.push_back(message("0118", SimulatedPayloadCodec::tlv("DF8216", one(options_.cancelAtEnd ? 1 : 0))));
    }
    return out;
}

std::vector<Bytes> SimulatedPrinter::printed() const {
    std::lock_guard lock(mutex_);
    return printed_;
}

std::vector<int> SimulatedPrinter::blocksTaken() const {
    std::lock_guard lock(mutex_);
    return blocks_;
}

std::vector<SimulatedPrinter::Element> SimulatedPrinter::decode(const Bytes& data) {
    std::vector<Element> out;
    std::size_t at = 0;
    auto has = [&](std::size_t n) { return at + n <= data.size(); };
    auto starts = [&](std::initializer_list<std::uint8_t> head) {
        if (!has(head.size())) return false;
        std::size_t i = at;
        for (std::uint8_t b : head)
            if (data[i++] != b) return false;
        return true;
    };
    auto unknown = [&] {
        out.push_back(element(Element::Kind::Unknown));
        return out;
    };
    while (at < data.size()) {
        if (starts({0x1B, 0x2A, 0x43})) {
            // One row: its width, then runs white and black by turns up to LF.
            if (!has(6)) return unknown();
            // The width comes low byte first. After 08 00, the runs 03 05 and an 0A give 3 white
            // and 5 black dots, matching width 8. A run byte of 0A would end the row, so ten white
            // dots need a split such as 05 00 05.
            const int width = data[at + 3] | data[at + 4] << 8;
            at += 5;
            std::vector<bool> row;
            bool black = false;
            while (has(1) && data[at] != 0x0A) {
                row.insert(row.end(), data[at], black);
                black = !black;
                ++at;
            }
            if (!has(1) || static_cast<int>(row.size()) != width) return unknown();
            ++at;
            // Rows that follow each other join one image; text or a barcode in between starts a
            // new one.
            if (out.empty() || out.back().kind != Element::Kind::Image) out.push_back(element(Element::Kind::Image));
            out.back().rows.push_back(std::move(row));
        } else if (starts({0x1C, 0x55})) {
            if (!has(4)) return unknown();
            // The length counts bytes, low byte first, while each code unit is high byte first: 02
            // 00 00 41 is the text "A".
            const std::size_t length = data[at + 2] | data[at + 3] << 8;
            at += 4;
            if (!has(length) || length % 2 != 0) return unknown();
            Element text = element(Element::Kind::Text);
            for (std::size_t i = 0; i < length; i += 2)
                text.text += static_cast<char16_t>(data[at + i] << 8 | data[at + i + 1]);
            at += length;
            out.push_back(std::move(text));
        } else if (starts({0x1D, 0x6B, 0x21})) {
            if (!has(6)) return unknown();
            Element barcode = element(Element::Kind::Barcode);
            barcode.barcodeHeight = data[at + 3];
            barcode.barcodeModules = data[at + 4] | data[at + 5] << 8;
            at += 6;
            // Eight modules to a byte: 96 modules take 12 bytes, and an LF must follow them.
            const std::size_t bytes = static_cast<std::size_t>(barcode.barcodeModules) / 8;
            if (!has(bytes + 1) || data[at + bytes] != 0x0A) return unknown();
            barcode.barcodeBytes.assign(data.begin() + static_cast<std::ptrdiff_t>(at),
                                        data.begin() + static_cast<std::ptrdiff_t>(at + bytes));
            at += bytes + 1;
            out.push_back(std::move(barcode));
        } else {
            return unknown();
        }
    }
    return out;
}

}  // namespace simulators
