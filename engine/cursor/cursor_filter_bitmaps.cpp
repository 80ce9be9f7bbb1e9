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

// Whether `right` is the cheaper of two conditions: with costs and unequal
// costs, when it costs less and an index answers it (or neither side is
// answered by one); otherwise when only it is answered by an index, or it
// fully and `left` partly.
bool RightIsCheaper(const TFilterPlan& left, const TFilterPlan& right, bool use_costs) {
  if (use_costs && left.Cost != right.Cost) {
    return right.Cost < left.Cost && (right.Level != olNone || left.Level == olNone);
  }
  return (left.Level == olNone && right.Level != olNone) || (left.Level == olPartial && right.Level == olFull);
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

TFilterPlan PlanNode(TDataCursor& cursor, const TFilterNode& node, const TFilterCosts* costs);

// The AND of two planned sides, in their order. With costs, reading the
// records the cheaper side leaves may cost less than the dearer side's
// index walk: then that side is judged per record.
void CombineAnd(TFilterPlan& plan, const TFilterCosts* costs) {
  TFilterPlan& left = plan.Children[0];
  TFilterPlan& right = plan.Children[1];
  if (costs != nullptr) {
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
}

TFilterPlan PlanNode(TDataCursor& cursor, const TFilterNode& node, const TFilterCosts* costs) {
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
      plan.Children.push_back(PlanNode(cursor, node.Children[0], costs));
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
      plan.Children.push_back(PlanNode(cursor, node.Children[0], costs));
      plan.Children.push_back(PlanNode(cursor, node.Children[1], costs));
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
      CombineAnd(plan, costs);
      break;
    }
    case TFilterNode::fkEvaluate: break;
  }
  return plan;
}

bool IsAndChainNode(const TFilterPlan& plan) {
  return plan.Node != nullptr && plan.Node->Kind == TFilterNode::fkAnd && plan.Children.size() == 2;
}

// The cheapest condition of the AND chain below `plan`; every member of the
// chain learns its depth, counted from the AND being rewritten.
TFilterPlan* SmallestCost(TFilterPlan& plan, int32_t depth, bool use_costs) {
  plan.ChainDepth = depth;
  if (!IsAndChainNode(plan)) return &plan;
  TFilterPlan* left = SmallestCost(plan.Children[0], depth + 1, use_costs);
  TFilterPlan* right = SmallestCost(plan.Children[1], depth + 1, use_costs);
  return RightIsCheaper(*left, *right, use_costs) ? right : left;
}

// Two conditions of a chain exchange places; each place keeps its depth.
void SwitchPlaces(TFilterPlan& a, TFilterPlan& b) {
  std::swap(a, b);
  std::swap(a.ChainDepth, b.ChainDepth);
}

// Brings the cheapest condition of an AND chain to its left and as high as
// it goes, so that it is evaluated first and the others only examine what
// it leaves. True when the chain changed.
bool RewriteChain(TFilterPlan& plan, bool use_costs) {
  if (!IsAndChainNode(plan)) return false;
  plan.ChainDepth = 1;
  TFilterPlan* left = SmallestCost(plan.Children[0], 2, use_costs);
  TFilterPlan* right = SmallestCost(plan.Children[1], 2, use_costs);
  bool changed = false;
  if (!RightIsCheaper(*left, *right, use_costs)) {
    if (right->ChainDepth < left->ChainDepth) {
      SwitchPlaces(*left, *right);
      std::swap(plan.Children[0], plan.Children[1]);
      changed = true;
    }
  } else {
    if (right->ChainDepth > left->ChainDepth) {
      SwitchPlaces(*left, *right);
    } else {
      std::swap(plan.Children[0], plan.Children[1]);
    }
    changed = true;
  }
  const bool left_changed = RewriteChain(plan.Children[0], use_costs);
  const bool right_changed = RewriteChain(plan.Children[1], use_costs);
  return changed || left_changed || right_changed;
}

// The levels, counts and costs of a rewritten chain, worked out afresh for
// its new shape.
void Replan(TDataCursor& cursor, TFilterPlan& plan, const TFilterCosts* costs) {
  if (!IsAndChainNode(plan)) {
    plan = PlanNode(cursor, *plan.Node, costs);
    return;
  }
  Replan(cursor, plan.Children[0], costs);
  Replan(cursor, plan.Children[1], costs);
  if (costs != nullptr) {
    plan.Count = costs->Used();
    plan.Cost = costs->Scan(costs->Used());
  }
  CombineAnd(plan, costs);
}

// An AND whose sides are no longer its own expression's sides cannot be
// judged per record by that expression: it is judged side by side instead.
bool MarkRegrouped(TFilterPlan& plan) {
  if (!IsAndChainNode(plan)) return true;
  const bool left = MarkRegrouped(plan.Children[0]);
  const bool right = MarkRegrouped(plan.Children[1]);
  const TFilterNode* a = plan.Children[0].Node;
  const TFilterNode* b = plan.Children[1].Node;
  const TFilterNode* own0 = &plan.Node->Children[0];
  const TFilterNode* own1 = &plan.Node->Children[1];
  const bool own = ((a == own0 && b == own1) || (a == own1 && b == own0)) && left && right;
  plan.Regrouped = !own;
  return own;
}

}  // namespace

TFilterPlan PlanFilterNode(TDataCursor& cursor, const TFilterNode& node, bool calculate_costs, bool& rewritten) {
  std::optional<TFilterCosts> costs;
  if (calculate_costs) costs.emplace(cursor);
  const TFilterCosts* weights = costs ? &*costs : nullptr;
  TFilterPlan plan = PlanNode(cursor, node, weights);
  rewritten = RewriteChain(plan, calculate_costs);
  if (rewritten) {
    Replan(cursor, plan, weights);
    MarkRegrouped(plan);
  }
  return plan;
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
    if (plan.Node == nullptr || (plan.Level == olNone && !plan.Regrouped)) {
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
