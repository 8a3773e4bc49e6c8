// One condition of a platform search: a property of the resource, how it is
// compared, and the value. The resource request turns each one into a term
// of its "SEARCH" header: name "[" function "]=" value.
//
// The constructor stores the value percent-encoded: every byte outside the
// URL host characters (ASCII letters and digits and - . _ ~ ! $ & ' ( ) * + ,
// ; = : [ ]) becomes "%" and two upper-case hex digits, so a space is "%20"
// and "é" is "%C3%A9" while "&", "=" and "," stay. The property name is never
// encoded, and a value written through its field afterwards is stored as
// written. Names and values are not checked: the platform judges them.
//
// A plain value (copied on assignment); any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mobrel {

class MobrelSearchParameter {
public:
    // How the property is compared with the value; the raw value is the text
    // between the brackets of a search term.
    class MobrelSearchFunction {
    public:
        enum Case { sort, equals, exact, less, greater, like, in };

        constexpr MobrelSearchFunction(Case value) : value_(value) {}
        // The case whose raw value is exactly `rawValue` (letter case
        // included), or nothing.
        static std::optional<MobrelSearchFunction> fromRawValue(std::string_view rawValue);

        std::string_view rawValue() const;
        constexpr operator Case() const { return value_; }

    private:
        Case value_;
    };

    MobrelSearchParameter(std::string propertyName, MobrelSearchFunction searchFunction,
                          std::string_view parameterValue);

    std::string propertyName;
    MobrelSearchFunction searchFunction;
    std::string parameterValue;

    // `value` with every byte outside the URL host characters escaped.
    static std::string percentEncoded(std::string_view value);
};

}  // namespace mobrel

template <>
struct std::hash<mobrel::MobrelSearchParameter::MobrelSearchFunction> {
    std::size_t operator()(mobrel::MobrelSearchParameter::MobrelSearchFunction function) const noexcept {
        return std::hash<int>{}(static_cast<int>(mobrel::MobrelSearchParameter::MobrelSearchFunction::Case(function)));
    }
};
