// Turns an SDK object into a dictionary of its property values, the way a
// card transaction takes a gateway response over by property name. Works on
// any object that describes its class (platform::DescribedObject).
//
// Static members only; no state; any thread, as long as the object is not
// changed meanwhile.
#pragma once

#include <string>
#include <vector>

namespace platform {
class ClassDescription;
class DescribedObject;
class Dictionary;
}  // namespace platform

namespace trovix {

class NSObjectHelper {
public:
    // The library whose classes count as the SDK's own.
    static constexpr const char* kSDKLibrary = "Trovix";

    // Property name -> value for every property of the object's class, and of
    // its direct superclass when that is an SDK class, that holds a value (the
    // class's own value wins for a name both declare). A property declared
    // with an SDK class has that object's own dictionary merged in flat
    // instead. Properties without a value leave no entry.
    static platform::Dictionary convertToDict(const platform::DescribedObject& object);
    // Names of the properties the object's own class declares, in order.
    static std::vector<std::string> getAllClassProperties(const platform::DescribedObject& object);
    // The same names, only those whose value is not null.
    static std::vector<std::string> getClassPropertiesWithValues(const platform::DescribedObject& object);
    // YES when the class is built into the SDK library itself.
    static bool isUserDefinedClass(const platform::ClassDescription* describedClass);
};

}  // namespace trovix
