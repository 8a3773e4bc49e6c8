// The payment platform's answers, read as the request layer reads them: the
// envelope {"response": {"data": [...], "details": {...}, "errors": [...]},
// "errors": [...]} over the record type of the resource the first byte
// picks, with its records, references, enumerations, amounts and dates,
// through the strict JSON reader. The rest of the input is the body. A
// text of the body also goes through the date codings the records use.
#include "Mobrel/DataObjects/MobrelAccount.h"
#include "Mobrel/DataObjects/MobrelBatch.h"
#include "Mobrel/DataObjects/MobrelChargeback.h"
#include "Mobrel/DataObjects/MobrelCustomer.h"
#include "Mobrel/DataObjects/MobrelEntity.h"
#include "Mobrel/DataObjects/MobrelFund.h"
#include "Mobrel/DataObjects/MobrelLogin.h"
#include "Mobrel/DataObjects/MobrelMember.h"
#include "Mobrel/DataObjects/MobrelMerchant.h"
#include "Mobrel/DataObjects/MobrelPayment.h"
#include "Mobrel/DataObjects/MobrelPlan.h"
#include "Mobrel/DataObjects/MobrelSession.h"
#include "Mobrel/DataObjects/MobrelSubscription.h"
#include "Mobrel/DataObjects/MobrelTxn.h"
#include "Mobrel/Requests/MobrelResource.h"
#include "Mobrel/Utility/MobrelDateCoding.h"
#include "Platform/Logging/ConsoleOutput.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

using namespace mobrel;

namespace {

// The reading failures are reported on the console: kept off it here.
class QuietConsole : public platform::ConsoleSink {
public:
    void writeLine(std::string_view) override {}
};

template <class Model>
void readAnswer(const platform::Bytes& body) {
    const auto result = MobrelResource<Model>::makeModelFrom(body);
    (void)result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        platform::ConsoleOutput::setSink(std::make_shared<QuietConsole>());
        return true;
    }();
    (void)quiet;
    if (size < 1) return 0;
    const platform::Bytes body(data + 1, data + size);
    switch (data[0] % 14) {
    case 0: readAnswer<MobrelTxn>(body); break;
    case 1: readAnswer<MobrelAccount>(body); break;
    case 2: readAnswer<MobrelCustomer>(body); break;
    case 3: readAnswer<MobrelEntity>(body); break;
    case 4: readAnswer<MobrelMerchant>(body); break;
    case 5: readAnswer<MobrelLogin>(body); break;
    case 6: readAnswer<MobrelSession>(body); break;
    case 7: readAnswer<MobrelBatch>(body); break;
    case 8: readAnswer<MobrelChargeback>(body); break;
    case 9: readAnswer<MobrelFund>(body); break;
    case 10: readAnswer<MobrelMember>(body); break;
    case 11: readAnswer<MobrelPayment>(body); break;
    case 12: readAnswer<MobrelPlan>(body); break;
    default: readAnswer<MobrelSubscription>(body); break;
    }
    if (size <= 64) {
        const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
        MobrelDateCoding::customISO8601(text);
        MobrelDateCoding::recordDate(text);
        MobrelDateCoding::recordDate(text, MobrelDateCoding::kDayPattern);
    }
    return 0;
}
