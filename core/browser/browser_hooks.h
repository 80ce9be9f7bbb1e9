// TBrowserHooks: the operations a browser leaf overrides (the dynamic and
// virtual operations of the record browser). The display-free units call
// them; TKelvoInfoForm inherits them, so a leaf overrides them there.
// Bodies here are the base behaviour; the abstract ones raise DebugMessages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/money.h"

namespace nuxtor {
class TDataSet;
class TField;
}  // namespace nuxtor

class TBrowserRows;

// A computed column of a leaf: its source position (recorded as -Position
// in the column table), header and width.
struct TExtraColumn {
  int Position = 0;
  std::string Title;
  int Width = 0;
};

class TBrowserHooks {
 public:
  virtual ~TBrowserHooks() = default;

  // Number of computed columns a leaf adds.
  virtual int GetExtraFieldInventario() { return 0; }
  // The computed columns, inserted before the table's third field
  // (AsignarTitulosEncabezado of a leaf); as many as GetExtraFieldInventario.
  virtual std::vector<TExtraColumn> ExtraColumns() { return {}; }
  // Text of computed column `column` for the current record.
  virtual std::string GetStringConfigurada(nuxtor::TDataSet& dataset, uint8_t column);
  // The index field list as compared with a field name.
  virtual std::string NoPtoYComa(const std::string& text) { return text; }
  // Whether field `field_number` may be shown (base: TBrowserRows::OkVisibleBase).
  virtual bool OkVisible(TBrowserRows& rows, int field_number, const std::string& primary_field_name);
  // The index name to set.
  virtual std::string CompleteIndexName(const std::string& name) { return name; }
  // Cell text of a configured field shown without an item list or lookup.
  virtual std::string GetSpecialFormat(const std::string& text, nuxtor::TField& field);
  // Appended to a lookup text.
  virtual std::string ExtraField(nuxtor::TField& field);
  // Extra result text of a choice (becomes StringExit).
  virtual std::string GetSpecialString() { return {}; }
  // Called for every row read, with the table on that row's record.
  virtual void SpecialRecord(int row) { (void)row; }
  // The amount a currency cell shows (a leaf converts it to another currency).
  virtual Currency GetConversionMoneda(nuxtor::TField& field);
  // Sets the range when ActivePrefijo is set (abstract).
  virtual void ApplyPrefijosAbstractos();
};
