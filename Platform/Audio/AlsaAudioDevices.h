// Which ALSA devices the ALSA session and unit use: the playback and capture
// PCM names ("default" unless the host app names others), the control device
// whose jack controls give the route and whose mixer element gives the output
// volume, whether the render thread asks for real-time scheduling, and optionally an ALSA configuration text that replaces the
// system's configuration for these names (tests pass one that maps the names
// onto the file plugin over the null device, so that no sound card is
// needed). Process-wide settings; any thread.
#pragma once

#include <optional>
#include <string>

namespace platform {

class AlsaAudioDevices {
public:
    struct Names {
        std::string playback = "default";
        std::string capture = "default";
        std::string control = "default";
        std::string volumeElement = "Master";
        std::string inputGainElement = "Capture";
        // ALSA configuration text (the syntax of asound.conf); none: the system's.
        std::optional<std::string> configuration;
        // Whether the unit's render thread asks for real-time scheduling. Off
        // for devices without a clock (the null device), whose render loop
        // never waits and would hold a processor at that priority.
        bool realtimeRenderThread = true;
    };

    static Names names();
    static void setNames(Names names);
};

}  // namespace platform
