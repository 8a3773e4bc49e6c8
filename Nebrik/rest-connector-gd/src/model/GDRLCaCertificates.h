// The settings reply's list of GDRLCaCertificate entries under "caCertificate".
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDRLElementList.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLCaCertificate.h"

namespace trovix {

class GDRLCaCertificates : public GDRLElementList {
public:
    GDRLCaCertificates() : GDRLElementList("caCertificate", GDJSONArray::classOf<GDRLCaCertificate>()) {}
    const GDJSONArray& caCertificate() const { return list(); }
};

}  // namespace trovix
