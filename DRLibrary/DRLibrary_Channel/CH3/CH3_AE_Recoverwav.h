// CH3_AE_Recoverwav: the recovery step of a failed audio set-up: replaces
// the file "recoversound.mp3" in the "tmp" folder of the host app's data
// directory with a short clip of the kit's own (132 bytes). Nothing reads
// the file. The folder is made private (0700); a symbolic link in place of
// the folder or the file is refused and left alone; the file is written
// whole (a temporary file of mode 0600 renamed over it). Without a data
// directory nothing is done. Class operations; any thread.
#pragma once

#include <optional>
#include <string>

namespace trovix {

class CH3_AE_Recoverwav {
public:
    static constexpr std::size_t kClipSize = 132;

    static bool TryRecover();
    static bool DeleteRecoverWavInTemp();
    static bool CreateRecoverWavInTemp();
    // "<data directory>/tmp/recoversound.mp3", or none.
    static std::optional<std::string> recoverWavPath();
};

}  // namespace trovix
