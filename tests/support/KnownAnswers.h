// Reads a known-answer fixture of tests/data: "name=hex" lines, lines that
// begin with "#" (the provenance line) skipped.
#pragma once

#include "Platform/Records/Hex.h"
#include "support/TestPaths.h"

#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

namespace testsupport {

class KnownAnswers {
public:
    explicit KnownAnswers(const std::string& fileName) {
        std::string path = TROVIX_TEST_DATA_DIR;
        path.append("/").append(fileName);
        std::ifstream in(path);
        if (!in) throw std::runtime_error("missing fixture " + fileName);
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            auto eq = line.find('=');
            if (eq == std::string::npos) continue;
            values_[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }

    // The value as written (for the fixtures that hold numbers or texts).
    const std::string& value(const std::string& name) const { return values_.at(name); }
    platform::Bytes bytes(const std::string& name) const { return platform::bytesFromHex(values_.at(name)); }
    std::string text(const std::string& name) const {
        platform::Bytes b = bytes(name);
        return std::string(b.begin(), b.end());
    }

private:
    std::map<std::string, std::string> values_;
};

}  // namespace testsupport
