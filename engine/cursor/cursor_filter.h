// One filter of a cursor, and the plan by which it is turned into the
// records that satisfy it. Private to the cursor's filter units.
//
// The plan mirrors the filter's description (TFilterNode): every node knows
// how far indexes answer it and, for a comparison, by which index. AND
// nodes list their better-answered side first, so that it is evaluated
// first and hands its records to the other side as the only candidates.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/key_range.h"

namespace nuxtor {

struct TFilterPlan {
  const TFilterNode* Node = nullptr;
  TOptimizeLevel Level = olNone;
  int32_t IndexPos = -1;  // comparisons answered by an index
  // With costs: the estimated records that satisfy the node and the bytes
  // read to find them (keys for what an index answers, whole records for
  // what is evaluated per record).
  int32_t Count = 0;
  int64_t Cost = 0;
  std::vector<TFilterPlan> Children;
  // The depth within the AND chain being rewritten.
  int32_t ChainDepth = 0;
  // An AND whose sides came from elsewhere in its chain: its own expression
  // no longer describes them.
  bool Regrouped = false;
};

class TCursorFilterState::TFilter {
 public:
  std::string Expression;
  TExpToken* Tokens = nullptr;  // owned; freed through the services
  bool IsCallback = false;
  TFilterCallback Callback = nullptr;
  void* ClientData = nullptr;
  bool IsActive = false;
  int32_t RemoteHandle = 0;  // the server's filter, on a remote cursor
  TOptimizeLevel OptimizeLevel = olNone;
  bool Rewritten = false;  // an AND's sides were exchanged
  bool CalculateCosts = false;
  // The flags a filter from an expression text was prepared with.
  bool CaseInsensitive = false;
  bool NoPartialMatch = false;
  TFilterNode Description;
  TFilterPlan Plan;
};

// AND and OR of two optimisation levels.
TOptimizeLevel AndOptimizeLevels(TOptimizeLevel left, TOptimizeLevel right);
TOptimizeLevel OrOptimizeLevels(TOptimizeLevel left, TOptimizeLevel right);

// The plan of `node` on `cursor`; `rewritten` becomes true when the AND
// chain at its top was reordered. With `calculate_costs` every node gets its
// count and cost, and a side of an AND whose index walk costs more than
// reading the records the other side leaves is evaluated per record over
// those records instead.
TFilterPlan PlanFilterNode(TDataCursor& cursor, const TFilterNode& node, bool calculate_costs, bool& rewritten);

// The records 1 .. `bit_count` that satisfy `filter`, among `candidates`
// when given (records known to be live), else among all live records.
void EvaluateFilterRecords(TDataCursor& cursor, TDataCursor::TFilter& filter, int32_t bit_count,
                           const TDataBitmap* candidates, TDataBitmap& result);

// Whether the record in `record` (a whole record buffer, number `number`)
// satisfies `filter`.
bool FilterAcceptsRecord(TDataCursor& cursor, TDataCursor::TFilter& filter, int32_t number, const uint8_t* record);

}  // namespace nuxtor
