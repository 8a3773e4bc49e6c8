#include "Platform/Resources/StringTable.h"

#include "Platform/Records/Utf8.h"

#include <fstream>
#include <sstream>

namespace platform {

namespace {

struct Failure {
    std::string message;
};

// Good for one run, as the position is not reset. It only views the text, which must outlive it.
class Parser {
public:
    // Steps over a UTF-8 byte order mark, which would otherwise be reported as a missing key.
    explicit Parser(std::string_view text) : s_(text) {
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    }

    StringTable::Entries run() {
        checkUtf8();
        StringTable::Entries entries;
        // The text may end only here, between statements, so an empty file gives an empty table.
        // The later calls ignore the result because the expect or quoted that follows fails at the
        // end anyway.
        while (skipBlanksAndComments()) {
            std::string key = quoted("a key");
            skipBlanksAndComments();
            expect('=');
            skipBlanksAndComments();
            std::string value = quoted("a value");
            skipBlanksAndComments();
            expect(';');
            // A repeated key keeps its last value.
            entries[std::move(key)] = std::move(value);
        }
        return entries;
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        throw Failure{what + " at line " + std::to_string(line())};
    }

    // The whole file must be UTF-8. No UTF-8 sequence holds a line break, so
    // checking line by line finds the first bad line.
    void checkUtf8() {
        for (std::size_t start = 0; start < s_.size();) {
            std::size_t end = s_.find('\n', start);
            if (end == std::string_view::npos) end = s_.size();
            if (!isValidUtf8(s_.substr(start, end - start))) {
                // fail derives the line from pos_, so it has to point at the bad line first.
                pos_ = start;
                fail("text that is not valid UTF-8");
            }
            start = end + 1;
        }
    }

    std::size_t line() const {
        std::size_t n = 1;
        for (std::size_t i = 0; i < pos_ && i < s_.size(); ++i) n += s_[i] == '\n';
        return n;
    }

    // Skips blanks and comments; false at the end of the text.
    bool skipBlanksAndComments() {
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++pos_;
            } else if (s_.substr(pos_, 2) == "//") {
                while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
            } else if (s_.substr(pos_, 2) == "/*") {
                auto end = s_.find("*/", pos_ + 2);
                if (end == std::string_view::npos) fail("unclosed comment");
                pos_ = end + 2;
            } else {
                return true;
            }
        }
        return false;
    }

    void expect(char c) {
        if (pos_ >= s_.size() || s_[pos_] != c) fail(std::string("expected '") + c + "'");
        ++pos_;
    }

    // Splits the code point into 6-bit groups behind a lead byte that tells the length: U+00E9
    // becomes 0xC3 0xA9. Surrogates must be ruled out by the caller.
    static void appendUtf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }

    unsigned hex4() {
        // Checked once for all four digits, so the loop needs no bounds test.
        if (pos_ + 4 > s_.size()) fail("short \\u escape");
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            char c = s_[pos_++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
            else fail("bad hex digit in \\u escape");
        }
        return v;
    }

    // Returns the unescaped text and leaves pos_ after the closing quote. Line breaks inside the
    // quotes are kept. Copying byte by byte is sound because no byte of a multi-byte UTF-8
    // sequence equals a quote or a backslash.
    std::string quoted(const char* what) {
        if (pos_ >= s_.size() || s_[pos_] != '"') fail(std::string("expected ") + what + " in double quotes");
        ++pos_;
        std::string out;
        while (true) {
            if (pos_ >= s_.size()) fail("unclosed quote");
            char c = s_[pos_++];
            if (c == '"') return out;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (pos_ >= s_.size()) fail("unclosed quote");
            char e = s_[pos_++];
            switch (e) {
                case '"': out.push_back('"'); break;
                case '\'': out.push_back('\''); break;
                case '\\': out.push_back('\\'); break;
                case 'n': out.push_back('\n'); break;
                case 't': out.push_back('\t'); break;
                case 'r': out.push_back('\r'); break;
                // Takes just the one digit: \012 is a NUL followed by "12".
                case '0': out.push_back('\0'); break;
                case 'u':
                case 'U': {
                    unsigned cp = hex4();
                    if (cp >= 0xDC00 && cp <= 0xDFFF) fail("lone low surrogate");
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        // A high surrogate means something only with a low one right after it.
                        // Near the end substr merely comes back short and fails the comparison.
                        if (s_.substr(pos_, 2) != "\\u" && s_.substr(pos_, 2) != "\\U") fail("lone high surrogate");
                        pos_ += 2;
                        unsigned low = hex4();
                        if (low < 0xDC00 || low > 0xDFFF) fail("lone high surrogate");
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    appendUtf8(out, cp);
                    break;
                }
                default: fail(std::string("unknown escape \\") + e);
            }
        }
    }

    std::string_view s_;
    std::size_t pos_ = 0;
};

}  // namespace

std::optional<StringTable::Entries> StringTable::parse(std::string_view text, std::string* error) {
    try {
        // The entries own their strings, so they stay valid after the text is gone.
        return Parser(text).run();
    } catch (const Failure& f) {
        if (error) *error = f.message;
        return std::nullopt;
    }
}

std::optional<StringTable::Entries> StringTable::readFile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open " + path;
        return std::nullopt;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return parse(buffer.str(), error);
}

}  // namespace platform
