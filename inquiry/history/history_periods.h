// The closed periods the transaction history reads after the current one.
#pragma once

#include <vector>

#include "core/date_time.h"
#include "core/past_periods.h"

// The closed periods (folders whose name holds "PERIODO", exactly so) that
// share at least one day with [desde, hasta], newest first by first day.
// A period that spans the whole range takes part.
std::vector<TNodoHistorico> LoadPeriodosHistorico(TDateTime desde, TDateTime hasta);
