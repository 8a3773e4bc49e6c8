// Written for the include check's own test: a core header that names the gateway SDK and the edition.
#pragma once
#include <Nebrik/common/src/URLParser.h>
#include "Trovix/Gandrel/TVXGandrelTransaction.h"
#include "Platform/Network/UrlQuery.h"
