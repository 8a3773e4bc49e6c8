/*
 * Puts the peripheral record and the reader models into the keyed-coding class table, bases listed
 * ahead of the classes derived from them. The work is done once, and later calls get the first
 * outcome back.
 */
#include "Trovix/Core/Reader/TVXReaderModelClasses.h"

#include "Trovix/Core/Persistence/TVXKeyedCoding.h"
#include "Trovix/Core/Reader/TVXDEROVDevice.h"
#include "Trovix/Core/Reader/TVXOrrin.h"
#include "Trovix/Core/Reader/TVXOrrinOne.h"
#include "Trovix/Core/Reader/TVXOrrinTwo.h"
#include "Trovix/Core/Reader/TVXOrrinZR2.h"
#include "Trovix/Core/Reader/TVXOrrinZR2Plus.h"
#include "Trovix/Core/Reader/TVXPellam.h"
#include "Trovix/Core/Reader/TVXPellamC2X.h"
#include "Trovix/Core/Reader/TVXPellamC2XBT.h"
#include "Trovix/Core/Reader/TVXPellamOne.h"
#include "Trovix/Core/Reader/TVXPellamTwo.h"
#include "Trovix/Core/Reader/TVXPellamTwoBT.h"
#include "Trovix/Core/Reader/TVXPeripheralDevice.h"
#include "Trovix/Core/Reader/TVXTuskin.h"
#include "Trovix/Core/Reader/TrovixCardReader.h"

namespace trovix {

bool registerReaderModelClasses() {
    // The static runs the lambda on the first call only, and C++ makes other threads wait for it.
    // A false result is kept as well, so calling again does not retry.
    static const bool registered = [] {
        using C = TVXKeyedCoding;
        // Every registration runs, so one refusal leaves the others in the table.
        const bool results[] = {
            C::registerCoding<TVXPeripheralDevice>(), C::registerCoding<TrovixCardReader>(),
            C::registerCoding<TVXDEROVDevice>(),      C::registerCoding<TVXPellam>(),
            C::registerCoding<TVXPellamOne>(),        C::registerCoding<TVXPellamTwo>(),
            C::registerCoding<TVXPellamTwoBT>(),      C::registerCoding<TVXPellamC2X>(),
            C::registerCoding<TVXPellamC2XBT>(),      C::registerCoding<TVXOrrin>(),
            C::registerCoding<TVXOrrinOne>(),         C::registerCoding<TVXOrrinTwo>(),
            C::registerCoding<TVXOrrinZR2>(),         C::registerCoding<TVXOrrinZR2Plus>(),
            C::registerCoding<TVXTuskin>(),
        };
        // The array is already complete here, so this early return skips no registration; it only
        // reduces the results to one answer.
        for (bool ok : results) {
            if (!ok) return false;
        }
        return true;
    }();
    return registered;
}

}  // namespace trovix
