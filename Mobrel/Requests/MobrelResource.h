// What every platform resource offers the request layer: its path, its URL
// and the reading of an answer into its records.
//
// `Model` is the record type the answer's list is read into; every resource
// binds it to itself. `url()` is "https://", the server host name of the
// settings as they are at this call, and `methodPath()`.
//
// `makeModel(data)` reads an answer body (the envelope
// {"response": {"data": [...], "details": {...}, "errors": [...]},
// "errors": [...]}) into the three results every completion receives:
//
//     envelope            records          details            errors
//     "response" there    response.data    response.details   top-level "errors"
//                                                             when there (even
//                                                             empty), else
//                                                             response.errors
//     no "response"       absent           absent             top-level "errors"
//                                                             or absent
//
// An answer that does not read (not JSON, no object at the top, a member of
// another kind, one record or date that does not read) gives three absent
// values, just as an empty answer does, after the reading failure has been
// reported on the console (`MobrelDecodingError::report`); the body itself
// is never written there.
//
// Main thread (the reading's date formatters are shared under a lock).
#pragma once

#include "Mobrel/DataObjects/MobrelError.h"
#include "Mobrel/DataObjects/MobrelResponseDetails.h"
#include "Mobrel/DataObjects/MobrelWrapper.h"
#include "Mobrel/Utility/MobrelGlobals.h"
#include "Mobrel/Utility/MobrelJSONReader.h"

#include "Platform/Records/Hex.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mobrel {

// The three results of an answer; an absent list and an empty one differ.
template <class Model>
struct MobrelModelResult {
    std::optional<std::vector<std::shared_ptr<Model>>> models;
    std::shared_ptr<MobrelResponseDetails> details;
    std::optional<std::vector<MobrelError>> errors;
};

template <class ModelType>
class MobrelResource {
public:
    using Model = ModelType;

    virtual ~MobrelResource() = default;

    // The resource's path on the platform, beginning with "/".
    virtual const std::string& methodPath() const = 0;

    std::string url() const { return "https://" + MobrelGlobals::sharedInstance().serverHostName() + methodPath(); }

    MobrelModelResult<Model> makeModel(const platform::Bytes& data) const { return makeModelFrom(data); }

    static MobrelModelResult<Model> makeModelFrom(const platform::Bytes& data) {
        MobrelJSONReader reader(data);
        auto wrapper = MobrelWrapper<Model>::initFrom(reader.root());
        if (reader.error() || !wrapper) {
            if (reader.error()) reader.error()->report();
            return {};
        }
        MobrelModelResult<Model> result;
        if (wrapper->response) {
            result.models = std::move(wrapper->response->data);
            result.details = std::move(wrapper->response->details);
            result.errors = wrapper->errors ? std::move(wrapper->errors) : std::move(wrapper->response->errors);
        } else {
            result.errors = std::move(wrapper->errors);
        }
        return result;
    }
};

}  // namespace mobrel
