// The settings reply's list of GDRLEmvTag entries under "emvTag".
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDRLElementList.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLEmvTag.h"

namespace trovix {

class GDRLEmvTags : public GDRLElementList {
public:
    GDRLEmvTags() : GDRLElementList("emvTag", GDJSONArray::classOf<GDRLEmvTag>()) {}
    const GDJSONArray& emvTag() const { return list(); }
};

}  // namespace trovix
