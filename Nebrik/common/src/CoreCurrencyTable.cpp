/*
 * Answers currency look-ups from one constant table, by number or by letter code. Look-ups by
 * number go through rowForCurrency, which checks the range and indexes directly, while the look-up
 * by code scans the rows in order.
 */
#include "Nebrik/common/src/CoreCurrencyTable.h"

#include <array>

namespace trovix {

namespace {

using Row = CoreCurrencyTable::Row;

// Row order matters: each number must equal its position plus one, since rowForCurrency never
// compares the number field. The array size must match the rows written here, as surplus rows
// would be zeroed and their null letterCode would reach the string comparison in currencyForCode.
constexpr std::array<Row, 54> kRows{{
    {1, "AED", "784", 2},  {2, "ANG", "532", 2},  {3, "ARS", "032", 2},  {4, "AUD", "036", 2},
    {5, "AWG", "533", 2},  {6, "BBD", "052", 2},  {7, "BDT", "050", 2},  {8, "BHD", "048", 3},
    {9, "BMD", "060", 2},  {10, "BRL", "986", 2}, {11, "BSD", "044", 2}, {12, "CAD", "124", 2},
    {13, "CHF", "756", 2}, {14, "CNY", "156", 2}, {15, "COP", "170", 2}, {16, "CZK", "203", 2},
    {17, "DKK", "208", 2}, {18, "EUR", "978", 2}, {19, "GBP", "826", 2}, {20, "HKD", "344", 2},
    {21, "HUF", "348", 2}, {22, "ILS", "376", 2}, {23, "INR", "356", 2}, {24, "ISK", "352", 0},
    {25, "JMD", "388", 2}, {26, "JPY", "392", 0}, {27, "KES", "404", 2}, {28, "KRW", "410", 0},
    {29, "KWD", "414", 3}, {30, "KYD", "136", 2}, {31, "LVL", "428", 2}, {32, "MAD", "504", 2},
    {33, "MXN", "484", 2}, {34, "MYR", "458", 2}, {35, "NOK", "578", 2}, {36, "NZD", "554", 2},
    {37, "OMR", "512", 3}, {38, "PAB", "590", 2}, {39, "PLN", "985", 2}, {40, "QAR", "634", 2},
    {41, "RON", "946", 2}, {42, "RUB", "643", 2}, {43, "SAR", "682", 2}, {44, "SEK", "752", 2},
    {45, "SGD", "702", 2}, {46, "THB", "764", 2}, {47, "TRY", "949", 2}, {48, "TTD", "780", 2},
    {49, "TWD", "901", 2}, {50, "UAH", "980", 2}, {51, "USD", "840", 2}, {52, "VEF", "937", 2},
    {53, "XCD", "951", 2}, {54, "ZAR", "710", 2},
}};

}  // namespace

const CoreCurrencyTable::Row* CoreCurrencyTable::rowForCurrency(CoreCurrency currency) {
    if (currency < 1 || currency > static_cast<CoreCurrency>(kRows.size())) return nullptr;
    // Numbers start at 1 and indexes at 0: 51 reads index 50, the USD row.
    return &kRows[static_cast<std::size_t>(currency - 1)];
}

CoreCurrency CoreCurrencyTable::currencyForCode(const std::optional<std::string>& letterCode) {
    if (!letterCode) return 0;
    for (const Row& row : kRows) {
        if (*letterCode == row.letterCode) return row.number;
    }
    return 0;
}

std::optional<std::string> CoreCurrencyTable::letterCodeForCurrency(CoreCurrency currency) {
    const Row* row = rowForCurrency(currency);
    if (!row) return std::nullopt;
    return std::string(row->letterCode);
}

int CoreCurrencyTable::minorUnitsForCurrency(CoreCurrency currency) {
    const Row* row = rowForCurrency(currency);
    // The result 0 is ambiguous: JPY (26) gives it from its row, 55 because it has none. Callers
    // that must tell them apart need rowForCurrency.
    return row ? row->minorUnits : 0;
}

}  // namespace trovix
