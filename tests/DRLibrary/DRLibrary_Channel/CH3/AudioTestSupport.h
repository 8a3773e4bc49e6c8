// Audio test helpers: a Manchester signal written from the line's
// description (a run of 0 bits as the preamble, a 1 as the start, the bytes
// most significant bit first, a few 0 bits after), the log capture, and the
// fixture that puts a fresh audio world in place: the virtual-time
// scheduler, the fake loopback line as the process's session and unit, and
// the session object made fresh.
#pragma once

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_AudioController.h"
#include "Platform/Audio/Fake/FakeAudioLine.h"
#include "Platform/Audio/Fake/FakeAudioSession.h"
#include "Platform/Dispatch/Fake/VirtualScheduler.h"
#include "Platform/Logging/Fake/CapturingLogDestination.h"
#include "Platform/Logging/Log.h"
#include "Platform/Records/Hex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace audiotest {

using platform::Bytes;

// Samples of a Manchester answer at `rate` bit/s: a 0 falls at mid-bit, a 1
// rises; `amplitude` full scale. Bit k spans [k*T, (k+1)*T) samples.
inline std::vector<std::int16_t> manchester(const Bytes& bytes, double rate, int preambleBits = 64,
                                            double amplitude = 20000, int trailingBits = 6, int silence = 400) {
    std::vector<int> bits(static_cast<std::size_t>(preambleBits), 0);
    bits.push_back(1);
    for (auto b : bytes)
        for (int m = 7; m >= 0; --m) bits.push_back((b >> m) & 1);
    for (int i = 0; i < trailingBits; ++i) bits.push_back(0);
    const double T = 44100.0 / rate;
    const auto total = static_cast<std::size_t>(std::ceil(static_cast<double>(bits.size()) * T));
    std::vector<std::int16_t> out(silence, 0);
    for (std::size_t s = 0; s < total; ++s) {
        const double t = static_cast<double>(s) + 0.5;
        const auto k = std::min(bits.size() - 1, static_cast<std::size_t>(t / T));
        const bool firstHalf = t - static_cast<double>(k) * T < T / 2;
        const bool high = bits[k] ? !firstHalf : firstHalf;
        out.push_back(static_cast<std::int16_t>(high ? amplitude : -amplitude));
    }
    out.insert(out.end(), static_cast<std::size_t>(silence), 0);
    return out;
}

inline bool logged(const platform::CapturingLogDestination& log, const std::string& text) {
    auto lines = log.lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

inline int countLogged(const platform::CapturingLogDestination& log, const std::string& text) {
    auto lines = log.lines();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

class AudioFixture : public ::testing::Test {
protected:
    void SetUp() override {
        scheduler = platform::VirtualScheduler::install();
        line = platform::FakeAudioLine::install();
        trovix::CH3_AE_AudioController::sharedController()->resetForTesting();
        session = trovix::CH3_AE_AudioController::sharedController();
        log = std::make_shared<platform::CapturingLogDestination>();
        platform::Log::addDestination(log);
    }
    void TearDown() override {
        platform::Log::removeDestination(log);
        session->resetForTesting();
        platform::FakeAudioLine::uninstall();
    }
    platform::FakeAudioSession& fake() { return line->session(); }

    std::shared_ptr<platform::VirtualScheduler> scheduler;
    std::shared_ptr<platform::FakeAudioLine> line;
    std::shared_ptr<trovix::CH3_AE_AudioController> session;
    std::shared_ptr<platform::CapturingLogDestination> log;
};

}  // namespace audiotest
