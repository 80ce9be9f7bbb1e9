/*
 * Builds the engine's locale list from the shipped locale table and answers lookups on it by name
 * or ID. PopulateLocales must run before those lookups can find anything; they scan the list in
 * order and take the first match. Whether an ID is valid is asked of the locale tables instead, so
 * that answer does not depend on the list. The list object itself lives in the engine, where
 * InstallLocaleList puts it and EngineLocaleList fetches it.
 */
#include "engine/storage/data_locale.h"

#include <algorithm>

#include "engine/storage/locale_collation.h"
#include "engine/storage/locale_tables.h"

namespace nuxtor {
namespace {

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperCaseChar(a[i]) != UpperCaseChar(b[i])) return false;
  }
  return true;
}

}  // namespace

TDataLocale::TDataLocale(TDataEngine* data_engine, int32_t id, std::string name, std::string short_name,
                         const uint8_t* char_map)
    : FDataEngine(data_engine),
      FID(id),
      FName(std::move(name)),
      FShortName(std::move(short_name)),
      FCharMap(char_map) {}

TLocaleList::TLocaleList(TDataEngine* data_engine) : FDataEngine(data_engine) {}

void TLocaleList::PopulateLocales() {
  FreeLocales();
  for (const TLocaleTableEntry& entry : kLocaleTable) {
    FLocales.push_back(
        std::make_unique<TDataLocale>(FDataEngine, entry.ID, entry.Name, entry.ShortName, entry.CharMap));
  }
  // Sorting comes before ANSI Standard is inserted, so that ID 0 stays in front whatever the other
  // names are; GetLocaleCharMap relies on that place for its fallback.
  std::stable_sort(FLocales.begin(), FLocales.end(),
                   [](const auto& a, const auto& b) { return CompareLocales(*a, *b) < 0; });
  FLocales.insert(FLocales.begin(),
                  std::make_unique<TDataLocale>(FDataEngine, 0, "ANSI Standard", "ANSI", kAnsiCharMap));
  InstallLocaleServices();
}

void TLocaleList::FreeLocales() {
  while (!FLocales.empty()) FLocales.pop_back();
}

bool TLocaleList::IsValidLocale(int32_t id) const { return IsShippedLocale(static_cast<uint32_t>(id)); }

bool TLocaleList::IsValidLocaleConstant(std::string_view name) const {
  return std::any_of(FLocales.begin(), FLocales.end(),
                     [name](const auto& locale) { return SameNameIgnoringCase(locale->Name(), name); });
}

int32_t TLocaleList::ConvertLocaleConstantToID(std::string_view name) const {
  for (const auto& locale : FLocales) {
    if (SameNameIgnoringCase(locale->Name(), name)) return locale->ID();
  }
  // ANSI Standard has ID 0 as well, so the result alone does not tell it from an unknown name;
  // IsValidLocaleConstant does.
  return 0;
}

std::string TLocaleList::ConvertIDToLocaleConstant(int32_t id) const {
  for (const auto& locale : FLocales) {
    if (locale->ID() == id) return locale->Name();
  }
  return std::string();
}

void TLocaleList::GetLocaleNames(std::vector<std::pair<std::string, int32_t>>& names) const {
  names.clear();
  for (const auto& locale : FLocales) names.emplace_back(locale->Name(), locale->ID());
}

const uint8_t* TLocaleList::GetLocaleCharMap(int32_t id) const {
  for (const auto& locale : FLocales) {
    if (locale->ID() == id) return locale->GetCharMap();
  }
  return FLocales.empty() ? kAnsiCharMap : FLocales.front()->GetCharMap();
}

void InstallLocaleList(TDataEngine& engine) {
  engine.SetEngineList(TEngineListKind::Locales, std::make_unique<TLocaleList>(&engine));
}

TLocaleList* EngineLocaleList(const TDataEngine& engine) {
  // A list of another type in that slot also gives null, so one null check covers both cases.
  return dynamic_cast<TLocaleList*>(engine.GetEngineList(TEngineListKind::Locales));
}

int32_t CompareLocaleChars(int32_t locale_id, char item, char key) {
  return CompareLocaleCharNoAccent(static_cast<uint32_t>(locale_id), item, key);
}

int32_t CompareLocales(const TDataLocale& a, const TDataLocale& b) {
  // std::string::compare promises only the sign of its result, so it is reduced to exactly -1, 0
  // or 1.
  const int result = a.Name().compare(b.Name());
  return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

}  // namespace nuxtor
