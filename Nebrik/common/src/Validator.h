// The result of CoreUtil::validateFields: whether a check failed, the
// CoreErrorType number of the failure and the name of the property that
// failed (absent when none did). A value; any thread.
#pragma once

#include <optional>
#include <string>

namespace trovix {

class Validator {
public:
    const std::optional<std::string>& missingField() const { return missingField_; }
    void setMissingField(std::optional<std::string> v) { missingField_ = std::move(v); }
    bool isError() const { return isError_; }
    void setIsError(bool v) { isError_ = v; }
    int errorType() const { return errorType_; }
    void setErrorType(int v) { errorType_ = v; }

private:
    std::optional<std::string> missingField_;
    bool isError_ = false;
    int errorType_ = 0;
};

}  // namespace trovix
