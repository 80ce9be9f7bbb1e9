// Filters into record bitmaps: the optimiser's plan of a filter and its
// evaluation. Comparisons an index answers become key ranges, and text
// searches of a text-indexed field the full-text index's records (no
// record is read for them); AND hands its first side's records to its second side as
// the only candidates; what no index answers is evaluated record by record,
// over the candidates only.
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/cursor/cursor_filter.h"
#include "engine/cursor/full_text_words.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_table.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/data_header.h"

namespace nuxtor {

TOptimizeLevel AndOptimizeLevels(TOptimizeLevel left, TOptimizeLevel right) {
  if (left == olFull && right == olFull) return olFull;
  if (left == olNone && right == olNone) return olNone;
  return olPartial;
}

TOptimizeLevel OrOptimizeLevels(TOptimizeLevel left, TOptimizeLevel right) {
  if (left == olFull && right == olFull) return olFull;
  if (left != olNone && right != olNone) return olPartial;
  return olNone;
}

namespace {

// The estimates of one plan: records used and what reading them costs.
class TFilterCosts {
 public:
  explicit TFilterCosts(TDataCursor& cursor)
      : FUsed(cursor.GetDataTable()->GetPhysicalRecordsUsed()), FRecordSize(cursor.GetPhysicalRecordSize()) {}
  int32_t Used() const { return FUsed; }
  int64_t Scan(int32_t count) const { return int64_t{count} * FRecordSize; }

 private:
  int32_t FUsed;
  int64_t FRecordSize;
};

// Which side of an AND goes first: the one an index answers over one
// evaluated per record (whose cost only holds for the records the other
// side leaves it), then the cheaper, the left on a tie.
bool RightGoesFirst(const TFilterPlan& left, const TFilterPlan& right, bool calculate_costs) {
  if ((left.Level == olNone) != (right.Level == olNone)) return left.Level == olNone;
  if (calculate_costs && left.Cost != right.Cost) return right.Cost < left.Cost;
  return left.Level == olPartial && right.Level == olFull;
}

// Whether the full-text index gives exactly the records that TEXTSEARCH
// accepts one by one: that takes a search word the index holds, and no
// prefix that a stop word (which is never indexed, but which a prefix
// matches in a value) begins with.
bool TextIndexAnswersSearch(TDataCursor& cursor, const TFilterNode& node) {
  if (node.Values.empty()) return false;
  const TTextIndexParams& params = cursor.GetTextIndexParams();
  const std::string text(node.Values[0].begin(), node.Values[0].end());
  TTextWordList words(cursor.GetLocaleID());
  BuildWordList(cursor.GetProperTableName(), cursor.GetPhysicalFieldDefinitionByPos(node.FieldNumber).FieldName,
                text, words, params.SpaceChars, params.IncludeChars, false, true);
  bool indexed = false;
  for (const TTextWord& word : words.Words()) {
    if (!word.Word.ends_with('*')) {
      indexed = indexed || !params.IsStopWord(word.Word);
      continue;
    }
    const std::string_view prefix(word.Word.data(), word.Word.size() - 1);
    if (prefix.empty()) return false;
    for (int32_t i = 0; i < params.StopWords.Count(); ++i) {
      if (TextWordHasPrefix(params.StopWords.Strings(i), prefix, cursor.GetLocaleID())) return false;
    }
    indexed = true;
  }
  return indexed;
}

TFilterPlan PlanNode(TDataCursor& cursor, const TFilterNode& node, const TFilterCosts* costs, bool& rewritten) {
  TFilterPlan plan;
  plan.Node = &node;
  if (costs != nullptr) {
    plan.Count = costs->Used();
    plan.Cost = costs->Scan(costs->Used());
  }
  switch (node.Kind) {
    case TFilterNode::fkConstant: plan.Level = olFull; break;
    case TFilterNode::fkCompare:
    case TFilterNode::fkBetween:
    case TFilterNode::fkIn: {
      plan.IndexPos = FindIndexForFilterNode(cursor, node);
      if (plan.IndexPos < 0) break;
      plan.Level = olFull;
      // All but a prefix: the complement of a stretch, like NOT.
      const bool all_but_prefix =
          node.Kind == TFilterNode::fkCompare && node.Operator == TFilterNode::coNE && node.PartialLength > 0;
      if (all_but_prefix) plan.Level = olPartial;
      if (costs == nullptr) break;
      TKeyRangeBitmaps ranges(cursor, plan.IndexPos, costs->Used());
      plan.Count = ranges.Count(node);
      plan.Cost = ranges.IndexCost(plan.Count) + (all_but_prefix ? costs->Scan(plan.Count) : 0);
      break;
    }
    case TFilterNode::fkTextSearch:
      // The full-text index keeps no key statistics: nothing to count, and
      // its walk is taken as free.
      plan.IndexPos = FindIndexForFilterNode(cursor, node);
      if (plan.IndexPos < 0 || !TextIndexAnswersSearch(cursor, node)) {
        plan.IndexPos = -1;
        break;
      }
      plan.Level = olFull;
      plan.Count = 0;
      plan.Cost = 0;
      break;
    case TFilterNode::fkNot:
      if (node.Children.size() != 1) break;
      plan.Children.push_back(PlanNode(cursor, node.Children[0], costs, rewritten));
      // The complement must still leave out the free record slots.
      if (plan.Children[0].Level == olNone) break;
      plan.Level = olPartial;
      if (costs == nullptr) break;
      plan.Count = plan.Children[0].Count;
      plan.Cost = plan.Children[0].Cost + costs->Scan(plan.Count);
      break;
    case TFilterNode::fkAnd:
    case TFilterNode::fkOr: {
      if (node.Children.size() != 2) break;
      plan.Children.push_back(PlanNode(cursor, node.Children[0], costs, rewritten));
      plan.Children.push_back(PlanNode(cursor, node.Children[1], costs, rewritten));
      TFilterPlan& left = plan.Children[0];
      TFilterPlan& right = plan.Children[1];
      if (node.Kind == TFilterNode::fkOr) {
        plan.Level = OrOptimizeLevels(left.Level, right.Level);
        if (costs != nullptr && plan.Level != olNone) {
          plan.Count = left.Count + right.Count;
          plan.Cost = left.Cost + right.Cost;
        }
        break;
      }
      if (costs != nullptr) {
        // Reading the records the cheaper side leaves may cost less than
        // the dearer side's index walk: then that side is judged per record.
        TFilterPlan& cheaper = right.Cost < left.Cost ? right : left;
        TFilterPlan& dearer = right.Cost < left.Cost ? left : right;
        if (left.Cost != right.Cost && costs->Scan(cheaper.Count) < dearer.Cost) {
          dearer.Level = olNone;
          dearer.Count = cheaper.Count;
          dearer.Cost = costs->Scan(cheaper.Count);
        }
        plan.Count = std::min(left.Count, right.Count);
        plan.Cost = left.Cost == right.Cost ? left.Cost : left.Cost + right.Cost;
      }
      plan.Level = AndOptimizeLevels(left.Level, right.Level);
      // The side that goes first limits what the other examines.
      if (RightGoesFirst(left, right, costs != nullptr)) {
        std::swap(plan.Children[0], plan.Children[1]);
        rewritten = true;
      }
      break;
    }
    case TFilterNode::fkEvaluate: break;
  }
  return plan;
}

}  // namespace

TFilterPlan PlanFilterNode(TDataCursor& cursor, const TFilterNode& node, bool calculate_costs, bool& rewritten) {
  if (!calculate_costs) return PlanNode(cursor, node, nullptr, rewritten);
  const TFilterCosts costs(cursor);
  return PlanNode(cursor, node, &costs, rewritten);
}

namespace {

// One evaluation of one filter against the table as it is now.
class TFilterEvaluation {
 public:
  TFilterEvaluation(TDataCursor& cursor, TDataCursor::TFilter& filter, int32_t bit_count)
      : FCursor(cursor), FFilter(filter), FBitCount(bit_count) {}

  void Evaluate(const TFilterPlan& plan, const TDataBitmap* candidates, TDataBitmap& result) {
    result.SetBitCount(FBitCount);
    if (FBitCount == 0) return;
    if (plan.Level == olNone || plan.Node == nullptr) {
      PerRecord(plan.Node != nullptr ? plan.Node->Tokens : nullptr, candidates, result);
      return;
    }
    const TFilterNode& node = *plan.Node;
    switch (node.Kind) {
      case TFilterNode::fkConstant:
        if (node.Truth) {
          Universe(candidates, result);
        } else {
          result.ClearBits();
        }
        return;
      case TFilterNode::fkCompare:
      case TFilterNode::fkBetween:
      case TFilterNode::fkIn: {
        TKeyRangeBitmaps ranges(FCursor, plan.IndexPos, FBitCount);
        ranges.Build(node, result);
        if (candidates != nullptr) result.AndBits(*candidates);
        return;
      }
      case TFilterNode::fkTextSearch: {
        const std::string words(node.Values.empty() ? std::string() : std::string(node.Values[0].begin(),
                                                                                   node.Values[0].end()));
        FCursor.TextSearchIndexedRecords(node.FieldNumber, words, result);
        result.SetBitCount(FBitCount);
        if (candidates != nullptr) result.AndBits(*candidates);
        return;
      }
      case TFilterNode::fkNot: {
        TDataBitmap inside;
        Evaluate(plan.Children[0], candidates, inside);
        Universe(candidates, result);
        inside.NotBits();
        result.AndBits(inside);
        return;
      }
      case TFilterNode::fkAnd: {
        TDataBitmap first;
        Evaluate(plan.Children[0], candidates, first);
        Evaluate(plan.Children[1], &first, result);
        return;
      }
      case TFilterNode::fkOr: {
        TDataBitmap first;
        Evaluate(plan.Children[0], candidates, first);
        // The second side only needs to judge what the first left out.
        TDataBitmap rest;
        Universe(candidates, rest);
        TDataBitmap taken;
        taken.Assign(first);
        taken.NotBits();
        rest.AndBits(taken);
        Evaluate(plan.Children[1], &rest, result);
        result.OrBits(first);
        return;
      }
      case TFilterNode::fkEvaluate: break;
    }
    PerRecord(node.Tokens, candidates, result);
  }

 private:
  // The candidates, or every live record.
  void Universe(const TDataBitmap* candidates, TDataBitmap& result) {
    if (candidates != nullptr) {
      result.Assign(*candidates);
      return;
    }
    if (!FLive) {
      FLive.emplace();
      LiveRecords(*FLive);
    }
    result.Assign(*FLive);
  }

  void LiveRecords(TDataBitmap& result) {
    // Any index holds one key per live record; without one, the slots
    // themselves are read.
    TDataTable& table = *FCursor.GetDataTable();
    for (int32_t pos = 0; pos <= table.GetIndexCount() && pos < kFullTextIndexPos; ++pos) {
      if (FCursor.GetIndexDefinition(pos).KeyFieldCount < 1) continue;
      TKeyRangeBitmaps ranges(FCursor, pos, FBitCount);
      ranges.AllRecords(result);
      return;
    }
    result.SetBitCount(FBitCount);
    result.SetBits();
    ForEachRecord(result, [](int32_t, const uint8_t*) { return true; });
  }

  // Evaluates `tokens` (the callback for a callback filter) for each
  // candidate record.
  void PerRecord(TExpToken* tokens, const TDataBitmap* candidates, TDataBitmap& result) {
    if (candidates != nullptr) {
      result.Assign(*candidates);
    } else {
      result.SetBitCount(FBitCount);
      result.SetBits();
    }
    TExpressionServices& services = DataEngine()->ExpressionServices();
    ForEachRecord(result, [&](int32_t number, const uint8_t* record) {
      if (FFilter.IsCallback) {
        return FFilter.Callback(FFilter.ClientData, FCursor.GetRecordSize(), record, number);
      }
      return tokens != nullptr && services.EvaluateCursorFilter(tokens, FCursor, record);
    });
  }

  // Reads every record whose bit is set in `bits` and clears the bit of a
  // free slot and of a record `keep` refuses.
  template <typename Keep>
  void ForEachRecord(TDataBitmap& bits, Keep keep) {
    std::vector<uint8_t> buffer(static_cast<size_t>(FCursor.GetRecordSize()));
    int32_t number = 0;
    while (bits.NextBitSet(number)) {
      if (!ReadLiveRecord(number, buffer)) {
        bits.ClearBit(number);
        continue;
      }
      if (!keep(number, buffer.data())) bits.ClearBit(number);
    }
  }

  bool ReadLiveRecord(int32_t number, std::vector<uint8_t>& buffer) {
    TRecord* record = nullptr;
    // A read that found the table changed took the read lock; the second
    // read is served under it.
    if (!FCursor.GetRecord(number, true, true, record, 1) && !FCursor.GetRecord(number, true, true, record, 1)) {
      DataEngine()->RaiseError(NUXTOR_HEADERCORRUPT, "", "", FCursor.GetProperDataDirectoryName(),
                               FCursor.GetProperTableName(), "", "", "", "", "", 0, 0);
    }
    const bool live = record->GetStatus() != kRecordDeleted;
    if (live) {
      std::memset(buffer.data(), 0, buffer.size());
      std::memcpy(buffer.data(), record->Data(),
                  static_cast<size_t>(std::min<int32_t>(record->Size(), FCursor.GetRecordSize())));
    }
    FCursor.PutRecord(record);
    if (live && FCursor.GetHasExpressionFields()) FCursor.CalculateExpressionFields(buffer.data());
    return live;
  }

  TDataCursor& FCursor;
  TDataCursor::TFilter& FFilter;
  int32_t FBitCount;
  std::optional<TDataBitmap> FLive;
};

}  // namespace

void EvaluateFilterRecords(TDataCursor& cursor, TDataCursor::TFilter& filter, int32_t bit_count,
                           const TDataBitmap* candidates, TDataBitmap& result) {
  TFilterEvaluation evaluation(cursor, filter, bit_count);
  evaluation.Evaluate(filter.Plan, candidates, result);
}

bool FilterAcceptsRecord(TDataCursor& cursor, TDataCursor::TFilter& filter, int32_t number, const uint8_t* record) {
  if (filter.IsCallback) return filter.Callback(filter.ClientData, cursor.GetRecordSize(), record, number);
  return DataEngine()->ExpressionServices().EvaluateCursorFilter(filter.Tokens, cursor, record);
}

}  // namespace nuxtor
