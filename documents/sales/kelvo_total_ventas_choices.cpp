// TKelvoTotalVentasForm: the salesman, series and classification look-ups
// (their lists, the rules of TSalesTotalsChoices applied when one is
// chosen) and what the document's header takes from the window.
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QTableView>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/menu_tables.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "documents/framework/document_lines.h"
#include "documents/sales/kelvo_total_ventas_form.h"
#include "documents/sales/sales_header_builder.h"
#include "documents/sales/sales_totals_choices.h"
#include "engine/dataset/nuxtor_table.h"
#include "core/qt_text.h"

namespace {

// The salesman combo's tab order.
constexpr int kTabVendedor = 0;
// The salesman's series rides on its list entry.
constexpr int kSerieRole = Qt::UserRole + 1;

// A column the table lacks and a null value both read as empty text, so the fill loops need no
// checks of their own.
std::string Text(const nuxtor::TNUXTORTable& t, const char* name) {
  const nuxtor::TField* f = t.FindField(name);
  return f != nullptr && !f->IsNull() ? f->AsString() : std::string();
}

}  // namespace

// Answers an open table or null, so callers test one pointer. The data module's table is preferred
// while it is active; otherwise the window opens one copy per name and keeps it in tablas_.
nuxtor::TNUXTORTable* TKelvoTotalVentasForm::Tabla(const char* name) {
  if (modules_ == nullptr) return nullptr;
  nuxtor::TNUXTORTable* shared = nullptr;
  if (std::string(name) == "Svendedores") shared = &modules_->ClientesFiles.FV_VENDEDORE;
  if (std::string(name) == "Sclasificacion") shared = &modules_->ClientesFiles.FCL_CLASIFICA;
  if (shared != nullptr && shared->Active()) return shared;
  // Not open in the data module (SSistema always): the window's own copy,
  // whose position nobody else depends on.
  std::unique_ptr<nuxtor::TNUXTORTable>& own = tablas_[name];
  // The open is tried once per name. After a failure the closed table stays in the map, and later
  // calls answer null without trying again.
  if (!own) {
    own = std::make_unique<nuxtor::TNUXTORTable>();
    const TKelvoSettings& s = Settings();
    try {
      modules_->SistemaFiles.Openfiles(*own, name + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                       &modules_->SistemaFiles.qzDataBaseI, true);
    } catch (const std::exception&) {
      own->Close();
    }
  }
  return own->Active() ? own.get() : nullptr;
}

// Rebuilds the list from the table and then selects the same salesman again by code. The position
// in the list can't be used for that, as rows may have come, gone or moved.
void TKelvoTotalVentasForm::FillVendedores() {
  const QString before = ComboVendedor->currentData().toString();
  ComboVendedor->clear();
  nuxtor::TNUXTORTable* table = Tabla("Svendedores");
  if (table == nullptr) return;
  nuxtor::TNUXTORTable& t = *table;
  try {
    TTableStateGuard guard(t);
    t.Refresh();
    for (t.First(); !t.Eof(); t.Next()) {
      // Inactive salesmen only where the user's policy lists them.
      const nuxtor::TField* status = t.FindField("FV_STATUS");
      // A row is skipped only when its status is present and false; a missing column or a null
      // status counts as active.
      if (!VendedoresInactivos && status != nullptr && !status->IsNull() && !status->AsBoolean()) continue;
      ComboVendedor->addItem(Q(Text(t, "FV_DESCRIPCION")), Q(Text(t, "FV_CODIGO")));
      // count() - 1 is the entry just added. AllowAssignSeries reads this role back from the
      // selected salesman.
      ComboVendedor->setItemData(ComboVendedor->count() - 1, Q(Text(t, "FV_SERIE")), kSerieRole);
    }
  } catch (const std::exception&) {
    // An error halfway through the walk leaves no partial list behind.
    ComboVendedor->clear();
  }
  // A salesman no longer listed gives -1 from findData, which leaves the combo with nothing
  // selected.
  if (!before.isEmpty()) ComboVendedor->setCurrentIndex(ComboVendedor->findData(before));
}

// Works like FillVendedores, but the former choice is found again by its caption instead of its
// code, because the text may have been typed rather than picked.
void TKelvoTotalVentasForm::FillClasificaciones() {
  const QString before = ComboOperacion->currentText();
  ComboOperacion->clear();
  nuxtor::TNUXTORTable* table = Tabla("Sclasificacion");
  if (table == nullptr) return;
  nuxtor::TNUXTORTable& t = *table;
  try {
    TTableStateGuard guard(t);
    t.Refresh();
    for (t.First(); !t.Eof(); t.Next()) ComboOperacion->addItem(Q(Text(t, "FCL_NOMBRE")), Q(Text(t, "FCL_CODIGO")));
  } catch (const std::exception&) {
    ComboOperacion->clear();
  }
  if (!before.isEmpty()) ComboOperacion->setCurrentIndex(ComboOperacion->findText(before));
}

void TKelvoTotalVentasForm::FillSeries() {
  // Two columns: the series and its counter of this kind of document.
  auto* model = qobject_cast<QStandardItemModel*>(Combo_NameSerie->model());
  // A combo's default model has one column, so this holds on the first call only; later calls
  // reuse the model and view installed here.
  if (model == nullptr || model->columnCount() != 2) {
    model = new QStandardItemModel(0, 2, Combo_NameSerie);
    Combo_NameSerie->setModel(model);
    auto* view = new QTableView(Combo_NameSerie);
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setShowGrid(false);
    view->horizontalHeader()->setStretchLastSection(true);
    Combo_NameSerie->setView(view);
  }
  // Read before the rows go, since removing them also loses the selection. With nothing selected,
  // SerieElegida answers SerieActiva, so the first fill proposes the active series.
  const std::string before = Combo_NameSerie->currentIndex() >= 0 ? SerieElegida() : SerieActiva;
  // Removes rows but keeps both columns, by which the next call recognises its own model.
  model->removeRows(0, model->rowCount());
  if (nuxtor::TNUXTORTable* t = Tabla("SSistema")) {
    try {
      t->Refresh();
      for (t->First(); !t->Eof(); t->Next())
        model->appendRow({new QStandardItem(Q(Text(*t, "DUMMYKEY"))), new QStandardItem(Q(Text(*t, SerieCounter.c_str())))});
    } catch (const std::exception&) {
      model->removeRows(0, model->rowCount());
    }
  }
  // A series that is no longer there is not replaced by another one.
  Combo_NameSerie->setCurrentIndex(Combo_NameSerie->findText(Q(before)));
}

std::string TKelvoTotalVentasForm::SerieElegida() const {
  if (Combo_NameSerie->currentIndex() < 0) return SerieActiva;
  return Combo_NameSerie->currentText().toStdString();
}

// Lets the rules in TSalesTotalsChoices decide from the kind of document, the stored series and
// the salesman's own series. Without a readable SSistema table the answer is false and the
// selected series stays.
bool TKelvoTotalVentasForm::AllowAssignSeries() {
  nuxtor::TNUXTORTable* sistema = Tabla("SSistema");
  if (sistema == nullptr) return false;
  TSeriesSistema series;
  try {
    series = TSalesTotalsChoices::LeerSeries(*sistema);
  } catch (const std::exception&) {
    return false;
  }
  // With no salesman selected this is empty text.
  const std::string serie_vendedor = ComboVendedor->currentData(kSerieRole).toString().toStdString();
  const TSerieAsignada answer = TSalesTotalsChoices::AllowAssignSeries(Calc.TipoOperacion, series, serie_vendedor);
  // The proposed series is selected only if the combo lists it; Allowed is answered either way.
  if (answer.Serie) {
    const int at = Combo_NameSerie->findText(Q(*answer.Serie));
    if (at >= 0) Combo_NameSerie->setCurrentIndex(at);
  }
  return answer.Allowed;
}

// The series is settled first, even when the checks below end the method. The sale's lines are
// reviewed only with a line list, a salesman table and a selected salesman.
void TKelvoTotalVentasForm::ComboVendedorCloseUp() {
  if (ConfigForm) return;
  AllowAssignSeries();
  if (MasterItemsVenta == nullptr || Tabla("Svendedores") == nullptr || ComboVendedor->currentIndex() < 0) return;
  const std::string code = ComboVendedor->currentData().toString().toStdString();
  TSalesTotalsChoices::ReviewCodeVendedor(MasterItemsVenta->Entries, code, TrimI(MenuCaption("Menu_Vendedores"), false, '\0'),
                                          [](const std::string& question) {
                                            return MessageDlg(question, mtConfirmation, mbYes | mbNo) == mrYes;
                                          });
}

void TKelvoTotalVentasForm::ComboOperacionCloseUp() {
  if (ConfigForm) return;
  const QString typed = ComboOperacion->currentText().trimmed();
  // Cleared before anything else, so each early return below leaves the document unclassified
  // instead of keeping the previous code.
  ClasifyCode = 0;
  if (typed.isEmpty()) return;
  // The match is exact and case-sensitive: "ventas" does not find "Ventas" and goes on to
  // NuevaClasificacion.
  int at = ComboOperacion->findText(typed);
  nuxtor::TNUXTORTable* clasificaciones = Tabla("Sclasificacion");
  if (at < 0 && clasificaciones != nullptr) {
    // Typed and not in the list: added to the classifications.
    const std::optional<int32_t> code = TSalesTotalsChoices::NuevaClasificacion(*clasificaciones, typed.toStdString());
    if (!code) return;
    FillClasificaciones();
    // Entries carry their code as text, so code 7 is looked up as "7". The list was refilled just
    // above to contain the new row.
    at = ComboOperacion->findData(QString::number(*code));
  }
  if (at < 0) return;
  ComboOperacion->setCurrentIndex(at);
  ClasifyCode = ComboOperacion->itemData(at).toString().toInt();
}

void TKelvoTotalVentasForm::ComboOperacionDropDown(QComboBox* combo) {
  if (ConfigForm) return;
  if (combo == ComboVendedor) FillVendedores();
  else if (combo == ComboOperacion) FillClasificaciones();
  else if (combo == Combo_NameSerie) FillSeries();
}

void TKelvoTotalVentasForm::TomarEncabezado(TSalesTotalsSnapshot& s, const std::string& caption) const {
  auto trimmed = [](const QString& text) { return text.trimmed().toStdString(); };
  // The snapshot keeps a pointer to this window's calculator, not a copy, so it must not be used
  // after the window is gone.
  s.Calc = &Calc;
  s.KeyAutorizado = Handover.KeyAutorizado;
  s.Pagos = TSalesPayment::From(Session.Classic());
  s.ClasifyCode = ClasifyCode;
  // A blank classification is replaced by the caption passed in.
  s.ComboOperacion = ComboOperacion->currentText().trimmed().isEmpty() ? caption : ComboOperacion->currentText().toStdString();
  s.DocumentoOrigen = trimmed(Edit_DocumentoOrigen->text());
  s.Control = trimmed(Edit_Control->text());
  s.CentroDeCosto = trimmed(Edit_CentroDeCosto->text());
  s.VendedorCodigo.clear();
  // A salesman selected in a field the layout hides is not written to the document.
  if (Shown(kTabVendedor) && ComboVendedor->count() > 0 && ComboVendedor->currentIndex() >= 0)
    s.VendedorCodigo = ComboVendedor->currentData().toString().toStdString();
  s.MemoDetalle.clear();
  // Splitting an empty text would give one blank line, so an empty memo is kept as no lines at
  // all.
  if (!MemoDetalle->toPlainText().isEmpty())
    for (const QString& line : MemoDetalle->toPlainText().split('\n')) s.MemoDetalle.push_back(line.toStdString());
}
