// The loopback platform's funds, bank accounts, customers and members,
// written with its own coding (SimulatedPlatformObject, from the resources'
// wire description), each listing an envelope of two objects with a request
// id:
//   - `fundListing()`: fund "f1" with its entity "e1" expanded (with its
//     login as id text) and "pending" a text, fund "f2" with the entity as id
//     text and "inactive" 2;
//   - `accountListing()`: account "a1" with its details (method 8, number,
//     routing) and "status" the text "3", account "a2" with "account" null,
//     "status" 1 and "primary" 1;
//   - `customerListing()`: customer "c1" with login and merchant as id texts
//     and "zip" "02134", customer "c2" with its merchant "m1" expanded;
//   - `memberListing()`: member "p1" with "dob" the text "+19800102" and
//     "ownership" 60, member "p2" with "dob" the date text "1980-01-02" (no
//     number) and "primary" 1.
// Plain functions; any thread.
#pragma once

#include <string>

namespace simulators {

class SimulatedPlatformResources {
public:
    static std::string fundListing();
    static std::string accountListing();
    static std::string customerListing();
    static std::string memberListing();

    SimulatedPlatformResources() = delete;
};

}  // namespace simulators
