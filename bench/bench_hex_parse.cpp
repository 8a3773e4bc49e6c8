// Times the read of a whole firmware hex image, 1 MB (2,048 blocks of 512
// bytes in 16-byte data records, an address record every 64 KB, the firmware
// MAC, an info TLV and the end record), into its blocks, firmware MAC and
// info TLV, against a plain Intel-hex loop in this binary that checks each
// record's sum and copies its bytes into a 1 MB buffer. Prints the ratio
// (ours / reference, CPU time) and our time per image.
#include "DRLibrary_ZAZezovaOTA/ReadHexFile/derovOTA_HexHandler.h"

#include "bench/RatioReporter.h"
#include "tests/support/HexRecord.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using platform::Bytes;

constexpr std::size_t kImage = 0x100000;

std::string record(std::uint8_t type, std::uint16_t address, const Bytes& data) {
    return testsupport::hexRecord(type, address, data) + "\n";
}

const std::string& image() {
    static const std::string text = [] {
        std::string t;
        t.reserve(3 * kImage);
        for (std::size_t at = 0; at < kImage; at += 16) {
            if (at % 0x10000 == 0)
                t += record(0x04, 0, Bytes{static_cast<std::uint8_t>(at >> 24), static_cast<std::uint8_t>(at >> 16)});
            Bytes data(16);
            for (std::size_t i = 0; i < 16; ++i) data[i] = static_cast<std::uint8_t>((at + i) * 7 + (at >> 9));
            t += record(0x00, static_cast<std::uint16_t>(at & 0xFFFF), data);
        }
        t += record(0x05, 0, Bytes{0xA1, 0xB2, 0xC3, 0xD4});
        t += record(0x07, 0, Bytes{0xDF, 0x86, 0x1D, 0x01, 0x01, 0xDF, 0x86, 0x1E, 0x02, 0x00, 0x04});
        t += ":00000001FF\n";
        return t;
    }();
    return text;
}

void BM_HexImage_Ours(benchmark::State& state) {
    const std::string& text = image();
    for (auto _ : state) {
        std::optional<std::vector<trovix::derovOTA_FWBlock>> blocks;
        std::optional<Bytes> mac;
        std::string info;
        const bool usable = trovix::derovOTA_HexHandler::readHexFile(text, std::nullopt, std::nullopt, 512, blocks,
                                                                     mac, info);
        if (!usable || blocks->size() != kImage / 512) state.SkipWithError("the image did not read");
        benchmark::DoNotOptimize(blocks);
    }
}

int digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The plain loop: per line, the bytes of the record, its sum, then the data
// bytes copied to their address (04 records give the upper address).
void BM_HexImage_PlainLoop(benchmark::State& state) {
    const std::string& text = image();
    for (auto _ : state) {
        Bytes memory(kImage, 0);
        std::uint32_t upper = 0;
        Bytes rec;
        bool ok = true;
        std::size_t at = 0;
        while (at < text.size() && ok) {
            std::size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            if (text[at] == ':') {
                rec.clear();
                for (std::size_t i = at + 1; i + 1 < end; i += 2) {
                    const int h = digit(text[i]), l = digit(text[i + 1]);
                    if (h < 0 || l < 0) ok = false;
                    rec.push_back(static_cast<std::uint8_t>(h << 4 | l));
                }
                std::uint8_t sum = 0;
                for (auto b : rec) sum = static_cast<std::uint8_t>(sum + b);
                if (sum != 0 || rec.size() < 5u + rec[0]) ok = false;
                const std::uint32_t address = upper + (std::uint32_t(rec[1]) << 8 | rec[2]);
                if (rec[3] == 0x04) upper = std::uint32_t(rec[4]) << 24 | std::uint32_t(rec[5]) << 16;
                if (rec[3] == 0x00 && address + rec[0] <= kImage)
                    std::copy(rec.begin() + 4, rec.begin() + 4 + rec[0], memory.begin() + address);
            }
            at = end + 1;
        }
        if (!ok) state.SkipWithError("the plain loop refused the image");
        benchmark::DoNotOptimize(memory);
    }
}

BENCHMARK(BM_HexImage_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HexImage_PlainLoop)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.printRatio("1 MB hex image read vs plain Intel-hex loop", "BM_HexImage_Ours", "BM_HexImage_PlainLoop", 3);
    bench::printRow("1 MB hex image read, CPU per image", reporter.time("BM_HexImage_Ours"), "ms",
                    bench::Goal::atMost(500));
    std::printf("(ours also builds 2,048 block records with their FF and zero-filled buffers and the info TLV;\n"
                " the plain loop writes one buffer; the 500 ms goal is for the light Check build)\n");
    benchmark::Shutdown();
    return 0;
}
