/*
 * Expands command bytes into interleaved pairs of 16-bit values and plays them, or computed tones,
 * one frame at a time. Requests run under requestMutex_, store their parameters and flags, and
 * raise isNeedToResetPacket_ when playback must begin again at frame 0. The render side turns
 * totalPlayedPackage_, a count of frames, into an index into the waveform or a time within a tone.
 * Of the two buffers, isUseWavResult1_ true selects index 0 for playing and leaves index 1 for the
 * next command. The silence flag is tested before any waveform or tone.
 */
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_CommandGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>

namespace trovix {

namespace {

constexpr double kSampleRate = 44100.0;
// Peak of the computed tones and squared waves, just inside the 16-bit range.
constexpr std::int16_t kTone = 32760;
// The longest waveform a request may ask for (values): about 12 minutes.
constexpr long long kMaxWaveform = 1LL << 26;

// Each table holds one value per frame, which writeSymbol copies to both channels. Four frames at
// 44,100 frames/s give 11,025 symbols a second; the six-frame table gives 7,350.
constexpr std::int16_t node01_11025[4] = {0, -32768, 0, 32767};
constexpr std::int16_t node10_11025[4] = {0, 32767, 0, -32768};
constexpr std::int16_t node00_11025[4] = {0, -23170, -32768, -23170};
constexpr std::int16_t node11_11025[4] = {0, 23170, 32767, 23170};
constexpr std::int16_t fsk_11025_symbol[4] = {0, -32768, 0, 32767};
constexpr std::int16_t fsk_7350_symbol[6] = {0, -28416, -28416, 0, 28160, 28160};
// Indexed by the type computed in writeBit, so the order of the entries is part of the encoding.
constexpr const std::int16_t* kSymbols[4] = {node01_11025, node10_11025, node00_11025, node11_11025};

void put(std::uint8_t* frame, std::int16_t left, std::int16_t right) {
    // Going through unsigned keeps the bit pattern of negative values: 32760 is 0x7FF8 and goes
    // out as 7F F8, while -2 goes out as FF FE.
    const auto l = static_cast<std::uint16_t>(left);
    const auto r = static_cast<std::uint16_t>(right);
    frame[0] = static_cast<std::uint8_t>(l >> 8);
    frame[1] = static_cast<std::uint8_t>(l);
    frame[2] = static_cast<std::uint8_t>(r >> 8);
    frame[3] = static_cast<std::uint8_t>(r);
}

// The cast cuts off the fraction, so anything below 1 counts as low. A tone therefore starts low,
// because its sine is 0 at position 0.
std::int16_t square(double value) { return static_cast<int>(value) > 0 ? kTone : static_cast<std::int16_t>(-kTone); }

// Both values of the frames of a symbol, from `position` on, within `capacity`.
void writeSymbol(std::int16_t* scratch, int capacity, int& position, const std::int16_t* symbol, int frames) {
    for (int j = 0; j < frames; ++j)
        for (int v = 0; v < 2; ++v)
            if (position + 2 * j + v < capacity) scratch[position + 2 * j + v] = symbol[j];
    // The position moves on even when values were dropped at the capacity, which lets the caller
    // see that the buffer is full.
    position += 2 * frames;
}

}  // namespace

CH3_AE_CommandGenerator::CH3_AE_CommandGenerator() = default;

CH3_AE_CommandGenerator::~CH3_AE_CommandGenerator() { Clear(); }

void CH3_AE_CommandGenerator::setAudioCallbackCode(int code) { audioCallbackCode_.store(code); }

void CH3_AE_CommandGenerator::setCmdOutputFrequency(double bitsPerSecond) { cmdOutputFrequency_.store(bitsPerSecond); }

void CH3_AE_CommandGenerator::waitForRenderToLeave(int index) const {
    while (inRender_.load(std::memory_order_seq_cst) == index) std::this_thread::yield();
}

// The order matters: with the length at 0, a render call that arrives later takes no data pointer,
// and one that marked the buffer earlier is waited for. Only then can the storage be deleted. The
// sequentially consistent operations ensure that at least one side sees the other.
void CH3_AE_CommandGenerator::freeBuffer(int index) {
    Buffer& b = buffers_[index];
    b.length.store(0, std::memory_order_seq_cst);
    waitForRenderToLeave(index);
    delete[] b.data.exchange(nullptr);
}

void CH3_AE_CommandGenerator::writeBit(std::int16_t* scratch, int capacity, int& position, int bit, int mode,
                                       bool symbols) {
    if (mode == 2) {
        if (bit)
            writeSymbol(scratch, capacity, position, fsk_7350_symbol, 6);
        else
            writeSymbol(scratch, capacity, position, fsk_11025_symbol, 4);
        return;
    }
    if (symbols) {
        // prevState_ holds the previous bit and the previous symbol type. A repeated bit gets a
        // full cycle (types 0 and 1), a changed bit a half cycle (types 2 and 3). Types 0 and 3
        // end above zero, so the next symbol must swing down; the others end below zero and are
        // followed by an upward swing. From the initial state, bits 0, 1, 1, 0 give types 0, 2, 1,
        // 3.
        const int p = prevState_[0], t = prevState_[1];
        const bool low = t == 0 || t == 3;
        const int type = bit == p ? (low ? 0 : 1) : (low ? 2 : 3);
        writeSymbol(scratch, capacity, position, kSymbols[type], 4);
        prevState_[0] = static_cast<std::uint8_t>(bit);
        prevState_[1] = static_cast<std::uint8_t>(type);
        return;
    }
    // Clock/data square wave: bit boundaries on a bit clock of the output
    // rate, rounded to whole frames.
    const double f = cmdOutputFrequency_.load();
    // The boundary is computed from the bit number, not by adding a rounded bit length, so
    // rounding errors do not pile up. At 3000 bit/s a bit is 14.7 frames: the first three bits end
    // at frames 14, 29 and 44, and so last 14, 15 and 15 frames.
    const long long c = position / 2;
    const auto q = static_cast<long long>(std::ceil(static_cast<float>(c) * static_cast<float>(f) / 44100.0f));
    const auto end = static_cast<long long>(static_cast<float>((q + 1) * 44100) / static_cast<float>(f));
    const long long mid = c + (end - c) / 2;
    for (long long frame = c; frame < end; ++frame) {
        // The clock is high in the first half of the bit and low in the second. Data runs opposite
        // to the clock for a 1 and with it for a 0.
        const bool first = frame < mid;
        const std::int16_t clock = first ? 32767 : -32768;
        const std::int16_t data = first == (bit == 1) ? -32768 : 32767;
        if (2 * frame < capacity) scratch[2 * frame] = clock;
        if (2 * frame + 1 < capacity) scratch[2 * frame + 1] = data;
    }
    // At least one frame of progress is forced, because at rates above 44,100 the computed end can
    // equal the start. The upper limit keeps the result within an int and still lies above any
    // capacity, so the caller's loop ends.
    position = static_cast<int>(std::min<long long>(2 * std::max(end, c + 1), kMaxWaveform + 16));
}

// wavLength counts values, two per frame. A longer encoding is cut off and a shorter one is
// followed by zeros. An empty command or a length of 0 or less selects silence, in mode 2 as well.
// The prefix flag is left alone, because GenerateTone_FreqAndCommand sets it before calling here.
void CH3_AE_CommandGenerator::GenerateTone_Command(const platform::Bytes& command, int wavLength, int mode) {
    std::lock_guard lock(requestMutex_);
    isPlayFrequencyAndNonCmd_.store(false, std::memory_order_release);
    if (command.empty() || wavLength <= 0) {
        isPlayZero_.store(true, std::memory_order_release);
        return;
    }
    isPlayZero_.store(false, std::memory_order_release);
    // Mode 2 reserves room for a byte of all ones, 8 bits of 12 values. The byte 0x80 uses 12 + 7
    // * 8 = 68 of its 96 values, and what the whole command leaves unused stays zero at the end.
    const long long wanted = mode == 2 ? 96LL * static_cast<long long>(command.size()) : wavLength;
    const int length = static_cast<int>(std::min(wanted, kMaxWaveform));
    const double f = cmdOutputFrequency_.load();
    // The rate is a double, so 11,025 is matched with a margin of 1 on either side.
    const bool symbols = mode == 0 && f > 11024 && f < 11026;
    // Written as a negated comparison so that a NaN rate is turned away along with zero and
    // negative ones.
    if (mode != 2 && !symbols && !(f > 0)) {  // no bit clock to follow
        isPlayZero_.store(true, std::memory_order_release);
        return;
    }
    std::vector<std::int16_t> scratch(static_cast<std::size_t>(length) + 10, 0);
    const int capacity = length + 10;
    // Each waveform starts from the same symbol state, so its shape does not depend on the command
    // before it.
    prevState_[0] = prevState_[1] = 0;
    int position = 0;
    for (std::uint8_t byte : command) {
        if (position >= capacity) break;
        // Bits go out highest first; the mask becomes 0 after the eighth shift and ends the loop.
        for (std::uint8_t mask = 0x80; mask; mask = static_cast<std::uint8_t>(mask >> 1))
            writeBit(scratch.data(), capacity, position, (byte & mask) ? 1 : 0, mode, symbols);
    }
    // The buffer not being played takes the new waveform.
    const int target = isUseWavResult1_.load(std::memory_order_acquire) ? 1 : 0;
    freeBuffer(target);
    auto* data = new std::int16_t[static_cast<std::size_t>(length)];
    std::copy_n(scratch.begin(), length, data);
    // The data pointer is published before the length, because the render thread reads the length
    // first and follows the pointer only when it is above 0. The flip comes next and the reset
    // last: a reset raised before the flip could be used up on the old waveform, leaving the new
    // one to start partway through.
    buffers_[target].data.store(data, std::memory_order_release);
    buffers_[target].length.store(length, std::memory_order_release);
    isUseWavResult1_.store(target == 0, std::memory_order_release);
    isNeedToResetPacket_.store(true, std::memory_order_release);
}

void CH3_AE_CommandGenerator::GenerateTone_FreqAndCommand(double frequency, double playTimeInSecond,
                                                          const platform::Bytes& command, int wavLength, int mode) {
    {
        std::lock_guard lock(requestMutex_);
        isPlayZero_.store(false, std::memory_order_release);
        freqRate_Prefix_.store(frequency);
        freqPlayTimeInSecond_Prefix_.store(playTimeInSecond);
        freqRate2_.store(0);
        freqPlayTimeInSecond2_.store(0);
        isPlayPrefixFreq_.store(true, std::memory_order_release);
        isPlayFrequencyAndNonCmd_.store(false, std::memory_order_release);
        isNeedToResetPacket_.store(true, std::memory_order_release);
    }
    // Called after the block has released requestMutex_, which GenerateTone_Command locks again.
    // The prefix tone is played by the routines for codes 4 and 6; the other two go straight to
    // the waveform.
    GenerateTone_Command(command, wavLength, mode);
}

void CH3_AE_CommandGenerator::GenerateTone_Frequency(double frequency, double playTimeInSecond) {
    std::lock_guard lock(requestMutex_);
    // A single tone uses the second slot and leaves the prefix slot empty, so no prefix stage runs
    // before it.
    freqRate_Prefix_.store(0);
    freqPlayTimeInSecond_Prefix_.store(0);
    freqRate2_.store(frequency);
    freqPlayTimeInSecond2_.store(playTimeInSecond);
    isPlayZero_.store(false, std::memory_order_release);
    isPlayPrefixFreq_.store(false, std::memory_order_release);
    isPlayFrequencyAndNonCmd_.store(true, std::memory_order_release);
    isNeedToResetPacket_.store(true, std::memory_order_release);
}

void CH3_AE_CommandGenerator::GenerateTone_Frequency(double frequency1, double playTimeInSecond1, double frequency2,
                                                     double playTimeInSecond2) {
    std::lock_guard lock(requestMutex_);
    freqRate_Prefix_.store(frequency1);
    freqPlayTimeInSecond_Prefix_.store(playTimeInSecond1);
    freqRate2_.store(frequency2);
    freqPlayTimeInSecond2_.store(playTimeInSecond2);
    isPlayZero_.store(false, std::memory_order_release);
    // The first tone takes the prefix slot and the second follows it, because the tones-only flag
    // keeps the waveform from being played after the prefix.
    isPlayPrefixFreq_.store(true, std::memory_order_release);
    isPlayFrequencyAndNonCmd_.store(true, std::memory_order_release);
    isNeedToResetPacket_.store(true, std::memory_order_release);
}

void CH3_AE_CommandGenerator::GenerateTone_PlayZero() {
    std::lock_guard lock(requestMutex_);
    // Silence is switched on before the buffers are released, so render calls that start from here
    // on do not look at them.
    isPlayZero_.store(true, std::memory_order_release);
    isPlayFrequencyAndNonCmd_.store(false, std::memory_order_release);
    isPlayPrefixFreq_.store(false, std::memory_order_release);
    isPlayNonStopPowerFreq_.store(false, std::memory_order_release);
    freqRate_Prefix_.store(0);
    freqPlayTimeInSecond_Prefix_.store(0);
    freqRate2_.store(0);
    freqPlayTimeInSecond2_.store(0);
    clearLocked();
}

void CH3_AE_CommandGenerator::GenerateTone_PlayNonStopPowerFreq() {
    std::lock_guard lock(requestMutex_);
    isPlayZero_.store(false, std::memory_order_release);
    isPlayFrequencyAndNonCmd_.store(false, std::memory_order_release);
    // Has an effect with code 1, where the tone fills the right channel while the left goes on
    // with the current waveform. The playing position is not reset.
    isPlayNonStopPowerFreq_.store(true, std::memory_order_release);
}

void CH3_AE_CommandGenerator::Clear() {
    std::lock_guard lock(requestMutex_);
    clearLocked();
}

// The caller holds requestMutex_. Freeing can wait for a render call in progress to finish.
void CH3_AE_CommandGenerator::clearLocked() {
    freeBuffer(0);
    freeBuffer(1);
    isUseWavResult1_.store(true, std::memory_order_release);
    isNeedToResetPacket_.store(false, std::memory_order_release);
}

std::vector<std::int16_t> CH3_AE_CommandGenerator::currentWaveform() const {
    // The lock keeps a request from freeing the buffer while it is copied.
    std::lock_guard lock(requestMutex_);
    const Buffer& b = buffers_[isUseWavResult1_.load() ? 0 : 1];
    const int length = b.length.load();
    const std::int16_t* data = b.data.load();
    if (!data || length <= 0) return {};
    return std::vector<std::int16_t>(data, data + length);
}

// Puts each remainder in front of the earlier ones: 6 gives 0, then 10, then 110. Zero and
// negative values give an empty string.
std::string CH3_AE_CommandGenerator::decimalToBinary(long long value) {
    std::string out;
    for (; value > 0; value /= 2) out.insert(out.begin(), static_cast<char>('0' + value % 2));
    return out;
}

// The position is in frames: at 11,025 Hz, position 1 is a quarter cycle and gives the peak,
// 32760.
double CH3_AE_CommandGenerator::toneValue(double frequency, long long position) const {
    return std::sin(2 * std::numbers::pi * frequency * static_cast<double>(position) / kSampleRate) * kTone;
}

// ---------------------------------------------------------------- render thread

void CH3_AE_CommandGenerator::playerCallbackHandler(std::size_t frames, std::uint8_t* output) {
    const int code = audioCallbackCode_.load(std::memory_order_relaxed);
    // With another code the output is left untouched and a pending reset stays pending.
    if (code != 1 && code != 3 && code != 4 && code != 6) return;
    // The exchange reads and clears the flag in one step, so each reset is used once and one
    // raised just afterwards is kept for the next call.
    if (isNeedToResetPacket_.exchange(false, std::memory_order_acq_rel)) totalPlayedPackage_ = 0;
    if (isPlayZero_.load(std::memory_order_acquire)) {
        std::memset(output, 0, frames * 4);
        if (totalPlayedPackage_ > 10000) totalPlayedPackage_ = 0;
        totalPlayedPackage_ += static_cast<long long>(frames);
        return;
    }
    // Mark the buffer played for the length of this call (see the header).
    int b = 0;
    // A request may flip the buffers between the read and the mark, so the choice is read again
    // once the mark is visible and the loop repeats if it changed.
    do {
        b = isUseWavResult1_.load(std::memory_order_acquire) ? 0 : 1;
        inRender_.store(b, std::memory_order_seq_cst);
    } while ((isUseWavResult1_.load(std::memory_order_seq_cst) ? 0 : 1) != b);
    const int length = buffers_[b].length.load(std::memory_order_seq_cst);
    const std::int16_t* wave = length > 0 ? buffers_[b].data.load(std::memory_order_acquire) : nullptr;
    switch (code) {
    case 1: playC01(frames, output, wave, length, false); break;
    case 3: playC03(frames, output, wave, length); break;
    case 4: playC04(frames, output, wave, length); break;
    default: playC01(frames, output, wave, length, true); break;
    }
    // From here on a waiting request may delete the buffer, so wave must not be used any more.
    inRender_.store(-1, std::memory_order_release);
}

void CH3_AE_CommandGenerator::playC03(std::size_t frames, std::uint8_t* out, const std::int16_t* wave, int length) {
    long long base = totalPlayedPackage_;
    for (std::size_t i = 0; i < frames; ++i) {
        const auto ii = static_cast<long long>(i);
        // Limits the position to below 500,000,000 frames. Setting base to -ii makes base + ii
        // zero for this frame: at ii = 100, base becomes -100 and frame 101 is position 1.
        if (2 * (base + ii) >= 1000000000LL) base = -ii;
        // The odd index picks the second value of the pair, the data half, and both channels get
        // it. Past the end of the waveform, or without one, the value is 0.
        const long long k = 2 * (base + ii) + 1;
        const std::int16_t v = wave && k < length ? wave[k] : 0;
        put(out + 4 * i, v, v);
    }
    totalPlayedPackage_ = base + static_cast<long long>(frames);
}

void CH3_AE_CommandGenerator::playC04(std::size_t frames, std::uint8_t* out, const std::int16_t* wave, int length) {
    const bool tonesOnly = isPlayFrequencyAndNonCmd_.load(std::memory_order_acquire);
    const double prefixF = freqRate_Prefix_.load(), prefixT = freqPlayTimeInSecond_Prefix_.load();
    const double secondF = freqRate2_.load(), secondT = freqPlayTimeInSecond2_.load();
    long long base = totalPlayedPackage_;
    for (std::size_t i = 0; i < frames; ++i) {
        const auto ii = static_cast<long long>(i);
        if (!tonesOnly && isPlayZero_.load(std::memory_order_acquire)) {
            // Silence was asked for mid-buffer: the rest of it is silent.
            std::memset(out + 4 * i, 0, (frames - i) * 4);
            return;
        }
        if (2 * (base + ii) >= 1000000000LL) base = -ii;
        long long p = base + ii;
        if (isPlayPrefixFreq_.load(std::memory_order_acquire)) {
            // Compares in values, two per frame: for 0.01 s the limit is 882, so positions 0 to
            // 440 pass and 441 frames are played. A time of 0 ends the prefix at once.
            if (static_cast<double>(2 * p + 1) < 2 * kSampleRate * prefixT) {
                const std::int16_t v = square(toneValue(prefixF, p));
                put(out + 4 * i, v, v);
                continue;
            }
            // The prefix plays once, then the position starts again at this very frame, so the
            // tone or waveform behind it begins at its own start without a gap in the buffer.
            isPlayPrefixFreq_.store(false, std::memory_order_release);
            base = -ii;
            p = 0;
        }
        std::int16_t v = 0;
        if (tonesOnly) {
            if (static_cast<double>(2 * p + 1) < 2 * kSampleRate * secondT) v = square(toneValue(secondF, p));
        } else {
            const long long k = 2 * p + 1;
            v = wave && k < length ? wave[k] : 0;
        }
        put(out + 4 * i, v, v);
    }
    totalPlayedPackage_ = base + static_cast<long long>(frames);
}

void CH3_AE_CommandGenerator::playC01(std::size_t frames, std::uint8_t* out, const std::int16_t* wave, int length,
                                      bool c06) {
    // One routine serves two codes. With code 1 the left channel carries the waveform and the
    // right may carry the power tone. With code 6 (c06) the right channel carries the prefix and
    // second tones as plain sines, and the waveform plays on the left when tones-only is off.
    const bool power = !c06 && isPlayNonStopPowerFreq_.load(std::memory_order_acquire);
    const bool tones = c06 && isPlayFrequencyAndNonCmd_.load(std::memory_order_acquire);
    const double prefixF = freqRate_Prefix_.load(), prefixT = freqPlayTimeInSecond_Prefix_.load();
    const double secondF = freqRate2_.load(), secondT = freqPlayTimeInSecond2_.load();
    long long base = totalPlayedPackage_;
    for (std::size_t i = 0; i < frames; ++i) {
        const auto ii = static_cast<long long>(i);
        if (2 * (base + ii) >= 1000000000LL) base = -ii;
        long long p = base + ii;
        if (c06 && isPlayPrefixFreq_.load(std::memory_order_acquire)) {
            if (static_cast<double>(2 * p + 1) < 2 * kSampleRate * prefixT) {
                put(out + 4 * i, 0, static_cast<std::int16_t>(toneValue(prefixF, p)));
                continue;
            }
            isPlayPrefixFreq_.store(false, std::memory_order_release);
            base = -ii;
            p = 0;
        }
        if (tones) {
            const bool on = static_cast<double>(2 * p + 1) < 2 * kSampleRate * secondT;
            put(out + 4 * i, 0, on ? static_cast<std::int16_t>(toneValue(secondF, p)) : std::int16_t{0});
            continue;
        }
        const long long k = 2 * p + 1;
        // Only the sign of the waveform is used: positive values become 32760, and zero or
        // negative ones -32760. True zero appears once the waveform has ended.
        const std::int16_t left =
            wave && k < length ? (wave[k] > 0 ? kTone : static_cast<std::int16_t>(-kTone)) : std::int16_t{0};
        // The power tone's phase restarts at every call.
        const std::int16_t right = power ? square(toneValue(5000, ii)) : std::int16_t{0};
        put(out + 4 * i, left, right);
    }
    totalPlayedPackage_ = base + static_cast<long long>(frames);
}

}  // namespace trovix
