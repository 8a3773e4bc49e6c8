/*
 * Turns UTF-16 text into hex codes of Arabic presentation forms. The form table is built once by
 * scanning two Unicode blocks through ICU and inverting the compatibility mappings, so a letter
 * leads to its forms. Conversion then visits each code unit with its two neighbours, asks whether
 * the previous one joins forward and whether the next one can be joined, and uses the answers as
 * an index into the letter's record. A nonzero medial form doubles as the mark of a letter that
 * links forward, so the table contents also steer the joining rules.
 */
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_ArabicCharacterUtility.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <initializer_list>

namespace trovix {

namespace {

constexpr char32_t kLam = 0x0644;
constexpr char32_t kTatweel = 0x0640;

// Both ends belong to the range, so a single letter is written with first equal to last.
struct Range {
    char32_t first;
    char32_t last;
};

// Letters joining on both sides, and letters joining only to the letter
// before them.
constexpr Range kDualJoining[] = {{0x0626, 0x0626}, {0x0628, 0x0628}, {0x062A, 0x062E}, {0x0633, 0x063A},
                                  {0x0640, 0x0647}, {0x064A, 0x064A}, {0x067E, 0x067E}, {0x0686, 0x0686},
                                  {0x06A9, 0x06A9}, {0x06AF, 0x06AF}, {0x06CC, 0x06CC}};
constexpr Range kRightJoining[] = {{0x0621, 0x0625}, {0x0627, 0x0627}, {0x0629, 0x0629}, {0x062F, 0x0632},
                                   {0x0648, 0x0649}, {0x0698, 0x0698}};
// Letters whose forms come from Presentation Forms-A; all others from -B.
constexpr char32_t kFormsALetters[] = {0x067E, 0x0686, 0x0698, 0x06A9, 0x06AF, 0x06CC};
// The ligature forms are stored in the record of the alef, not of lam, so these four letters name
// the records that receive them.
constexpr char32_t kLigatureAlefs[] = {0x0622, 0x0623, 0x0625, 0x0627};

template <std::size_t N>
bool inRanges(const Range (&ranges)[N], char32_t cp) {
    for (const auto& r : ranges)
        if (cp >= r.first && cp <= r.last) return true;
    return false;
}

bool usesFormsA(char32_t letter) {
    for (char32_t c : kFormsALetters)
        if (c == letter) return true;
    return false;
}

// Translates ICU's decomposition type into a column of the record; -1 marks a code point that is
// no positional form, which the block walk skips.
int fieldOfDecompositionType(int type) {
    switch (type) {
        case U_DT_ISOLATED: return EmvDevice3_ArabicCharacterUtility::Isolated;
        case U_DT_FINAL: return EmvDevice3_ArabicCharacterUtility::Final;
        case U_DT_INITIAL: return EmvDevice3_ArabicCharacterUtility::Initial;
        case U_DT_MEDIAL: return EmvDevice3_ArabicCharacterUtility::Medial;
        default: return -1;
    }
}

// Walks a presentation-form block and files every form whose compatibility
// mapping is one letter of the range (or lam with a ligature alef).
void fillFromBlock(EmvDevice3_ArabicCharacterUtility::Table& table, char32_t first, char32_t last, bool formsA) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
    // Without the normalizer the letters keep 0 in their form columns, and the lookup then falls
    // back to the code points themselves.
    if (U_FAILURE(status) || nfkd == nullptr) return;
    for (char32_t form = first; form <= last; ++form) {
        const int field = fieldOfDecompositionType(u_getIntPropertyValue(static_cast<UChar32>(form),
                                                                         UCHAR_DECOMPOSITION_TYPE));
        if (field < 0) continue;
        icu::UnicodeString mapping;
        if (!nfkd->getRawDecomposition(static_cast<UChar32>(form), mapping)) continue;
        // U+FEF5, for example, maps to lam and U+0622 as an isolated form, so it lands in record
        // 0x0622 - 0x0621 = 1 under LamAlefIsolated. Two-letter mappings of the other block fail
        // the length test below.
        if (mapping.length() == 2 && mapping.charAt(0) == kLam && !formsA) {
            const char32_t alef = mapping.charAt(1);
            if (field != EmvDevice3_ArabicCharacterUtility::Isolated &&
                field != EmvDevice3_ArabicCharacterUtility::Final)
                continue;
            for (char32_t a : kLigatureAlefs) {
                if (a != alef) continue;
                auto& slot = table[alef - EmvDevice3_ArabicCharacterUtility::kFirstLetter]
                                  [field == EmvDevice3_ArabicCharacterUtility::Isolated
                                       ? EmvDevice3_ArabicCharacterUtility::LamAlefIsolated
                                       : EmvDevice3_ArabicCharacterUtility::LamAlefFinal];
                if (slot == 0) slot = static_cast<std::int32_t>(form);
            }
            continue;
        }
        // Drops the remaining ligatures and the marks shown on a space or a tatweel, which map to
        // more than one character.
        if (mapping.length() != 1) continue;
        const char32_t letter = mapping.charAt(0);
        // The range test must come before the table is indexed. The last condition takes a
        // letter's forms from one block only.
        if (letter < EmvDevice3_ArabicCharacterUtility::kFirstLetter ||
            letter > EmvDevice3_ArabicCharacterUtility::kLastLetter || usesFormsA(letter) != formsA)
            continue;
        const bool dual = inRanges(kDualJoining, letter);
        if (!dual && !inRanges(kRightJoining, letter)) continue;
        // A letter that joins only backwards keeps no initial or medial form; a medial one would
        // make is_linking_type treat it as joining forward.
        if (!dual && field != EmvDevice3_ArabicCharacterUtility::Isolated &&
            field != EmvDevice3_ArabicCharacterUtility::Final)
            continue;
        // U+FE91 is the initial form of U+0628, so it goes to record 7, column Initial. The first
        // form found stays.
        auto& slot = table[letter - EmvDevice3_ArabicCharacterUtility::kFirstLetter][static_cast<std::size_t>(field)];
        if (slot == 0) slot = static_cast<std::int32_t>(form);
    }
}

EmvDevice3_ArabicCharacterUtility::Table buildTable() {
    EmvDevice3_ArabicCharacterUtility::Table table{};
    for (auto& record : table) {
        record[EmvDevice3_ArabicCharacterUtility::Skip1] = -1;
        record[EmvDevice3_ArabicCharacterUtility::Skip2] = -1;
    }
    fillFromBlock(table, 0xFE70, 0xFEFF, false);
    fillFromBlock(table, 0xFB50, 0xFDFF, true);
    // Tatweel has no presentation forms of its own, so it stands for itself in all four positions.
    // Its nonzero medial entry makes it link to the next letter.
    auto& tatweel = table[kTatweel - EmvDevice3_ArabicCharacterUtility::kFirstLetter];
    for (int f : {EmvDevice3_ArabicCharacterUtility::Isolated, EmvDevice3_ArabicCharacterUtility::Final,
                  EmvDevice3_ArabicCharacterUtility::Initial, EmvDevice3_ArabicCharacterUtility::Medial})
        tatweel[static_cast<std::size_t>(f)] = static_cast<std::int32_t>(kTatweel);
    return table;
}

}  // namespace

EmvDevice3_ArabicCharacterUtility& EmvDevice3_ArabicCharacterUtility::sharedInstance() {
    static EmvDevice3_ArabicCharacterUtility instance;
    return instance;
}

const EmvDevice3_ArabicCharacterUtility::Table& EmvDevice3_ArabicCharacterUtility::arabic_forms_b() {
    // The language runs this initialisation once, even when several threads arrive together.
    static const Table table = buildTable();
    return table;
}

const EmvDevice3_ArabicCharacterUtility::Record* EmvDevice3_ArabicCharacterUtility::recordOf(char32_t cp) {
    if (cp < kFirstLetter || cp > kLastLetter) return nullptr;
    return &arabic_forms_b()[cp - kFirstLetter];
}

bool EmvDevice3_ArabicCharacterUtility::is_linking_type(char32_t cp) const {
    const Record* record = recordOf(cp);
    return record && (*record)[Medial] != 0;
}

bool EmvDevice3_ArabicCharacterUtility::is_lam_alef(char32_t cp, char32_t next) const {
    const Record* alef = recordOf(next);
    return cp == kLam && alef && (*alef)[LamAlefIsolated] != 0;
}

bool EmvDevice3_ArabicCharacterUtility::is_alef_prev_lam(char32_t prev, char32_t cp) const {
    return is_lam_alef(prev, cp);
}

std::int32_t EmvDevice3_ArabicCharacterUtility::get_presentation_form_b_of_char(char32_t prev, char32_t next,
                                                                                char32_t cp) const {
    const Record* record = recordOf(cp);
    if (!record) return static_cast<std::int32_t>(cp);
    const bool prevJoins = is_linking_type(prev);
    // The ligature replaces lam here, and the alef is dropped by the next test when its own turn
    // comes. After a linking letter, lam with U+0627 gives the final ligature U+FEFC, otherwise
    // U+FEFB.
    if (is_lam_alef(cp, next)) return (*recordOf(next))[prevJoins ? LamAlefFinal : LamAlefIsolated];
    if (is_alef_prev_lam(prev, cp)) return -1;
    // The sum follows the order of Field: 0 isolated, 1 final, 2 initial, 3 medial. U+0628 between
    // two linking letters gives 1 + 2 = 3, hence U+FE92. Hamza U+0621 after such a letter gives 1,
    // finds no final form and falls back to U+FE80.
    const int index = boolToInt(prevJoins) + 2 * boolToInt(is_linking_type(cp) && is_arabic_letter(next));
    const std::int32_t form = (*record)[static_cast<std::size_t>(index)];
    if (form != 0) return form;
    // A letter without the chosen form prints its isolated form; a code
    // point of the range without any form (marks, digits) prints itself.
    if ((*record)[Isolated] != 0) return (*record)[Isolated];
    return static_cast<std::int32_t>(cp);
}

std::string EmvDevice3_ArabicCharacterUtility::convertToPresentationB(const std::u16string& text) const {
    std::string out;
    char buffer[5];
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t cp = text[i];
        if (is_zero_width_letter(cp)) continue;
        // Neighbours come from the original text, so a skipped U+200C still stands between two
        // letters and keeps them from joining. The 0 used at the ends lies outside the table and
        // joins nothing.
        const char32_t prev = i > 0 ? text[i - 1] : 0;
        const char32_t next = i + 1 < text.size() ? text[i + 1] : 0;
        const std::int32_t form = get_presentation_form_b_of_char(prev, next, cp);
        if (form < 0) continue;
        // The mask keeps the value to four digits, which with the terminator fill the buffer
        // exactly. U+0628 followed by U+0627 comes out as "FE91FE8E".
        std::snprintf(buffer, sizeof buffer, "%04X", static_cast<unsigned>(form) & 0xFFFFu);
        out += buffer;
    }
    return out;
}

}  // namespace trovix
