// The "response" member of a platform answer, over the record type of the
// requested resource: {"data": [records], "details": {...}, "errors": [...]}.
// Read in the order "details", "errors", "data"; an empty "data" or "errors"
// list is kept as absent. Internal; read only, main thread.
#pragma once

#include "Mobrel/DataObjects/MobrelError.h"
#include "Mobrel/DataObjects/MobrelResponseDetails.h"
#include "Mobrel/Utility/MobrelJSONReader.h"

#include <memory>
#include <optional>
#include <vector>

namespace mobrel {

template <class Model>
struct MobrelResponse {
    std::optional<std::vector<std::shared_ptr<Model>>> data;
    std::shared_ptr<MobrelResponseDetails> details;
    std::optional<std::vector<MobrelError>> errors;

    // Nothing when the value or one of its members does not read (the reader
    // keeps the failure).
    static std::optional<MobrelResponse> initFrom(const MobrelJSONReader::Value& decoder) {
        const auto container = decoder.object("MobrelResponse");
        if (!container) return std::nullopt;
        MobrelResponse response;
        response.details = container->template recordIfPresent<MobrelResponseDetails>("details");
        auto errors = container->listIfPresent("errors", [](const MobrelJSONReader::Value& element) {
            return MobrelError::initFrom(element);
        });
        auto data = container->listIfPresent("data", [](const MobrelJSONReader::Value& element) {
            return Model::initFrom(element);
        });
        if (container->failed()) return std::nullopt;
        if (errors && !errors->empty()) {
            response.errors.emplace();
            for (auto& error : *errors) response.errors->push_back(std::move(*error));
        }
        if (data && !data->empty()) response.data = std::move(*data);
        return response;
    }
};

}  // namespace mobrel
