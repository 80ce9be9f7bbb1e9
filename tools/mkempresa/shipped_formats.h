// The shipped print formats, compiled in from printing/formats (generated
// by `layouttool pack`), so an installed company never needs the sources.
#pragma once

#include <vector>

#include "core/schema/company_installer.h"

const std::vector<TInstallFile>& ShippedFormats();
