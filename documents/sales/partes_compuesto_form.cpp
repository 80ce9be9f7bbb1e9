/*
 * Runs the modal dialog in which the parts of a composite sale line are listed, added, deleted,
 * given another quantity or opened for their serials. Execute borrows the caller's
 * TSaleCompositeParts through parts_ while exec() runs, prepares the columns, fills the list and
 * picks the starting row. Buttons, double clicks and keys lead to a few handlers that change the
 * model, or call the sales window for serials, and then Refresh rebuilds the list from the model.
 * List rows are added in the order of Rows, so a row's position in the list is also its index in
 * the model.
 */
#include "documents/sales/partes_compuesto_form.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/widgets/kelvo_number_edit.h"
#include "documents/sales/kelvo_ventas_form.h"
#include "documents/sales/sales_stock.h"
#include "core/qt_text.h"

namespace {

// The `*` takes its precision from the first argument, so one format serves whatever number of
// decimals is configured.
QString Amount(Currency value, int decimals) {
  return Q(TrimI(Format("%20.*N", {decimals, value}), false, '\0'));
}

}  // namespace

// Builds the widgets and connections only; nothing here depends on a part, since parts_ is still
// null until Execute. The dialog is the widgets' parent, so Qt deletes them with it.
TKelvoPartesCompuestoForm::TKelvoPartesCompuestoForm(TKelvoVentasForm& window, QWidget* parent)
    : TEForm(parent), window_(window) {
  setObjectName("KelvoPartesCompuestoForm");
  auto* column = new QVBoxLayout(this);
  ListSustitutos = new QTreeWidget(this);
  ListSustitutos->setObjectName("ListSustitutos");
  ListSustitutos->setRootIsDecorated(false);
  ListSustitutos->setAllColumnsShowFocus(true);
  // The list's own keys (F2, Delete, Enter) are handled in FormEventFilter, which needs this
  // filter installed.
  ListSustitutos->installEventFilter(this);
  column->addWidget(ListSustitutos, 1);

  auto* entry = new QHBoxLayout;
  EditDesde = new QLineEdit(this);
  EditDesde->setObjectName("EditDesde");
  EditDesde->setPlaceholderText("Código");
  EditDesde->installEventFilter(this);
  entry->addWidget(EditDesde, 1);
  auto button = [this, entry](const char* caption, const char* name) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    // A push button in a dialog is auto-default unless told otherwise, and Enter could then click
    // it instead of including the typed code.
    b->setAutoDefault(false);
    entry->addWidget(b);
    return b;
  };
  B_Incluir009 = button("&Incluir", "B_Incluir009");
  B_Borrar010 = button("&Borrar", "B_Borrar010");
  B_Seriales017 = button("&Seriales", "B_Seriales017");
  B_Salir016 = button("Sa&lir", "B_Salir016");
  column->addLayout(entry);

  auto* totals = new QHBoxLayout;
  LabelCosto = new QLabel(this);
  LabelCosto->setObjectName("LabelCosto");
  LabelCostoMonto = new QLabel(this);
  LabelCostoMonto->setObjectName("LabelCostoMonto");
  LabelCostoMonto->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  LabelNewPrice = new QLabel("Nuevo Precio :", this);
  EditNewPrice = new TKelvoNumberEdit(this);
  EditNewPrice->setObjectName("EditNewPrice");
  // Display only: the new price is computed by the model and written by Refresh, so it takes
  // neither typing nor focus.
  EditNewPrice->setReadOnly(true);
  EditNewPrice->setFocusPolicy(Qt::NoFocus);
  totals->addWidget(LabelCosto);
  totals->addWidget(LabelCostoMonto, 1);
  totals->addWidget(LabelNewPrice);
  totals->addWidget(EditNewPrice);
  column->addLayout(totals);

  // Include and delete share one handler; the tag tells them apart, 1 for include and 2 for
  // delete.
  connect(B_Incluir009, &QPushButton::clicked, this, [this] { B_Incluir009Click(1); });
  connect(B_Borrar010, &QPushButton::clicked, this, [this] { B_Incluir009Click(2); });
  connect(B_Seriales017, &QPushButton::clicked, this, [this] { CheckSerialesCompuestosClick(); });
  connect(B_Salir016, &QPushButton::clicked, this, [this] { accept(); });
  connect(ListSustitutos, &QTreeWidget::itemDoubleClicked, this, [this] { EditarCantidad(); });
  resize(640, 360);
}

void TKelvoPartesCompuestoForm::Execute(TSaleCompositeParts& parts) {
  parts_ = &parts;
  setWindowTitle(Q(parts.Caption));
  LabelCosto->setText("Total " + window_.MasterPrices->currentText());
  // The columns are set before the rows, because Refresh uses columnCount() to make a whole row
  // bold and fills the stock column under the same ShowExistencia flag.
  AjustarSize();
  Refresh();
  // With parts that may change the first row; else the first that uses serials.
  int first = parts.Rows.empty() ? -1 : 0;
  if (!parts.IncludePartes)
    for (std::size_t i = 0; i < parts.Rows.size(); ++i)
      if (parts.Rows[i].UsaSeriales) {
        first = static_cast<int>(i);
        break;
      }
  if (first >= 0) ListSustitutos->setCurrentItem(ListSustitutos->topLevelItem(first));
  (parts.ReadOnly ? static_cast<QWidget*>(ListSustitutos) : EditDesde)->setFocus();
  exec();
  // The model belongs to the caller, so the pointer is dropped once the dialog closes; the key
  // filter and the serials handler test it for null.
  parts_ = nullptr;
}

void TKelvoPartesCompuestoForm::AjustarSize() {
  const TSaleCompositeParts& p = *parts_;
  const bool stock = window_.ShowExistencia;
  QStringList headers{"Item", "Descripción"};
  if (stock) headers << Q(PalabraExistencia(Settings().NameExistencia));
  headers << "Cantidad." << "Precio";
  ListSustitutos->setHeaderLabels(headers);
  ListSustitutos->setColumnWidth(0, 110);
  // The description gives up 100 pixels to the stock column: 294 wide with it, 394 without.
  ListSustitutos->setColumnWidth(1, 394 - 100 * (stock ? 1 : 0));
  // Code entry, include and delete need parts that may change, while the cost and the new price
  // stay visible in a read-only composite as long as it has IncludePartes.
  const bool parts_change = p.IncludePartes && !p.ReadOnly;
  EditDesde->setVisible(parts_change);
  B_Incluir009->setVisible(parts_change);
  B_Borrar010->setVisible(parts_change);
  LabelNewPrice->setVisible(p.IncludePartes);
  EditNewPrice->setVisible(p.IncludePartes);
  LabelCosto->setVisible(p.IncludePartes);
  LabelCostoMonto->setVisible(p.IncludePartes);
  // Without part changes the serial button takes the include button's place.
  B_Seriales017->setVisible(p.IncludeSeriales);
}

void TKelvoPartesCompuestoForm::Refresh() {
  const TSaleCompositeParts& p = *parts_;
  // Read before clear(), which destroys the items and with them the current row.
  const int keep = Selected();
  const int amount = Settings().DecimalAllowMto;
  const int quantity_decimals = Settings().DecimalAllowCtd;
  const bool stock = window_.ShowExistencia;
  ListSustitutos->clear();
  for (const RegParteVenta& row : p.Rows) {
    auto* item = new QTreeWidgetItem(ListSustitutos);
    // The stock column is optional, so the column index is counted along instead of fixed: the
    // quantity lands in column 2 without stock and in column 3 with it.
    int c = 0;
    item->setText(c++, Q(row._Code));
    item->setText(c++, Q(row.Descripcion));
    const int decimals = row.SinDecimales ? 0 : quantity_decimals;
    if (stock) {
      item->setText(c, Q(Format("%8.*N", {decimals, row.ExistenciaAct})));
      item->setTextAlignment(c++, Qt::AlignRight | Qt::AlignVCenter);
    }
    item->setText(c, Q(Format("%8.*N", {decimals, row._Cantidad})));
    item->setTextAlignment(c++, Qt::AlignRight | Qt::AlignVCenter);
    item->setText(c, Amount(p.PrecioParte(row), amount));
    item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    // Bold marks the parts whose serials can be opened now: the part uses them, the dialog offers
    // them and the list is enabled.
    if (row.UsaSeriales && p.IncludeSeriales && p.ListEnabled) {
      QFont bold = item->font(0);
      bold.setBold(true);
      for (int i = 0; i < ListSustitutos->columnCount(); ++i) item->setFont(i, bold);
    }
  }
  ListSustitutos->setEnabled(p.ListEnabled);
  // The selection goes back to the same position, not the same part. After deleting the last of
  // three rows, position 2 no longer exists and nothing is reselected here.
  if (keep >= 0 && keep < ListSustitutos->topLevelItemCount())
    ListSustitutos->setCurrentItem(ListSustitutos->topLevelItem(keep));
  if (p.IncludePartes) {
    LabelCostoMonto->setText(Amount(p.ActualPrice, amount));
    EditNewPrice->SetInitText(p.EditNewPrice);
  }
}

// Gives the index into Rows, or -1 when no row is current.
int TKelvoPartesCompuestoForm::Selected() const {
  QTreeWidgetItem* item = ListSustitutos->currentItem();
  return item == nullptr ? -1 : ListSustitutos->indexOfTopLevelItem(item);
}

void TKelvoPartesCompuestoForm::B_Incluir009Click(int tag) {
  TSaleCompositeParts& p = *parts_;
  if (p.ReadOnly) return;
  if (tag == 1) {
    const std::string code = TrimI(EditDesde->text().toStdString(), false, '\0');
    if (!p.IncluirParte(code)) {
      // A refused code stays in the edit, selected, so that typing replaces it; a refused empty
      // code gives no message.
      if (!code.empty()) MessageDlg("El item no puede ser incluido como parte: " + code, mtWarning, mbOK);
      EditDesde->selectAll();
      EditDesde->setFocus();
      return;
    }
    EditDesde->clear();
  } else if (tag == 2) {
    p.BorrarParte(Selected());
  }
  Refresh();
  EditDesde->setFocus();
}

// Works on the current row, and does nothing when the parts may not change or no row is current.
// Cancelling the prompt leaves the quantity as it was.
void TKelvoPartesCompuestoForm::EditarCantidad() {
  TSaleCompositeParts& p = *parts_;
  const int row = Selected();
  if (p.ReadOnly || !p.IncludePartes || row < 0) return;
  std::string value = p.Rows[row]._Cantidad.ToPlainString();
  if (!InputQuery(p.Rows[row].Descripcion, "Cantidad :", value)) return;
  Currency quantity;
  // Text that is not a number, zero and negative amounts are all turned away before the model is
  // touched.
  if (!Currency::TryParse(TrimI(value, true, ','), quantity) || quantity <= Currency()) {
    MessageDlg("Indique una cantidad mayor que cero.", mtWarning, mbOK);
    return;
  }
  p.SetCantidad(row, quantity);
  Refresh();
}

// The window does the serials work for the row index; the list is then rebuilt because that work
// may change what the rows show.
void TKelvoPartesCompuestoForm::CheckSerialesCompuestosClick() {
  const int row = Selected();
  if (parts_ == nullptr || row < 0) return;
  window_.CheckSerialesCompuestosClick(row);
  Refresh();
}

// Keys are handled only while Execute has a model loaded. Returning true consumes the key, so
// neither the widget nor the dialog acts on it a second time.
bool TKelvoPartesCompuestoForm::FormEventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && parts_ != nullptr) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Enter includes the typed code, and on an empty edit closes the dialog, so a run of codes can
    // be entered and finished from the keyboard.
    if (watched == EditDesde && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
      if (EditDesde->text().trimmed().isEmpty())
        accept();
      else
        B_Incluir009Click(1);
      return true;
    }
    if (watched == ListSustitutos) {
      if (key == Qt::Key_F2) {
        EditarCantidad();
        return true;
      }
      if (key == Qt::Key_Delete) {
        B_Incluir009Click(2);
        return true;
      }
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        accept();
        return true;
      }
    }
  }
  return TEForm::FormEventFilter(watched, event);
}
