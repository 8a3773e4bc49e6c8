/*
 * Cuts a byte string into UTF-8 characters; the pieces joined in order give back the input.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLText.h"

namespace trovix {

std::vector<std::string> GDRLText::characters(const std::string& text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte's top bits give the length: 0xC3 & 0xE0 is 0xC0, so 2 bytes. A stray 0xA9
        // matches no pattern and stands alone.
        std::size_t length = lead < 0x80           ? 1
                             : (lead & 0xE0) == 0xC0 ? 2
                             : (lead & 0xF0) == 0xE0 ? 3
                             : (lead & 0xF8) == 0xF0 ? 4
                                                     : 1;
        // Must come before the loop, which reads up to text[i + length - 1].
        if (i + length > text.size()) length = 1;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                length = 1;
                break;
            }
        }
        out.push_back(text.substr(i, length));
        i += length;
    }
    return out;
}

}  // namespace trovix
