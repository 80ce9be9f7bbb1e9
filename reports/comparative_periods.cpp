/*
 * Builds the list of closed periods from the history folders, keeps their ticks and turns the
 * ticked ones into up to six comma-separated columns. Load has to run first, and its oldest-first
 * order is what the rest leans on: marking counts from the end, and grouping fills columns from
 * the start. OkAgrupa is the check to make before Agrupar, with the same group size.
 * InitFechasComparacion stands apart and derives its dates from its two arguments alone.
 */
#include "reports/comparative_periods.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "core/path_mapper.h"
#include "core/settings.h"

namespace {

constexpr int kColumns = 6;
constexpr std::size_t kShortString = 255;
constexpr int kTickedOnLoad = 5;

// `date` plus `months` calendar months, the day clamped to the month.
TDateTime AddMonths(TDateTime date, int months) {
  int year = 0, month = 0, day = 0;
  DecodeDate(date, year, month, day);
  // Months are counted from zero across years so that a carry needs no special case: 30 November
  // 2023 plus 3 gives 24289, which is year 2024, month 2, and the day is clamped to 29.
  const int index = year * 12 + (month - 1) + months;
  year = index / 12;
  month = index % 12 + 1;
  return EncodeDate(year, month, std::min(day, DaysInMonth(year, month)));
}

std::string Unpadded(const std::string& key) {
  const std::size_t first = key.find_first_not_of('0');
  return first == std::string::npos ? std::string() : key.substr(first);
}

}  // namespace

bool TComparativePeriods::Load() {
  const TKelvoSettings& s = Settings();
  entries_.clear();
  warning_.clear();
  std::vector<std::string> damaged;
  for (const std::string& name : FindFiles(s.DATABASEPATH + s.HISTORICOPATH, "*", true)) {
    // The word in capitals only: a folder named in lower case is not a period.
    if (name.find("PERIODO") == std::string::npos) continue;
    TEntry entry;
    try {
      // Despite its name, a true answer is the one that keeps the folder. False drops it silently,
      // while a runtime_error puts it in the warning.
      if (!CantLoadFileConfig(s.HISTORICOPATH + name + "\\", entry.Node)) continue;
    } catch (const std::runtime_error&) {
      damaged.push_back(name);
      continue;
    }
    entry.Key = ExtractPeriodo(name);
    const std::size_t at = name.find("PERIODO");
    // Skips the seven letters and one separator, so "PERIODO 012" gives "012" with its zeros. A
    // name that ends at the word falls back to the key without its padding.
    entry.Number = at + 8 <= name.size() ? name.substr(at + 8) : Unpadded(entry.Key);
    entries_.push_back(std::move(entry));
  }
  // The keys are zero-padded to one width, so comparing them as text puts them in numeric order.
  std::stable_sort(entries_.begin(), entries_.end(), [](const TEntry& a, const TEntry& b) { return a.Key < b.Key; });
  const int count = static_cast<int>(entries_.size());
  // With eight periods this ticks indexes 3 to 7; with fewer than five it ticks them all.
  for (int i = std::max(0, count - kTickedOnLoad); i < count; ++i) entries_[static_cast<std::size_t>(i)].Ticked = true;
  current_ = count - 1;
  if (!damaged.empty()) {
    warning_ = "No se pudo leer el resumen de los períodos: ";
    for (std::size_t i = 0; i < damaged.size(); ++i) warning_ += (i ? ", " : "") + damaged[i];
    warning_ += ". No se incluyen en la lista.";
  }
  return !entries_.empty();
}

int TComparativePeriods::TickedCount() const {
  return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [](const TEntry& e) { return e.Ticked; }));
}

int TComparativePeriods::MarcarTodos() {
  for (TEntry& e : entries_) e.Ticked = true;
  // A group as large as the list puts all the periods in one column. The floor of 1 keeps the size
  // valid when the list is empty.
  return std::max(1, static_cast<int>(entries_.size()));
}

int TComparativePeriods::DesmarcarTodos() {
  for (TEntry& e : entries_) e.Ticked = false;
  return 1;
}

void TComparativePeriods::MarcarXPeriodos(int groups, bool actual) {
  for (TEntry& e : entries_) e.Ticked = false;
  // The current period takes one of the six columns: groups of 2 tick 10 periods with it and 12
  // without.
  const int wanted = std::max(1, groups) * (kColumns - (actual ? 1 : 0));
  int ticked = 0;
  for (auto it = entries_.rbegin(); it != entries_.rend() && ticked < wanted; ++it, ++ticked) it->Ticked = true;
  current_ = static_cast<int>(entries_.size()) - 1;
}

int TComparativePeriods::GroupSize(const std::string& text) {
  // Nine digits at most always fit an int, so stoi below cannot overflow.
  if (text.empty() || text.size() > 9) return 1;
  for (const char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return 1;
  const int value = std::stoi(text);
  return value >= 1 ? value : 1;
}

std::string TComparativePeriods::OkAgrupa(int groups, bool actual) const {
  const int t = TickedCount();
  const int a = actual ? 1 : 0;
  if (t + a == 0) return "No existen períodos seleccionados.";
  // Six ticked periods in groups of 1 pass on their own (6), but are refused once the current
  // period is added (7).
  if (t / std::max(1, groups) + a >= kColumns + 1) return "Solo pueden incluirse un máximo de 6 períodos.";
  return {};
}

std::array<std::string, 6> TComparativePeriods::Agrupar(int groups) const {
  std::array<std::string, 6> columns;
  const int g = std::max(1, groups);
  int k = 0;
  for (const TEntry& e : entries_) {
    if (!e.Ticked) continue;
    // With groups of 2, ticked periods 3 to 7 give "3,4,", "5,6," and "7,".
    const int column = k++ / g;
    if (column >= kColumns) break;
    std::string& text = columns[static_cast<std::size_t>(column)];
    text += e.Number + ",";
    if (text.size() > kShortString) text.resize(kShortString);
  }
  return columns;
}

std::array<TDateTime, 7> InitFechasComparacion(TDateTime start, TDateTime end) {
  int ys = 0, ms = 0, ds = 0, ye = 0, me = 0, de = 0;
  DecodeDate(start, ys, ms, ds);
  DecodeDate(end, ye, me, de);
  // The end date only decides the step: within one calendar month the sub-periods are weeks,
  // otherwise months. From 1 January by months the starts run to 1 June and the last date is 30
  // June; from 1 June by weeks they run to 6 July and end on 12 July.
  const bool months = ys != ye || ms != me;
  std::array<TDateTime, 7> dates{};
  dates[0] = DateOf(start);
  // Each start comes from the one before, so a day clamped by a short month stays clamped: 31
  // January, 28 February, 28 March.
  for (std::size_t i = 1; i < 6; ++i) dates[i] = months ? AddMonths(dates[i - 1], 1) : dates[i - 1] + 7;
  dates[6] = months ? AddMonths(dates[5], 1) - 1 : dates[5] + 6;
  return dates;
}
