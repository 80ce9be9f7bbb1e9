// The salesman panel of the sales window: the salesman given to the lines
// entered next, or the number the next quote or order takes.
#include <algorithm>

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>

#include "core/data/data_modules.h"
#include "core/menu_tables.h"
#include "core/numbering_service.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/widgets/kelvo_list.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "documents/sales/kelvo_ventas_form.h"
#include "documents/sales/number_change.h"
#include "engine/dataset/nuxtor_table.h"

// A single hidden frame serves two dialogs, a salesman lookup and a document number editor, and
// whether the editor is visible tells the shared button handler which one is open. Both ways in
// return if the panel is already up, prepare their own control and end in ShowPanelVendedores;
// B_AceptarVen001Click undoes that on closing. This builder must run before them, since they use
// the widgets unchecked. The salesman stays in the form's VendedorParticular, while the number
// goes through NumberingService to a counter.
void TKelvoVentasForm::BuildPanelVendedores() {
  PanelVendedores = new QFrame(this);
  PanelVendedores->setObjectName("PanelVendedores");
  PanelVendedores->setFrameShape(QFrame::Panel);
  PanelVendedores->setAutoFillBackground(true);
  auto* grid = new QGridLayout(PanelVendedores);
  Title_Vendedores = new QLabel(PanelVendedores);
  Title_Vendedores->setObjectName("Title_Vendedores");
  grid->addWidget(Title_Vendedores, 0, 0, 1, 2);
  Label4 = new QLabel("Descripción", PanelVendedores);
  Label4->setObjectName("Label4");
  grid->addWidget(Label4, 1, 0, 1, 2);
  VendedorParticularOrigen = new TKelvoLookupCombo(PanelVendedores);
  VendedorParticularOrigen->setObjectName("VendedorParticularOrigen");
  VendedorParticularOrigen->setMinimumWidth(VendedorParticularOrigen->fontMetrics().horizontalAdvance('X') * 32);
  grid->addWidget(VendedorParticularOrigen, 2, 0, 1, 2);
  EditCorrelativoNumber = new TKelvoNumberEdit(PanelVendedores);
  EditCorrelativoNumber->setObjectName("EditCorrelativoNumber");
  TKelvoNumberObject& range = EditCorrelativoNumber->KelvoNumberObject();
  range.SetDecimales(0);
  range.SetMinValor(Currency::FromInteger(TNumberChange::kMinimo));
  range.SetMaxValor(Currency::FromInteger(TNumberChange::kMaximo));
  EditCorrelativoNumber->SetInitText(Currency::FromInteger(TNumberChange::kMinimo));
  EditCorrelativoNumber->hide();
  grid->addWidget(EditCorrelativoNumber, 3, 0, 1, 2);
  B_AceptarVen001 = new QPushButton("&Aceptar", PanelVendedores);
  B_AceptarVen001->setObjectName("B_AceptarVen001");
  B_CanVen002 = new QPushButton("&Cancelar", PanelVendedores);
  B_CanVen002->setObjectName("B_CanVen002");
  grid->addWidget(B_AceptarVen001, 4, 0);
  grid->addWidget(B_CanVen002, 4, 1);
  for (QPushButton* b : {B_AceptarVen001, B_CanVen002}) {
    b->setEnabled(false);
    connect(b, &QPushButton::clicked, this, [this, b] { B_AceptarVen001Click(b); });
  }
  // A list closed without a selection leaves the focus where it is.
  connect(VendedorParticularOrigen, &TKelvoLookupCombo::CloseUp, this, [this](bool selected) {
    if (selected) B_AceptarVen001->setFocus();
  });
  PanelVendedores->hide();
}

// The table is opened on first use and kept, so VendedoresInactivos is read only at that moment.
// The form owns the table through vendedores_; the combo gets a bare pointer to it.
void TKelvoVentasForm::OpenVendedores() {
  if (vendedores_ != nullptr) return;
  vendedores_ = std::make_unique<nuxtor::TNUXTORTable>();
  const TKelvoSettings& s = Settings();
  Modules().SistemaFiles.Openfiles(*vendedores_, "Svendedores" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                   &Modules().SistemaFiles.qzDataBaseI, false);
  vendedores_->SetIndexName("FV_KEYDESCRIPCION");
  vendedores_->Open();
  vendedores_->SetFilter("(FV_STATUS = True)");
  // The filter leaves only rows with FV_STATUS true, and is switched off when VendedoresInactivos
  // is set.
  vendedores_->SetFiltered(!VendedoresInactivos);
  VendedorParticularOrigen->SetLookupTable(vendedores_.get());
  VendedorParticularOrigen->SetLookupField("FV_CODIGO");
  VendedorParticularOrigen->SetSelected({"FV_DESCRIPCION\t30\t\tF"});
}

// A code that Locate does not find leaves the combo as it was, so B_VendedoresClick clears it
// first.
void TKelvoVentasForm::UpdateLookUpTableVendedores(const std::string& code, TKelvoLookupCombo* lookup) {
  if (lookup == nullptr || lookup->LookupTable() == nullptr) return;
  nuxtor::TNUXTORTable& table = *lookup->LookupTable();
  if (table.Locate("FV_CODIGO", nuxtor::Variant(code))) lookup->SetValue(code);
}

void TKelvoVentasForm::DesactiveVendedores(bool on) {
  DesactiveControles(on, true);
}

void TKelvoVentasForm::ShowPanelVendedores(QWidget* focus) {
  // Taken before anything else, because the last line here moves the focus into the panel and the
  // earlier widget would be lost.
  vendedores_focus_ = QApplication::focusWidget();
  DesactiveVendedores(false);
  // The two modes show different controls, so the size is settled before it is used for centring:
  // a 300 wide panel in an 800 wide window goes to x = 250.
  PanelVendedores->adjustSize();
  const QRect client = rect();
  PanelVendedores->move((client.width() - PanelVendedores->width()) / 2,
                        (client.height() - PanelVendedores->height()) / 2);
  PanelVendedores->show();
  PanelVendedores->raise();
  B_AceptarVen001->setEnabled(true);
  B_CanVen002->setEnabled(true);
  focus->setFocus();
}

void TKelvoVentasForm::B_VendedoresClick() {
  if (PanelVendedores->isVisible()) return;
  OpenVendedores();
  VendedorParticularOrigen->Clear();
  if (!VendedorParticular.empty()) UpdateLookUpTableVendedores(VendedorParticular, VendedorParticularOrigen);
  Title_Vendedores->setText(QString::fromStdString("Cambio " + MenuCaption("Menu_Vendedores")));
  ShowPanelVendedores(VendedorParticularOrigen);
}

void TKelvoVentasForm::ActivarCambioCorrelativo() {
  if (PanelVendedores->isVisible()) return;
  VendedorParticularOrigen->hide();
  Title_Vendedores->setText("Cambio de Número de Documento");
  // The operation kind is kept with the editor, so accepting picks the counter of the kind that
  // was current when the panel opened.
  EditCorrelativoNumber->setProperty("Tag", static_cast<int>(SourceOperacion));
  EditCorrelativoNumber->show();
  Label4->setText("No.Documento");
  // If the label yields no number, the editor keeps the value it had.
  if (auto number = TNumberChange::NumberOfLabel(Label_Documento->text().toStdString()))
    EditCorrelativoNumber->SetInitText(Currency::FromInteger(*number));
  ShowPanelVendedores(EditCorrelativoNumber);
  EditCorrelativoNumber->selectAll();
}

void TKelvoVentasForm::CambiarCorrelativo(const std::string& field, int32_t number) {
  NumberingService(Modules().SistemaFiles).SetCounter(field, number);
}

void TKelvoVentasForm::B_AceptarVen001Click(QPushButton* button) {
  if (!PanelVendedores->isVisible()) return;
  const bool accept = button == B_AceptarVen001;
  // Read before anything is hidden, as the rest of the method branches on it.
  const bool number_mode = EditCorrelativoNumber->isVisible();
  if (number_mode && accept) {
    // Scaled counts ten-thousandths, so 125 arrives as 1250000 and the division gives 125 back.
    // The clamp works in 64 bits, before the narrowing to int32_t.
    const int64_t whole = EditCorrelativoNumber->Value().RoundTo(0).Scaled() / 10000;
    const auto number = static_cast<int32_t>(std::clamp<int64_t>(whole, TNumberChange::kMinimo, TNumberChange::kMaximo));
    const auto kind = static_cast<TOpInventario>(EditCorrelativoNumber->property("Tag").toInt());
    const std::string counter = TNumberChange::CounterOf(kind);
    try {
      // A kind with no counter writes nothing, but its label below still takes the new number.
      if (!counter.empty()) CambiarCorrelativo(counter, number);
    } catch (const std::exception& error) {
      // The counter is locked or unreadable: the panel stays for another try.
      MessageDlg(error.what(), mtError, mbOK);
      EditCorrelativoNumber->setFocus();
      return;
    }
    Label_Documento->setText(QString::fromStdString(TNumberChange::LabelOf(number, Settings().LenDocument)));
  } else if (!number_mode) {
    // Cancelling empties the particular salesman instead of keeping the previous one.
    VendedorParticular = accept ? VendedorParticularOrigen->Value() : std::string();
  }
  // Accepting or cancelling both restore the salesman layout; B_VendedoresClick relies on it, as
  // it does not show the combo or reset Label4 itself.
  if (number_mode) {
    VendedorParticularOrigen->show();
    EditCorrelativoNumber->hide();
    Label4->setText("Descripción");
  }
  // Comes before the focus is handed back, since Qt gives no focus to a disabled widget.
  DesactiveVendedores(true);
  PanelVendedores->hide();
  B_AceptarVen001->setEnabled(false);
  B_CanVen002->setEnabled(false);
  // Salesman mode returns to the widget saved on opening, if it can still take the focus. Number
  // mode goes to the code field when the items panel is up, otherwise to the widget held in the
  // ExitControl property, if there is one.
  if (!number_mode) {
    if (vendedores_focus_ != nullptr && vendedores_focus_->isEnabled() && vendedores_focus_->isVisible())
      vendedores_focus_->setFocus();
  } else if (ItemsPanel->isVisible()) {
    EditCode->setFocus();
  } else if (auto* exit = qobject_cast<QWidget*>(property("ExitControl").value<QObject*>())) {
    exit->setFocus();
  }
}
