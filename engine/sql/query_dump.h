// A canonical text of a parsed query object, for nxtool and for tests: the
// statement type, source tables with alias, output order and position,
// joins and conditions as expression texts, columns, ORDER BY and GROUP BY
// items, update targets and values, create fields, indexes, the options
// that differ from a new query's or were given, and the child queries.
// One item per line, children indented by two blanks; the same query
// always gives the same text.
#pragma once

#include <string>

namespace nuxtor {

class TDataQuery;
class TQueryStatement;

std::string DumpDataQuery(const TDataQuery& query);
// The root query's dump followed by the parameter count.
std::string DumpQueryStatement(const TQueryStatement& statement);

}  // namespace nuxtor
