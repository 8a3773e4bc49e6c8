// The settings reply's list of GDRLApplication entries under "application".
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDRLElementList.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLApplication.h"

namespace trovix {

class GDRLApplications : public GDRLElementList {
public:
    GDRLApplications() : GDRLElementList("application", GDJSONArray::classOf<GDRLApplication>()) {}
    const GDJSONArray& application() const { return list(); }
};

}  // namespace trovix
