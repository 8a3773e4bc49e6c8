// One error record of a platform answer: {"code": n, "severity": n, "msg":
// text, "field": text}, every member optional. Made by reading an answer, or
// by the resource request for an exchange that failed; a plain value, any
// thread.
#pragma once

#include "Mobrel/Utility/MobrelJSONReader.h"

#include <cstdint>
#include <optional>
#include <string>

namespace mobrel {

class MobrelError {
public:
    const std::optional<std::int64_t>& code() const { return code_; }
    const std::optional<std::int64_t>& severity() const { return severity_; }
    // The "msg" member.
    const std::optional<std::string>& message() const { return message_; }
    const std::optional<std::string>& field() const { return field_; }

    // Reads the members in the order "code", "severity", "field", "msg";
    // nothing when one has another kind (the reader keeps the failure).
    static std::optional<MobrelError> initFrom(const MobrelJSONReader::Value& decoder);

    // The record of a failed exchange: no field.
    static MobrelError requestError(std::optional<std::int64_t> code, std::int64_t severity, std::string message);

    // The client's own records, severity 1, no field. A request refused
    // before it went out: an id that would not name one resource of its
    // collection, a URL that does not form, a record that cannot be written.
    static constexpr std::int64_t kInvalidResourceID = -2001;
    static constexpr std::int64_t kInvalidRequestURL = -2002;
    static constexpr std::int64_t kInvalidRecord = -2004;
    static MobrelError invalidResourceID();  // "Invalid resource id"
    static MobrelError invalidRequestURL();  // "Invalid request URL"
    static MobrelError invalidRecord();      // "Invalid record"
    // A create, update or delete that went out and got no answer (a
    // time-out, a cut or unreadable answer): the platform may have acted on
    // it. The text starts "Outcome unknown" and tells the app to look the
    // record up before it sends the request again.
    static constexpr std::int64_t kOutcomeUnknown = -2003;
    static MobrelError outcomeUnknown(const std::string& transferFailure);

private:
    MobrelError() = default;

    std::optional<std::int64_t> code_;
    std::optional<std::int64_t> severity_;
    std::optional<std::string> message_;
    std::optional<std::string> field_;
};

}  // namespace mobrel
