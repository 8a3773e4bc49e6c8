// The regional BIN table and its reading from the host's configuration file.
#include "Nebrik/common/src/CoreUtil.h"

#include "Platform/Resources/Bundle.h"
#include "Platform/Resources/XmlEventReader.h"

namespace trovix {

namespace {

// The parse state of one read: whether the reader is inside the wanted
// list, the last run seen and the list read so far.
class BinRangeReader : public platform::XmlEventReaderDelegate {
public:
    void didStartElement(const std::string& name, const platform::XmlAttributes& attributes) override {
        if (name != "string-array") return;
        const auto it = attributes.find("name");
        if (it != attributes.end() && it->second == "regionalDebitBinRanges") {
            table = CoreUtil::TextList();
            reading = true;
        }
    }
    void foundCharacters(const std::string& run) override { current = run; }
    void didEndElement(const std::string& name) override {
        if (name == "string-array") {
            reading = false;
        } else if (name == "item" && reading) {
            table->push_back(current);
        }
    }

    bool reading = false;
    std::string current;
    std::optional<CoreUtil::TextList> table;
};

std::mutex& configurationReadLock() {
    static std::mutex m;
    return m;
}

}  // namespace

std::optional<CoreUtil::TextList> CoreUtil::customBinRanges() const {
    std::lock_guard lock(binRangesLock_);
    return customBinRanges_;
}

void CoreUtil::setCustomBinRanges(std::optional<TextList> ranges) {
    std::lock_guard lock(binRangesLock_);
    customBinRanges_ = std::move(ranges);
}

std::optional<CoreUtil::TextList> CoreUtil::retrieveBinRangesFromResourceFile() {
    std::lock_guard readLock(configurationReadLock());
    const auto path = platform::Bundle::mainBundle()->pathForResource("payconfig", "xml");
    if (!path) return std::nullopt;
    BinRangeReader reader;
    if (!platform::XmlEventReader::parseFile(*path, reader)) return std::nullopt;
    // Installed only once the whole file has read, so a fault halfway through
    // leaves the table as it was.
    if (reader.table) setCustomBinRanges(std::move(reader.table));
    return customBinRanges();
}

}  // namespace trovix
