// Base of the settings reply's list wrappers: an object whose single key
// holds a JSON array of one element class. Only an array is read; anything
// else gives an empty list. Written as {key: [...]}; chained in list order.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDJSONArray.h"

namespace trovix {

class GDRLElementList : public GDJSONModel {
public:
    GDRLElementList(const char* key, GDJSONArray::ElementClass elementClass)
        : key_(key), elementClass_(elementClass) {}

    void deserialize(const platform::Value& json) override;
    platform::Dictionary& serialize() override;
    std::optional<std::string> calcHash() override;

    const GDJSONArray& list() const { return list_; }
    void setList(GDJSONArray list) { list_ = std::move(list); }

private:
    const char* key_;
    GDJSONArray::ElementClass elementClass_;
    GDJSONArray list_;
};

}  // namespace trovix
