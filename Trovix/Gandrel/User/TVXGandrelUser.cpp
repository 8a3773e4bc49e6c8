/*
 * Builds a ready-to-use gateway user and passes its login on to the shared endpoint.
 */
#include "Trovix/Gandrel/User/TVXGandrelUser.h"

#include "Trovix/Gandrel/TVXGandrelEndpoint.h"

namespace trovix {

TVXGandrelUser::~TVXGandrelUser() = default;

std::shared_ptr<TVXGandrelUser> TVXGandrelUser::createWithUsername(Text username, Text password) {
    auto user = std::make_shared<TVXGandrelUser>(std::move(username), std::move(password));
    // Constructing the user directly skips this step; only this factory includes it.
    user->initialize();
    return user;
}

void TVXGandrelUser::authenticate(TVXSuccessHandler completionHandler) {
    // Nothing is returned here; the outcome arrives through the handler.
    TVXGandrelEndpoint::sharedInstance()->authenticateUser(username(), password(), std::move(completionHandler));
}

}  // namespace trovix
