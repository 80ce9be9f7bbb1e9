/*
 * Builds a two-tab dialog whose edits mirror the texts of values_, one edit per index. Loading
 * runs from the dataset through values_ to the edits, and saving runs back the same way, so a
 * typed text reaches values_ only when SaveData is called. Construction creates the widgets, but
 * the sales rows, the buttons and the final sizes are placed in showEvent, from a layout computed
 * from the settings in force at that moment. The range window in Tolerancia is optional and is
 * looked at again on every load, save, click and show, so the owner may attach it after
 * construction.
 */
#include "masters/comision_categoria_form.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include "core/kelvo_library.h"
#include "core/settings.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "masters/comisiones_volumen_form.h"
#include "masters/level_value_edit.h"

namespace {

// The position in this list is the index into both edits_ and values_.Texts: 0 to 6 go on the
// sales tab and 7 onwards on the collections tab. Reordering the names would tie an edit's name to
// another value.
const char* const kEditNames[kComisiones] = {"Ventas1", "Ventas2", "Ventas3", "Ventas4", "Ventas5",
                                             "Ventas6", "VentasMinima", "Cobros1", "Cobros2", "Cobros3",
                                             "Cobros4", "Cobros5", "Cobros6", "CobrosMinimo"};

}  // namespace

TKelvoComisionCategoria::TKelvoComisionCategoria(QWidget* parent) : TEForm(parent) {
  setObjectName("KelvoComisionCategoria");
  setWindowTitle("Comisiones");
  pages_ = new QTabWidget(this);
  pages_->setObjectName("PageControl1");
  pages_->setGeometry(4, 4, 372, 346);
  auto* ventas_page = new QWidget;
  ventas_page->setObjectName("TabSheet1");
  auto* cobros_page = new QWidget;
  cobros_page->setObjectName("TabSheet2");
  pages_->addTab(ventas_page, "Ventas");
  pages_->addTab(cobros_page, "Cobranzas");
  ventas_group_ = new QGroupBox(ventas_page);
  ventas_group_->setObjectName("GroupBox1");
  ventas_group_->setGeometry(6, 4, 354, 228);
  cobros_group_ = new QGroupBox(cobros_page);
  cobros_group_->setObjectName("GroupBox2");
  cobros_group_->setGeometry(6, 4, 354, 228);
  // Sales rows get no position here because showEvent moves them. Rows 0 to 5 start with an empty
  // label that carries tag 1001 to 1006; row 6 has a fixed caption.
  for (int row = 0; row < 7; ++row) {
    labels_[row] = new QLabel(row < 6 ? QString() : QString("Ofertas y Promociones :"), ventas_group_);
    labels_[row]->setObjectName(QString("LabelVentas%1").arg(row + 1));
    if (row < 6) SetComponentTag(labels_[row], 1001 + row);
    labels_[row]->resize(190, 16);
    edits_[row] = NewLevelValueEdit(ventas_group_, kEditNames[row],
                                    row < 6 ? "Indique comisión sobre ventas"
                                            : "Indique comisión sobre ventas para Ofertas, Promociones y convenios "
                                              "de precios");
  }
  const char* const cobros_captions[] = {"Comisión :", "Descuentos y Ch.Devueltos :"};
  const char* const cobros_hints[] = {"Indique comisión sobre cobranzas",
                                      "Indique comisión a retener en descuentos y cheques devueltos"};
  // Index 7 is the first collections row, so i - 7 counts rows: i = 8 puts its edit at y 46 and
  // its label at 49. The captions and hints have two entries, which is why the i < 9 tests must
  // guard them.
  for (int i = 7; i < kComisiones; ++i) {
    edits_[i] = NewLevelValueEdit(cobros_group_, kEditNames[i], i < 9 ? cobros_hints[i - 7] : "");
    edits_[i]->move(220, 16 + 30 * (i - 7));
    if (i < 9) {
      auto* label = new QLabel(cobros_captions[i - 7], cobros_group_);
      label->setObjectName(QString("LabelCobros%1").arg(i - 6));
      label->setGeometry(8, 19 + 30 * (i - 7), 200, 16);
    } else {
      edits_[i]->hide();  // loaded and written back, never shown
    }
  }
  const struct {
    const char* name;
    const char* caption;
    QWidget* page;
  } buttons[] = {{"B_Aceptar001", "&Aceptar", ventas_page},
                 {"B_Vencidos018", "&Tabla ", cobros_page},
                 {"B_AceptaCob001", "&Aceptar", cobros_page}};
  for (int i = 0; i < 3; ++i) {
    buttons_[i] = new QPushButton(buttons[i].caption, buttons[i].page);
    buttons_[i]->setObjectName(buttons[i].name);
    buttons_[i]->resize(110, 28);
  }
  buttons_[1]->setToolTip("Comisiones para documentos vencidos");
  // Both accept buttons only close with mrOk. Nothing is stored by that; the edits keep their
  // texts until the owner calls SaveData.
  connect(buttons_[0], &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(buttons_[2], &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(buttons_[1], &QPushButton::clicked, this, &TKelvoComisionCategoria::B_Vencidos018Click);
  FormCreate();
  // Has to follow the creation of the edits, since it writes a text into each of them.
  CleanForm();
}

TKelvoComisionCategoria::~TKelvoComisionCategoria() = default;

void TKelvoComisionCategoria::ShowTexts() {
  for (int i = 0; i < kComisiones; ++i) edits_[i]->setText(QString::fromStdString(values_.Texts[i]));
}

void TKelvoComisionCategoria::ReadTexts() {
  for (int i = 0; i < kComisiones; ++i) values_.Texts[i] = edits_[i]->text().toStdString();
}

void TKelvoComisionCategoria::LoadData(nuxtor::TDataSet& table, char letter) {
  // Taken afresh before each load and save, because values_ works on the range editor through this
  // pointer and the owner may have changed Tolerancia since the last call.
  values_.Tolerancia = Tolerancia == nullptr ? nullptr : &Tolerancia->Editor();
  values_.LoadData(table, letter);
  ShowTexts();
}

void TKelvoComisionCategoria::SaveData(nuxtor::TDataSet& table, uint32_t& bits, char letter) {
  // Must come first: without it values_ would save the texts of the last load or clean.
  ReadTexts();
  values_.Tolerancia = Tolerancia == nullptr ? nullptr : &Tolerancia->Editor();
  values_.SaveData(table, bits, letter);
}

void TKelvoComisionCategoria::CleanForm() {
  values_.CleanForm();
  ShowTexts();
  HasShow = false;
}

void TKelvoComisionCategoria::B_Vencidos018Click() {
  if (Tolerancia == nullptr) return;
  // The flag is only raised here, never lowered, so a range window that its owner made read-only
  // stays so when this dialog is editable.
  if (InsideHelp) Tolerancia->Editor().InsideHelp = true;
  Tolerancia->exec();
}

void TKelvoComisionCategoria::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  const TComisionLayout layout = ComisionRowLayout(Settings().PreciosInv);
  // True while the first visible row is still to receive the focus. The first one met takes it and
  // clears the flag; a read-only display never starts with it set.
  bool no_focus = ventas_group_->isEnabled() && !InsideHelp;
  for (int row = 0; row < 7; ++row) {
    const TLevelRow& place = layout.Rows[row];
    labels_[row]->setVisible(place.Visible);
    edits_[row]->setVisible(place.Visible);
    labels_[row]->move(8, place.Top + 3);
    edits_[row]->move(220, place.Top);
    // Row 6 keeps the hint given at construction, and a hidden row keeps whatever it had.
    if (row < 6 && place.Visible) edits_[row]->setToolTip(QString::fromStdString(place.Hint));
    if (place.Visible && no_focus) {
      edits_[row]->setFocus();
      no_focus = false;
    }
  }
  setFixedHeight(layout.WindowHeight);
  for (QGroupBox* group : {ventas_group_, cobros_group_}) {
    group->setEnabled(!InsideHelp);
    group->resize(group->width(), layout.GroupHeight);
  }
  // The tabs start at y 4, so taking off 8 leaves 4 pixels below: a window of 354 gives tabs of
  // 346.
  pages_->resize(pages_->width(), layout.WindowHeight - 8);
  // Read after the resize above. With the group at y 4 and a height of 228, bottom() is 231 and
  // the buttons go to 241. One value serves both tabs because both groups have the same top and
  // height.
  const int buttons_top = ventas_group_->geometry().bottom() + 10;
  buttons_[0]->move(244, buttons_top);  // B_Aceptar001
  buttons_[1]->move(8, buttons_top);    // B_Vencidos018
  buttons_[2]->move(244, buttons_top);  // B_AceptaCob001
  buttons_[1]->setEnabled(Tolerancia != nullptr);
  setFixedWidth(380);
  HasShow = true;
}
