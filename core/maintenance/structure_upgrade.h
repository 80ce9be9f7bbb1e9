// The schema upgrade of the company the program has open (the login's offer
// and file maintenance): the program closes its tables and gives up its
// presence in the company for the run, and takes both back after it,
// however it ends.
#pragma once

#include <functional>
#include <string>

#include "core/schema/schema_upgrade.h"

class TSistemaFiles;

// The company of the program's settings (its fixed folders, never those of
// a closed period being viewed).
TUpgradeCompany ProgramCompany();

// Whether the program's company needs the upgrade: older than the registry
// and with something to change. A company that is older only in the version
// it records (nothing to change) has it recorded instead.
bool ProgramCompanyNeedsUpgrade();

// Runs the upgrade on the program's company, telling each step to
// `progress`. Refusals and errors pass on after the tables are reopened.
TUpgradeSummary UpgradeProgramCompany(TSistemaFiles& sistema,
                                      const std::function<void(const std::string& line)>& progress);

// Told to a user without the maintenance right when the company needs it.
inline constexpr const char* kPedirActualizacionText =
    "La estructura de datos de la empresa es anterior a la de este programa. Pida a un usuario con acceso a "
    "\"Mantenimiento de Archivos\" que la actualice.";
