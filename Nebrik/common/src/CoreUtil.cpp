#include "Nebrik/common/src/CoreUtil.h"

namespace trovix {

CoreUtil& CoreUtil::singleton() {
    static CoreUtil shared;
    return shared;
}

// Tried in this order: the first prefix that starts an AID decides, so the
// VISA entry answers (as "VISA DEBIT") before the longer VISA_DEBIT one.
CoreUtil::CoreUtil()
    : aidCardTypes_{
          {"A000000003", "VISA"},
          {"A000000098", "VISA_DEBIT"},
          {"A000000003101002", "VISA_DEBIT"},
          {"A000000004", "MASTERCARD"},
          {"A0000000050001", "MAESTRO"},
          {"A0000001570021", "MAESTRO"},
          {"A0000001570022", "MAESTRO"},
          {"A000000152", "DISCOVER"},
          {"A000000324", "DISCOVER"},
          {"A0000001574443", "DINERS"},
          {"A0000001884443", "DINERS"},
          {"A000000025", "AMEX"},
          {"A00000006510", "JCB"},
          {"A0000001570040", "JCB"},
      } {}

}  // namespace trovix
