// A small model of the platform's accounts for end-to-end tests, answering
// as the platform's wire description has it (with the loopback platform's
// own coding):
//   - POST /sessions with "USERNAME" and "PASSWORD" of a known user and the
//     body "{}": a session {id, key, public, login (expanded), creator,
//     modifier}; other credentials: 401 with an error list;
//   - GET /sessions with "SEARCH" key[equals]=<percent-encoded key>: the
//     sessions holding that key (an empty list when none);
//   - GET /merchants: the merchants, those with inactive 0 only when
//     "SEARCH" is inactive[equals]=0, the entity expanded (with its login)
//     when the query asks for expand[entity][], else its id;
//   - PUT and DELETE /<resource>/<id>: one object {id, creator, modifier}.
// Everything else is left to the platform's script. Serves through
// `SimulatedPlatform::setResponder`; the model is fixed before it serves.
#pragma once

#include "Simulators/SimulatedPlatform.h"

#include <optional>
#include <string>
#include <vector>

namespace simulators {

class SimulatedPlatformAccounts {
public:
    struct User {
        std::string userName;
        std::string password;
        std::string sessionKey;
    };
    struct Merchant {
        std::string id;  // empty: the merchant object has no "id"
        std::optional<std::string> dba;
        std::optional<std::string> entityName;
        bool inactive = false;
    };

    SimulatedPlatformAccounts& addUser(User user);
    SimulatedPlatformAccounts& addMerchant(Merchant merchant);

    // Installs a copy of the model as `platform`'s responder.
    void serve(SimulatedPlatform& platform) const;

    std::optional<SimulatedPlatform::Reply> answer(const SimulatedPlatform::Request& request) const;

private:
    std::vector<User> users_;
    std::vector<Merchant> merchants_;
};

}  // namespace simulators
