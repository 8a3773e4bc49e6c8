/*
 * Registers two transaction classes and one response coding with the keyed-coding table and
 * reports whether all three were accepted.
 */
#include "Trovix/Gandrel/TVXGandrelClasses.h"

#include "Trovix/Core/Persistence/TVXKeyedCoding.h"
#include "Trovix/Gandrel/TVXGandrelGatewayResponse.h"
#include "Trovix/Gandrel/TVXGandrelReferenceTransaction.h"
#include "Trovix/Gandrel/TVXGandrelTransaction.h"

namespace trovix {

bool registerGandrelClasses() {
    // A function-local static is initialised once, even under concurrent first calls, so later
    // calls return the stored result and a refusal is not retried.
    static const bool registered = [] {
        using C = TVXKeyedCoding;
        // Every registration runs, so one refusal leaves the others in the table.
        const bool results[] = {C::registerArchivedClass<TVXGandrelTransaction>(),
                                C::registerArchivedClass<TVXGandrelReferenceTransaction>(),
                                C::registerCoding<TVXGandrelGatewayResponse>()};
        for (bool ok : results) {
            if (!ok) return false;
        }
        return true;
    }();
    return registered;
}

}  // namespace trovix
