// The master screens every company receives, compiled in from
// masters/layouts and masters/dictionaries: the common layouts
// "FMASTERnn.SYS" (Windows-1252, CR LF) and, per field dictionary
// "<table>config", its overrides as tab-separated UTF-8 text
// ("<table>config.tsv"). The company installer writes them.
#pragma once

#include <vector>

#include "core/schema/company_installer.h"

const std::vector<TInstallFile>& ShippedMasterLayouts();
const std::vector<TInstallFile>& ShippedMasterDictionaries();

// Both, as the installer takes them.
inline TMasterScreens ShippedMasterScreens() { return {ShippedMasterLayouts(), ShippedMasterDictionaries()}; }
