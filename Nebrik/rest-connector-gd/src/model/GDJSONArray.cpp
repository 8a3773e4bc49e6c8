/*
 * Fills a list of wire objects from JSON through a factory function and writes it back by
 * serializing each one.
 */
#include "Nebrik/rest-connector-gd/src/model/GDJSONArray.h"

namespace trovix {

void GDJSONArray::deserialize(const platform::Value& json, ElementClass elementClass) {
    const platform::Array* array = json.ifArray();
    if (!elementClass || !array) return;
    // A JSON null item still adds an element. Elements from earlier calls stay, and a factory that
    // returns null ends the reading.
    for (const platform::Value& item : *array) {
        auto element = elementClass();
        if (!element) return;
        element->deserialize(item);
        elements_.emplace_back(std::move(element));
    }
}

platform::Array GDJSONArray::serialize() const {
    platform::Array out;
    for (const auto& e : elements_) {
        if (auto model = e.objectAs<GDJSONModel>()) out.emplace_back(model->serialize());
    }
    return out;
}

void GDJSONArray::append(std::shared_ptr<GDJSONModel> element) {
    if (element) elements_.emplace_back(std::move(element));
}

}  // namespace trovix
