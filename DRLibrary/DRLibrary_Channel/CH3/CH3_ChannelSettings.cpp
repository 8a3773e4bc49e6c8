/*
 * Keeps the settings in one process-wide State, which getters and setters reach through state()
 * and touch under its mutex. Getters return copies, so a key already fetched stays the same when a
 * setter runs later.
 */
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_ChannelSettings.h"

#include <mutex>

namespace trovix {

namespace {
struct State {
    std::mutex mutex;
    platform::Bytes trackKey = platform::bytesFromHex(CH3_ChannelSettings::kDefaultTrackKey);
    std::uint16_t seed1 = CH3_ChannelSettings::kDefaultSpecialCrcSeed1;
    std::uint16_t seed2 = CH3_ChannelSettings::kDefaultSpecialCrcSeed2;
};
// Built on the first call; C++ lets concurrent first callers see one finished object.
State& state() {
    static State s;
    return s;
}
}  // namespace

platform::Bytes CH3_ChannelSettings::trackKey() {
    std::lock_guard lock(state().mutex);
    return state().trackKey;
}

bool CH3_ChannelSettings::setTrackKey(const std::string& hexKey) {
    // Parsing into a local keeps the stored key when a digit is bad. No lock is held here, because
    // the overload called below takes the same non-recursive mutex.
    platform::Bytes key;
    if (hexKey.size() != 32 || !platform::bytesFromHex(hexKey, key)) return false;
    return setTrackKey(key);
}

bool CH3_ChannelSettings::setTrackKey(const platform::Bytes& key) {
    if (key.size() != 16) return false;
    std::lock_guard lock(state().mutex);
    state().trackKey = key;
    return true;
}

std::uint16_t CH3_ChannelSettings::specialCrcSeed1() {
    std::lock_guard lock(state().mutex);
    return state().seed1;
}

std::uint16_t CH3_ChannelSettings::specialCrcSeed2() {
    std::lock_guard lock(state().mutex);
    return state().seed2;
}

void CH3_ChannelSettings::setSpecialCrcSeeds(std::uint16_t seed1, std::uint16_t seed2) {
    std::lock_guard lock(state().mutex);
    state().seed1 = seed1;
    state().seed2 = seed2;
}

void CH3_ChannelSettings::resetToDefaults() {
    // The fields are written directly, since calling the setters here would lock the mutex twice.
    std::lock_guard lock(state().mutex);
    state().trackKey = platform::bytesFromHex(kDefaultTrackKey);
    state().seed1 = kDefaultSpecialCrcSeed1;
    state().seed2 = kDefaultSpecialCrcSeed2;
}

}  // namespace trovix
