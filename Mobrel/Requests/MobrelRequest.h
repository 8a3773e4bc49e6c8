// The one request through which every platform operation reads, creates,
// changes and deletes resources, bound to one resource type by the record it
// is made with (only the record's URL and type are used).
//
// A load GETs the resource URL, "/" and the id when one is given, then the
// query: each expansion term ("expand[a][b][]"), then "page[number]=n",
// then "page[limit]=n", each followed by "&", nothing encoded. Search terms
// (name "[" function "]=" value, joined by "&") go in the "SEARCH" header of
// loads only, replacing a custom "SEARCH" header for that call. A create
// POSTs the record's JSON (or "{}" without a record) to the resource URL; an
// update PUTs it to the URL and "/" and the record's id; a delete sends
// DELETE to the URL and "/" and the id. Creates, updates and deletes carry
// the custom headers as they are.
//
// A call that cannot go out sends nothing, keeps `lastURL`, writes nothing
// to the console and completes once, on a later turn of the main queue,
// with one error record of the client's own (MobrelError): an id that would
// not name exactly one resource of the collection (empty, "." or "..", or
// holding "%", "/", "?", "#", "\", white space or a control character), or
// an update or delete of a record without an id, gives "Invalid resource
// id"; a URL that does not form (the URL check of `MobrelUtilities`)
// "Invalid request URL"; a record its writer cannot write "Invalid record".
//
// Every call sent completes once, on the main queue: an HTTP status outside
// 200 to 299 gives one error {status, 1, "Request returned HTTP Status Code
// " + status}; a transfer failure one error {its code, 1, its description},
// except for a create, update or delete whose request may have reached the
// platform (a time-out, a lost connection, an answer cut off or too large):
// that one gives the "Outcome unknown" record, the platform may have acted;
// an answer without bytes one error {no code, 1, "Request returned no
// data"}; else the answer's records, details and errors as the envelope
// holds them (all three absent when it does not read). The console gets the
// method lines ("MobrelFramework: POST: " + URL, "PUT: ", "DELETE: ") and
// the failure lines, never a body, a header value or a search text.
//
// Shared: a call in flight keeps its request alive. Main thread only.
#pragma once

#include "Mobrel/DataObjects/MobrelError.h"
#include "Mobrel/DataObjects/MobrelResponseDetails.h"
#include "Mobrel/Requests/MobrelMainQueue.h"
#include "Mobrel/Requests/MobrelNetworkRequest.h"
#include "Mobrel/Requests/MobrelSearchParameter.h"
#include "Mobrel/Utility/MobrelJSONWriter.h"
#include "Mobrel/Utility/MobrelUtilities.h"

#include "Platform/Logging/ConsoleOutput.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mobrel {

template <class Resource>
class MobrelRequest : public std::enable_shared_from_this<MobrelRequest<Resource>> {
public:
    using Model = typename Resource::Model;
    using Records = std::optional<std::vector<std::shared_ptr<Model>>>;
    using Errors = std::optional<std::vector<MobrelError>>;
    using Completion = std::function<void(Records, std::shared_ptr<MobrelResponseDetails>, Errors)>;
    using HttpHeaders = MobrelNetworkRequest::HttpHeaders;

    // A request over `resource`'s type, every setting at its start.
    static std::shared_ptr<MobrelRequest> init(std::shared_ptr<Resource> resource) {
        return std::shared_ptr<MobrelRequest>(new MobrelRequest(std::move(resource)));
    }

    const std::optional<std::string>& lastURL() const { return lastURL_; }
    void setLastURL(std::optional<std::string> url) { lastURL_ = std::move(url); }
    const std::optional<std::string>& id() const { return id_; }
    void setId(std::optional<std::string> id) { id_ = std::move(id); }
    const std::optional<std::int64_t>& pageNumber() const { return pageNumber_; }
    void setPageNumber(std::optional<std::int64_t> pageNumber) { pageNumber_ = pageNumber; }
    const std::optional<std::int64_t>& pageLimit() const { return pageLimit_; }
    void setPageLimit(std::optional<std::int64_t> pageLimit) { pageLimit_ = pageLimit; }

    // One term "expand", "[name]" per name, "[]".
    void addPropertyExpansion(const std::vector<std::string>& properties) {
        std::string term = "expand";
        for (const auto& name : properties) term += "[" + name + "]";
        expansionStrings_.push_back(term + "[]");
    }
    void clearPropertyExpansions() { expansionStrings_.clear(); }

    void addHTTPHeader(const std::string& header, const std::string& value) {
        if (!customHTTPHeaders_) customHTTPHeaders_.emplace();
        (*customHTTPHeaders_)[header] = value;
    }
    // Drops every custom header; the arguments play no part.
    void clearHTTPHeaders(const std::string& /*header*/, const std::string& /*value*/) { customHTTPHeaders_.reset(); }

    void addSearchParameter(const MobrelSearchParameter& parameter) {
        if (!searchParameterString_.empty()) searchParameterString_ += "&";
        searchParameterString_ += parameter.propertyName + "[" + std::string(parameter.searchFunction.rawValue()) +
                                  "]=" + parameter.parameterValue;
    }
    void clearSearchParameters() { searchParameterString_.clear(); }

    void load(Completion completion) { _load(id_, std::move(completion)); }
    void load(const std::string& fromId, Completion completion) { _load(fromId, std::move(completion)); }
    void create(const std::shared_ptr<Model>& object, Completion completion) {
        _create(object, std::move(completion));
    }
    void update(const std::shared_ptr<Model>& object, Completion completion) {
        _update(object, std::move(completion));
    }
    // `delete` is a keyword in C++.
    void delete_(const std::shared_ptr<Model>& object, Completion completion) {
        if (!object || !object->id()) return refuse(MobrelError::invalidResourceID(), std::move(completion));
        _delete(*object->id(), std::move(completion));
    }
    void delete_(const std::string& fromId, Completion completion) { _delete(fromId, std::move(completion)); }

    void _load(const std::optional<std::string>& withID, Completion completion) {
        std::string url = resource_->url();
        if (withID) {
            if (!isSafeID(*withID)) return refuse(MobrelError::invalidResourceID(), std::move(completion));
            url += "/" + *withID;
        }
        bool query = false;
        const auto term = [&](const std::string& text) {
            if (!query) url += "?";
            query = true;
            url += text + "&";
        };
        for (const auto& expansion : expansionStrings_) term(expansion);
        if (pageNumber_) term("page[number]=" + std::to_string(*pageNumber_));
        if (pageLimit_) term("page[limit]=" + std::to_string(*pageLimit_));
        HttpHeaders headers = customHTTPHeaders_.value_or(HttpHeaders{});
        if (!searchParameterString_.empty()) headers["SEARCH"] = searchParameterString_;
        if (!MobrelUtilities::isValidRequestURL(url))
            return refuse(MobrelError::invalidRequestURL(), std::move(completion));
        lastURL_ = url;
        MobrelNetworkRequest::netDownload(url, MobrelNetworkRequest::HTTPRequestType::get, headers,
                                          answerHandler(std::move(completion), false));
    }

    void _create(const std::shared_ptr<Model>& object, Completion completion) {
        const std::string url = resource_->url();
        if (!MobrelUtilities::isValidRequestURL(url))
            return refuse(MobrelError::invalidRequestURL(), std::move(completion));
        std::optional<platform::Bytes> body = object ? JSONencodeModelObject(*object) : platform::Bytes{'{', '}'};
        if (!body) return refuse(MobrelError::invalidRecord(), std::move(completion));
        lastURL_ = url;
        platform::ConsoleOutput::writeLine("MobrelFramework: POST: " + url);
        MobrelNetworkRequest::netUpload(url, MobrelNetworkRequest::HTTPRequestType::post, std::move(*body),
                                        customHTTPHeaders_, answerHandler(std::move(completion), true));
    }

    void _update(const std::shared_ptr<Model>& object, Completion completion) {
        if (!object || !object->id() || !isSafeID(*object->id()))
            return refuse(MobrelError::invalidResourceID(), std::move(completion));
        const std::string url = resource_->url() + "/" + *object->id();
        if (!MobrelUtilities::isValidRequestURL(url))
            return refuse(MobrelError::invalidRequestURL(), std::move(completion));
        auto body = JSONencodeModelObject(*object);
        if (!body) return refuse(MobrelError::invalidRecord(), std::move(completion));
        lastURL_ = url;
        platform::ConsoleOutput::writeLine("MobrelFramework: PUT: " + url);
        MobrelNetworkRequest::netUpload(url, MobrelNetworkRequest::HTTPRequestType::put, std::move(*body),
                                        customHTTPHeaders_, answerHandler(std::move(completion), true));
    }

    void _delete(const std::string& withID, Completion completion) {
        if (!isSafeID(withID)) return refuse(MobrelError::invalidResourceID(), std::move(completion));
        const std::string url = resource_->url() + "/" + withID;
        if (!MobrelUtilities::isValidRequestURL(url))
            return refuse(MobrelError::invalidRequestURL(), std::move(completion));
        lastURL_ = url;
        platform::ConsoleOutput::writeLine("MobrelFramework: DELETE: " + url);
        MobrelNetworkRequest::netDownload(url, MobrelNetworkRequest::HTTPRequestType::delete_, customHTTPHeaders_,
                                          answerHandler(std::move(completion), true));
    }

    // The upload body: the record's own writer, pretty-printed. Nothing
    // when the writer fails (a text that is not UTF-8): nothing is sent.
    static std::optional<platform::Bytes> JSONencodeModelObject(const Model& object) {
        auto result = MobrelJSONWriter::encode(object);
        if (result.error) platform::ConsoleOutput::writeLine("MobrelFramework: " + *result.error);
        return std::move(result.data);
    }

    void buildModelsAndComplete(const std::optional<platform::Bytes>& data,
                                const std::optional<platform::HttpResponse>& httpResponse,
                                const std::optional<platform::HttpError>& httpError, const Completion& completion) const {
        const auto fail = [&](std::optional<std::int64_t> code, std::string message) {
            if (completion) completion(std::nullopt, nullptr, std::vector{MobrelError::requestError(code, 1, std::move(message))});
        };
        if (httpResponse && (httpResponse->statusCode < 200 || httpResponse->statusCode > 299)) {
            const std::string message = "Request returned HTTP Status Code " + std::to_string(httpResponse->statusCode);
            platform::ConsoleOutput::writeLine("MobrelFramework: " + message);
            fail(httpResponse->statusCode, message);
        } else if (httpError) {
            platform::ConsoleOutput::writeLine("MobrelFramework: Request returned Error " + httpError->description);
            fail(httpError->code, httpError->description);
        } else if (!data || data->empty()) {
            platform::ConsoleOutput::writeLine("MobrelFramework: Request returned no data");
            fail(std::nullopt, "Request returned no data");
        } else {
            auto result = resource_->makeModel(*data);
            if (completion) completion(std::move(result.models), std::move(result.details), std::move(result.errors));
        }
    }

private:
    explicit MobrelRequest(std::shared_ptr<Resource> resource) : resource_(std::move(resource)) {}

public:
    // An id that names exactly one resource of the collection, whatever a
    // server or proxy on the way decodes or normalises: not empty, not "."
    // or "..", and no "%", "/", "?", "#", "\\", white space or control
    // character.
    static bool isSafeID(const std::string& id) {
        if (id.empty() || id == "." || id == "..") return false;
        for (const char c : id) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte == 0x7f || byte == ' ') return false;
            if (c == '%' || c == '/' || c == '?' || c == '#' || c == '\\') return false;
        }
        return true;
    }

private:
    // A call that does not go out still ends: `error`, on a later turn.
    static void refuse(MobrelError error, Completion completion) {
        if (!completion) return;
        postToMainQueue([error = std::move(error), completion = std::move(completion)] {
            completion(std::nullopt, nullptr, std::vector{error});
        });
    }

    // `changes`: a create, update or delete, whose unanswered request may
    // have been carried out.
    MobrelNetworkRequest::Completion answerHandler(Completion completion, bool changes) {
        return [self = this->shared_from_this(), completion = std::move(completion), changes](
                   std::optional<platform::Bytes> data, std::optional<platform::HttpResponse> response,
                   std::optional<platform::HttpError> error) {
            if (changes && !response && error && error->mayHaveReachedServer()) {
                platform::ConsoleOutput::writeLine("MobrelFramework: Request returned Error " + error->description);
                if (completion) completion(std::nullopt, nullptr, std::vector{MobrelError::outcomeUnknown(error->description)});
                return;
            }
            self->buildModelsAndComplete(data, response, error, completion);
        };
    }

    std::optional<std::string> lastURL_;
    std::shared_ptr<Resource> resource_;
    std::vector<std::string> expansionStrings_;
    std::string searchParameterString_;
    std::optional<HttpHeaders> customHTTPHeaders_;
    std::optional<std::string> id_;
    std::optional<std::int64_t> pageNumber_;
    std::optional<std::int64_t> pageLimit_;
};

}  // namespace mobrel
