// A bundle directory made for one test: a fresh temporary directory holding
// an Info.plist with the given dictionary body, removed when the object goes.
#pragma once

#include "support/TempDirectory.h"

#include <fstream>
#include <string>

namespace trovix_test {

class TemporaryBundle {
public:
    explicit TemporaryBundle(const std::string& infoDictionaryBody = {}) : directory_("trovix-core-bundle") {
        std::ofstream(directory_.path("Info.plist"))
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
            << infoDictionaryBody << "\n</dict>\n</plist>\n";
    }

    std::string path() const { return directory_.path(); }

private:
    testsupport::TempDirectory directory_;
};

}  // namespace trovix_test
