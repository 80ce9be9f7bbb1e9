// Master-table field values on layouts: a field component (or a formula's
// table token) names a field and a table number; the field is read from
// the job's source table of that master table and printed by its type
// (text, number, yes/no, date, memo, picture, bar code). Text fields take
// the presentation of the master's browser screen: a text field the screen
// does not show prints nothing.
//
// Table numbers: 3 products, 4 customers, 5 suppliers, 6 banks, 7
// beneficiaries, 8 bank concepts, 9 authorised persons (the header names
// one or the layout has their band), 11 sellers (the header names one), 12
// warehouses (the header's source warehouse is above 0), 13 zones (the
// header names one); any other number prints nothing.
//
// Labels: a product-label layout (kind 21) reads every table number from
// the slot record of its label (the component's Hint, 1 when not a
// number); a customer-label layout (kind 22) does the same except table 9,
// read directly. The slot's record image is copied over the table's active
// buffer first, and its BLOB values are released so memos and pictures
// come from the slot's own record.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "printing/report/layout_document.h"

class TPrintJob;

namespace nuxtor {
class TNUXTORTable;
}

// One field shown by a master browser's screen (AllowField's TNewControl).
struct TMasterField {
  QString NameCampo;
  // How the screen edits it: 1 text edit, 2 number edit, 4 drop-down list,
  // 5 radio group, 10 check box, 11 lookup box.
  int Tipo = 1;
  bool Decimales = true;               // number edit: Reales (else Entero)
  QStringList Items;                   // list and radio group items
  nuxtor::TNUXTORTable* Lookup = nullptr;  // lookup box's table (not owned)
  QString LookupField;                 // the first field it shows
};
using TMasterFieldList = std::vector<TMasterField>;

// The browsers' field lists, program-wide (the browsers' instance
// variables). Load selectors: 0 products, 1 suppliers, 2 customers, 3
// authorised persons, 4 banks, 5 bank concepts, 6 beneficiaries, 7
// sellers, 8 warehouses, 9 zones.
class MasterFieldLists {
 public:
  // Prepares the list of a selector over its source table; nullopt when
  // the set-up fails (tried again at the next component of the table).
  using Preparer = std::function<std::optional<TMasterFieldList>(int selector, nuxtor::TNUXTORTable* source)>;
  // Releases what the preparer set up.
  using Releaser = std::function<void(int selector)>;

  static MasterFieldLists& Shared();

  // A list someone else prepared (a browser open before the job): the
  // engine neither prepares nor releases it.
  void Preload(int selector, TMasterFieldList list);
  void Unload(int selector);
  const TMasterFieldList* Preloaded(int selector) const;

  // Installs how lists are prepared and released; empty restores the
  // default: every string field of the source table as a text edit.
  void Install(Preparer prepare, Releaser release = {});
  std::optional<TMasterFieldList> Prepare(int selector, nuxtor::TNUXTORTable* source) const;
  void Release(int selector) const;

 private:
  std::array<std::optional<TMasterFieldList>, 10> preloaded_;
  Preparer prepare_;
  Releaser release_;
};

// The field lists one job prepared (LoadEtiquetas / DisposeEtiquetas); made
// on the job's first field component, released with the job.
class TMasterFieldState {
 public:
  ~TMasterFieldState();
  // The list of a selector: the preloaded one, else the job's, prepared
  // now when it is not yet; nullptr while it cannot be prepared.
  const TMasterFieldList* List(int selector, nuxtor::TNUXTORTable* source);
  bool Prepared(int selector) const { return prepared_[static_cast<std::size_t>(selector)].has_value(); }
  // Releases the job's lists (products, warehouses, suppliers, customers,
  // sellers, zones, authorised persons, banks, concepts, beneficiaries).
  void DisposeEtiquetas();

 private:
  std::array<std::optional<TMasterFieldList>, 10> prepared_;
};

// AssignValueFromFile: field `field` of master table `table` into
// `component`; errors are swallowed.
void AssignMasterField(TPrintJob& job, int table, const QString& field, bool es_barra, LayoutComponent& component);

// FindValueInFile: `field` of the current record of `table` into
// `component`, presented by `list` (null: no screen list).
void FindValueInFile(TPrintJob& job, const TMasterFieldList* list, nuxtor::TNUXTORTable& table, const QString& field,
                     bool es_barra, LayoutComponent& component);

// TieneDecimales: writes a text field through its screen entry; answers
// whether a number field prints with decimals.
bool TieneDecimales(TPrintJob& job, const TMasterFieldList* list, nuxtor::TNUXTORTable& table, const QString& field,
                    bool es_barra, LayoutComponent& component);

// The slot and second number of a label component's Hint "a-b" (ProcessHint):
// a is the text before the hyphen (1 when not a number), b the text after
// it (1 when there is none or it is not a number).
void LabelHintNumbers(const QString& hint, int& slot, int& second);

// The slot record of the current row of labels (RecordCopy), 1-based;
// nullptr outside a label print or for an empty slot (printing/labels.cpp).
const std::vector<uint8_t>* LabelSlotRecord(TPrintJob& job, int slot);

// Empties what a component shows (a slot without a label prints nothing).
void BlankComponent(LayoutComponent& component);

// Copies a slot record over `table`'s active buffer and releases its BLOB
// values; false when there is nothing to copy.
bool CopyRecordToTable(nuxtor::TNUXTORTable& table, const std::vector<uint8_t>& record);

// Registers AssignMasterField as the field routine of every kind.
void RegisterMasterFields();
