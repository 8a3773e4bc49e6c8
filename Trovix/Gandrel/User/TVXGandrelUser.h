// The gateway edition's user: a TVXUser that logs in on the gateway's hosted
// login page. Made with `createWithUsername` (the host app's URL scheme and
// name are read from its information list, and the user becomes the current
// terminal's user); `authenticate` starts the login through the shared
// endpoint, which stores the token and its expiry on the current user.
//
// Owned by the current terminal (and the host app); main thread.
#pragma once

#include "Trovix/Core/Components/TVXHandlers.h"
#include "Trovix/Core/User/TVXUser.h"

#include <memory>

namespace trovix {

class TVXGandrelUser : public TVXUser {
public:
    using TVXUser::TVXUser;
    ~TVXGandrelUser() override;

    // initWithUsername:password: — the base initialiser unchanged.
    static std::shared_ptr<TVXGandrelUser> createWithUsername(Text username, Text password);

    // authenticate: — logs this user in with its own name and password; the
    // handler gets (YES, none) once the token is stored, else NO with the
    // login's error record (none for a gateway error before the page), once,
    // on the main thread.
    void authenticate(TVXSuccessHandler completionHandler);
};

}  // namespace trovix
