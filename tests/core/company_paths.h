// Points the program's settings at an installed company, for the tests and
// fuzz targets that work on one.
#pragma once

#include <string>

#include "core/settings.h"

// Points the settings at the company installed under `folder`, its stored
// paths in the letter case the program writes, not the one on disk.
inline void UseCompany(const std::string& folder) {
  TKelvoSettings& settings = Settings();
  settings.DATABASEPATH = folder + "/";
  settings.LOCALPATH = folder + "/";
  settings.DATAPATH = settings.DATAPATHB = "EMPRE001\\DATA\\";
  settings.HISTORIADATAPATH = "Empre001\\Data\\";
}
