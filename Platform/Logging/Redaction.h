// The one redaction helper for secrets and card data. Every log call, debug
// dump or error text that could carry a key, PIN, password, token, session
// data, track data or a card number passes its text (or record) through here
// first. Pure functions; any thread.
//
// What `redactText` masks, applied left to right in one pass (the first rule
// that matches at a position wins):
//
// 1. Track 1 data: "%B" (or "B" at a word start) followed by 12-19 digits and
//    "^", through the end sentinel "?" or the end of the word after the second
//    "^" (the name field may hold blanks)  ->  "[REDACTED TRACK]".
// 2. Track 2 data: an optional ";", 12-19 digits, "=" (or "D", the chip card
//    form), at least 4 digits, then digits (and "F" padding in the chip form)
//    and an optional "?"  ->  "[REDACTED TRACK]".
// 3. A value after a secret name: a name that `isSecretKey` accepts, an
//    optional closing quote, optional blanks, "=" or ":", optional blanks, then
//    a value: a quoted text (the quotes stay) or a run up to a blank or one of
//    , ; & ) } ] " '. The value becomes "***". A value starting with "{" or
//    "[" is left to the other rules.
// 4. Hex runs that look like keys: a maximal run of 16 or more hex digits that
//    holds at least one letter A-F  ->  "[REDACTED]".
// 5. Card numbers: a run of 13-19 digits, where single blanks or "-" between
//    digits are allowed, keeps its first 6 and last 4 digits and every
//    separator; each other digit becomes "*" ("4111 1111 1111 1111" ->
//    "4111 11** **** 1111"). A run of 20 or more digits with no separators
//    -> "[REDACTED]".
// Everything else, including non-ASCII bytes, is copied unchanged.
//
// `isSecretKey` (case-insensitive) accepts a name when, with every character
// that is not a letter or digit removed, it contains one of: key, password,
// passwd, passcode, passphrase, secret, token, session, track, cvv, cvc, ksn,
// pinblock, cardnumber; or when one of its words (split at non-letters and at
// lower-to-upper case changes, "encPINBlock" -> enc, PIN, Block) is pin, pan
// or pwd.
//
// `redactValue` works on records: the value of every dictionary key that
// `isSecretKey` accepts becomes the text "***" whatever its kind; other texts
// go through `redactText`; bytes become their hex text, then `redactText`
// (so 8 bytes or more of key-like data are masked); arrays and dictionaries
// are walked; every other kind stays as it is. The result is for logging only.
#pragma once

#include "Platform/Records/Value.h"

#include <string>
#include <string_view>

namespace platform {

class Redaction {
public:
    static std::string redactText(std::string_view text);
    static Value redactValue(const Value& value);
    static Dictionary redactDictionary(const Dictionary& dictionary);
    static bool isSecretKey(std::string_view name);
};

}  // namespace platform
