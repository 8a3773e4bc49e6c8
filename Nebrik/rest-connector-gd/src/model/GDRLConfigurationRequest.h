// The signed request for the terminal's settings ("settings/get").
#pragma once

#include "Nebrik/rest-connector-gd/src/model/GDRLStandardRequest.h"

namespace trovix {

class GDRLConfigurationRequest : public GDRLStandardRequest {};

}  // namespace trovix
