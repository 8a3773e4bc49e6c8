// The signed login request ("security/authenticationRequest"); also builds
// the hosted login page's URL after it was signed.
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDRLStandardRequest.h"

namespace trovix {

class GDRLAuthenticationRequest : public GDRLStandardRequest {};

}  // namespace trovix
