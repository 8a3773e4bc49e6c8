// The loopback platform's transactions and chargebacks, written with its own
// coding (SimulatedPlatformObject, from the resources' wire description):
//   - `transaction(n)`: transaction "t<n>" with every member set, ids as
//     texts, "payment", "fortxn" and "batch" expanded, "created", "modified"
//     and "captured" as dates, "status" as numeric text, and "approved" a
//     number for even n and a numeric text for odd n;
//   - `transactionListing(count)`: the envelope of transactions 0 to
//     count - 1, with a request id and one page;
//   - `chargeback(id, withMerchant)`: a chargeback of transaction "t0", the
//     merchant and transaction as id texts, "merchant" left out when asked;
//   - `chargebackListing(withMerchant)`: the envelope of two chargebacks,
//     the second without "merchant" unless asked otherwise.
//   - `serve(platform)`: answers POST "/txns" and "/txnDatas" with the
//     object received, given the id "tx-new", the base members (a
//     transaction also "status" 1 and "approved" 1), GET "/txns" with `transactionListing(2)` and GET
//     "/chargebacks" with `chargebackListing(true)`; other requests go to
//     the platform's script;
//   - `answer(request)`: the answer `serve` gives (none for the requests it
//     leaves to the script), for a responder that serves more than these.
// Plain functions; any thread.
#pragma once

#include "Simulators/SimulatedPlatform.h"

#include <cstddef>
#include <optional>
#include <string>

namespace simulators {

class SimulatedPlatformTransactions {
public:
    static std::string transaction(std::size_t n);
    static std::string transactionListing(std::size_t count);
    static std::string chargeback(const std::string& id, bool withMerchant);
    static std::string chargebackListing(bool withMerchant);
    static void serve(SimulatedPlatform& platform);
    static std::optional<SimulatedPlatform::Reply> answer(const SimulatedPlatform::Request& request);

    SimulatedPlatformTransactions() = delete;
};

}  // namespace simulators
