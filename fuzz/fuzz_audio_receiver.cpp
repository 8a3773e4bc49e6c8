// The audio receiver on microphone samples from the input: the two decoder
// controllers of the play-and-record unit (one per bit rate) take the same
// buffers, in render-sized pieces, through the low-pass, slicer, glitch
// removal, edge timing and preamble detection into their Manchester states;
// the channel controller's side reads the results and the relay is drained.
// The Manchester state is also fed the input's bits directly (both end
// methods, every data rate), the packet framing without the signal path.
//
// Input: a settings byte (bits 0-1 the first rate: 7,350, 4,000, 2,000 or
// 11,025 bit/s; bit 2 end by silence, else by length; bit 3 batch mode;
// bits 4-7 the render piece size step), then 16-bit little-endian samples.
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_DecoderController.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_DecoderRelay.h"
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_ManchesterState.h"
#include "Platform/Dispatch/Fake/VirtualScheduler.h"
#include "Platform/Logging/Log.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

using namespace trovix;

namespace {

constexpr double kRates[] = {7350, 4000, 2000, 11025};

void configure(CH3_AE_DecoderController& decoder, double rate, std::uint8_t settings) {
    decoder.SetDataRate(rate);
    if (settings & 0x04)
        decoder.setDecodeMethod_EndDetectBySlience();
    else
        decoder.setDecodeMethod_EndDetectByLength();
    if (settings & 0x08) decoder.setBatchMode(1 + (settings >> 4));
}

struct World {
    std::shared_ptr<platform::VirtualScheduler> scheduler;
    World() {
        platform::Log::removeAllDestinations();  // millions of runs: no log lines
        scheduler = platform::VirtualScheduler::install();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static World* world = new World();
    if (size < 1) return 0;
    const std::uint8_t settings = data[0];
    std::vector<std::int16_t> samples((size - 1) / 2);
    if (!samples.empty()) std::memcpy(samples.data(), data + 1, samples.size() * 2);

    // The unit's two decoders on the same buffers.
    CH3_AE_DecoderRelay relay;
    auto first = std::make_unique<CH3_AE_DecoderController>(&relay);
    auto second = std::make_unique<CH3_AE_DecoderController>(&relay);
    configure(*first, kRates[settings & 0x03], settings);
    configure(*second, kRates[(settings + 1) & 0x03], settings);
    const std::size_t piece = 32 + static_cast<std::size_t>(settings >> 4) * 61;
    for (std::size_t i = 0; i < samples.size(); i += piece) {
        const std::size_t n = std::min(piece, samples.size() - i);
        first->decodeSignal(n, samples.data() + i);
        second->decodeSignal(n, samples.data() + i);
        if ((i / piece) % 8 == 7) {
            relay.drain();
            first->getSignalResult();
        }
    }
    for (int k = 0; k < 4; ++k) {
        first->getSignalResult();
        second->getSignalResult();
    }
    relay.drain();
    world->scheduler->runUntilIdle();

    // The packet framing alone, on the input's bits.
    for (int method = 0; method < 2; ++method) {
        CH3_AE_ManchesterState state;
        state.SetDataRate(static_cast<int>(kRates[settings & 0x03]));
        state.SetEndDetectingMethod(method);
        state.ChangeState(1);
        state.ChangeState(2);
        std::uint8_t out[CH3_AE_DecoderController::kResultSize];
        for (std::size_t i = 1; i < size; ++i) {
            for (int m = 7; m >= 0; --m) state.ReceiveBit(method == 0 && (data[i] & 0x80) && m == 0 ? 2 : (data[i] >> m) & 1);
            if (state.packetReady()) {
                state.GetPacket(out, static_cast<int>(sizeof out));
                state.ChangeState(2);
            }
        }
        state.CheckPacketComplete();
        state.GetPacket(out, static_cast<int>(sizeof out));
    }
    return 0;
}
