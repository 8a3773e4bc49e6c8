// A list of wire objects, as message fields hold them: read from a JSON
// array with an element class, written back as a JSON array. The elements
// ride as object references in a platform::Array, so the chain's list rule
// reads them with any other list.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDJSONModel.h"

#include <memory>
#include <type_traits>
#include <vector>

namespace trovix {

class GDJSONArray {
public:
    // Makes a new element; null for a class that is not a wire class.
    using ElementClass = std::shared_ptr<GDJSONModel> (*)();
    template <class T>
    static ElementClass classOf() {
        if constexpr (std::is_base_of_v<GDJSONModel, T> && std::is_default_constructible_v<T>) {
            return [] { return std::static_pointer_cast<GDJSONModel>(std::make_shared<T>()); };
        } else {
            return nullptr;
        }
    }

    // Appends one new element per array element, in order, when the class is
    // a wire class and the value a JSON array; otherwise leaves the list.
    void deserialize(const platform::Value& json, ElementClass elementClass);
    // A new JSON array of every element's `serialize`, in order.
    platform::Array serialize() const;

    void append(std::shared_ptr<GDJSONModel> element);
    const platform::Array& elements() const { return elements_; }
    std::size_t size() const { return elements_.size(); }
    bool empty() const { return elements_.empty(); }
    // The elements that are of class T, in order.
    template <class T>
    std::vector<std::shared_ptr<T>> elementsOf() const {
        std::vector<std::shared_ptr<T>> out;
        for (const auto& e : elements_) {
            if (auto t = e.objectAs<T>()) out.push_back(std::move(t));
        }
        return out;
    }

private:
    platform::Array elements_;
};

}  // namespace trovix
