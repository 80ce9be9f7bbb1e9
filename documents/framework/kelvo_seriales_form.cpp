/*
 * Shows the in-stock serials of one product in a list and takes further serials typed by the user.
 * Each showing runs FormShow, which empties the list and fills it again from the serials table
 * through ListarDisponibles. Enter is caught in eventFilter, where a typed serial passes the limit
 * check and then goes through IncluirOtros. Table rows and typed serials meet in AddNewSerial,
 * which copies the shared record NodoS into Disponibles, so NodoS must be filled before that call.
 */
#include "documents/framework/kelvo_seriales_form.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/data/table_state_guard.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_table.h"

namespace {
constexpr int kSerialEnStock = 2;  // FS_TIPO of a serial in stock
}

TKelvoSerialesForm::TKelvoSerialesForm(nuxtor::TNUXTORTable& serials, QWidget* parent)
    : TEForm(parent), serials_(serials) {
  auto* layout = new QVBoxLayout(this);
  EditBuscar = new QLineEdit(this);
  EditBuscar->setObjectName("EditBuscar");
  // The filter lets eventFilter see Enter before the edit box does; ListSeriales gets the same
  // one.
  EditBuscar->installEventFilter(this);
  layout->addWidget(EditBuscar);
  PanelListas = new QWidget(this);
  PanelListas->setObjectName("PanelListas");
  auto* lists = new QHBoxLayout(PanelListas);
  lists->setContentsMargins(0, 0, 0, 0);
  ListSeriales = new QListWidget(PanelListas);
  ListSeriales->setObjectName("ListSeriales");
  ListSeriales->installEventFilter(this);
  lists->addWidget(ListSeriales);
  layout->addWidget(PanelListas, 1);
  auto* buttons = new QHBoxLayout;
  B_Prefijo = new QPushButton("&Prefijo", this);
  B_Prefijo->setObjectName("B_Prefijo");
  B_Borrar = new QPushButton("&Borrar", this);
  B_Borrar->setObjectName("B_Borrar");
  B_Borrar->hide();
  buttons->addWidget(B_Prefijo);
  buttons->addStretch();
  buttons->addWidget(B_Borrar);
  layout->addLayout(buttons);
  PanelProgress = new QWidget(this);
  PanelProgress->setObjectName("PanelProgress");
  auto* progress = new QHBoxLayout(PanelProgress);
  progress->addWidget(new QLabel("Incluyendo seriales ...", PanelProgress));
  ProgressBar1 = new QProgressBar(PanelProgress);
  progress->addWidget(ProgressBar1);
  PanelProgress->hide();
  layout->addWidget(PanelProgress);
}

// The range key is the stock type followed by the product code, so the index has to be set before
// the range. Using one key for both bounds keeps just the rows that match the pair exactly.
void TKelvoSerialesForm::SetRangeDisponibles(nuxtor::TNUXTORTable& table, const std::string& code) {
  if (table.IndexName() != "") table.SetIndexName("");
  const nuxtor::TKeyValues key{nuxtor::Variant(kSerialEnStock), nuxtor::Variant(code)};
  table.SetRange(key, key);
}

// Adds the list row and the Disponibles entry together, so the two stay in the same order. While
// LoadSeriales is false neither is touched.
void TKelvoSerialesForm::AddNewSerial(bool flag, const std::string& serial) {
  (void)flag;
  if (!LoadSeriales) return;
  ListSeriales->addItem(QString::fromStdString(serial));
  Disponibles.push_back(NodoS);
}

void TKelvoSerialesForm::IncluirOtros(const std::string& serial) {
  BuildNodo(serial);
  AddNewSerial(true, serial);
}

void TKelvoSerialesForm::ReviewNewSerial(const std::string& serial) {
  if (!_NoAllowNewSerial) IncluirOtros(serial);
}

// One serial may belong to several products, so every row with that serial is compared with
// Producto until one matches. Type and visibility are not tested, so a serial no longer in stock
// counts too.
bool TKelvoSerialesForm::ExistKey(const std::string& serial) {
  TTableStateGuard guard(serials_);
  serials_.SetIndexName("FS_KEYSERIAL");
  serials_.SetRange({nuxtor::Variant(serial)}, {nuxtor::Variant(serial)});
  for (serials_.First(); !serials_.Eof(); serials_.Next())
    if (serials_.FieldByName("FS_CODIGOP")->AsString() == Producto) return true;
  return false;
}

void TKelvoSerialesForm::BuildNodo(const std::string& serial) {
  // Starting from a fresh record keeps the warehouse of the previous serial out of this one.
  NodoS = TRegBaseSerial();
  NodoS.Code = serial;
}

void TKelvoSerialesForm::ActiveProgressBar(int maximum) {
  // A maximum of 0 becomes 1, because Qt shows a busy indicator for the range 0 to 0.
  ProgressBar1->setRange(0, std::max(maximum, 1));
  ProgressBar1->setValue(0);
  PanelProgress->show();
}

void TKelvoSerialesForm::ListarDisponibles() {
  ListSeriales->clear();
  Disponibles.clear();
  // Must be set before the loop, or AddNewSerial would drop every row.
  LoadSeriales = true;
  TTableStateGuard guard(serials_);
  SetRangeDisponibles(serials_, Producto);
  for (serials_.First(); !serials_.Eof(); serials_.Next()) {
    if (!serials_.FieldByName("FS_VISIBLE")->AsBoolean()) continue;
    const int32_t warehouse = serials_.FieldByName("FS_DEPOSITO")->AsInteger();
    // With filter "3", rows of warehouses 3 and 0 are listed and one of warehouse 5 is skipped; an
    // empty filter lists all warehouses. The comparison is textual, so the filter must be a plain
    // number without leading zeros.
    if (!SourceFilterDeposito.empty() && warehouse != 0 && std::to_string(warehouse) != SourceFilterDeposito) continue;
    NodoS = TRegBaseSerial();
    NodoS.Code = serials_.FieldByName("FS_SERIAL")->AsString();
    NodoS.Deposito = serials_.FieldByName("FS_DEPOSITO")->AsInteger();
    AddNewSerial(false, NodoS.Code);
  }
}

// Called before a serial is added: with a limit of 5, four rows pass and five are refused with a
// warning. A negative limit means no limit, and 0 refuses every serial.
bool TKelvoSerialesForm::DentroDelLimite() {
  if (MaxSerialesAllow < 0 || ListSeriales->count() < MaxSerialesAllow) return true;
  std::string stock = Settings().NameExistencia;
  if (!stock.empty() && stock.back() == ':') stock.pop_back();
  MessageDlg("Los seriales existentes superan la " + stock + " disponible.", mtWarning, mbOK);
  return false;
}

void TKelvoSerialesForm::FormShow() {
  // Read-only: nothing is typed, dropped or taken; the prefix is not offered.
  B_Prefijo->setVisible(!_ReadOnly);
  ListarDisponibles();
}

void TKelvoSerialesForm::FormActivate() {}

bool TKelvoSerialesForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Read-only windows swallow Enter here, so it neither adds a serial nor travels on to the
    // dialog.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && _ReadOnly && (watched == EditBuscar || watched == ListSeriales))
      return true;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (watched == EditBuscar && !EditBuscar->text().trimmed().isEmpty()) {
        // A refusal leaves the typed text in place, since the box is cleared only after the serial
        // is added.
        if (!DentroDelLimite()) return true;
        IncluirOtros(EditBuscar->text().trimmed().toStdString());
        EditBuscar->clear();
        return true;
      }
      if (watched == ListSeriales && ListSeriales->currentItem() != nullptr) {
        try {
          ReviewNewSerial(ListSeriales->currentItem()->text().toStdString());
        } catch (const std::exception&) {
          // A failing key handler leaves the lists as they are.
        }
        return true;
      }
    }
  }
  return TEForm::eventFilter(watched, event);
}

// Spontaneous events come from the window system, such as a restore after minimizing. Listing
// again then would discard the serials typed so far.
void TKelvoSerialesForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  // Every showing lists the serials of the product it is shown for (the
  // window keeps one dialog for all its lines).
  if (!event->spontaneous()) FormShow();
  FormActivate();
}

void TKelvoSerialesForm::resizeEvent(QResizeEvent* event) {
  TEForm::resizeEvent(event);
  FormResize();
}
