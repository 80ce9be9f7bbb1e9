// The stations that issued sales invoices or returns on one day, for the
// sales launcher's "Estación :" list (the button "..."). The day is a
// half-open range [day, next day) bound as date parameters, so a document
// stamped at the next midnight belongs to the next day only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/date_time.h"

class TKelvoDataModules;

// The statement over PREFIXHISTORICO + "SOperacionInv"; the dates are the
// parameters :FechaInic (included) and :FechaFin (excluded).
std::string SalesStationsSql(const std::string& prefijo);

// The station names of `dia`, in the order the grouping gives them. Reads
// the history folder in the local query session (the server's session in
// server mode); `progreso` receives the query's percentage.
std::vector<std::string> SalesStations(TKelvoDataModules& modules, TDateTime dia,
                                       const std::function<void(int)>& progreso = {});
