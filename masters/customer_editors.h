// The customer screen's companions, each reached through one small
// interface holding exactly the calls the customer screen makes: its price
// agreements (with the excluded payment forms), its authorised persons and
// its automatic charges.
//
// Until an editor's window lands a null editor stands in: showing it tells
// the user the option is not available yet (Opción en construcción); never
// shown, it holds nothing and writes nothing, and its rebuild leaves the
// stored rows alone.
//
// Invariants every editor keeps:
//  1. Writing (Save…, Rebuild…, GrabarAutorizados) changes none of the
//     editor's own state, so a save rolled back can be run again and writes
//     the same rows; only CleanList empties it.
//  2. A row an editor cannot write raises: the customer's save fails whole.
//  3. Nothing modal runs while writing.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/date_time.h"

class QWidget;
class TKelvoDataModules;
namespace nuxtor {
class TNUXTORTable;
}

// The subsystems whose windows the editors belong to (for the message).
inline constexpr int kCustomerEditorsSubsystem = 13;
inline constexpr int kRecurringInvoicingSubsystem = 19;

// What the customer screen tells an editor before showing it.
struct TCustomerEditorContext {
  uint8_t Operation = 0;  // _Operation: 1 include, 2 modify
  std::string Code;       // KeyCliente: empty while including
  std::string Caption;
  std::string TitCode, TitDescr;  // the code's and name's labels, no colon
  bool MonedasCliente = false;    // ActiveMonedasCliente
  bool ReadOnly = false;          // the screen only shows (InsideInfo)
};

class TCustomerEditor {
 public:
  virtual ~TCustomerEditor() = default;
  // Shows the editor modally; false when it is not available.
  virtual bool Show(QWidget* owner, const TCustomerEditorContext& context) = 0;
  // HasShow: shown since the last CleanList.
  virtual bool Shown() const = 0;
  virtual void CleanList() = 0;
};

// TKelvoConvenioPrecios: price and discount agreements (Sconvenios) and the
// excluded payment forms (SUsersFlag).
class TAgreementsEditor : public TCustomerEditor {
 public:
  int PrecioDefecto = 0;  // default-price combo
  int Moneda = 0;         // currency combo
  bool MonedaVisible = false;
  virtual void LoadDataConvenio(const std::string& code) = 0;
  virtual void SaveDataConvenio(nuxtor::TNUXTORTable& convenios, nuxtor::TNUXTORTable& users_flag,
                                const std::string& code) = 0;
  virtual void RebuildDataConvenio(nuxtor::TNUXTORTable& convenios, nuxtor::TNUXTORTable& users_flag,
                                   const std::string& code) = 0;
};

// TKelvoCargoAutomatico: the customer's automatic charges (Scargosfijos).
class TChargesEditor : public TCustomerEditor {
 public:
  int FrecuenciaCorte = 0;  // 0 "Semanal" … 5 "Anual"
  int DiaCorte = 1;
  int Moneda = 0;
  bool MonedaVisible = false;
  TDateTime UltimoCorte = 0;  // last automatic-charge cut
  virtual void LoadDataCargo(const std::string& code) = 0;
  virtual void SaveDataCargo(nuxtor::TNUXTORTable& charges, const std::string& code) = 0;
  virtual void RebuildDataCargo(nuxtor::TNUXTORTable& charges, const std::string& code) = 0;
  // UpdateCargosAutomaticos: every line naming an authorised person whose
  // number is a key of `numbers` (old -> new) gets the new number, each
  // line looked up once (a new number that is also an old one is not
  // followed again).
  virtual void UpdateCargosAutomaticos(const std::map<int32_t, int32_t>& numbers) { (void)numbers; }
};

// The authorised persons (Sautorizados): a work copy while including.
class TPersonsEditor : public TCustomerEditor {
 public:
  // LoadAutorizados: the persons' window for the customer.
  // GrabarAutorizados: the work copy's persons moved into Sautorizados.
  virtual void GrabarAutorizados(nuxtor::TNUXTORTable& persons, const std::string& code) = 0;
  // The customer's save that ran GrabarAutorizados was committed, or rolled
  // back (nothing of it was written).
  virtual void SaveCommitted() {}
  virtual void SaveRolledBack() {}
};

struct TCustomerEditors {
  std::unique_ptr<TAgreementsEditor> Convenios;
  std::unique_ptr<TChargesEditor> Cargos;
  std::unique_ptr<TPersonsEditor> Autorizados;

  void CleanAll();
};

// Null editors throughout.
TCustomerEditors DefaultCustomerEditors();

// The charges editor's window belongs to batch invoicing, a library above
// this one: it installs its maker at start-up. Without one the customer
// screen keeps the null editor.
using TChargesEditorFactory =
    std::function<std::unique_ptr<TChargesEditor>(TKelvoDataModules& modules, QWidget* owner)>;
void SetChargesEditorFactory(TChargesEditorFactory factory);
// The installed editor for a customer screen `owner`, else the null one.
std::unique_ptr<TChargesEditor> CreateChargesEditor(TKelvoDataModules& modules, QWidget* owner);
