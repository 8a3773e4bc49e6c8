/*
 * Swaps one small clip file in the app's data directory for a fresh copy. TryRecover deletes and
 * then creates, and its answer is that of the create step alone. Both steps build the same path
 * and refuse symbolic links before they change anything; they share no state besides the file
 * system.
 */
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_Recoverwav.h"

#include "Platform/Storage/AppDirectories.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trovix {

namespace {

// An ID3v2 header announcing 18 bytes of padding, the padding, and one
// silent MPEG-1 Layer III frame (32 kbit/s, 44.1 kHz, mono): 10 + 18 + 104.
std::array<std::uint8_t, CH3_AE_Recoverwav::kClipSize> clip() {
    // Value-initialised to zero, so the padding and the frame's body need no writes.
    std::array<std::uint8_t, CH3_AE_Recoverwav::kClipSize> c{};
    const std::uint8_t id3[10] = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 18};
    for (int i = 0; i < 10; ++i) c[static_cast<std::size_t>(i)] = id3[i];
    const std::uint8_t frame[4] = {0xFF, 0xFB, 0x10, 0xC4};
    // 28 = 10 header bytes + 18 of padding. The frame header fills 28 to 31; the zeros from 32 to
    // 131 complete the 104-byte frame.
    for (int i = 0; i < 4; ++i) c[static_cast<std::size_t>(28 + i)] = frame[i];
    return c;
}

bool isSymlink(const std::string& path) {
    struct stat st {};
    // lstat examines the link itself, where stat would follow it. A path that does not exist
    // answers false, so a first run passes.
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::optional<std::string> tmpDirectory() {
    auto data = platform::AppDirectories::dataDirectory();
    if (!data) return std::nullopt;
    return *data + "/tmp";
}

}  // namespace

std::optional<std::string> CH3_AE_Recoverwav::recoverWavPath() {
    auto dir = tmpDirectory();
    if (!dir) return std::nullopt;
    return *dir + "/recoversound.mp3";
}

bool CH3_AE_Recoverwav::TryRecover() {
    // The result is dropped because unlink also fails when there is no old file.
    DeleteRecoverWavInTemp();
    return CreateRecoverWavInTemp();
}

bool CH3_AE_Recoverwav::DeleteRecoverWavInTemp() {
    auto dir = tmpDirectory();
    auto path = recoverWavPath();
    if (!dir || !path || isSymlink(*dir) || isSymlink(*path)) return false;
    return ::unlink(path->c_str()) == 0;
}

bool CH3_AE_Recoverwav::CreateRecoverWavInTemp() {
    auto dir = tmpDirectory();
    auto path = recoverWavPath();
    if (!dir || !path || isSymlink(*dir) || isSymlink(*path)) return false;
    if (!platform::AppDirectories::createPrivateDirectory(*dir)) return false;
    ::chmod(dir->c_str(), 0700);
    // Kept in the target's folder, so the rename stays within one file system.
    std::string temp = *path + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    ::fchmod(fd, 0600);
    const auto bytes = clip();
    // A short write counts as failure; fsync comes before the rename that publishes the file.
    bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && ::fsync(fd) == 0;
    // close stands first in the expression, so the descriptor is released even after a failed
    // write.
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(temp.c_str(), path->c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace trovix
