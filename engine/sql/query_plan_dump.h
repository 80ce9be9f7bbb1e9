// A canonical text of a prepared query, for nxtool sql-prepare and tests:
// the join forest in join order with each table's (filtered) record count,
// each join's type, condition and index level, the scan conditions of
// joined tables, what is left of WHERE, the scan and HAVING expressions,
// live or canned, the result table's fields and indexes, and the plan lines
// written while the filters were placed. One item per line; the same
// statement on the same tables always gives the same text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace nuxtor {

class TDataQuery;
class TQueryStatement;

// Places the filters as an execution does (WHERE, join optimisation),
// then reads every candidate row through the join forest, calling `row`
// for each one that passes the scan conditions, holding the tables' read
// locks throughout as an execution does. Returns the number of rows.
int64_t ReadPlannedRows(TDataQuery& query, const std::function<void()>& row = nullptr);
// The reading alone, over filters already placed.
int64_t ReadPlacedRows(TDataQuery& query, const std::function<void()>& row = nullptr);

// The dump of a prepared statement; the filters are placed and the planned
// rows counted on the way (with the plan lines collected).
std::string DumpPreparedStatement(TQueryStatement& statement);

}  // namespace nuxtor
