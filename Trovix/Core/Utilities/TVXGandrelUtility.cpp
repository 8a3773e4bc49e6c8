/*
 * Translates a card reader model into the gateway's device type through one static table, searched
 * either by the reader's runtime type or by its class name. Both look-ups scan the same rows, so a
 * new model needs a single entry to be found either way.
 */
#include "Trovix/Core/Utilities/TVXGandrelUtility.h"

#include "Trovix/Core/Reader/TVXOrrinTwo.h"
#include "Trovix/Core/Reader/TVXOrrinZR2.h"
#include "Trovix/Core/Reader/TVXOrrinZR2Plus.h"
#include "Trovix/Core/Reader/TVXPellamC2X.h"
#include "Trovix/Core/Reader/TVXPellamC2XBT.h"
#include "Trovix/Core/Reader/TVXPellamOne.h"
#include "Trovix/Core/Reader/TVXPellamTwo.h"
#include "Trovix/Core/Reader/TVXPellamTwoBT.h"
#include "Trovix/Core/Reader/TVXTuskin.h"

#include <typeindex>
#include <typeinfo>

namespace trovix {

namespace {

struct Row {
    std::type_index type;
    const char* className;
    const char* deviceType;
};

// The table is built on the first call and lives until the process ends; the length goes out
// through count because the returned pointer doesn't carry it.
const Row* rows(std::size_t& count) {
    static const Row table[] = {
        {typeid(TVXPellamOne), "TVXPellamOne", "PELLAM"},
        {typeid(TVXTuskin), "TVXTuskin", "TUSKIN"},
        {typeid(TVXPellamTwo), "TVXPellamTwo", "PELLAM"},
        {typeid(TVXPellamTwoBT), "TVXPellamTwoBT", "PELLAM"},
        {typeid(TVXPellamC2X), "TVXPellamC2X", "PELLAM_C2X"},
        {typeid(TVXPellamC2XBT), "TVXPellamC2XBT", "PELLAM_C2X"},
        {typeid(TVXOrrinTwo), "TVXOrrinTwo", "ORRIN"},
        {typeid(TVXOrrinZR2), "TVXOrrinZR2", "ZODERER"},
        {typeid(TVXOrrinZR2Plus), "TVXOrrinZR2Plus", "ZODERER"},
    };
    count = sizeof(table) / sizeof(table[0]);
    return table;
}

}  // namespace

std::optional<std::string> TVXGandrelUtility::cardReaderType(const TrovixCardReader& reader) {
    std::size_t count = 0;
    const Row* table = rows(count);
    // For a polymorphic reader, typeid gives the most derived class, so equality is exact and
    // inheritance plays no part.
    const std::type_index type(typeid(reader));
    for (std::size_t i = 0; i < count; ++i)
        if (table[i].type == type) return std::string(table[i].deviceType);
    return std::nullopt;
}

std::optional<std::string> TVXGandrelUtility::cardReaderType(const std::string& className) {
    std::size_t count = 0;
    const Row* table = rows(count);
    // The match is case-sensitive and on the whole name: "TVXOrrinZR2Plus" passes over the
    // "TVXOrrinZR2" row and reaches its own.
    for (std::size_t i = 0; i < count; ++i)
        if (className == table[i].className) return std::string(table[i].deviceType);
    return std::nullopt;
}

}  // namespace trovix
