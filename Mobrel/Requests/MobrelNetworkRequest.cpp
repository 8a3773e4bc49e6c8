/*
 * Builds HTTP requests and sends them. Uploads and downloads take the same path through send,
 * which translates the method, adds the headers and gives the request to the platform's
 * HttpClient; the outcome comes back through the completion as body, response and error. The
 * credential is read from the shared MobrelGlobals settings while the headers are built, so it
 * must be stored before a request is sent. Answers are not interpreted here: an error is passed on
 * as it came.
 */
#include "Mobrel/Requests/MobrelNetworkRequest.h"

#include "Mobrel/Utility/MobrelGlobals.h"
#include "Mobrel/Utility/MobrelUtilities.h"
#include "Platform/Logging/ConsoleOutput.h"
#include "Platform/Network/HttpClient.h"

namespace mobrel {

namespace {

platform::HttpMethod clientMethod(MobrelNetworkRequest::HTTPRequestType method) {
    using Type = MobrelNetworkRequest::HTTPRequestType;
    switch (method) {
        case Type::get: return platform::HttpMethod::Get;
        case Type::post: return platform::HttpMethod::Post;
        case Type::put: return platform::HttpMethod::Put;
        case Type::delete_: return platform::HttpMethod::Delete;
    }
    return platform::HttpMethod::Get;
}

void send(const std::string& url, MobrelNetworkRequest::HTTPRequestType method, std::optional<platform::Bytes> body,
          const std::optional<MobrelNetworkRequest::HttpHeaders>& customHttpHeaders,
          MobrelNetworkRequest::Completion completion) {
    platform::HttpRequest request;
    request.url = url;
    request.method = clientMethod(method);
    for (auto& header : MobrelNetworkRequest::configureURLSession(customHttpHeaders))
        request.headers.emplace_back(header.first, header.second);
    // A download arrives with nullopt, which is no body at all, while an upload of zero bytes
    // still has an empty one.
    request.body = std::move(body);
    platform::HttpClient::current()->send(std::move(request),
                                          [completion = std::move(completion)](platform::HttpOutcome outcome) {
                                              if (completion)
                                                  completion(std::move(outcome.body), std::move(outcome.response),
                                                             std::move(outcome.error));
                                          });
}

}  // namespace

std::string_view MobrelNetworkRequest::methodText(HTTPRequestType method) {
    return platform::httpMethodText(clientMethod(method));
}

MobrelNetworkRequest::HttpHeaders MobrelNetworkRequest::configureURLSession(
    const std::optional<HttpHeaders>& withHttpHeaders) {
    HttpHeaders headers{{"Content-Type", "text/json; charset=UTF-8"}};
    const MobrelGlobals::Credentials credentials = MobrelGlobals::sharedInstance().credentials();
    // At most one of the two is added here: with an API key set, a stored session key is left out.
    if (credentials.apiKey)
        headers["APIKEY"] = *credentials.apiKey;
    else if (credentials.sessionKey)
        headers["SESSIONKEY"] = *credentials.sessionKey;
    if (withHttpHeaders) MobrelUtilities::concatDictionaries(headers, *withHttpHeaders);
    return headers;
}

void MobrelNetworkRequest::netUpload(const std::string& url, HTTPRequestType httpMethod, platform::Bytes dataToUpload,
                                     const std::optional<HttpHeaders>& customHttpHeaders, Completion completion) {
    platform::ConsoleOutput::writeLine("URL: \n" + url);
    // Only the size of the body is printed, since the body can hold a card number, a security code
    // or a password.
    platform::ConsoleOutput::writeLine("Data: \n" + std::to_string(dataToUpload.size()) + " bytes");
    send(url, httpMethod, std::move(dataToUpload), customHttpHeaders, std::move(completion));
}

void MobrelNetworkRequest::netDownload(const std::string& url, HTTPRequestType httpMethod,
                                       const std::optional<HttpHeaders>& customHttpHeaders, Completion completion) {
    // Prints nothing, unlike netUpload: a search URL can carry a session key, as the one of
    // verifySessionKey does.
    send(url, httpMethod, std::nullopt, customHttpHeaders, std::move(completion));
}

}  // namespace mobrel
