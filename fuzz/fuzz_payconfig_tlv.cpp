// Feeds arbitrary bytes to the gateway SDK's readers of outside data: the
// BER-TLV decoder (as bytes, as their hex text and as raw characters) and the
// two readers of the host's "payconfig.xml" (the terminal's URLs and token,
// the regional BIN table). The readers take the file from the main bundle,
// so each run writes its input as that file in a scratch folder made once.
#include "Nebrik/common/src/CoreUtil.h"
#include "Nebrik/core-sdk/src/sdk/GDRLTerminal.h"
#include "Platform/Resources/Bundle.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

using namespace trovix;

namespace {

std::string& scratchFolder() {
    static std::string folder;
    return folder;
}

std::string configurationPath() { return scratchFolder() + "/payconfig.xml"; }

void removeScratchFolder() {
    std::remove(configurationPath().c_str());
    rmdir(scratchFolder().c_str());
}

// Makes the scratch folder and points the main bundle at it.
bool makeScratchFolder() {
    char pattern[] = "/tmp/fuzz-payconfig-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return false;
    scratchFolder() = pattern;
    platform::Bundle::setMainBundleDirectory(scratchFolder());
    std::atexit(removeScratchFolder);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = makeScratchFolder();
    if (!ready) std::abort();

    const platform::Bytes bytes(data, data + size);
    const std::string raw(reinterpret_cast<const char*>(data), size);

    CoreUtil& util = CoreUtil::singleton();
    CoreUtil::decodeTlv(bytes);
    util.parseTLV(platform::hexFromBytes(bytes));
    // Callers pass hex text that may not be hex.
    util.parseTLV(raw);
    CoreUtil::hexToInt(raw);

    {
        std::ofstream file(configurationPath(), std::ios::binary | std::ios::trunc);
        file.write(raw.data(), static_cast<std::streamsize>(raw.size()));
        if (!file) std::abort();
    }

    // Each run starts from an empty table, so a run does not depend on the
    // ones before it; the table read is then used for a brand look-up.
    util.setCustomBinRanges(std::nullopt);
    util.retrieveBinRangesFromResourceFile();
    util.cardTypeBasedOnBin("451234");

    // A fresh terminal for the same reason; the base setter keeps the debug
    // logger out of it.
    GDRLTerminal terminal;
    for (int mode : {0, 1, 2}) {
        terminal.CoreTerminal::setMode(mode);
        terminal.retrieveUrlFromResourceFile();
    }
    terminal.CoreTerminal::setMode(0);
    terminal.retrieveUrlFromResourceFile(std::string("eastRegion"));
    terminal.retrieveIsvTokenFromResourceFile();
    return 0;
}
