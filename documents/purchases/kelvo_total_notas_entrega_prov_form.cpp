/*
 * Extends the purchase totals window with a document number, a control number and a source
 * document field, and requires the two numbers before acceptance. The constructor adds these
 * fields to the controls the base class has built, then lays out the whole set again. On
 * initialisation the control number, its label, shadow and supplier caption are positioned from
 * wherever the document number ended up, so the base pass has to come first. On acceptance the
 * checks here run before the base class's own.
 */
#include "documents/purchases/kelvo_total_notas_entrega_prov_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>

#include "core/menu_tables.h"
#include "core/prompt_service.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "core/widgets/kelvo_date_edit.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/memo_kelvo.h"
#include "documents/framework/totals_masks.h"

namespace {

// Differs from FixLeft so that Redesign keeps the field on the preceding row instead of starting a
// new one.
constexpr int kBeside = 400;

bool Blank(const QString& text) { return text.trimmed().isEmpty(); }

}  // namespace

TKelvoTotalNotasEntregaProvForm::TKelvoTotalNotasEntregaProvForm(TKelvoDataModules* modules, QWidget* parent)
    : TKelvoTotalComprasForm(modules, parent) {
  setObjectName("KelvoTotalNotasEntregaProvForm");
  TipoOperacion = 8;
  IndexUsersArray = 13;
  auto line = [](const char* name, int max) {
    auto* e = new QLineEdit;
    e->setObjectName(name);
    e->setMaxLength(max);
    return e;
  };
  Edit_Documento = line("Edit_Documento", 15);
  // Top 0 is provisional here and for the other added fields; Redesign assigns the rows once they
  // all exist.
  AddField(Edit_Documento, 0, kTagCampo, "Documento #", 0, FixLeft, 150, 21);
  Edit_Control = line("Edit_Control", 15);
  AddField(Edit_Control, 24, kTagAnexo, "No.Control", 0, kBeside, 110, 21);
  std::string suppliers = MenuCaption("Menu_Proveedores");
  while (!suppliers.empty() && suppliers.back() == ' ') suppliers.pop_back();
  // Created outside AddField and absent from the Redesign list, so it has no tab position and
  // InitFields must place and show it.
  Label_Proveedor = new QLabel(Q(suppliers), content_);
  Label_Proveedor->setObjectName("Label_Proveedor");
  Label_Proveedor->setGeometry(kBeside, 0, 140, 15);
  Edit_OrdenCompra = line("Edit_OrdenCompra", 40);
  AddField(Edit_OrdenCompra, 1, kTagCampo, "Documento Origen :", 0, FixLeft, 200, 21);
  if (auto* label = content_->findChild<QLabel*>("LEdit_FEmision")) label->setText("Fecha Recepción :");
  // The common fields two positions on, after the supplier's numbers.
  Redesign({{0, Edit_Documento, FixLeft},
            {24, Edit_Control, kBeside},
            {1, Edit_OrdenCompra, FixLeft},
            {2, Edit_Bruto, FixLeft},
            {3, Edit_Descuento1, FixLeft},
            {4, Edit_Descuento2, FixLeft},
            {5, Edit_Flete, FixLeft},
            {6, Edit_BaseImponible, FixLeft},
            {23, CheckDescuento, kBeside},
            {7, Edit_Impuesto1, FixLeft},
            {8, Edit_Impuesto2, FixLeft},
            {9, Edit_TotalNeto, FixLeft},
            {10, ComboOperacion, FixLeft},
            {11, Edit_FEmision, FixLeft},
            {12, EditLibro, kBeside},
            {13, Edit_FVencimiento, FixLeft},
            {14, Edit_DiasVencimiento, kBeside},
            {15, Edit_Condiciones, FixLeft},
            {16, Edit_Contacto, FixLeft},
            {17, Edit_Telefono, FixLeft},
            {18, Memo_Despacho, FixLeft},
            {19, Combo_NameFormato, FixLeft},
            {20, MemoDetalle, FixLeft},
            {22, Edit_CentroDeCosto, FixLeft},
            {21, BInfoCentro_006, FixLeft + 155}});
  // Has to follow Redesign, since the added rows change where the buttons belong and how tall the
  // window is.
  PlaceButtons();
}

// The configuration copy must be this class, or it would lack the added fields and number the
// common ones differently.
std::unique_ptr<TKelvoTotalComprasForm> TKelvoTotalNotasEntregaProvForm::NewInstance(QWidget* parent) {
  return std::make_unique<TKelvoTotalNotasEntregaProvForm>(modules_, parent);
}

void TKelvoTotalNotasEntregaProvForm::InitFields() {
  TKelvoTotalComprasForm::InitFields();
  // The control number beside the document number, the supplier's caption under it.
  const bool shown = Edit_Documento->isVisibleTo(this);
  // Overrides the place and visibility the layout gave this field. With the document number at y
  // 40 and a height of 21, the shadow goes to 45 and the label to 65.
  Edit_Control->move(Edit_Control->x(), Edit_Documento->y());
  Edit_Control->setVisible(shown);
  if (auto* shadow = content_->findChild<QWidget*>("SEdit_Control")) {
    shadow->move(shadow->x(), Edit_Documento->y() + 5);
    shadow->setVisible(shown && Settings().ShowShadow);
  }
  QWidget* label = content_->findChild<QWidget*>("LEdit_Control");
  if (label != nullptr) {
    label->move(label->x(), Edit_Control->y() + Edit_Control->height() + 4);
    label->setVisible(shown);
  }
  Label_Proveedor->move(Label_Proveedor->x(),
                        (label != nullptr ? label->y() + label->height() : Edit_Control->y() + 21) + 2);
  Label_Proveedor->setVisible(shown);
  // Set before setTabOrder, because Qt ignores the call when either widget accepts no focus.
  Edit_Control->setFocusPolicy(Qt::StrongFocus);
  setTabOrder(Edit_Documento, Edit_Control);
  if (shown) FirstControl = Edit_Documento;
}

// Hidden fields are not demanded, text of spaces counts as blank, and force_true does not bypass
// these checks. A refusal focuses the field and returns before the base acceptance runs.
bool TKelvoTotalNotasEntregaProvForm::OkUpdate(bool force_true) {
  auto refuse = [this](const char* text, QWidget* focus) {
    MessageDlg(text, mtInformation, mbOK);
    SetFocusHInt(focus);
    return false;
  };
  if (Edit_Documento->isVisibleTo(this) && Blank(Edit_Documento->text()))
    return refuse("Incluya el número de documento.", Edit_Documento);
  if (Edit_Control->isVisibleTo(this) && Blank(Edit_Control->text()))
    return refuse("Incluya el número de control del documento.", Edit_Control);
  return TKelvoTotalComprasForm::OkUpdate(force_true);
}
