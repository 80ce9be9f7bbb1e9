/*
 * Lets the user pick one bank transaction in a modal browser and copies its document and
 * autoincrement key into the reprint filters. LoadOperacionesBanco drives it: it ranges the table
 * through the browser's ApplyPrefijosAbstractos, stops early when that range is empty, runs the
 * dialog, then finds the chosen record again on a second index. The browser works on the caller's
 * own table, so the index is saved before the first change.
 */
#include "printing/windows/bank_transactions_browser.h"

#include <cstdlib>

#include <QComboBox>

#include "core/prompt_service.h"
#include "core/system_messages.h"
#include "core/widgets/new_control.h"
#include "engine/dataset/nuxtor_table.h"
#include "core/browser/browser_search.h"

namespace {

// The first index ranges by bank, type and then document text; the second finds one record by bank
// and autoincrement number.
constexpr const char* kIndexLote = "FTB_KEYLOTE";
constexpr const char* kIndexOrden = "FTB_KEYORDEN";

std::vector<TNewControl> Columns() {
  struct TColumn {
    const char* Field;
    const char* Title;
    int Kind;
  };
  static constexpr TColumn kColumns[] = {{"FTB_DOCUMENTO", "Documento", kControlText},
                                         {"FTB_FECHA", "Fecha", kControlDate},
                                         {"FTB_MONTO", "Monto", kControlNumber},
                                         {"FTB_CONCEPTO", "Concepto", kControlText},
                                         {"FTB_BENEFICIARIO", "Beneficiario", kControlText}};
  std::vector<TNewControl> list;
  for (const TColumn& column : kColumns) {
    TNewControl entry;
    entry._Tipo = column.Kind;
    entry.NameCampo = column.Field;
    entry.InfoName = entry.LabelCapt = column.Title;
    list.push_back(std::move(entry));
  }
  return list;
}

// Gives the table back its index and no range, whatever the look-up did.
struct TRestoreTable {
  nuxtor::TNUXTORTable& table;
  std::string index;
  // A destructor is noexcept by default, so an exception leaving it would end the program; the
  // catch keeps it inside.
  ~TRestoreTable() {
    try {
      table.CancelRange();
      if (table.IndexName() != index) table.SetIndexName(index);
    } catch (...) {
      // Nothing can be reported from here; the next look-up sets them again.
    }
  }
};

}  // namespace

TInfoTransaccionesBanco::TInfoTransaccionesBanco(QWidget* parent, nuxtor::TNUXTORTable& transacciones,
                                                 std::string banco, int32_t tipo)
    : TKelvoInfoForm(parent),
      transacciones_(transacciones),
      banco_(std::move(banco)),
      tipo_(tipo),
      columns_(Columns()) {
  SourceName = QStringLiteral("Información de Transacciones de Banco");
  setWindowTitle(SourceName);
  ActivePrefijo = "A";
  TableSource = &transacciones_;
  TablePersistent = &transacciones_;
  SourceFieldOrigen = "BASE_AUTOINCREMENT";
  // The base class gets a pointer, so the list has to be a member and not a local of the
  // constructor.
  AllowField = &columns_;
}

void TInfoTransaccionesBanco::ApplyPrefijosAbstractos() {
  transacciones_.SetIndexName(kIndexLote);
  // LoadOperacionesBanco calls this before InitForm, so the search box may still be null; the text
  // then counts as empty.
  const std::string text = TextSearch != nullptr ? TextSearch->currentText().toUpper().toStdString() : std::string();
  nuxtor::TKeyValues key = {nuxtor::Variant(banco_), nuxtor::Variant(tipo_)};
  if (!text.empty()) key.emplace_back(text);
  // Both ends are the same key: {bank, type} without a text, {bank, type, text} with one.
  transacciones_.SetRange(key, key);
}

bool LoadOperacionesBanco(QWidget* owner, nuxtor::TNUXTORTable& transacciones, TFiltrosBanco& filtros,
                          TLookUpBanco which) {
  if (const std::string falta = BancoNoSeleccionado(filtros); !falta.empty()) {
    MessageDlg(falta, mtInformation, mbOK);
    return false;
  }
  // Declared before the browser, so it is destroyed after it, and each return below gives the
  // table back.
  TRestoreTable restore{transacciones, transacciones.IndexName()};
  TInfoTransaccionesBanco browser(owner, transacciones, filtros.Banco, filtros.Tipo);
  browser.ApplyPrefijosAbstractos();
  transacciones.First();
  if (transacciones.Eof()) {
    UsersMessage(9);
    return false;
  }
  if (!browser.InitForm(&browser)) return false;
  browser.ActivarFields(nullptr, true);  // the search at once: the bank and type's range
  browser.exec();
  if (browser.RecFile.empty()) return false;
  // The range was set for the other index and may hold only the searched documents, so it goes
  // before the index changes.
  transacciones.CancelRange();
  transacciones.SetIndexName(kIndexOrden);
  const nuxtor::TKeyValues key = {nuxtor::Variant(filtros.Banco),
                                  nuxtor::Variant(static_cast<int32_t>(std::strtol(browser.RecFile.c_str(), nullptr, 10)))};
  if (!transacciones.FindKey(key)) return false;
  const std::string documento = transacciones.FieldByName("FTB_DOCUMENTO")->AsString();
  const std::string autoinc = std::to_string(transacciones.FieldByName("BASE_AUTOINCREMENT")->AsInteger());
  if (which == kBancoDesde) {
    filtros.Desde = documento;
    filtros.KeyDesde = autoinc;
  }
  // Runs for both choices: document 120 picked as "Desde" makes the pair 120 to 120, while picked
  // as "Hasta" it leaves "Desde" as it was.
  filtros.Hasta = documento;
  filtros.KeyHasta = autoinc;
  return true;
}
