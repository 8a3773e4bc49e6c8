#include "DRLibrary_ZAZezovaOTA/ReadHexFile/derovOTA_Utility.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace trovix {

using platform::Bytes;
using platform::Dictionary;

namespace {

constexpr const char* kHexSize = "hexSize";
constexpr const char* kHexInfoString = "hexInfoString";

constexpr std::uint8_t kData = 0x00;
constexpr std::uint8_t kExtendedAddress = 0x02;
constexpr std::uint8_t kLinearAddress = 0x04;
constexpr std::uint8_t kFirmwareMac = 0x05;
constexpr std::uint8_t kBlockMac = 0x06;
constexpr std::uint8_t kInfo = 0x07;

// Count, address (2) and type before the data; the checksum after it.
constexpr std::size_t kRecordHead = 4;
constexpr std::size_t kFirmwareMacLength = 4;
constexpr std::size_t kBlockMacRecordLength = 16;
constexpr std::size_t kBlockMacLength = 8;

// Hex digit values, 0xFF for every other byte.
constexpr std::array<std::uint8_t, 256> kDigits = [] {
    std::array<std::uint8_t, 256> t{};
    t.fill(0xFF);
    for (int c = '0'; c <= '9'; ++c) t[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) t[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c) t[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'a' + 10);
    return t;
}();

// Decodes record text into `out` (cleared first): spaces skipped, a last lone
// digit dropped. False on any character that is neither a hex digit nor a space.
bool decodeRecord(std::string_view text, Bytes& out) {
    out.clear();
    int high = -1;
    for (char ch : text) {
        if (ch == ' ') continue;
        const std::uint8_t d = kDigits[static_cast<unsigned char>(ch)];
        if (d == 0xFF) return false;
        if (high < 0) {
            high = d;
        } else {
            out.push_back(static_cast<std::uint8_t>(high << 4 | d));
            high = -1;
        }
    }
    return true;
}

// The end of the line starting at `from` and where the next one starts. Line
// breaks: LF, VT, FF, CR, NEL (C2 85), LS and PS (E2 80 A8 / A9); CR LF counts
// as two breaks with an empty line between, which is skipped like any other.
std::pair<std::size_t, std::size_t> lineAt(std::string_view text, std::size_t from) {
    const std::size_t n = text.size();
    for (std::size_t i = from; i < n; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x0A && c <= 0x0D) return {i, i + 1};
        if (c == 0xC2 && i + 1 < n && static_cast<unsigned char>(text[i + 1]) == 0x85) return {i, i + 2};
        if (c == 0xE2 && i + 2 < n && static_cast<unsigned char>(text[i + 1]) == 0x80) {
            const auto c2 = static_cast<unsigned char>(text[i + 2]);
            if (c2 == 0xA8 || c2 == 0xA9) return {i, i + 3};
        }
    }
    return {n, n};
}

std::uint32_t bigEndian32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

// The state of one parse; false from a step refuses the image.
class ImageParser {
public:
    explicit ImageParser(std::uint32_t blockSize)
        : blockSize_(blockSize), table_(derovOTA_Utility::kImageLimit / blockSize) {}

    bool line(std::string_view line) {
        if (!decodeRecord(line.substr(1), record_) || record_.empty()) return false;
        std::uint8_t sum = 0;
        for (std::uint8_t b : record_) sum = static_cast<std::uint8_t>(sum + b);
        if (sum != 0) return false;
        const std::size_t count = record_[0];
        if (record_.size() < kRecordHead || record_.size() < count + kRecordHead + 1) return true;
        const std::uint32_t address = std::uint32_t(record_[1]) << 8 | record_[2];
        const std::uint8_t* data = record_.data() + kRecordHead;
        switch (record_[3]) {
            case kData: return dataRecord(upper_ + address, data, count);
            case kExtendedAddress:
            case kLinearAddress:
                if (count < 2) return false;
                upper_ = std::uint32_t(data[0]) << 24 | std::uint32_t(data[1]) << 16;
                return true;
            case kFirmwareMac:
                if (count < kFirmwareMacLength) return false;
                firmwareMac_ = Bytes(data, data + kFirmwareMacLength);
                return true;
            case kBlockMac: return blockMacRecord(data, count);
            case kInfo: info_.append(line); return true;
            default: return true;
        }
    }

    std::uint64_t size() const { return size_; }
    std::string& info() { return info_; }
    std::optional<Bytes>& firmwareMac() { return firmwareMac_; }

    // Blocks 0 to size / block size - 1, each with its FF bytes.
    std::vector<derovOTA_FWBlock> blocks() {
        const std::size_t count = static_cast<std::size_t>(size_ / blockSize_);
        std::vector<derovOTA_FWBlock> out(count);
        for (std::size_t i = 0; i < count; ++i) {
            out[i].setAddr(table_[i].addr);
            out[i].setData(Bytes(blockSize_, 0xFF));
            out[i].setMac(std::move(table_[i].mac));
            out[i].setEnc_data(std::move(table_[i].bytes));
        }
        return out;
    }

private:
    bool dataRecord(std::uint64_t at, const std::uint8_t* data, std::size_t count) {
        const std::uint64_t index = at / blockSize_;
        const std::uint64_t offset = at % blockSize_;
        if (index >= table_.size()) return false;
        if (offset == 0) {
            table_[index].bytes = Bytes(blockSize_, 0);
            table_[index].addr = static_cast<std::int32_t>(size_);
            current_ = static_cast<std::ptrdiff_t>(index);
        }
        // Only into the block started last, and never past its end: a record
        // elsewhere would land at the wrong address or outside the block.
        if (current_ != static_cast<std::ptrdiff_t>(index) || offset + count > blockSize_) return false;
        Bytes& bytes = *table_[index].bytes;
        std::copy(data, data + count, bytes.begin() + static_cast<std::ptrdiff_t>(offset));
        size_ = std::max<std::uint64_t>(size_, at + count);
        return true;
    }

    bool blockMacRecord(const std::uint8_t* data, std::size_t count) {
        if (count < kBlockMacRecordLength) return false;
        if (bigEndian32(data + 4) != blockSize_) return false;
        const std::uint64_t index = (bigEndian32(data) & 0xFFFFFFu) / blockSize_;
        if (index >= table_.size()) return false;
        table_[index].mac = Bytes(data + 8, data + 8 + kBlockMacLength);
        return true;
    }

    // What the parse learns of one block before it becomes a derovOTA_FWBlock.
    struct Slot {
        std::int32_t addr = 0;
        std::optional<Bytes> mac;
        std::optional<Bytes> bytes;
    };

    std::uint32_t blockSize_;
    std::vector<Slot> table_;
    Bytes record_;
    std::uint64_t upper_ = 0;
    std::uint64_t size_ = 0;
    std::ptrdiff_t current_ = -1;
    std::optional<Bytes> firmwareMac_;
    std::string info_;
};

}  // namespace

Dictionary derovOTA_Utility::ProcessHex(std::string_view hexText, int BlockSize,
                                        std::optional<std::vector<derovOTA_FWBlock>>& FWData,
                                        std::optional<Bytes>& FWCMAC, int& RealHexSize) {
    FWData.reset();
    FWCMAC.reset();
    RealHexSize = 0;
    const Dictionary refused{{kHexSize, std::int64_t{0}}};
    if (BlockSize <= 0) return refused;

    ImageParser parser(static_cast<std::uint32_t>(BlockSize));
    for (std::size_t at = 0; at < hexText.size();) {
        const auto [end, next] = lineAt(hexText, at);
        const std::string_view line = hexText.substr(at, end - at);
        at = next;
        if (line.empty() || line.front() != ':') continue;
        if (!parser.line(line)) return refused;
    }
    if (parser.size() > kImageLimit) return refused;

    FWData = parser.blocks();
    FWCMAC = std::move(parser.firmwareMac());
    RealHexSize = static_cast<int>(parser.size());
    return Dictionary{{kHexSize, static_cast<std::int64_t>(parser.size())},
                      {kHexInfoString, std::move(parser.info())}};
}

Bytes derovOTA_Utility::String2Hex(std::string_view text) {
    Bytes out;
    if (!decodeRecord(text, out)) out.clear();
    return out;
}

}  // namespace trovix
