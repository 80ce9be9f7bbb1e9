/*
 * Edits two kinds of per-document settings, the grid's column metrics with its colour and the
 * default detail text. Both dialogs follow the same path: a show event runs FormShow, which loads
 * through TGridMetrics for SourceMetrics, and the save button writes back to the file that
 * TargetFile names from the radio choice. SourceMetrics, and SourceColumnas for the grid, must
 * therefore be set before the dialog is shown. Both buttons end in B_Grabar011Click, where tag 1
 * saves and 0 just closes.
 */
#include "documents/framework/metrics_form.h"

#include <cmath>

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/prompt_service.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_radio_group.h"
#include "core/widgets/memo_kelvo.h"
#include "core/widgets/tcolor.h"
#include "documents/framework/grid_metrics.h"

namespace {

// A caption with its TColor, which holds red in the low byte: 0xE1FFFF is blue E1, green FF and
// red FF, a light yellow.
struct TNamedColor {
  const char* Name;
  int32_t Color;
};
// The colours offered; any stored value not listed is added when shown.
constexpr TNamedColor kColors[] = {
    {"Ventana", clWindow}, {"Blanco", 0xFFFFFF}, {"Crema", 0xF0FBFF}, {"Amarillo claro", 0xE1FFFF},
    {"Verde claro", 0xC0DCC0}, {"Celeste", 0xF0CAA6}, {"Gris claro", 0xC0C0C0},
};

int32_t EditValue(const TKelvoNumberEdit* edit) {
  return static_cast<int32_t>(edit->Value().Scaled() / Currency::kScale);
}

// Shared by both dialogs. The answer is ignored, as both buttons just dismiss the message.
void ShowSaveFailure() { MessageDlg(kConfiguracionNoGrabada, mtError, mbYes | mbOK); }

}  // namespace

TKelvoMetricsForm::TKelvoMetricsForm(QWidget* parent) : TEForm(parent) {
  setObjectName("KelvoMetricsForm");
  setWindowTitle("Configuración del Grid");
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  // Creates an edit and its captioned row together, so the order of the calls below is the order
  // of the rows.
  auto make_edit = [this, form](const char* name, const char* caption) {
    auto* edit = new TKelvoNumberEdit(this);
    edit->setObjectName(name);
    form->addRow(caption, edit);
    return edit;
  };
  Edit_Codigo = make_edit("Edit_Codigo", "Código");
  Edit_Descripcion = make_edit("Edit_Descripcion", "Descripción");
  Edit_Cantidad = make_edit("Edit_Cantidad", "Cantidad");
  Edit_CostoPrecio = make_edit("Edit_CostoPrecio", "Costo/Precio");
  Edit_Total = make_edit("Edit_Total", "Total");
  ComboColor = new QComboBox(this);
  ComboColor->setObjectName("ComboColor");
  // The colour travels as the item's data; SelectedColor and SelectColor work on that data and not
  // on the caption.
  for (const TNamedColor& color : kColors) ComboColor->addItem(color.Name, color.Color);
  form->addRow("Color", ComboColor);
  layout->addLayout(form);
  RadioGroup1 = new TKelvoRadioGroup(this);
  RadioGroup1->setObjectName("RadioGroup1");
  RadioGroup1->SetItems({"Aplicar a todas las transacciones", "Configuración Individual"});
  // Index 0 applies to all transactions. Index 1 is what the save tests to ask TargetFile for an
  // individual file.
  RadioGroup1->SetItemIndex(0);
  layout->addWidget(RadioGroup1);
  auto* buttons = new QHBoxLayout;
  B_Grabar011 = new QPushButton("&Grabar", this);
  B_Grabar011->setObjectName("B_Grabar011");
  B_Cancelar002 = new QPushButton("&Cancelar", this);
  B_Cancelar002->setObjectName("B_Cancelar002");
  B_Defecto = new QPushButton("&Valores Defecto", this);
  B_Defecto->setObjectName("B_Defecto");
  for (QPushButton* button : {B_Grabar011, B_Cancelar002, B_Defecto}) buttons->addWidget(button);
  layout->addLayout(buttons);
  connect(B_Grabar011, &QPushButton::clicked, this, [this] { B_Grabar011Click(1); });
  connect(B_Cancelar002, &QPushButton::clicked, this, [this] { B_Grabar011Click(0); });
  connect(B_Defecto, &QPushButton::clicked, this, [this] { B_DefectoClick(); });
}

void TKelvoMetricsForm::showEvent(QShowEvent* event) {
  // Every show event reloads the stored values, so edits not saved before the dialog was hidden
  // are replaced.
  TEForm::showEvent(event);
  FormShow();
}

void TKelvoMetricsForm::FormShow() {
  TGridMetrics metrics;
  metrics.LoadMetrics(SourceMetrics);
  // Positions 0 to 4 are code, description, quantity, cost/price and total. B_Grabar011Click
  // writes them in this same order, so the two lists must change together.
  Edit_Codigo->SetInitText(Currency::FromInteger(metrics.ArrayMetrics[0]));
  Edit_Descripcion->SetInitText(Currency::FromInteger(metrics.ArrayMetrics[1]));
  Edit_Cantidad->SetInitText(Currency::FromInteger(metrics.ArrayMetrics[2]));
  Edit_CostoPrecio->SetInitText(Currency::FromInteger(metrics.ArrayMetrics[3]));
  Edit_Total->SetInitText(Currency::FromInteger(metrics.ArrayMetrics[4]));
  SelectColor(metrics.ColorShape);
  // A window of 4 columns shows cost/price and hides the total. A hidden edit keeps its loaded
  // value and is still saved, so the file retains that width.
  Edit_CostoPrecio->setVisible(SourceColumnas > 3);
  Edit_Total->setVisible(SourceColumnas > 4);
}

// Fills the edits and the colour only; nothing reaches the file until the user saves.
void TKelvoMetricsForm::B_DefectoClick() {
  for (TKelvoNumberEdit* edit : {Edit_Codigo, Edit_Cantidad, Edit_CostoPrecio, Edit_Total})
    edit->SetInitText(Currency::FromInteger(20));
  Edit_Descripcion->SetInitText(Currency::FromInteger(40));
  SelectColor(clWindow);
}

int32_t TKelvoMetricsForm::SelectedColor() const { return ComboColor->currentData().toInt(); }

void TKelvoMetricsForm::SelectColor(int32_t color) {
  int index = ComboColor->findData(color);
  // A stored colour outside the list gets an item captioned with its decimal number, so 255
  // appears as "255". Without it the combo could not show the value, and a save would replace it.
  // A later call with the same colour finds that item and adds no second one.
  if (index < 0) {
    ComboColor->addItem(QString::number(color), color);
    index = ComboColor->count() - 1;
  }
  ComboColor->setCurrentIndex(index);
}

void TKelvoMetricsForm::B_Grabar011Click(int tag) {
  if (tag == 1) {
    const std::string file = TGridMetrics::TargetFile("Metrics", SourceMetrics, RadioGroup1->ItemIndex() == 1);
    // The failure is caught here because an exception must not leave a slot into Qt's event loop.
    // After the message the dialog still closes with mrOk, so that result means the user chose to
    // save, not that the file was written.
    try {
      TGridMetrics::SaveMetrics(file,
                                {EditValue(Edit_Codigo), EditValue(Edit_Descripcion), EditValue(Edit_Cantidad),
                                 EditValue(Edit_CostoPrecio), EditValue(Edit_Total)},
                                SelectedColor());
    } catch (const std::exception&) {
      ShowSaveFailure();
    }
  }
  done(tag == 1 ? mrOk : mrCancel);
}

// Same radio order as in the grid dialog: index 0 is the shared setting, and index 1 makes the
// save pass true to TargetFile.
TKelvoMetricsDetalleForm::TKelvoMetricsDetalleForm(QWidget* parent) : TEForm(parent) {
  setObjectName("KelvoMetricsDetalleForm");
  setWindowTitle("Configurar Detalle de la Transacción");
  auto* layout = new QVBoxLayout(this);
  MemoDetalle = new TMemoKelvo(this);
  MemoDetalle->setObjectName("MemoDetalle");
  MemoDetalle->setToolTip("Indique detalle");
  layout->addWidget(MemoDetalle);
  RadioGroup1 = new TKelvoRadioGroup(this);
  RadioGroup1->setObjectName("RadioGroup1");
  RadioGroup1->SetItems({"Aplicar a todas las operaciones", "Configuración Individual"});
  RadioGroup1->SetItemIndex(0);
  layout->addWidget(RadioGroup1);
  auto* buttons = new QHBoxLayout;
  B_Grabar011 = new QPushButton("&Grabar", this);
  B_Grabar011->setObjectName("B_Grabar011");
  B_Cancelar002 = new QPushButton("&Cancelar", this);
  B_Cancelar002->setObjectName("B_Cancelar002");
  buttons->addWidget(B_Grabar011);
  buttons->addWidget(B_Cancelar002);
  layout->addLayout(buttons);
  connect(B_Grabar011, &QPushButton::clicked, this, [this] { B_Grabar011Click(1); });
  connect(B_Cancelar002, &QPushButton::clicked, this, [this] { B_Grabar011Click(0); });
}

void TKelvoMetricsDetalleForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  FormShow();
}

// Loads whichever text LoadDetalle finds for SourceMetrics and replaces the memo's content, so it
// also discards unsaved typing.
void TKelvoMetricsDetalleForm::FormShow() {
  QStringList lines;
  for (const std::string& line : TGridMetrics::LoadDetalle(SourceMetrics)) lines << QString::fromStdString(line);
  MemoDetalle->setPlainText(lines.join('\n'));
}

void TKelvoMetricsDetalleForm::B_Grabar011Click(int tag) {
  if (tag == 1) {
    std::vector<std::string> lines;
    const QString text = MemoDetalle->toPlainText();
    // Splitting an empty text would give one empty line; the test saves an empty list instead.
    if (!text.isEmpty())
      for (const QString& line : text.split('\n')) lines.push_back(line.toStdString());
    // TargetFile runs inside the try as well, so a failure to work out the file name gives the
    // same message as a failed write.
    try {
      TGridMetrics::SaveDetalle(TGridMetrics::TargetFile("Detalle", SourceMetrics, RadioGroup1->ItemIndex() == 1),
                                lines);
    } catch (const std::exception&) {
      ShowSaveFailure();
    }
  }
  // As in the grid dialog, a failed write still ends with mrOk.
  done(tag == 1 ? mrOk : mrCancel);
}
