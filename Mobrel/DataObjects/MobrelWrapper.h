// A whole platform answer, over the record type of the requested resource:
// {"response": {...}, "errors": [...]}, read in that order. Internal; read
// only, main thread.
#pragma once

#include "Mobrel/DataObjects/MobrelError.h"
#include "Mobrel/DataObjects/MobrelResponse.h"
#include "Mobrel/Utility/MobrelJSONReader.h"

#include <optional>
#include <vector>

namespace mobrel {

template <class Model>
struct MobrelWrapper {
    std::optional<MobrelResponse<Model>> response;
    std::optional<std::vector<MobrelError>> errors;

    static std::optional<MobrelWrapper> initFrom(const MobrelJSONReader::Value& decoder) {
        const auto container = decoder.object("MobrelWrapper");
        if (!container) return std::nullopt;
        MobrelWrapper wrapper;
        if (container->contains("response")) wrapper.response = MobrelResponse<Model>::initFrom((*container)["response"]);
        auto errors = container->listIfPresent("errors", [](const MobrelJSONReader::Value& element) {
            return MobrelError::initFrom(element);
        });
        if (container->failed()) return std::nullopt;
        if (errors) {
            wrapper.errors.emplace();
            for (auto& error : *errors) wrapper.errors->push_back(std::move(*error));
        }
        return wrapper;
    }
};

}  // namespace mobrel
