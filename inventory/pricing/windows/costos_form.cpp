#include "inventory/pricing/windows/costos_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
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
#include "core/price_rounding.h"
#include "core/settings.h"
#include "core/under_construction.h"
#include "core/widgets/kelvo_date_edit.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"

namespace {

constexpr int kRowTop[] = {48, 80, 112, 144, 176};
constexpr int kRowHeight = 32;
constexpr int kInventorySubsystem = 14;
constexpr int kPurchasesSubsystem = 11;

QString Q(const std::string& text) { return QString::fromStdString(text); }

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
  for (int price = 0; price < kPriceLevels; ++price) BuildPriceTab(price);
  // Only named prices keep a tab.
  for (int tab = 0; tab < kPriceLevels; ++tab) {
    const int price = model_.IndexPage[tab];
    if (price >= 0) page_control_->addTab(tabs_[price].Page, Q(SinPuntos(Settings().PreciosInv[price])));
  }
  aceptar_ = new QPushButton("&Aceptar");
  aceptar_->setObjectName("B_Aceptar");
  cancelar_ = new QPushButton("&Cancelar");
  cancelar_->setObjectName("B_Cancelar");
  detalle_ = new QPushButton("&Detalle");
  detalle_->setObjectName("B_Detalle");
  for (QPushButton* button : {aceptar_, cancelar_, detalle_}) button->setAutoDefault(false);
  connect(aceptar_, &QPushButton::clicked, this, &TKelvoCostosForm::Accept);
  connect(cancelar_, &QPushButton::clicked, this, &TKelvoCostosForm::Cancel);
  connect(page_control_, &QTabWidget::currentChanged, this, [this](int page) {
    model_.SetActivePage(page);
    MoveButtons(page);
    Refresh();
  });
  // The tools of the imported-cost panel, the parts and the reference cost.
  int x = 8;
  for (const auto& [name, caption] : {std::pair{"B_Importado", "&Importado"}, std::pair{"B_Partes", "&Partes"},
                                      std::pair{"B_CostoReferencia", "Costo &Referencia"}}) {
    auto* button = new QPushButton(caption, this);
    button->setObjectName(name);
    button->setAutoDefault(false);
    button->setGeometry(x, 432, 120, 26);
    button->setVisible(std::string_view(name) == "B_CostoReferencia");
    connect(button, &QPushButton::clicked, this, [] { OpcionEnConstruccion(kInventorySubsystem); });
    x += 128;
  }
  // The prices that hang on the purchased product: its offers, presentations
  // and the composites that hold it.
  ajustes_ = new QPushButton("A&justes de Precio", this);
  ajustes_->setObjectName("AjustesdePrecio1");
  ajustes_->setAutoDefault(false);
  ajustes_->setGeometry(392, 432, 200, 26);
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
  Refresh();
}

TKelvoCostosForm::~TKelvoCostosForm() = default;

void TKelvoCostosForm::Ofertas1Click(int kind, const QString& caption) {
  if (AjustesDePrecio)
    AjustesDePrecio(kind, caption);
  else
    OpcionEnConstruccion(kPurchasesSubsystem);
}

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
  if (margin) range.SetMinValor(-range.MaxValor());
  edit->SetPorcent(margin || rate ? Ambos : Numero);
  edit->installEventFilter(this);
  edit->OnCut = [this, field](QObject*) { Act([&] { model_.CutOrClear(field); }); };
  edit->OnClear = edit->OnCut;
  edit->OnPaste = [this, field, edit](QObject*) {
    model_.SetText(field, edit->text().toStdString());
    Act([&] { model_.Pasted(field); });
  };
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
  connect(tab.TipoRedondeo, &QComboBox::activated, this, [this](int kind) {
    Act([&] { model_.RoundingChosen(kind); });
  });
  const TKelvoSettings& settings = Settings();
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
    tab.RowEdits[row] = AddNumber(tab.Page, qPrintable(rows[row].name + n), {rows[row].field, price}, 120, 0);
    const bool editable = rows[row].field == TCostField::SinImpuesto || rows[row].field == TCostField::Total;
    tab.RowEdits[row]->setReadOnly(!editable);
    if (!editable) tab.RowEdits[row]->setFocusPolicy(Qt::NoFocus);
  }
}

void TKelvoCostosForm::LayoutRows() {
  const TKelvoSettings& s = Settings();
  const bool any_tax = s.Impuesto1 || s.Impuesto2;
  const bool old_money = DateOf(Date()) < EncodeDate(2008, 1, 1) && model_.InInfoShow;
  int hidden_first = 0;
  for (int price = 0; price < kPriceLevels; ++price) {
    PriceTab& tab = tabs_[price];
    const bool taxes = !model_.HideImpuestos;
    const std::array<bool, 5> visible = {any_tax || model_.FromAjustes, s.Impuesto1 && taxes, s.Impuesto2 && taxes,
                                         true, old_money && s.FactorReconversion <= 0 && !s.SimulandoBsF};
    int row_index = 0;
    for (int row = 0; row < 5; ++row) {
      tab.RowLabels[row]->setVisible(visible[row]);
      tab.RowEdits[row]->setVisible(visible[row]);
      if (!visible[row]) {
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
  if (!first_shown_) {
    first_shown_ = true;
    page_control_->resize(page_control_->width(), page_control_->height() - hidden_first);
    resize(width(), height() - hidden_first);
    for (auto* button :
         findChildren<QPushButton*>(QRegularExpression("^(B_Importado|B_Partes|B_CostoReferencia|AjustesdePrecio1)$"))) {
      button->move(button->x(), page_control_->geometry().bottom() + 6);
    }
  }
}

void TKelvoCostosForm::MoveButtons(int page) {
  QWidget* target = page_control_->widget(page);
  if (target == nullptr) return;
  int x = 330;
  for (QPushButton* button : {aceptar_, cancelar_, detalle_}) {
    button->setParent(target);
    button->setGeometry(x, 16 + 34 + (button == aceptar_ ? 0 : (button == cancelar_ ? 34 : 68)), 150, 28);
    button->show();
  }
}

void TKelvoCostosForm::showEvent(QShowEvent* event) {
  model_.HasShow = false;
  const TKelvoSettings& s = Settings();
  const bool import_visible = model_._Importado && s.ManageMonedas &&
                              !(model_.InsideCompras && model_.NoModifyCostos);
  model_.PrepareShow(import_visible);
  findChild<QPushButton*>("B_Importado")->setVisible(import_visible);
  const bool parts = model_._Compuesto == 2;
  findChild<QPushButton*>("B_Partes")->setVisible(parts);
  ajustes_->setVisible(model_.InsideCompras);
  findChild<TKelvoNumberEdit*>("CostoPromedio")->setReadOnly(parts || model_.InsideCompras);
  group_impuestos_->setVisible(s.Impuesto1 || s.Impuesto2);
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
  for (int tab = 0; tab < page_control_->count(); ++tab) page_control_->setTabVisible(tab, model_.TabVisible[tab]);
  LayoutRows();
  Refresh();
  TEForm::showEvent(event);
  model_.HasShow = true;
  if (model_.InsideCompras) {
    findChild<QWidget*>("CostoPromedio")->setFocus();
  } else if (!model_.InInfoShow) {
    findChild<QWidget*>("CostoAnterior")->setFocus();
  }
}

void TKelvoCostosForm::Refresh() {
  refreshing_ = true;
  for (const auto& [edit, field] : numbers_) {
    const QString text = Q(model_.Number(field).Text);
    if (edit->text() != text && !(edit->hasFocus() && !edit->isReadOnly() && edit->isModified())) edit->setText(text);
  }
  for (int price = 0; price < kPriceLevels; ++price) {
    tabs_[price].TipoRedondeo->setCurrentIndex(model_.TipoRedondeo(price));
    tabs_[price].LabelPorcentUt->setText(Q(model_.MarginLabel(price)));
  }
  for (int cost = 0; cost < 4; ++cost) cost_labels_[cost]->setText(Q(model_.CostLabel(cost)));
  for (int tax = 0; tax < 2; ++tax) exempt_[tax]->setChecked(model_.CheckExcento(tax));
  percibido_->setChecked(model_.CheckPercibido());
  if (lote_->text().toStdString() != model_.EditLote()) lote_->setText(Q(model_.EditLote()));
  if (vencimiento_->text().toStdString() != model_.EditVencimiento()) vencimiento_->setText(Q(model_.EditVencimiento()));
  refreshing_ = false;
}

template <typename Operation>
void TKelvoCostosForm::Act(Operation operation) {
  if (refreshing_) return;
  operation();
  Refresh();
}

bool TKelvoCostosForm::eventFilter(QObject* watched, QEvent* event) {
  auto* edit = qobject_cast<TKelvoNumberEdit*>(watched);
  if (edit != nullptr && (event->type() == QEvent::KeyPress || event->type() == QEvent::FocusOut)) {
    for (const auto& [control, field] : numbers_) {
      if (control != edit || edit->isReadOnly()) continue;
      if (event->type() == QEvent::FocusOut) {
        model_.SetText(field, edit->text().toStdString());
        edit->setModified(false);
        Act([&] { model_.FieldLeft(field); });
        break;
      }
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Delete) {
        Act([&] { model_.DeleteKey(field); });
      } else if (!key->text().isEmpty() && (key->text()[0].isPrint() || key->key() == Qt::Key_Backspace) &&
                 !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        edit->setModified(true);
        Act([&] { model_.KeyPress(field); });
      }
      break;
    }
  }
  return TEForm::eventFilter(watched, event);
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

void TKelvoCostosForm::Cancel() {
  model_.Cancel();
  done(mrOk);
}

void TKelvoCostosForm::done(int result) {
  if (const auto message = model_.CloseCheck()) {
    MessageDlg(message->Text, message->Type, mbOK);
    return;
  }
  TEForm::done(result);
}
