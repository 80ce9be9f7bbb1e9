// The engine's list of available locales and the questions asked of it:
// validity, naming and the character map of a locale ID.
//
// Invariants of TLocaleList once PopulateLocales has run:
//  1. Entry 0 is "ANSI Standard" (ID 0, short name "ANSI").
//  2. The other entries are the shipped locales, sorted by name.
//  3. The list is built and freed only while the engine is inactive and only
//     read in between, so readers take no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/storage/data_engine.h"

namespace nuxtor {

// One available locale.
class TDataLocale {
 public:
  // REQUIRES: char_map points at 256 bytes that outlive the locale.
  TDataLocale(TDataEngine* data_engine, int32_t id, std::string name, std::string short_name,
              const uint8_t* char_map);
  TDataLocale(const TDataLocale&) = delete;
  TDataLocale& operator=(const TDataLocale&) = delete;

  TDataEngine* DataEngine() const { return FDataEngine; }
  int32_t ID() const { return FID; }
  const std::string& Name() const { return FName; }
  const std::string& ShortName() const { return FShortName; }
  // The 256 byte values in collation order: positions 0-31 hold 0-31, the
  // rest the bytes 32-255 sorted by the locale's comparison that ignores
  // accents but not case. Locale 0's map is the identity.
  const uint8_t* GetCharMap() const { return FCharMap; }

 private:
  TDataEngine* FDataEngine;  // owner
  int32_t FID;               // locale ID
  std::string FName;         // the locale constant of SQL and the components
  std::string FShortName;    // three-letter abbreviation
  const uint8_t* FCharMap;   // frozen map from the locale tables
};

// The engine keeps one as its locale list (TEngineListKind::Locales): its
// Initialize builds it, its Reset frees it.
class TLocaleList : public TEngineList {
 public:
  explicit TLocaleList(TDataEngine* data_engine = nullptr);
  TLocaleList(const TLocaleList&) = delete;
  TLocaleList& operator=(const TLocaleList&) = delete;

  void Populate() override { PopulateLocales(); }
  void Clear() override { FreeLocales(); }

  // Builds the list (invariants 1 and 2) and makes the OS layer compare and
  // map case with the locale tables. Replaces any earlier list.
  void PopulateLocales();
  // Frees every locale, last first.
  void FreeLocales();

  int32_t Count() const { return static_cast<int32_t>(FLocales.size()); }
  // REQUIRES: 0 <= index < Count().
  const TDataLocale& Locale(int32_t index) const { return *FLocales[static_cast<size_t>(index)]; }

  // True for 0 and for every locale the engine ships (built or not).
  bool IsValidLocale(int32_t id) const;
  // True when some locale's name equals `name`, ignoring case.
  bool IsValidLocaleConstant(std::string_view name) const;
  // The ID of the first locale named `name` (ignoring case); 0 when none.
  int32_t ConvertLocaleConstantToID(std::string_view name) const;
  // The name of the first locale with that ID; empty when none.
  std::string ConvertIDToLocaleConstant(int32_t id) const;
  // Replaces `names` with every locale's name and ID, in list order.
  void GetLocaleNames(std::vector<std::pair<std::string, int32_t>>& names) const;
  // The map of the first locale with that ID; for an unknown ID (or an
  // unbuilt list) the map of ANSI Standard.
  const uint8_t* GetLocaleCharMap(int32_t id) const;

 private:
  TDataEngine* FDataEngine;                          // owner of the locales
  std::vector<std::unique_ptr<TDataLocale>> FLocales;  // invariants 1-2
};

// Makes a TLocaleList the engine's locale list. REQUIRES: the engine is
// inactive (it raises otherwise, as every setting does).
void InstallLocaleList(TDataEngine& engine);
// The engine's locale list; null when none is installed.
TLocaleList* EngineLocaleList(const TDataEngine& engine);

// Order of two characters of one locale (the sort of a character map): the
// locale's comparison ignoring accents but not case (bytes for locale 0).
// -1, 0, 1.
int32_t CompareLocaleChars(int32_t locale_id, char item, char key);
// Order of locales: their names, case-sensitive byte order. -1, 0, 1.
int32_t CompareLocales(const TDataLocale& a, const TDataLocale& b);

}  // namespace nuxtor
