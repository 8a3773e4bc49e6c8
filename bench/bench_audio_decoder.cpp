// The audio-jack receive path in real time terms: 60 s of our own square
// wave (the command generator's waveform) at 7,350, 4,000 and 2,000 bit/s
// carrying 200 length-framed packets, through a seeded line (gain 0.3, DC
// offset, one-pole low-pass, 30 dB noise), and 60 s of idle noise, fed in
// 512-frame buffers through the play-and-record unit's whole render
// callback with both decoders on (7,350 and 4,000 bit/s, or the rate under
// test beside 4,000). The reference is a bare loop of the decoder's 8th-order
// IIR and hysteresis slicer over the same samples.
//
// Prints the real-time factor (audio seconds per second of CPU; goal at
// least 500), our time per sample against the bare loop's, our instructions
// per sample against the bare loop's (goal at most 2; counted by running
// this program again under `valgrind --tool=callgrind` with --callgrind,
// which runs each path once, where valgrind is installed), and the heap
// allocations made inside the render callback (must be 0; operator new is
// replaced to count them). Fails when a packet is missing or the callback
// allocates.
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_AudioPlayerAndRecorder.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_CommandGenerator.h"
#include "Platform/Audio/AudioUnit.h"
#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

// ---------------------------------------------------------------- allocation count

namespace {
thread_local bool countAllocations = false;
std::atomic<long> allocationsInCallback{0};
}  // namespace

void* operator new(std::size_t size) {
    if (countAllocations) allocationsInCallback.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr std::size_t kBuffer = 512;
constexpr double kSeconds = 60;
constexpr int kPackets = 200;

// The microphone of the bench: the prepared samples, a buffer at a time.
class BenchUnit : public platform::AudioUnit {
public:
    const std::int16_t* samples = nullptr;
    int enableInput(bool) override { return 0; }
    int setOutputFormat(const platform::AudioStreamFormat&) override { return 0; }
    int setInputFormat(const platform::AudioStreamFormat&) override { return 0; }
    int setRenderCallback(RenderCallback) override { return 0; }
    int initialize() override { return 0; }
    int start() override { return 0; }
    int stop() override { return 0; }
    int uninitialize() override { return 0; }
    int renderInput(std::size_t frames, std::int16_t* into) override {
        std::memcpy(into, samples, frames * sizeof(std::int16_t));
        return 0;
    }
};

platform::Bytes packet(int index) {
    platform::Bytes p(8, 0x00);  // preamble bits
    p.push_back(0x01);           // start
    p.insert(p.end(), {0x15, 0x10, 0x00, static_cast<std::uint8_t>(index)});
    for (int i = 0; i < 16; ++i) p.push_back(static_cast<std::uint8_t>(index * 7 + i));
    p.insert(p.end(), {0x00, 0x00});
    return p;
}

// The seeded line: gain, offset, low-pass, noise.
std::vector<std::int16_t> line(const std::vector<double>& clean, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0, 0.3 * 32767 / std::pow(10, 30 / 20.0));
    const double a = std::exp(-2 * 3.141592653589793 * 9000 / 44100);
    double y = 0;
    std::vector<std::int16_t> out(clean.size());
    for (std::size_t i = 0; i < clean.size(); ++i) {
        y = (1 - a) * clean[i] + a * y;
        out[i] = static_cast<std::int16_t>(std::clamp(std::lround(0.3 * y + 400 + noise(rng)), -32768L, 32767L));
    }
    return out;
}

// 60 s of our square wave at `rate` with the packets, one every 0.3 s.
std::vector<std::int16_t> signal(double rate) {
    std::vector<double> clean(static_cast<std::size_t>(kSeconds * 44100), 0.0);
    trovix::CH3_AE_CommandGenerator generator;
    generator.setAudioCallbackCode(4);
    generator.setCmdOutputFrequency(rate);
    std::vector<std::uint8_t> out(4 * kBuffer);
    for (int k = 0; k < kPackets; ++k) {
        const auto bytes = packet(k);
        generator.GenerateTone_Command(bytes, 2 * static_cast<int>(bytes.size() * 8 * (44100 / rate)));
        std::size_t at = static_cast<std::size_t>(k * 0.3 * 44100);
        for (int b = 0; b < 30 && at + kBuffer <= clean.size(); ++b, at += kBuffer) {
            generator.playerCallbackHandler(kBuffer, out.data());
            for (std::size_t i = 0; i < kBuffer; ++i)
                clean[at + i] = static_cast<std::int16_t>(out[4 * i] << 8 | out[4 * i + 1]);
        }
    }
    return line(clean, 7);
}

struct Run {
    double rate;
    std::vector<std::int16_t> samples;
};

std::vector<Run>& runs() {
    static std::vector<Run> r = [] {
        std::vector<Run> v;
        for (double rate : {7350.0, 4000.0, 2000.0}) v.push_back({rate, signal(rate)});
        v.push_back({0, line(std::vector<double>(static_cast<std::size_t>(kSeconds * 44100), 0.0), 11)});
        return v;
    }();
    return r;
}

BenchUnit* benchUnit = nullptr;

// The whole render callback over one run; answers the packets decoded.
int renderLoop(const Run& run) {
    platform::AudioUnit::setFactory([](int*) {
        auto u = std::make_shared<BenchUnit>();
        benchUnit = u.get();
        return u;
    });
    auto player = std::make_shared<trovix::CH3_AE_AudioPlayerAndRecorder>();
    trovix::CH3_AE_CommandGenerator generator;
    generator.setAudioCallbackCode(4);
    player->SetCommandGenerator(&generator);
    if (run.rate == 7350 || run.rate == 0)
        player->SetDataRate(7350, 4000);
    else
        player->SetDataRate(run.rate, run.rate == 4000 ? 7350 : 4000);
    player->startPlayerAndRecorder();
    std::vector<std::uint8_t> out(4 * kBuffer);
    int packets = 0;
    for (std::size_t at = 0; at + kBuffer <= run.samples.size(); at += kBuffer) {
        benchUnit->samples = run.samples.data() + at;
        countAllocations = true;
        player->renderCallback(kBuffer, out.data());
        countAllocations = false;
        for (auto* d : {&player->decoderController1(), &player->decoderController2()}) {
            while (true) {
                auto r = d->getSignalResult();
                if (r.empty()) break;
                if (d->inputDataRate() == run.rate && r.size() == 20 && r[0] == 0x15 && r[4] == static_cast<std::uint8_t>(r[3] * 7)) ++packets;
            }
        }
    }
    player->stopPlayerAndRecorderAndReset();
    platform::AudioUnit::setFactory({});
    return packets;
}

// The decoder's filter and slicer alone, as a plain loop. Not inlined, so
// that callgrind can count it by name.
[[gnu::noinline]] double bareLoop(const std::vector<std::int16_t>& x) {
    static const double b[9] = {0.015790482894183, 0.126323863153463, 0.442133521037121, 0.884267042074242,
                                1.105333802592802, 0.884267042074242, 0.442133521037121, 0.126323863153463,
                                0.015790482894183};
    static const double a[9] = {1, 0.703089537654633, 1.260523059873258, 0.553059169732008, 0.392799319753115,
                                0.09882634346948, 0.030423827492119, 0.003366207326548, 0.000276155609659};
    double xr[64] = {}, yr[64] = {}, s = 0, sum = 0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        const int i = static_cast<int>(n % 64);
        xr[i] = x[n];
        double y = 0;
        for (int k = 0; k <= 8; ++k) y += b[k] * xr[(i - k + 64) % 64];
        for (int k = 1; k <= 8; ++k) y -= a[k] * yr[(i - k + 64) % 64];
        yr[i] = y;
        s = y >= 300 ? 32767 : y <= -300 ? -32768 : s;
        sum += s;
    }
    return sum;
}

std::vector<int> packetsFound;

void BM_RenderCallback(benchmark::State& state) {
    const auto& run = runs()[static_cast<std::size_t>(state.range(0))];
    for (auto _ : state) packetsFound[static_cast<std::size_t>(state.range(0))] = renderLoop(run);
}

void BM_BareLoop(benchmark::State& state) {
    const auto& run = runs()[static_cast<std::size_t>(state.range(0))];
    for (auto _ : state) benchmark::DoNotOptimize(bareLoop(run.samples));
}

BENCHMARK(BM_RenderCallback)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BareLoop)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);

// Under callgrind: each call ends one dump of the counts gathered so far.
[[gnu::noinline]] void callgrindPartDone() { asm volatile(""); }

// Instructions of the render callback and of the bare loop over each run,
// in run order, from this program run again under callgrind; none without
// valgrind on the PATH or when the run fails.
std::optional<std::vector<std::array<double, 2>>> instructionCounts() {
    std::string valgrind;
    if (const char* path = std::getenv("PATH")) {
        std::string dirs = path;
        for (std::size_t start = 0; start <= dirs.size();) {
            const std::size_t end = std::min(dirs.find(':', start), dirs.size());
            const std::string candidate = dirs.substr(start, end - start) + "/valgrind";
            if (end > start && ::access(candidate.c_str(), X_OK) == 0) {
                valgrind = candidate;
                break;
            }
            start = end + 1;
        }
    }
    if (valgrind.empty()) return std::nullopt;
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return std::nullopt;
    self[n] = 0;
    char dir[] = "/tmp/bench_audio_decoder.XXXXXX";
    if (!::mkdtemp(dir)) return std::nullopt;
    const std::string out = std::string(dir) + "/cg";
    const std::string command = "'" + valgrind + "' --tool=callgrind --callgrind-out-file='" + out +
                                "' '--toggle-collect=*AudioPlayerAndRecorder::renderCallback*' "
                                "'--toggle-collect=*bareLoop*' '--dump-after=*callgrindPartDone*' '" +
                                std::string(self) + "' --callgrind >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    // Each part file holds one path over one run; its "totals:" line leads with the instructions.
    std::vector<double> parts;
    for (int part = 1; status == 0; ++part) {
        std::ifstream in(out + "." + std::to_string(part));
        if (!in) break;
        std::string line;
        double total = -1;
        while (std::getline(in, line))
            if (line.rfind("totals:", 0) == 0) total = std::strtod(line.c_str() + 7, nullptr);
        parts.push_back(total);
    }
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
    if (parts.size() < 2 * runs().size()) return std::nullopt;
    std::vector<std::array<double, 2>> counts;
    for (std::size_t i = 0; i < runs().size(); ++i) counts.push_back({parts[2 * i], parts[2 * i + 1]});
    return counts;
}

}  // namespace

int main(int argc, char** argv) {
    packetsFound.assign(4, -1);
    runs();
    if (argc > 1 && std::string(argv[1]) == "--callgrind") {
        for (const auto& run : runs()) {
            renderLoop(run);
            callgrindPartDone();
            benchmark::DoNotOptimize(bareLoop(run.samples));
            callgrindPartDone();
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto instructions = instructionCounts();
    const char* names[] = {"7350 bit/s", "4000 bit/s", "2000 bit/s", "idle noise"};
    bool ok = allocationsInCallback.load() == 0;
    for (int i = 0; i < 4; ++i) {
        const std::string ours = "BM_RenderCallback/" + std::to_string(i) + "/iterations:1";
        const std::string bare = "BM_BareLoop/" + std::to_string(i) + "/iterations:1";
        const double t = reporter.time(ours);  // ms
        const double rtf = t > 0 ? kSeconds / (t / 1000) : 0;
        std::printf("%-12s real-time factor %8.0f (goal >= 500)", names[i], rtf);
        if (i < 3) {
            std::printf("   packets %d/%d", packetsFound[static_cast<std::size_t>(i)], kPackets);
            if (packetsFound[static_cast<std::size_t>(i)] != kPackets) ok = false;
        }
        std::printf("\n");
        reporter.printRatio(std::string("render callback vs bare loop, ") + names[i], ours, bare);
        if (instructions) {
            // The callback runs over whole buffers, the bare loop over every sample.
            const auto& run = runs()[static_cast<std::size_t>(i)];
            const double renderSamples = static_cast<double>(run.samples.size() / kBuffer * kBuffer);
            const double a = (*instructions)[static_cast<std::size_t>(i)][0] / renderSamples;
            const double b = (*instructions)[static_cast<std::size_t>(i)][1] / static_cast<double>(run.samples.size());
            std::printf("%-12s instructions a sample: render callback %.1f, bare loop %.1f\n", names[i], a, b);
            if (a > 0 && b > 0)
                std::printf("%-46s %6.2f  (instructions a sample, ours / reference, lower is better)\n",
                            (std::string("render callback vs bare loop, ") + names[i] + " (goal <= 2)").c_str(), a / b);
        }
    }
    if (!instructions) std::printf("instruction counts: valgrind not found or its run failed; time ratios only\n");
    std::printf("heap allocations in the render callback: %ld (must be 0)\n", allocationsInCallback.load());
    return ok ? 0 : 1;
}
