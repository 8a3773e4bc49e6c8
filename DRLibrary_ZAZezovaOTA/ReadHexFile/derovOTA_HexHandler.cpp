/*
 * Turns firmware hex text into blocks, a firmware MAC and an info TLV, and separately loads such
 * text from a bundle folder. readHexFile lets derovOTA_Utility::ProcessHex do the parsing and
 * fills the caller's outputs only once the reported size is accepted.
 * getHexFileContentByHexFileName resolves and checks the path before opening it, then checks and
 * normalises what it read. The two share no state: the first signals failure by false, the second
 * by a message.
 */
#include "DRLibrary_ZAZezovaOTA/ReadHexFile/derovOTA_HexHandler.h"

#include "DRLibrary_ZAZezovaOTA/ReadHexFile/derovOTA_Utility.h"
#include "Platform/Records/Utf8.h"
#include "Platform/Resources/Bundle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace trovix {

using platform::Bytes;

namespace {

constexpr const char* kReadErrorPrefix = "Read hex file error 01 - Error: ";

// Count (2 digits), address (4) and type (2) before a record's data field,
// the checksum (2) after it.
constexpr std::size_t kFieldStart = 8;
constexpr std::size_t kFieldFrame = 10;

derovOTA_HexHandler::HexFileContent readError(const std::string& reason) {
    return {std::string(), kReadErrorPrefix + reason};
}

// Closes the descriptor on whichever return leaves the reading function. A copy would close the
// same descriptor twice.
struct FileCloser {
    int fd;
    ~FileCloser() { ::close(fd); }
};

std::string errnoText(int error) { return std::system_category().message(error); }

bool isPlainName(const std::string& name) {
    // The explicit length 3 keeps the NUL in the searched set; without it the literal would end
    // there. Two adjacent dots are refused anywhere, so "a..b" fails too.
    return !name.empty() && name.find_first_of(std::string("/\\\0", 3)) == std::string::npos &&
           name.find("..") == std::string::npos;
}

// Whether `path` lies inside `folder` (both resolved).
bool isInside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    // Compares whole path components, so "/a/bc" does not count as inside "/a/b". The folder
    // itself is not inside either, since nothing of the path is left over.
    const auto [folderEnd, pathAt] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return folderEnd == folder.end() && pathAt != path.end();
}

}  // namespace

std::string derovOTA_HexHandler::infoTlvFromInfoLines(std::string_view infoLines) {
    std::string out;
    std::size_t at = 0;
    while (at <= infoLines.size()) {
        // Without a further colon this becomes the text's size, and the step past it ends the
        // loop.
        const std::size_t colon = std::min(infoLines.find(':', at), infoLines.size());
        const std::string_view piece = infoLines.substr(at, colon - at);
        // For "040000070102030405" the length is 18, so 18 - 10 = 8 characters are taken from
        // index 8: "01020304". A piece of 10 characters or fewer has no data field and adds
        // nothing.
        if (piece.size() > kFieldFrame) out.append(piece.substr(kFieldStart, piece.size() - kFieldFrame));
        at = colon + 1;
    }
    return out;
}

bool derovOTA_HexHandler::readHexFile(std::string_view hexText, const std::optional<Bytes>& /*FWEncKey*/,
                                      const std::optional<Bytes>& /*FWCMACKey*/, int BlockSize,
                                      std::optional<std::vector<derovOTA_FWBlock>>& FWData,
                                      std::optional<Bytes>& FWCMAC, std::string& hexInfoString) {
    FWData.reset();
    FWCMAC.reset();
    hexInfoString.clear();
    // The parser fills locals, so a size refused below leaves the caller's outputs empty.
    std::optional<std::vector<derovOTA_FWBlock>> blocks;
    std::optional<Bytes> mac;
    int realSize = 0;
    const platform::Dictionary parsed = derovOTA_Utility::ProcessHex(hexText, BlockSize, blocks, mac, realSize);
    const std::int64_t size = parsed.signedInteger("hexSize").valueOr(0);
    // A missing size reads as 0 and is refused. BlockSize is tested before the remainder, which
    // avoids a division by zero. With 512, a size of 1024 passes and 1000 does not.
    if (size < 1 || BlockSize <= 0 || size % BlockSize != 0) return false;
    hexInfoString = infoTlvFromInfoLines(parsed.text("hexInfoString").valueOr(std::string()));
    FWData = std::move(blocks);
    FWCMAC = std::move(mac);
    return true;
}

derovOTA_HexHandler::HexFileContent derovOTA_HexHandler::getHexFileContentByHexFileName(
    const std::string& fileName, const std::shared_ptr<const platform::Bundle>& bundle) {
    namespace fs = std::filesystem;
    if (!isPlainName(fileName)) return readError("invalid file name");
    const auto source = bundle ? bundle : platform::Bundle::mainBundle();

    std::error_code error;
    const fs::path folder = fs::canonical(source->bundlePath(), error);
    if (error) return readError(error.message());
    // Resolving needs an existing file, so a missing one ends here with the system's message.
    const fs::path path = fs::canonical(folder / fileName, error);
    if (error) return readError(error.message());
    if (!isInside(path, folder)) return readError("invalid file name");

    // The resolved path, with no link followed at its last step: what was
    // checked above is what is read. Non-blocking, so a FIFO cannot hold the
    // call up; a regular file reads as always.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return readError(errnoText(errno));
    const FileCloser closer{fd};
    struct stat info {};
    // Asks about the open descriptor rather than the path, so the answer concerns the very file
    // being read.
    if (::fstat(fd, &info) != 0) return readError(errnoText(errno));
    if (!S_ISREG(info.st_mode)) return readError(errnoText(S_ISDIR(info.st_mode) ? EISDIR : EINVAL));
    std::string text;
    // Only a size hint: the loop reads until end of file, whatever length was reported.
    text.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            // A signal interrupted the call before any data arrived, so the read is repeated.
            if (errno == EINTR) continue;
            return readError(errnoText(errno));
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    if (!platform::isValidUtf8(text)) return readError("the file is not UTF-8 text");
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return {std::move(text), std::nullopt};
}

}  // namespace trovix
