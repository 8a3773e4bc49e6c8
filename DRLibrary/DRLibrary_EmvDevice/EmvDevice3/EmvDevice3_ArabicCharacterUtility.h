// EmvDevice3_ArabicCharacterUtility: shapes Arabic text for the printer by
// replacing each letter of U+0621..U+06CC with its contextual presentation
// form (isolated, final, initial, medial) and lam followed by alef with one
// lam-alef ligature. The form table (`arabic_forms_b`) is filled once from
// ICU's character data.
//
// A stateless singleton (the table is built on first use and never changes),
// callable from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace trovix {

class EmvDevice3_ArabicCharacterUtility {
public:
    static constexpr char32_t kFirstLetter = 0x0621;
    static constexpr char32_t kLastLetter = 0x06CC;
    static constexpr std::size_t kRecordCount = kLastLetter - kFirstLetter + 1;  // 172
    // A record: isolated, final, initial, medial, two skip markers (-1), the
    // isolated and the final lam-alef ligature. An absent form is 0.
    enum Field { Isolated, Final, Initial, Medial, Skip1, Skip2, LamAlefIsolated, LamAlefFinal, FieldCount };
    using Record = std::array<std::int32_t, FieldCount>;
    using Table = std::array<Record, kRecordCount>;

    static EmvDevice3_ArabicCharacterUtility& sharedInstance();
    static const Table& arabic_forms_b();
    // The record of a code point of the range; nullptr outside it.
    static const Record* recordOf(char32_t cp);

    // The shaped text as four upper-case hex digits per code unit.
    std::string convertToPresentationB(const std::u16string& text) const;
    // The form to print for `cp` between `prev` and `next` (0 at the ends):
    // the form, -1 to drop the character, or the code point itself.
    std::int32_t get_presentation_form_b_of_char(char32_t prev, char32_t next, char32_t cp) const;
    bool is_arabic_letter(char32_t cp) const { return cp >= kFirstLetter && cp <= kLastLetter; }
    // The letter has a medial form, so it joins to the letter after it.
    bool is_linking_type(char32_t cp) const;
    bool is_lam_alef(char32_t cp, char32_t next) const;
    bool is_alef_prev_lam(char32_t prev, char32_t cp) const;
    bool is_zero_width_letter(char32_t cp) const { return cp == 0x200C; }
    int boolToInt(bool value) const { return value ? 1 : 0; }

private:
    EmvDevice3_ArabicCharacterUtility() = default;
};

}  // namespace trovix
