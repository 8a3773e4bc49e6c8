/*
 * Defines the peer interface's virtual destructor out of line.
 */
#include "Platform/Audio/Fake/FakeAudioPeer.h"

namespace platform {

FakeAudioPeer::~FakeAudioPeer() = default;

}  // namespace platform
