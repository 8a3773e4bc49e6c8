// Times the channel layer's byte work against references in the same binary,
// per kilobyte: the CRC-8 of every frame against a plain table-driven CRC-8
// written here, the C11 frame build against a hand-assembled frame, and the
// card-data TLV parser against OpenSSL's ASN1_get_object walk over the same
// items. Prints each ratio (ours / reference, CPU time) at the end.
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_CommandFormatBuilder.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_FrameChecks.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_TlvCodec.h"

#include "bench/RatioReporter.h"
#include "bench/ReferenceCrc8.h"

#include <benchmark/benchmark.h>
#include <openssl/asn1.h>

#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using platform::Bytes;

const Bytes& kilobyte() {
    static const Bytes data = [] {
        Bytes b(1024);
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 131 + 7);
        return b;
    }();
    return data;
}

// About a kilobyte of short-form TLV items (one- to three-byte tags), as a
// check-card result carries them.
const Bytes& tlvKilobyte() {
    static const Bytes data = [] {
        Bytes b;
        const Bytes tags[] = {{0x5A}, {0x9F, 0x02}, {0xDF, 0x82, 0x03}, {0x57}, {0x9F, 0x26}};
        for (int i = 0; b.size() < 1024; ++i) {
            const Bytes& tag = tags[i % 5];
            const std::uint8_t len = static_cast<std::uint8_t>(4 + (i * 7) % 24);
            b.insert(b.end(), tag.begin(), tag.end());
            b.push_back(len);
            for (int k = 0; k < len; ++k) b.push_back(static_cast<std::uint8_t>(i + k));
        }
        return b;
    }();
    return data;
}

using bench::referenceCrc8;

void BM_Crc8_Ours(benchmark::State& state) {
    const Bytes& data = kilobyte();
    for (auto _ : state) benchmark::DoNotOptimize(trovix::CH3_FrameChecks::CalculateCrc8(data));
    state.SetBytesProcessed(static_cast<long long>(state.iterations() * data.size()));
}
void BM_Crc8_Reference(benchmark::State& state) {
    const Bytes& data = kilobyte();
    for (auto _ : state) benchmark::DoNotOptimize(referenceCrc8(data.data(), data.size()));
    state.SetBytesProcessed(static_cast<long long>(state.iterations() * data.size()));
}

void BM_FrameBuild_Ours(benchmark::State& state) {
    trovix::CH3_CommandFormatBuilder builder;
    builder.setDRProjectCode(13);
    builder.setDefaultSettingByDRProjectCode();
    const platform::Dictionary command{{"apiCommandID", "0102"}, {"apiCommandData", kilobyte()}};
    for (auto _ : state) benchmark::DoNotOptimize(builder.getWholeCommandData_C11(command));
    state.SetBytesProcessed(static_cast<long long>(state.iterations() * kilobyte().size()));
}
// The same C11 frame assembled by hand: header, channel data, two CRCs.
void BM_FrameBuild_Reference(benchmark::State& state) {
    const Bytes& data = kilobyte();
    for (auto _ : state) {
        Bytes channel;
        channel.reserve(data.size() + 6);
        for (std::uint8_t b : {std::uint8_t{0x01}, std::uint8_t{0x02}, std::uint8_t{0x00},
                               static_cast<std::uint8_t>(data.size() >> 8), static_cast<std::uint8_t>(data.size())})
            channel.push_back(b);
        for (std::uint8_t b : data) channel.push_back(b);
        channel.push_back(referenceCrc8(channel.data(), channel.size()));
        Bytes frame;
        frame.reserve(channel.size() + 5);
        for (std::uint8_t b : {std::uint8_t{0x00}, std::uint8_t{0x00}, static_cast<std::uint8_t>(channel.size() >> 8),
                               static_cast<std::uint8_t>(channel.size())})
            frame.push_back(b);
        for (std::uint8_t b : channel) frame.push_back(b);
        frame.push_back(referenceCrc8(frame.data(), frame.size()));
        benchmark::DoNotOptimize(frame);
    }
    state.SetBytesProcessed(static_cast<long long>(state.iterations() * data.size()));
}

void BM_TlvParse_Ours(benchmark::State& state) {
    const Bytes& data = tlvKilobyte();
    for (auto _ : state) benchmark::DoNotOptimize(trovix::CH3_TlvCodec::convertTlvDataToDict(data));
    state.SetBytesProcessed(static_cast<long long>(state.iterations() * data.size()));
}
// OpenSSL's BER header reader over the same items, collecting each value's
// position as the reference does no more than find them.
void BM_TlvParse_Asn1GetObject(benchmark::State& state) {
    const Bytes& data = tlvKilobyte();
    for (auto _ : state) {
        const unsigned char* p = data.data();
        const unsigned char* end = data.data() + data.size();
        std::size_t items = 0;
        while (p < end) {
            long length = 0;
            int tag = 0, cls = 0;
            const int ret = ASN1_get_object(&p, &length, &tag, &cls, static_cast<long>(end - p));
            if (ret & 0x80) break;
            benchmark::DoNotOptimize(p);
            p += length;
            ++items;
        }
        benchmark::DoNotOptimize(items);
    }
    state.SetBytesProcessed(static_cast<long long>(state.iterations() * data.size()));
}

BENCHMARK(BM_Crc8_Ours);
BENCHMARK(BM_Crc8_Reference);
BENCHMARK(BM_FrameBuild_Ours);
BENCHMARK(BM_FrameBuild_Reference);
BENCHMARK(BM_TlvParse_Ours);
BENCHMARK(BM_TlvParse_Asn1GetObject);


}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.printRatio("CRC-8 per KB vs table-driven CRC-8", "BM_Crc8_Ours", "BM_Crc8_Reference");
    reporter.printRatio("C11 frame build per KB vs hand-built frame", "BM_FrameBuild_Ours", "BM_FrameBuild_Reference");
    reporter.printRatio("TLV parse per KB vs ASN1_get_object walk", "BM_TlvParse_Ours", "BM_TlvParse_Asn1GetObject",
                        15);
    std::printf("(the TLV parser also builds the tag -> hex-text record the driver passes on; the ASN.1 walk\n"
                " only finds each item, so that ratio is the price of the record, not of the walk)\n");
    benchmark::Shutdown();
    return 0;
}
