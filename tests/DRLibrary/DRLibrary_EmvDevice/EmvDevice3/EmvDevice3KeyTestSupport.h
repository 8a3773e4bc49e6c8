// The fixture of the key, encryption and chip-card tests: the linked
// controller with the simulated reader's secure side attached (its own KEK),
// and the chip-card, RUVAZ and identity commands answered plainly, so that
// each command finds the controller free.
#pragma once

#include "EmvDevice3TestSupport.h"
#include "Simulators/SimulatedKeyReader.h"

namespace emvtest {

using simulators::SimulatedKeyReader;

class KeyReaderFixture : public LinkedControllerFixture {
protected:
    void SetUp() override {
        LinkedControllerFixture::SetUp();
        keys = SimulatedKeyReader::attach(reader, bytesFromHex(SimulatedKeyReader::kDefaultKekHex));
        for (const auto& [command, answer] : std::vector<std::pair<const char*, const char*>>{
                 {"8250", "0251"}, {"8252", "0253"}, {"8254", "0255"}, {"8234", "0235"}, {"822C", "022D"}})
            reader->always(command).answer(answer, 0x00, {});
    }
    // The payload commands the reader took since the last call, as (ID, data
    // hex), the host's acknowledgements of answers left out.
    std::vector<std::pair<std::string, std::string>> taken() {
        scheduler->runFor(300ms);
        std::vector<std::pair<std::string, std::string>> out;
        const auto all = reader->received();
        for (std::size_t i = seen_; i < all.size(); ++i) {
            if (!all[i].parsed) continue;
            if (main->getCommandNameByCommandID(all[i].parsed->commandId).rfind("HostAck_", 0) == 0) continue;
            out.emplace_back(all[i].parsed->commandId, hexFromBytes(all[i].parsed->data));
        }
        seen_ = all.size();
        return out;
    }
    // The error records since the last call.
    std::vector<std::pair<long long, std::string>> errors() {
        scheduler->runFor(300ms);
        auto e = recorder->errors();
        recorder->delivered.clear();
        return e;
    }
    std::shared_ptr<SimulatedKeyReader> keys;
    std::size_t seen_ = 0;
};

}  // namespace emvtest
