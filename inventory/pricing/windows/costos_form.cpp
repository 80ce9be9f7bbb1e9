/*
 * Shows and edits an item's costs, taxes and price levels, while the calculation stays in model_.
 * Events of the controls store a text in the model or run one of its operations, usually through
 * Act, and Refresh then copies the model back into the controls with refreshing_ raised, so that
 * its own writes do not return as user edits. The lists numbers_ and import_numbers_ tie the
 * number edits to their model fields for both directions. LoadData fills the model from a record
 * and SaveData writes it out. The imported-cost panel is a group box inside this window, built
 * when first opened.
 */
#include "inventory/pricing/windows/costos_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>

#include "core/date_time.h"
#include "core/environment.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/price_rounding.h"
#include "core/settings.h"
#include "core/under_construction.h"
#include "core/widgets/kelvo_date_edit.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "inventory/pricing/windows/sustitutos_form.h"
#include "core/qt_text.h"

namespace {

// These are slots, not fixed places of the fields: LayoutRows hands them out in order to the
// visible rows. With both taxes hidden, the total moves up from 144 to 80. kRowHeight has to stay
// equal to the step between two slots.
constexpr int kRowTop[] = {48, 80, 112, 144, 176};
constexpr int kRowHeight = 32;
constexpr int kInventorySubsystem = 14;
constexpr int kPurchasesSubsystem = 11;

// Costs and tax rates belong to the item and not to a price level, so their index is 0; the fields
// of a price tab carry the level there.
TFieldRef Own(TCostField field) { return {field, 0}; }

}  // namespace

TKelvoCostosForm::TKelvoCostosForm(QWidget* parent) : TEForm(parent) {
  setObjectName("KelvoCostosForm");
  setWindowTitle("Costos y Precios");
  model_.StopPassOnError = true;
  BuildCosts();
  BuildTaxes();
  page_control_ = new QTabWidget(this);
  page_control_->setObjectName("PageControl");
  page_control_->setGeometry(8, 176, 584, 250);
  // A page is built for every level, with or without a tab, because Refresh and LayoutRows go
  // through all of tabs_ and use its controls.
  for (int price = 0; price < kPriceLevels; ++price) BuildPriceTab(price);
  // Only named prices keep a tab.
  for (int tab = 0; tab < kPriceLevels; ++tab) {
    // IndexPage turns a tab position into a price level and is negative where no tab belongs. The
    // position of a tab must therefore not be used as an index into tabs_ or PreciosInv.
    const int price = model_.IndexPage[tab];
    if (price >= 0) page_control_->addTab(tabs_[price].Page, Q(SinPuntos(Settings().PreciosInv[price])));
  }
  aceptar_ = new QPushButton("&Aceptar");
  aceptar_->setObjectName("B_Aceptar");
  cancelar_ = new QPushButton("&Cancelar");
  cancelar_->setObjectName("B_Cancelar");
  detalle_ = new QPushButton("&Detalle");
  detalle_->setObjectName("B_Detalle");
  // An auto-default button would be pressed by Enter while the user is typing in an edit.
  for (QPushButton* button : {aceptar_, cancelar_, detalle_}) button->setAutoDefault(false);
  connect(aceptar_, &QPushButton::clicked, this, &TKelvoCostosForm::Accept);
  connect(cancelar_, &QPushButton::clicked, this, &TKelvoCostosForm::Cancel);
  // Connected only after the tabs are in, because the first addTab already emits currentChanged.
  // The starting page gets its buttons from the MoveButtons(0) further down.
  connect(page_control_, &QTabWidget::currentChanged, this, [this](int page) {
    model_.SetActivePage(page);
    MoveButtons(page);
    Refresh();
  });
  // The tools: the imported-cost panel, the parts and the reference cost.
  auto* importacion = new QPushButton("&Importación", this);
  importacion->setObjectName("B_Importacion019");
  importacion->setGeometry(8, 432, 110, 26);
  importacion->hide();
  connect(importacion, &QPushButton::clicked, this, &TKelvoCostosForm::B_Importacion019Click);
  auto* partes = new QPushButton("&Partes", this);
  partes->setObjectName("B_Compuesto020");
  partes->setGeometry(124, 432, 90, 26);
  partes->hide();
  connect(partes, &QPushButton::clicked, this, &TKelvoCostosForm::B_Compuesto020Click);
  auto* referencia = new QLabel("Costo Referencial", this);
  referencia->setObjectName("LabelCostoReferencia");
  referencia->setGeometry(250, 437, 110, 16);
  costo_referencia_ = new TKelvoNumberEdit(this);
  costo_referencia_->setObjectName("EditCostoReferencia");
  costo_referencia_->setGeometry(362, 433, 110, 24);
  costo_referencia_->setAlignment(Qt::AlignRight);
  costo_referencia_->KelvoNumberObject().SetDecimales(Settings().DecimalAllowMto);
  auto* ajustar = new QPushButton("...", this);
  ajustar->setObjectName("B_Ajustar");
  ajustar->setGeometry(476, 432, 30, 26);
  connect(ajustar, &QPushButton::clicked, this, &TKelvoCostosForm::B_AjustarClick);
  for (QPushButton* button : {importacion, partes, ajustar}) button->setAutoDefault(false);
  // The prices that hang on the purchased product: its offers, presentations
  // and the composites that hold it.
  ajustes_ = new QPushButton("A&justes de Precio", this);
  ajustes_->setObjectName("AjustesdePrecio1");
  ajustes_->setAutoDefault(false);
  ajustes_->setGeometry(8, 462, 200, 26);
  auto* ajustes = new QMenu(ajustes_);
  const std::array<std::pair<const char*, const char*>, 3> entries{
      {{"Ofertas1", "Ofertas"}, {"Presentaciones1", "Presentaciones"}, {"ProductosCompuestos1", "Productos Compuestos"}}};
  for (int kind = 0; kind < 3; ++kind) {
    if (kind == 2) ajustes->addSeparator();
    QAction* action = ajustes->addAction(entries[kind].second);
    action->setObjectName(entries[kind].first);
    connect(action, &QAction::triggered, this, [this, action, kind] { Ofertas1Click(kind, action->text()); });
  }
  ajustes_->setMenu(ajustes);
  ajustes_->hide();
  MoveButtons(0);
  resize(600, 466);
  // Margins keep their own decimals; the creation pass must not feed its
  // resets of the controls back into the model.
  NoInitDecimales = true;
  refreshing_ = true;
  FormCreate();
  refreshing_ = false;
  // The model's values replace whatever the creation pass left in the controls.
  Refresh();
}

TKelvoCostosForm::~TKelvoCostosForm() = default;

// The three menu entries end here: kind 0 is offers, 1 presentations and 2 composites. Without a
// callback in AjustesDePrecio, the choice only shows the under-construction notice.
void TKelvoCostosForm::Ofertas1Click(int kind, const QString& caption) {
  if (AjustesDePrecio)
    AjustesDePrecio(kind, caption);
  else
    OpcionEnConstruccion(kPurchasesSubsystem);
}

// Creates an edit bound to one model field. The entry in numbers_ is what makes Refresh fill it
// and FormEventFilter react to it, so a number edit created by hand would get neither.
TKelvoNumberEdit* TKelvoCostosForm::AddNumber(QWidget* parent, const char* name, TFieldRef field, int x, int y) {
  auto* edit = new TKelvoNumberEdit(parent);
  edit->setObjectName(name);
  edit->setGeometry(x, y, 110, 24);
  edit->setAlignment(Qt::AlignRight);
  SetComponentTag(edit, PriceCalculatorModel::Tag(field.Field));
  const bool margin = field.Field == TCostField::Utilidad || field.Field == TCostField::UtilidadEx;
  const bool rate = field.Field == TCostField::MontoImpuesto1 || field.Field == TCostField::MontoImpuesto2;
  TKelvoNumberObject& range = edit->KelvoNumberObject();
  range.SetDecimales(margin ? Settings().UtilidadDecimal : Settings().DecimalAllowMto);
  // A margin may go as far below zero as above it, which a price under its cost needs.
  if (margin) range.SetMinValor(-range.MaxValor());
  edit->SetPorcent(margin || rate ? Ambos : Numero);
  edit->installEventFilter(this);
  edit->OnCut = [this, field](QObject*) { Act([&] { model_.CutOrClear(field); }); };
  edit->OnClear = edit->OnCut;
  // The pasted text is stored first, so that Pasted works on the new text and not on the one it
  // replaced.
  edit->OnPaste = [this, field, edit](QObject*) {
    model_.SetText(field, edit->text().toStdString());
    Act([&] { model_.Pasted(field); });
  };
  // Each change reaches the model at once but runs no Refresh, which could rewrite the text under
  // the cursor. The test drops the changes that Refresh makes itself.
  connect(edit, &QLineEdit::textChanged, this, [this, field](const QString& text) {
    if (!refreshing_) model_.SetText(field, text.toStdString());
  });
  numbers_.emplace_back(edit, field);
  return edit;
}

void TKelvoCostosForm::BuildCosts() {
  group_costos_ = new QGroupBox(this);
  group_costos_->setObjectName("GroupCostos");
  group_costos_->setGeometry(8, 8, 290, 160);
  // The row order is the index into cost_labels_: Refresh passes it to CostLabel, and showEvent
  // uses 3 for Costo_Ajustado. showEvent also finds these edits by object name, so a rename has to
  // be made there too.
  const struct {
    const char* caption;
    const char* name;
    const char* label;
    TCostField field;
  } rows[] = {{"Costo Anterior :", "CostoAnterior", "LUtilidadAnterior", TCostField::CostoAnterior},
              {"Costo Actual :", "CostoActual", "LUtilidadActual", TCostField::CostoActual},
              {"Costo Promedio :", "CostoPromedio", "LUtilidadPromedio", TCostField::CostoPromedio},
              {"Costo Reposición : ", "Costo_Ajustado", "LUtilidadReposicion", TCostField::CostoAjustado}};
  int y = 16;
  for (int row = 0; row < 4; ++row) {
    auto* caption = new QLabel(rows[row].caption, group_costos_);
    caption->setObjectName(QString(rows[row].name) + "Label");
    caption->setGeometry(8, y + 4, 112, 16);
    AddNumber(group_costos_, rows[row].name, Own(rows[row].field), 120, y);
    cost_labels_[row] = new QLabel(group_costos_);
    cost_labels_[row]->setObjectName(rows[row].label);
    cost_labels_[row]->setGeometry(236, y + 4, 52, 16);
    y += 34;
  }
}

void TKelvoCostosForm::BuildTaxes() {
  const TKelvoSettings& settings = Settings();
  group_impuestos_ = new QGroupBox(this);
  group_impuestos_->setObjectName("GroupImpuestos");
  group_impuestos_->setGeometry(304, 8, 288, 160);
  for (int tax = 0; tax < 2; ++tax) {
    const int y = 16 + tax * 30;
    auto* caption = new QLabel(Q(tax == 0 ? settings.TituloImpuesto1 : settings.TituloImpuesto2), group_impuestos_);
    caption->setObjectName(tax == 0 ? "LabelImpuesto1" : "LabelImpuesto2");
    caption->setGeometry(8, y + 4, 60, 16);
    const TCostField field = tax == 0 ? TCostField::MontoImpuesto1 : TCostField::MontoImpuesto2;
    AddNumber(group_impuestos_, tax == 0 ? "MontoImpuesto1" : "MontoImpuesto2", Own(field), 70, y);
    exempt_[tax] = new QCheckBox(Q(settings.NameExento), group_impuestos_);
    exempt_[tax]->setObjectName(tax == 0 ? "CheckExcento1" : "CheckExcento2");
    exempt_[tax]->setGeometry(190, y + 2, 94, 20);
    SetComponentTag(exempt_[tax], tax);
    // The signal clicked comes from the user only, whereas toggled, used for the check box below,
    // also fires on the setChecked of Refresh and so needs the refreshing_ test.
    connect(exempt_[tax], &QCheckBox::clicked, this, [this, tax](bool checked) {
      Act([&] { model_.ExemptClicked(tax, checked); });
    });
  }
  percibido_ = new QCheckBox("Item con I.V.A. Percibido", group_impuestos_);
  percibido_->setObjectName("CheckPercibido");
  percibido_->setGeometry(8, 76, 270, 20);
  connect(percibido_, &QCheckBox::toggled, this, [this](bool on) {
    if (!refreshing_) model_.SetCheckPercibido(on);
  });
  auto* lote_label = new QLabel("Lote :", group_impuestos_);
  lote_label->setObjectName("LabelLote");
  lote_label->setGeometry(8, 104, 60, 16);
  lote_ = new QLineEdit(group_impuestos_);
  lote_->setObjectName("EditLote");
  lote_->setMaxLength(settings.KLOTE);
  lote_->setGeometry(70, 100, 110, 24);
  connect(lote_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (!refreshing_) model_.SetEditLote(text.toStdString());
  });
  auto* vence_label = new QLabel("Vence :", group_impuestos_);
  vence_label->setObjectName("LabelVencimiento");
  vence_label->setGeometry(8, 134, 60, 16);
  vencimiento_ = new TKelvoDateEdit(group_impuestos_);
  vencimiento_->setObjectName("EditVencimiento");
  vencimiento_->setGeometry(70, 130, 110, 24);
  connect(vencimiento_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (!refreshing_) model_.SetEditVencimiento(text.toStdString());
  });
}

void TKelvoCostosForm::BuildPriceTab(int price) {
  PriceTab& tab = tabs_[price];
  tab.Page = new QWidget(this);
  tab.Page->setObjectName(QString("TabPrecio%1").arg(price + 1));
  // Object names count the levels from 1 and the arrays from 0: level 0 owns UtilidadRealPrecio1
  // and TotalPrecio1.
  const QString n = QString::number(price + 1);
  auto* margin_caption = new QLabel("Utilidad :", tab.Page);
  margin_caption->setObjectName("LabelUtilidad" + n);
  margin_caption->setGeometry(8, 20, 124, 16);
  tab.Utilidad = AddNumber(tab.Page, qPrintable("UtilidadRealPrecio" + n), {TCostField::Utilidad, price}, 134, 16);
  tab.LabelPorcentUt = new QLabel(tab.Page);
  tab.LabelPorcentUt->setObjectName("Label_PorcentUt" + n);
  tab.LabelPorcentUt->setGeometry(250, 20, 76, 16);
  tab.TipoRedondeo = new QComboBox(tab.Page);
  tab.TipoRedondeo->setObjectName("TipoRedondeo" + n);
  tab.TipoRedondeo->setGeometry(330, 16, 150, 24);
  for (const char* caption : kRoundingCaptions) tab.TipoRedondeo->addItem(caption);
  // The signal activated is not emitted by the setCurrentIndex of Refresh. The call passes no
  // price level; the model is told the open page through SetActivePage.
  connect(tab.TipoRedondeo, &QComboBox::activated, this, [this](int kind) {
    Act([&] { model_.RoundingChosen(kind); });
  });
  const TKelvoSettings& settings = Settings();
  // LayoutRows relies on this order: its `visible` array runs parallel to it, and it enables rows
  // 0 and 3 as the net price and the total.
  const struct {
    QString caption;
    const char* name;
    TCostField field;
  } rows[] = {{"Precio sin Impuesto :", "SinImpuestoPrecio", TCostField::SinImpuesto},
              {Q(settings.TituloImpuesto1 + " :"), "Impuesto1Precio", TCostField::Impuesto1},
              {Q(settings.TituloImpuesto2 + " :"), "Impuesto2Precio", TCostField::Impuesto2},
              {Q(settings.PreciosInv[price]), "TotalPrecio", TCostField::Total},
              {Q(settings.NameOldMoneda + " :"), "TotalFuerte", TCostField::TotalFuerte}};
  for (int row = 0; row < 5; ++row) {
    tab.RowLabels[row] = new QLabel(rows[row].caption, tab.Page);
    tab.RowLabels[row]->setObjectName(QString("Label") + rows[row].name + n);
    // The 0 is only a starting height, since LayoutRows moves the row to its slot. The temporary
    // behind qPrintable lives until the call ends, and AddNumber copies the name into the object
    // before that.
    tab.RowEdits[row] = AddNumber(tab.Page, qPrintable(rows[row].name + n), {rows[row].field, price}, 120, 0);
    // Only the net price and the total are typed; the other rows are results. FormEventFilter
    // passes over read-only edits, and without a focus policy the Tab key does not stop on them.
    const bool editable = rows[row].field == TCostField::SinImpuesto || rows[row].field == TCostField::Total;
    tab.RowEdits[row]->setReadOnly(!editable);
    if (!editable) tab.RowEdits[row]->setFocusPolicy(Qt::NoFocus);
  }
}

// Places the rows of all price tabs from the settings and the model's flags. The flags have to be
// set before the call, which is why showEvent runs it after PrepareShow.
void TKelvoCostosForm::LayoutRows() {
  const TKelvoSettings& s = Settings();
  const bool any_tax = s.Impuesto1 || s.Impuesto2;
  // From 1 January 2008 on this is false, so the fifth row stays hidden and its 32 pixels count
  // among the hidden height.
  const bool old_money = DateOf(Date()) < EncodeDate(2008, 1, 1) && model_.InInfoShow;
  int hidden_first = 0;
  for (int price = 0; price < kPriceLevels; ++price) {
    PriceTab& tab = tabs_[price];
    const bool taxes = !model_.HideImpuestos;
    // Without any tax in use the net-price row goes too, unless the window was opened from the
    // adjustments. The total is shown in every case.
    const std::array<bool, 5> visible = {any_tax || model_.FromAjustes, s.Impuesto1 && taxes, s.Impuesto2 && taxes,
                                         true, old_money && s.FactorReconversion <= 0 && !s.SimulandoBsF};
    int row_index = 0;
    for (int row = 0; row < 5; ++row) {
      tab.RowLabels[row]->setVisible(visible[row]);
      tab.RowEdits[row]->setVisible(visible[row]);
      if (!visible[row]) {
        // Visibility does not depend on the level, so one page is enough to measure the height to
        // remove; adding up all of them would multiply it. With the second tax and the fifth row
        // hidden it is 2 × 32 = 64.
        if (price == 0) hidden_first += kRowHeight;
        continue;
      }
      tab.RowLabels[row]->setGeometry(8, kRowTop[row_index] + 4, 124, 16);
      tab.RowEdits[row]->move(134, kRowTop[row_index]);
      ++row_index;
    }
    const bool prices_on = !model_.InInfoShow && !model_.NoModifyPrices;
    tab.Utilidad->setVisible(!model_.GoHideCostos);
    tab.LabelPorcentUt->setVisible(!model_.GoHideCostos);
    for (QWidget* w : std::initializer_list<QWidget*>{tab.Utilidad, tab.TipoRedondeo, tab.RowEdits[0], tab.RowEdits[3]}) {
      w->setEnabled(prices_on);
    }
  }
  // Done on the first showing only, because the cut is taken from the current height and would
  // shrink the window again each time.
  if (!first_shown_) {
    first_shown_ = true;
    page_control_->resize(page_control_->width(), page_control_->height() - hidden_first);
    resize(width(), height() - hidden_first);
    for (auto* tool : findChildren<QWidget*>(
             QRegularExpression("^(B_Importacion019|B_Compuesto020|LabelCostoReferencia|EditCostoReferencia|B_Ajustar)$"))) {
      // With 64 pixels hidden, the tabs are 250 - 64 = 186 high and end at 176 + 186 - 1 = 361.
      // The tools then stand at 367, and the label at 372 to line up with the text of the edit
      // beside it.
      tool->move(tool->x(), page_control_->geometry().bottom() + 6 + (qobject_cast<QLabel*>(tool) ? 5 : 0));
    }
    // The price adjustments of a purchase take a row of their own.
    ajustes_->move(ajustes_->x(), page_control_->geometry().bottom() + 36);
  }
  // The window grows only when the adjustments button would not fit. isVisibleTo looks at the
  // button's state relative to the form, so the answer does not depend on the form being on screen
  // already.
  if (ajustes_->isVisibleTo(this) && height() < ajustes_->geometry().bottom() + 8)
    resize(width(), ajustes_->geometry().bottom() + 8);
}

// The tabs share one set of three buttons, which moves to the page being opened. Without a page,
// as with index -1, they stay where they are.
void TKelvoCostosForm::MoveButtons(int page) {
  QWidget* target = page_control_->widget(page);
  if (target == nullptr) return;
  int x = 330;
  for (QPushButton* button : {aceptar_, cancelar_, detalle_}) {
    // setParent hides the widget, hence the show() below. The tops come out as 50, 84 and 118.
    button->setParent(target);
    button->setGeometry(x, 16 + 34 + (button == aceptar_ ? 0 : (button == cancelar_ ? 34 : 68)), 150, 28);
    button->show();
  }
}

// Adapts the window to the model's flags each time it is shown, so they have to be set beforehand.
// HasShow stays down during the preparation and rises only after the base class has handled the
// event.
void TKelvoCostosForm::showEvent(QShowEvent* event) {
  model_.HasShow = false;
  const TKelvoSettings& s = Settings();
  // The imported-cost button needs an imported item and currency handling switched on. Inside a
  // purchase it also needs costs that may be modified.
  const bool import_visible = model_._Importado && s.ManageMonedas &&
                              !(model_.InsideCompras && model_.NoModifyCostos);
  model_.PrepareShow(import_visible);
  findChild<QPushButton*>("B_Importacion019")->setVisible(import_visible);
  // Here the average cost comes from the parts editor through AplicarCostoPartes, so the field is
  // closed to typing while the parts button is offered.
  const bool parts = model_._Compuesto == 2;
  findChild<QPushButton*>("B_Compuesto020")->setVisible(parts);
  ajustes_->setVisible(model_.InsideCompras);
  findChild<TKelvoNumberEdit*>("CostoPromedio")->setReadOnly(parts || model_.InsideCompras);
  group_impuestos_->setVisible(s.Impuesto1 || s.Impuesto2);
  // Inside a purchase the group opens only when the expiry date is to be entered. CerrarImportado
  // repeats this condition when it gives the group back, so the two have to change together.
  group_impuestos_->setEnabled(!model_.InInfoShow && !model_.FromAjustesPrecios &&
                               (!model_.InsideCompras || model_.IncludeVencimiento));
  group_costos_->setEnabled(!model_.InInfoShow);
  group_costos_->setVisible(!model_.GoHideCostos);
  const bool adjusted = (model_._Compuesto == 0 || model_._Compuesto == 3) && !model_.InsideCompras;
  findChild<TKelvoNumberEdit*>("Costo_Ajustado")->setVisible(adjusted);
  cost_labels_[3]->setVisible(adjusted);
  group_impuestos_->findChild<QWidget*>("MontoImpuesto2")->setVisible(s.Impuesto2);
  group_impuestos_->findChild<QWidget*>("LabelImpuesto2")->setVisible(s.Impuesto2);
  exempt_[1]->setVisible(s.Impuesto2);
  percibido_->setVisible(!model_.IncludeVencimiento);
  lote_->setVisible(model_.IncludeVencimiento && !model_.HideLotes);
  group_impuestos_->findChild<QWidget*>("LabelLote")->setVisible(lote_->isVisible());
  vencimiento_->setVisible(model_.IncludeVencimiento);
  group_impuestos_->findChild<QWidget*>("LabelVencimiento")->setVisible(model_.IncludeVencimiento);
  if (model_.InsideCompras) {
    findChild<QLabel*>("CostoActualLabel")->setText("Costo Actual ");
    findChild<QLabel*>("CostoPromedioLabel")->setText("Nuevo costo");
    for (const char* name : {"CostoAnterior", "CostoActual", "CostoPromedio"}) {
      findChild<TKelvoNumberEdit*>(name)->setReadOnly(true);
    }
  }
  // TabVisible is indexed by tab position, not by price level.
  for (int tab = 0; tab < page_control_->count(); ++tab) page_control_->setTabVisible(tab, model_.TabVisible[tab]);
  LayoutRows();
  Refresh();
  TEForm::showEvent(event);
  model_.HasShow = true;
  // In the information mode the cost group is disabled, so no field is given the focus. A purchase
  // starts on the average-cost field, which carries the new cost there.
  if (model_.InsideCompras) {
    findChild<QWidget*>("CostoPromedio")->setFocus();
  } else if (!model_.InInfoShow) {
    findChild<QWidget*>("CostoAnterior")->setFocus();
  }
}

// Copies the whole model into the controls. The flag stays up throughout, because setText,
// setChecked and setCurrentIndex all emit signals.
void TKelvoCostosForm::Refresh() {
  refreshing_ = true;
  for (const auto* list : {&numbers_, &import_numbers_}) {
    for (const auto& [edit, field] : *list) {
      const QString text = Q(model_.Number(field).Text);
      // A writable field that has the focus and was modified is left alone: setText would replace
      // the unfinished number and send the cursor to the end. FormEventFilter clears the modified
      // mark when the field is left, which lets the model's text in.
      if (edit->text() != text && !(edit->hasFocus() && !edit->isReadOnly() && edit->isModified())) edit->setText(text);
    }
  }
  for (int price = 0; price < kPriceLevels; ++price) {
    tabs_[price].TipoRedondeo->setCurrentIndex(model_.TipoRedondeo(price));
    tabs_[price].LabelPorcentUt->setText(Q(model_.MarginLabel(price)));
  }
  for (int cost = 0; cost < 4; ++cost) cost_labels_[cost]->setText(Q(model_.CostLabel(cost)));
  for (int tax = 0; tax < 2; ++tax) exempt_[tax]->setChecked(model_.CheckExcento(tax));
  percibido_->setChecked(model_.CheckPercibido());
  // The comparison avoids a needless setText, which would move the cursor of someone typing the
  // lot.
  if (lote_->text().toStdString() != model_.EditLote()) lote_->setText(Q(model_.EditLote()));
  if (vencimiento_->text().toStdString() != model_.EditVencimiento()) vencimiento_->setText(Q(model_.EditVencimiento()));
  refreshing_ = false;
}

// Runs a model operation and shows its result. During a Refresh it does nothing, so signals caused
// by writing the controls cannot start another operation.
template <typename Operation>
void TKelvoCostosForm::Act(Operation operation) {
  if (refreshing_) return;
  operation();
  Refresh();
}

// Turns keys and loss of focus in the number edits into model operations. It sees a key before the
// edit does, so the model hears of it while the field still holds the old text. The event then
// goes on to the base class in every case. Read-only edits cause no operation.
bool TKelvoCostosForm::FormEventFilter(QObject* watched, QEvent* event) {
  auto* edit = qobject_cast<TKelvoNumberEdit*>(watched);
  if (edit != nullptr && (event->type() == QEvent::KeyPress || event->type() == QEvent::FocusOut)) {
    for (const auto& [control, field] : import_numbers_) {
      if (control != edit || edit->isReadOnly()) continue;
      // The typed text is stored and the modified mark cleared before the operation, so that the
      // Refresh inside Act can write the model's form of the number over it.
      if (event->type() == QEvent::FocusOut) {
        model_.SetText(field, edit->text().toStdString());
        edit->setModified(false);
        Act([&] { model_.ImportadoLeft(field); });
        return TEForm::FormEventFilter(watched, event);
      }
      const auto* key = static_cast<QKeyEvent*>(event);
      // Arrow and shift keys carry no text and are ignored. Backspace carries a text that is not
      // printable, so it is recognised by its key code.
      if (!key->text().isEmpty() && (key->text()[0].isPrint() || key->key() == Qt::Key_Backspace)) {
        edit->setModified(true);
        // Called without Act: the panel is not refreshed at each key, but when the field is left.
        model_.ImportadoKeyPress(field);
      }
      return TEForm::FormEventFilter(watched, event);
    }
    for (const auto& [control, field] : numbers_) {
      if (control != edit || edit->isReadOnly()) continue;
      if (event->type() == QEvent::FocusOut) {
        model_.SetText(field, edit->text().toStdString());
        edit->setModified(false);
        Act([&] { model_.FieldLeft(field); });
        break;
      }
      const auto* key = static_cast<QKeyEvent*>(event);
      // Delete has an operation of its own and is matched by key code, because its text is not
      // printable and the test below would miss it.
      if (key->key() == Qt::Key_Delete) {
        Act([&] { model_.DeleteKey(field); });
      } else if (!key->text().isEmpty() && (key->text()[0].isPrint() || key->key() == Qt::Key_Backspace) &&
                 !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        // The mark has to be set before Act, or the Refresh would overwrite the field being typed.
        // Combinations with Ctrl or Alt do not count as typing; cutting and pasting have their own
        // hooks in AddNumber.
        edit->setModified(true);
        Act([&] { model_.KeyPress(field); });
      }
      break;
    }
  }
  return TEForm::FormEventFilter(watched, event);
}

void TKelvoCostosForm::LoadData(const RegCostos& record) {
  model_.LoadData(record);
  Refresh();
}

void TKelvoCostosForm::SaveData(RegCostos& record, double& adjusted_cost) const {
  model_.SaveData(record, adjusted_cost);
}

void TKelvoCostosForm::CleanForm() {
  model_.CleanForm();
  HasShow = false;
  Refresh();
}

void TKelvoCostosForm::Accept() { done(mrOk); }

// Cancelling ends with mrOk as well, so the dialog result does not tell it from accepting. The
// difference lies in the model_.Cancel() call made first.
void TKelvoCostosForm::Cancel() {
  model_.Cancel();
  done(mrOk);
}

// Accept and Cancel both end here, so both are held back while the imported-cost panel is open or
// while CloseCheck has a message to show. CerrarImportado lowers the panel flag.
void TKelvoCostosForm::done(int result) {
  if (model_.PanelImportado) return;
  if (const auto message = model_.CloseCheck()) {
    MessageDlg(message->Text, message->Type, mbOK);
    return;
  }
  // The window object survives its closing, so the reference cost is emptied for the next showing.
  costo_referencia_->SetInitText(Currency());
  TEForm::done(result);
}

// --- The imported-cost panel ---

TKelvoNumberEdit* TKelvoCostosForm::AddImportNumber(QWidget* parent, const QString& name, TFieldRef field, int x,
                                                    int y) {
  // Unlike the edits of AddNumber, these get no tag and no hooks for cut and clear. They go into
  // import_numbers_, which the event filter searches first and for which it runs the Importado
  // operations.
  auto* edit = new TKelvoNumberEdit(parent);
  edit->setObjectName(name);
  edit->setGeometry(x, y, 110, 24);
  edit->setAlignment(Qt::AlignRight);
  const bool margin = field.Field == TCostField::UtilidadEx;
  TKelvoNumberObject& range = edit->KelvoNumberObject();
  range.SetDecimales(margin ? Settings().UtilidadDecimal : Settings().DecimalAllowMto);
  if (margin) range.SetMinValor(-range.MaxValor());
  edit->SetPorcent(margin ? Ambos : Numero);
  edit->installEventFilter(this);
  // A paste counts as typing and leaving in one step, so its result appears without waiting for
  // the focus to move.
  edit->OnPaste = [this, field, edit](QObject*) {
    model_.SetText(field, edit->text().toStdString());
    model_.ImportadoKeyPress(field);
    Act([&] { model_.ImportadoLeft(field); });
  };
  connect(edit, &QLineEdit::textChanged, this, [this, field](const QString& text) {
    if (!refreshing_) model_.SetText(field, text.toStdString());
  });
  import_numbers_.emplace_back(edit, field);
  return edit;
}

void TKelvoCostosForm::BuildImportado() {
  const TKelvoSettings& s = Settings();
  group_importado_ = new QGroupBox("Costos Importación", this);
  group_importado_->setObjectName("GroupImportado");
  // The captions do not match the field names: "Costo Actual" shows CostoPromedioEx, and "Costo
  // F.O.B." shows CostoActualEx. When tracing a value, follow the field.
  const struct {
    const char* caption;
    const char* name;
    TCostField field;
  } costs[] = {{"Costo Anterior :", "CostoImportadoAnterior", TCostField::CostoAnteriorEx},
               {"Costo Actual :", "CostoPromedioImportado", TCostField::CostoPromedioEx},
               {"Costo F.O.B. :", "CostoFobImportado", TCostField::CostoActualEx}};
  int y = 24;
  for (const auto& row : costs) {
    auto* caption = new QLabel(row.caption, group_importado_);
    caption->setGeometry(8, y + 4, 120, 16);
    AddImportNumber(group_importado_, row.name, Own(row.field), 130, y);
    y += 30;
  }
  const int rows_top = y;
  int shown = 0;
  for (int price = 0; price < kPriceLevels; ++price) {
    const std::string& name = s.PreciosInv[price];
    const QString n = QString::number(price + 1);
    auto* caption = new QLabel(Q(name), group_importado_);
    caption->setObjectName("LabelImportadoPrecio" + n);
    auto* imported = AddImportNumber(group_importado_, "ImportadoPrecio" + n, {TCostField::TotalEx, price}, 130, 0);
    auto* margin = AddImportNumber(group_importado_, "UtilidadIPrecio" + n, {TCostField::UtilidadEx, price}, 250, 0);
    margin->setToolTip(Q("Indique utilidad (" + s.MonedaLocal + " o %) para " + name));
    // Levels without a name keep their edits, hidden, but take no row. The rows begin at 24 + 3 ×
    // 30 = 114, so with the second level unnamed the third one stands at 114 + 30 = 144.
    const bool named = !TrimI(name, false, '\0').empty();
    caption->setVisible(named);
    imported->setVisible(named);
    // The margin is hidden together with the costs, since price and margin together would reveal
    // them.
    margin->setVisible(named && !model_.GoHideCostos);
    if (!named) continue;
    const int row_y = rows_top + shown * 30;
    caption->setGeometry(8, row_y + 4, 120, 16);
    imported->move(130, row_y);
    margin->move(250, row_y);
    ++shown;
  }
  y = rows_top + shown * 30 + 8;
  auto* moneda = new QGroupBox("Moneda", group_importado_);
  moneda->setGeometry(8, y, 352, 48);
  label_cambio_ = new QLabel(moneda);
  label_cambio_->setObjectName("LabelCambio");
  label_cambio_->setGeometry(8, 20, 200, 18);
  factor_cambio_ = new QLabel(moneda);
  factor_cambio_->setObjectName("FactorCambio");
  factor_cambio_->setGeometry(210, 20, 130, 18);
  factor_cambio_->setAlignment(Qt::AlignRight);
  y += 56;
  importado_aceptar_ = new QPushButton("&Aceptar", group_importado_);
  importado_aceptar_->setObjectName("B_ImportadoAceptar001");
  importado_aceptar_->setGeometry(60, y, 110, 28);
  recalculo_ = new QPushButton("&Recalcular", group_importado_);
  recalculo_->setObjectName("B_Recalculo021");
  recalculo_->setGeometry(190, y, 110, 28);
  for (QPushButton* b : {importado_aceptar_, recalculo_}) b->setAutoDefault(false);
  connect(importado_aceptar_, &QPushButton::clicked, this, &TKelvoCostosForm::B_ImportadoAceptar001Click);
  connect(recalculo_, &QPushButton::clicked, this, &TKelvoCostosForm::B_Recalculo021Click);
  // With two named levels the currency box starts at 114 + 60 + 8 = 182 and the buttons at 238,
  // which makes the panel 278 high.
  group_importado_->resize(370, y + 40);
  model_.FirstImportado = true;
}

// Opens the panel over the window and disables the groups behind it, so that only the panel can be
// edited. CerrarImportado undoes this.
void TKelvoCostosForm::B_Importacion019Click() {
  if (group_importado_ == nullptr) BuildImportado();
  page_control_->setEnabled(false);
  group_impuestos_->setEnabled(false);
  group_costos_->setEnabled(false);
  // Centred at each opening, because the size of the window may have changed since the panel was
  // built.
  group_importado_->move((width() - group_importado_->width()) / 2, (height() - group_importado_->height()) / 2);
  label_cambio_->setText(Q(MonedaDescripcion));
  factor_cambio_->setText(Q(TrimI(Format("%20.*N", {Settings().DecimalAllowMto, model_.FactorCambio}), false, '\0')));
  model_.AbrirImportado();
  // The accept button stays enabled in the information mode too, where the edits and the
  // recalculation are off, so that the panel can still be closed.
  importado_aceptar_->setEnabled(true);
  recalculo_->setEnabled(!model_.InInfoShow);
  for (const auto& [edit, field] : import_numbers_) edit->setEnabled(!model_.InInfoShow);
  Refresh();
  // Shown before the focus is set, and raised so that the tabs and groups do not cover it.
  group_importado_->show();
  group_importado_->raise();
  group_importado_->findChild<QWidget*>("CostoImportadoAnterior")->setFocus();
}

// Gives the window back after the panel. The groups return under the conditions of showEvent and
// not simply enabled, or the information mode would become editable. The states it sets are fixed,
// so a second call changes nothing.
void TKelvoCostosForm::CerrarImportado() {
  model_.PanelImportado = false;
  group_importado_->hide();
  importado_aceptar_->setEnabled(false);
  recalculo_->setEnabled(false);
  page_control_->setEnabled(true);
  group_costos_->setEnabled(!model_.InInfoShow);
  group_impuestos_->setEnabled(!model_.InInfoShow && !model_.FromAjustesPrecios &&
                               (!model_.InsideCompras || model_.IncludeVencimiento));
  Refresh();
  findChild<QWidget*>("CostoPromedio")->setFocus();
}

void TKelvoCostosForm::B_ImportadoAceptar001Click() {
  if (QWidget* focused = focusWidget()) focused->clearFocus();  // the field being typed is left first
  // Clearing the focus sends a FocusOut, on which the event filter stores the text and runs
  // ImportadoLeft, so the acceptance works with the finished number.
  const bool ask = model_.AceptarImportado();
  Refresh();
  // Adding a product: the panel is closed whatever the answer.
  if (ask) B_Recalculo021Click();
  // After a "yes" the recalculation has already closed the panel, and this call repeats it. After
  // "no" or "cancel" this is the call that closes it.
  CerrarImportado();
}

void TKelvoCostosForm::B_Recalculo021Click() {
  // Only a field of the panel itself is left here, so that its typed number enters the
  // recalculation.
  if (QWidget* focused = focusWidget(); focused != nullptr && focused->parentWidget() == group_importado_) {
    focused->clearFocus();
  }
  // Any answer but "yes" returns without closing, so the panel stays open when the user pressed
  // the recalculation button.
  if (MessageDlg("Recalcular precios en moneda nacional ", mtConfirmation, mbYes | mbNo | mbCancel) != mrYes) return;
  struct TPainting {
    QWidget* window;
    // The destructor switches painting on again however the method is left. It runs after
    // CerrarImportado, so the recalculated prices and the closed panel appear in a single repaint.
    ~TPainting() { window->setUpdatesEnabled(true); }
  } painting{this};
  setUpdatesEnabled(false);
  try {
    model_.RecalcularImportado();
  } catch (const std::exception&) {
    // The pass ends where it failed; the panel closes as after success.
  }
  CerrarImportado();
}

// --- The composite's parts ---

void TKelvoCostosForm::B_Compuesto020Click() {
  // The cost is kept before the editor opens, because AplicarCostoPartes below works after the
  // parts have changed.
  model_.OldCosto = model_.Number(Own(TCostField::CostoPromedio)).Value;
  TSustitutosForm* parts = PartesCompuesto;
  if (parts == nullptr) {
    OpcionEnConstruccion(kInventorySubsystem);
    return;
  }
  // The editor is an existing window that can work in several modes, so mode, limit, titles and
  // size are set again at each opening.
  parts->_InsideInvModule = InsideInvModule;
  parts->HideCostoPartes = model_.GoHideCostos;
  parts->_ReadOnly = model_.InInfoShow;
  parts->B_Recalcular022->setVisible(!model_.InInfoShow);
  parts->setMaximumWidth(620);
  parts->resize(620, 336);
  parts->setWindowTitle("Partes del compuesto");
  parts->SetTipoOperacion(1);
  parts->MaxSustitutos = kMaxSustitutosLimit;
  auto* titles = parts->HeaderControl1->model();
  titles->setHeaderData(0, Qt::Horizontal, QString("Código"));
  titles->setHeaderData(1, Qt::Horizontal, QString("Descripción"));
  parts->HeaderControl1->resizeSection(1, 250);
  // The result of exec is not used: outside the information mode the parts' total is applied
  // however the editor was closed.
  parts->exec();
  if (model_.InInfoShow) return;
  // The total as the editor shows it, at the amount decimals.
  Act([&] { model_.AplicarCostoPartes(parts->TotalMostrado().RoundTo(Settings().DecimalAllowMto)); });
}

// --- The reference cost ---

void TKelvoCostosForm::B_AjustarClick() {
  costo_referencia_->setModified(false);
  // The reference edit is in neither list of number edits, so Refresh does not write it, and its
  // value reaches the model only through this button.
  Act([&] { model_.AjustarCostoReferencia(costo_referencia_->Value()); });
}
