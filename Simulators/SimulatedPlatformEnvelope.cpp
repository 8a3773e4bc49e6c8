/*
 * Collects the optional parts of an answer and turns them into one JSON text. The setters store
 * their part, replacing an earlier one, and return the envelope for chaining; `json` reads what is
 * set and can be called repeatedly. Output members come out sorted by name, since `nlohmann::json`
 * keeps objects in a sorted map, whatever order the given texts had.
 */
#include "Simulators/SimulatedPlatformEnvelope.h"

#include <nlohmann/json.hpp>

namespace simulators {

namespace {

nlohmann::json errorArray(const std::vector<SimulatedPlatformEnvelope::Error>& errors) {
    // Starting from an explicit array makes an empty list come out as []; a default-constructed
    // value would be null.
    nlohmann::json array = nlohmann::json::array();
    for (const auto& error : errors) {
        nlohmann::json object = nlohmann::json::object();
        if (error.code) object["code"] = *error.code;
        if (error.severity) object["severity"] = *error.severity;
        if (error.msg) object["msg"] = *error.msg;
        if (error.field) object["field"] = *error.field;
        array.push_back(std::move(object));
    }
    return array;
}

}  // namespace

SimulatedPlatformEnvelope& SimulatedPlatformEnvelope::data(std::vector<std::string> resourceObjects) {
    data_ = std::move(resourceObjects);
    return *this;
}

SimulatedPlatformEnvelope& SimulatedPlatformEnvelope::requestID(std::string requestID) {
    requestID_ = std::move(requestID);
    return *this;
}

SimulatedPlatformEnvelope& SimulatedPlatformEnvelope::page(std::int64_t current, std::int64_t last) {
    page_ = std::make_pair(current, last);
    return *this;
}

SimulatedPlatformEnvelope& SimulatedPlatformEnvelope::responseErrors(std::vector<Error> errors) {
    responseErrors_ = std::move(errors);
    return *this;
}

SimulatedPlatformEnvelope& SimulatedPlatformEnvelope::errors(std::vector<Error> errors) {
    errors_ = std::move(errors);
    return *this;
}

std::string SimulatedPlatformEnvelope::json() const {
    nlohmann::json envelope = nlohmann::json::object();
    // One part is enough to create "response"; with top-level errors alone it stays out, which is
    // the form `errorList` gives.
    if (data_ || requestID_ || page_ || responseErrors_) {
        nlohmann::json response = nlohmann::json::object();
        if (data_) {
            nlohmann::json array = nlohmann::json::array();
            // Parsing embeds the text as an object instead of a quoted string; malformed text
            // makes `parse` throw, so no envelope is returned.
            for (const auto& object : *data_) array.push_back(nlohmann::json::parse(object));
            response["data"] = std::move(array);
        }
        if (requestID_ || page_) {
            nlohmann::json details = nlohmann::json::object();
            if (requestID_) details["requestID"] = *requestID_;
            if (page_) details["page"] = {{"current", page_->first}, {"last", page_->second}};
            response["details"] = std::move(details);
        }
        if (responseErrors_) response["errors"] = errorArray(*responseErrors_);
        envelope["response"] = std::move(response);
    }
    if (errors_) envelope["errors"] = errorArray(*errors_);
    return envelope.dump();
}

std::string SimulatedPlatformEnvelope::errorList(std::vector<Error> errors) {
    return SimulatedPlatformEnvelope().errors(std::move(errors)).json();
}

}  // namespace simulators
