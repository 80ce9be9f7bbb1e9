// TKelvoTotalComprasForm: construction, show, amounts, dates, choices and
// acceptance. The layout and its configuration copy are in
// kelvo_total_compras_config.cpp.
#include "documents/purchases/kelvo_total_compras_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/menu_tables.h"
#include "core/pascal_format.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "core/shell/window_factory.h"
#include "core/widgets/kelvo_date_edit.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "core/widgets/memo_kelvo.h"
#include "documents/framework/cost_centre_choice.h"
#include "documents/framework/kelvo_main_transacciones.h"
#include "documents/framework/totales_rules.h"
#include "documents/framework/totals_storage.h"
#include "engine/dataset/nuxtor_table.h"
#include "printing/windows/select_printer.h"
#include "printing/report/printer_catalogue.h"

namespace {

// The content is 500 wide, the scroll box 20 wider and the window 24 wider. kBesideLeft is the
// second column, for what stands to the right of an amount.
constexpr int kContentWidth = 500;
constexpr int kLabelLeft = 8;
constexpr int kBesideLeft = 305;

}  // namespace

// Calc and RegTotal are references bound in the initializer list, so the calculator has to exist
// before the body runs. calc_ then takes ownership of that same object, and the references stay
// valid until calc_ lets it go.
TKelvoTotalComprasForm::TKelvoTotalComprasForm(TKelvoDataModules* modules, QWidget* parent,
                                               std::unique_ptr<PurchaseTotalsCalculator> calc)
    : TEForm(parent),
      Calc(calc ? *calc : *new PurchaseTotalsCalculator),
      RegTotal(Calc.Reg),
      modules_(modules) {
  // The calculator is owned whichever way it came.
  calc_.reset(calc ? calc.release() : &Calc);
  // The modules may be null: the window is still built, and the methods that read tables return
  // early.
  setObjectName("KelvoTotalComprasForm");
  const TKelvoSettings& s = Settings();
  if (modules_ != nullptr)
    Calc.EscalaIVA = [this](Currency base, TDateTime date) {
      // The scale is asked through doubles, so the amount is converted on the way in and again on
      // the way out.
      return Currency::FromDouble(modules_->SistemaFiles.GetValueDescuentoIVA(true, 1, base.ToDouble(), date));
    };
  BuildControls();
  BuildButtons();
  // FormCreate: the scroll box at the top; a content taller than the
  // screen allows keeps the window at 93 % of the screen.
  const int screen_height = QApplication::primaryScreen() != nullptr
                                ? QApplication::primaryScreen()->availableGeometry().height()
                                : 768;
  // The window is built 560 high. On a screen with 600 pixels available the limit is 600 * 93 /
  // 100 = 558, so it shrinks to 558; on one with 768 the limit is 714 and nothing changes.
  if (content_->height() > BackScroll->height() && height() > screen_height * 93 / 100) {
    resize(width(), screen_height * 93 / 100);
    BackScroll->resize(BackScroll->width(), height() - contentsMargins().top() - B_Aceptar001->height() -
                                                fcStatusBar1->height() - 20);
  }
  PlaceButtons();
  (void)s;
}

TKelvoTotalComprasForm::~TKelvoTotalComprasForm() {
  // Fields losing the focus while the window goes must not reach it.
  for (QObject* child : findChildren<QObject*>()) QObject::disconnect(child, nullptr, this, nullptr);
}

void TKelvoTotalComprasForm::AddField(QWidget* field, int tab, int tag, const QString& caption, int top, int left,
                                      int width, int height) {
  // Registers a field under its tab position and makes its label and shadow. The object name must
  // be set beforehand, because both companions take their names from it and are later found by
  // them. A second field on the same tab would replace the first in the map.
  field->setParent(content_);
  field->setGeometry(left, top, width, height);
  SetComponentTag(field, tag);
  // Sends the field's focus and key events to FormEventFilter, where leaving an amount or a date
  // starts the recalculation.
  field->installEventFilter(this);
  fields_[tab] = field;
  if (!caption.isEmpty()) {
    auto* label = new QLabel(caption, content_);
    label->setObjectName("L" + field->objectName());
    // In the first column the label stands at 8 and is 134 wide; elsewhere it starts 95 pixels
    // left of the field, so a field at 305 would have it at 210.
    label->setGeometry(left == FixLeft ? kLabelLeft : left - 95, top + 3, left == FixLeft ? 134 : 90, 17);
    label->setBuddy(field);
  }
  // Boxes and buttons cast no shadow.
  if (qobject_cast<QCheckBox*>(field) != nullptr || qobject_cast<QPushButton*>(field) != nullptr) return;
  auto* shadow = new QFrame(content_);
  shadow->setObjectName("S" + field->objectName());
  shadow->setFrameShape(QFrame::NoFrame);
  shadow->setStyleSheet("background-color: #a0a0a0;");
  // Same size as the field, 5 pixels right and down, and stacked under it so that only the edge
  // shows.
  shadow->setGeometry(left + 5, top + 5, width, height);
  shadow->stackUnder(field);
  shadow->setVisible(Settings().ShowShadow);
}

void TKelvoTotalComprasForm::BuildControls() {
  const TKelvoSettings& s = Settings();
  resize(kContentWidth + 24, 560);
  Label_Config = new QLabel(
      "Seleccione el campo y presione el botón derecho de su mouse para activar o desactivar", this);
  Label_Config->setObjectName("Label_Config");
  Label_Config->setWordWrap(true);
  Label_Config->setVisible(false);
  BackScroll = new QScrollArea(this);
  BackScroll->setObjectName("BackScroll");
  BackScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  BackScroll->setFrameShape(QFrame::NoFrame);
  // The content keeps the size given by resize; VisibleComponent sets its height from the rows
  // that are left.
  BackScroll->setWidgetResizable(false);
  BackScroll->setFocusPolicy(Qt::StrongFocus);
  BackScroll->installEventFilter(this);
  content_ = new QWidget;
  content_->setObjectName("BackScrollContent");

  int top = 8;
  // Hands out the top of the next row and moves on by its height plus 10: rows of 21 fall at 8,
  // 39, 70 and so on.
  auto next = [&top](int height) {
    const int at = top;
    top += height + 10;
    return at;
  };
  // Makes an amount editor with the decimals of the settings and the same limit on both sides of
  // zero. With `percent` it takes either a percentage or an amount; Push may later lower or raise
  // the maximum.
  auto number = [this](const char* name, bool percent, bool read_only) {
    auto* edit = new TKelvoNumberEdit;
    edit->setObjectName(name);
    edit->KelvoNumberObject().SetDecimales(Settings().DecimalAllowMto);
    edit->KelvoNumberObject().SetMaxValor(Currency::Parse("9999999999999.99"));
    edit->KelvoNumberObject().SetMinValor(-Currency::Parse("9999999999999.99"));
    edit->SetPorcent(percent ? Ambos : Numero);
    edit->setReadOnly(read_only);
    return edit;
  };
  // Made hidden; Push fills it and shows it when the calculator has something to tell.
  auto detalle = [this](const char* name, int top_at) {
    auto* label = new QLabel("0.00%", content_);
    label->setObjectName(name);
    label->setGeometry(kBesideLeft, top_at + 3, 150, 17);
    label->setVisible(false);
    return label;
  };
  auto line = [](const char* name, int max) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    // A maximum of 0 means no limit of its own.
    if (max > 0) edit->setMaxLength(max);
    return edit;
  };
  auto date = [](const char* name) {
    auto* edit = new TKelvoDateEdit;
    edit->setObjectName(name);
    return edit;
  };

  int at = next(21);
  Edit_Bruto = number("Edit_Bruto", false, false);
  AddField(Edit_Bruto, 0, kTagCampo, "Total Bruto :", at, FixLeft, 150, 21);
  at = next(21);
  Edit_Descuento1 = number("Edit_Descuento1", true, false);
  Edit_Descuento1->setToolTip("Indique descuento (% o Moneda)");
  AddField(Edit_Descuento1, 1, kTagCampo, "Descuento 1 :", at, FixLeft, 150, 21);
  DetalleDescuento1 = detalle("DetalleDescuento1", at);
  at = next(21);
  Edit_Descuento2 = number("Edit_Descuento2", true, false);
  Edit_Descuento2->setToolTip("Indique descuento (% o Moneda)");
  AddField(Edit_Descuento2, 2, kTagCampo, "Descuento 2 :", at, FixLeft, 150, 21);
  DetalleDescuento2 = detalle("DetalleDescuento2", at);
  at = next(21);
  Edit_Flete = number("Edit_Flete", true, false);
  Edit_Flete->setToolTip("Indique flete (% o moneda)");
  AddField(Edit_Flete, 3, kTagCampo, Q(s.NameFleteCompra) + " :", at, FixLeft, 150, 21);
  DetalleFlete = detalle("DetalleFlete", at);
  at = next(21);
  Edit_BaseImponible = number("Edit_BaseImponible", false, false);
  Edit_BaseImponible->setToolTip("Indique base imponible");
  AddField(Edit_BaseImponible, 4, kTagCampo, "Base Imponible :", at, FixLeft, 150, 21);
  CheckDescuento = new QCheckBox("Descuento de I.V.A.");
  CheckDescuento->setObjectName("CheckDescuento");
  // Shares the row of the taxable base, 2 pixels lower, and has no caption of its own. It starts
  // hidden; FormShow shows it only when the base is visible and the date qualifies.
  AddField(CheckDescuento, 21, kTagAnexo, QString(), at + 2, kBesideLeft, 150, 17);
  CheckDescuento->setVisible(false);
  at = next(21);
  Edit_Impuesto1 = number("Edit_Impuesto1", true, false);
  AddField(Edit_Impuesto1, 5, kTagCampo, Q(s.TituloImpuesto1) + " :", at, FixLeft, 150, 21);
  DetalleImp1 = detalle("DetalleImp1", at);
  at = next(21);
  Edit_Impuesto2 = number("Edit_Impuesto2", true, false);
  AddField(Edit_Impuesto2, 6, kTagCampo, Q(s.TituloImpuesto2) + " :", at, FixLeft, 150, 21);
  DetalleImp2 = detalle("DetalleImp2", at);
  at = next(21);
  Edit_TotalNeto = number("Edit_TotalNeto", false, true);
  AddField(Edit_TotalNeto, 7, kTagAnexo, "Total Neto :", at, FixLeft, 150, 21);
  Edit_TotalNeto->setFocusPolicy(Qt::ClickFocus);  // shown, never a stop of the clerk's Tab
  at = next(21);
  ComboOperacion = new QComboBox;
  ComboOperacion->setObjectName("ComboOperacion");
  ComboOperacion->setEditable(true);
  // Qt must not add typed text to the list by itself: ComboOperacionCloseUp does that, after the
  // classification has been stored and given a code.
  ComboOperacion->setInsertPolicy(QComboBox::NoInsert);
  ComboOperacion->setToolTip("Seleccione clasificación ");
  AddField(ComboOperacion, 8, kTagCampo, Q(s.NameClasificacion) + " :", at, FixLeft, 220, 21);
  at = next(21);
  Edit_FEmision = date("Edit_FEmision");
  AddField(Edit_FEmision, 9, kTagCampo, "Fecha Emisión :", at, FixLeft, 110, 21);
  at = next(21);
  EditLibro = date("EditLibro");
  EditLibro->setToolTip("Indique fecha de inclusión para el libro de compras");
  AddField(EditLibro, 10, kTagCampo, "Fecha Libro:", at, FixLeft, 110, 21);
  at = next(21);
  Edit_FVencimiento = date("Edit_FVencimiento");
  AddField(Edit_FVencimiento, 11, kTagCampo, "Fecha Vencimiento :", at, FixLeft, 110, 21);
  // Made by hand because the caption needs 130 pixels, more than the 90 AddField gives a label in
  // the second column.
  Label_DiasVencimiento = new QLabel("Días de Vencimiento :", content_);
  Label_DiasVencimiento->setObjectName("Label_DiasVencimiento");
  Label_DiasVencimiento->setGeometry(265, at + 3, 130, 17);
  Edit_DiasVencimiento = new QSpinBox;
  Edit_DiasVencimiento->setObjectName("Edit_DiasVencimiento");
  Edit_DiasVencimiento->setRange(0, 9999);
  AddField(Edit_DiasVencimiento, 12, kTagAnexo, QString(), at, 400, 60, 21);
  // AddField has just made this shadow under its usual name. It is renamed here, and
  // VisibleComponent and Redesign move it as a companion.
  Shape_DVencimiento = content_->findChild<QFrame*>("SEdit_DiasVencimiento");
  Shape_DVencimiento->setObjectName("Shape_DVencimiento");
  at = next(21);
  Edit_Condiciones = line("Edit_Condiciones", 0);
  Edit_Condiciones->setText("Crédito");
  AddField(Edit_Condiciones, 13, kTagCampo, "Condiciones de Pago :", at, FixLeft, 280, 21);
  at = next(21);
  Edit_Contacto = line("Edit_Contacto", 0);
  std::string suppliers = MenuCaption("Menu_Proveedores");
  while (!suppliers.empty() && suppliers.back() == ' ') suppliers.pop_back();
  AddField(Edit_Contacto, 14, kTagCampo, Q(suppliers) + " : ", at, FixLeft, 280, 21);
  at = next(21);
  Edit_Telefono = line("Edit_Telefono", 0);
  AddField(Edit_Telefono, 15, kTagCampo, "Teléfono contacto :", at, FixLeft, 280, 21);
  at = next(45);
  Memo_Despacho = new TMemoKelvo;
  Memo_Despacho->setObjectName("Memo_Despacho");
  AddField(Memo_Despacho, 16, kTagCampo, "Dirección Despacho :", at, FixLeft, 280, 45);
  at = next(21);
  Combo_NameFormato = new QComboBox;
  Combo_NameFormato->setObjectName("Combo_NameFormato");
  AddField(Combo_NameFormato, 17, kTagCampo, "Formato de Impresión :", at, FixLeft, 220, 21);
  at = next(60);
  MemoDetalle = new TMemoKelvo;
  MemoDetalle->setObjectName("MemoDetalle");
  AddField(MemoDetalle, 18, kTagCampo, "Detalle o Comentario:", at, FixLeft, 280, 60);
  at = next(21);
  Edit_CentroDeCosto = line("Edit_CentroDeCosto", 0);
  // The code comes from the chooser button or from a stored document, never from typing; Backspace
  // clears it in FormEventFilter.
  Edit_CentroDeCosto->setReadOnly(true);
  AddField(Edit_CentroDeCosto, 20, kTagCentroCosto, "Centro de Costo :", at, FixLeft, 150, 21);
  // Placed without AddField, so it gets no label, shadow or event filter. Tab 19 puts it just
  // before the cost centre field at 20.
  BInfoCentro_006 = new QPushButton("...", content_);
  BInfoCentro_006->setObjectName("BInfoCentro_006");
  BInfoCentro_006->setAutoDefault(false);
  BInfoCentro_006->setGeometry(FixLeft + 155, at, 30, 21);
  SetComponentTag(BInfoCentro_006, 2);
  fields_[19] = BInfoCentro_006;

  // `top` now stands below the last row, at 660, which is more than the 420 of the scroll box;
  // hence the scrolling.
  content_->resize(kContentWidth, top);
  BackScroll->setWidget(content_);
  BackScroll->setGeometry(0, contentsMargins().top(), kContentWidth + 20, 420);
  // Tab order: the tab positions.
  QWidget* previous = nullptr;
  // The map runs in tab order, so each field is chained to the one before it, whatever order they
  // were created in.
  for (const auto& [tab, field] : fields_) {
    if (previous != nullptr) setTabOrder(previous, field);
    previous = field;
  }

  // `clicked` comes from the user alone; a setChecked in code does not start a recalculation.
  connect(CheckDescuento, &QCheckBox::clicked, this, [this] { CheckDescuentoClick(); });
  // valueChanged also fires when code sets the value, which is why Push blocks the signals of this
  // box.
  connect(Edit_DiasVencimiento, &QSpinBox::valueChanged, this, [this] { Edit_DiasVencimientoChange(); });
  connect(ComboOperacion, &QComboBox::activated, this, [this] { ComboOperacionCloseUp(); });
  // Leaving the editor or pressing Enter counts as choosing, so a classification typed by hand is
  // handled like one picked from the list.
  connect(ComboOperacion->lineEdit(), &QLineEdit::editingFinished, this, [this] { ComboOperacionCloseUp(); });
  // Also fires while FillFormatos fills the list, so FormatoNameSource follows the combo at that
  // time too.
  connect(Combo_NameFormato, &QComboBox::currentTextChanged, this,
          [this](const QString& name) { FormatoNameSource = name.toStdString(); });
  connect(BInfoCentro_006, &QPushButton::clicked, this, [this] { BInfoCentro_006Click(); });

  // The field menu of the configuration copy.
  MenuConfigForma = new QMenu(this);
  MenuConfigForma->setObjectName("MenuConfigForma");
  Incluir1 = MenuConfigForma->addAction("&Incluir");
  Ocultar1 = MenuConfigForma->addAction("&Ocultar");
  for (QAction* a : {Incluir1, Ocultar1}) a->setCheckable(true);
  MenuConfigForma->addSeparator();
  Nomodificable1 = MenuConfigForma->addAction("&No modificable");
  Nomodificable1->setCheckable(true);
  MenuConfigForma->addSeparator();
  Restablecer1 = MenuConfigForma->addAction("&Restablecer valores defecto");
  // The three items share one slot, which tells them apart by the action passed.
  for (QAction* a : {Incluir1, Ocultar1, Restablecer1})
    connect(a, &QAction::triggered, this, [this, a] { Ocultar1Click(a); });
  connect(Nomodificable1, &QAction::triggered, this, [this] { Nomodificable1Click(); });
}

void TKelvoTotalComprasForm::BuildButtons() {
  auto button = [this](const char* caption, const char* name, int tag) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    // Keeps Enter in a field from pressing the button.
    b->setAutoDefault(false);
    b->resize(90, 25);
    SetComponentTag(b, tag);
    return b;
  };
  ShapeDivisor = new QFrame(this);
  ShapeDivisor->setObjectName("ShapeDivisor");
  ShapeDivisor->setFrameShape(QFrame::HLine);
  B_Aceptar001 = button("&Aceptar", "B_Aceptar001", 1);
  B_Cancelar002 = button("&Cancelar", "B_Cancelar002", 0);
  B_Preliminar006 = button("&Preliminar", "B_Preliminar006", 2);
  B_ConfigPrinter004 = button("&Impresoras", "B_ConfigPrinter004", 0);
  B_Next015 = button("&Siguiente", "B_Next015", 0);
  for (QPushButton* b : {B_Preliminar006, B_ConfigPrinter004, B_Next015}) b->setVisible(false);
  fcStatusBar1 = new QStatusBar(this);
  fcStatusBar1->setObjectName("fcStatusBar1");
  fcStatusBar1->setSizeGripEnabled(false);
  // Sized now because the constructor and PlaceButtons count its height.
  fcStatusBar1->resize(width(), 20);
  PanelHint = fcStatusBar1;
  // In the configuration copy the button saves the layout and closes only if the write succeeded;
  // otherwise it accepts the document with tag 1.
  connect(B_Aceptar001, &QPushButton::clicked, this, [this] {
    if (ConfigForm) {
      if (GrabarConfiguracion(false)) done(mrOk);
      return;
    }
    B_Aceptar001Click(1);
  });
  connect(B_Preliminar006, &QPushButton::clicked, this, [this] { B_Preliminar006Click(); });
  connect(B_Cancelar002, &QPushButton::clicked, this, [this] { B_Cancelar002Click(); });
  connect(B_ConfigPrinter004, &QPushButton::clicked, this, [this] { B_ConfigPrinter004Click(); });
}

void TKelvoTotalComprasForm::PlaceButtons() {
  // Everything hangs from the bottom of BackScroll. With the box at 0 and 420 high, the divider is
  // at 421, the buttons at 431 and the window becomes 431 + 25 + 10 + 20 = 486 high. Call it again
  // after moving or resizing the box.
  const int divider_top = BackScroll->y() + BackScroll->height() + 1;
  ShapeDivisor->setGeometry(4, divider_top, width() - 8, 2);
  const int buttons_top = divider_top + 10;
  // Centred: Aceptar, Cancelar and, when shown, Preliminar, 5 pixels apart.
  const int preliminar = B_Preliminar006->isVisibleTo(this) ? B_Preliminar006->width() + 5 : 0;
  // With a width of 524, two buttons of 90 start at (524 - 180 - 5) / 2 = 169; with Preliminar, 95
  // more are taken and they start at 122. isVisibleTo is used so that this also holds before the
  // window itself is shown.
  const int left = (width() - B_Aceptar001->width() - B_Cancelar002->width() - preliminar - 5) / 2;
  B_Aceptar001->move(left, buttons_top);
  // Shares the place of Aceptar, just as the printers button shares that of Preliminar, so one of
  // each pair should be visible at a time.
  B_Next015->move(left, buttons_top);
  B_Cancelar002->move(left + B_Aceptar001->width() + 5, buttons_top);
  B_Preliminar006->move(B_Cancelar002->x() + B_Cancelar002->width() + 5, buttons_top);
  B_ConfigPrinter004->move(B_Preliminar006->x(), buttons_top);
  const int client = buttons_top + B_Aceptar001->height() + 10 + fcStatusBar1->height();
  // Skips a resize that would change nothing.
  if (height() != client) resize(width(), client);
  fcStatusBar1->setGeometry(0, height() - fcStatusBar1->height(), width(), fcStatusBar1->height());
}

// ---- Show.

void TKelvoTotalComprasForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  // The preparation runs on the first show only. The flag is raised before the call, so a show
  // event arriving meanwhile does not start it again. ConfigurarVentana calls FormShow directly.
  if (!shown_once_) {
    shown_once_ = true;
    FormShow();
  }
}

void TKelvoTotalComprasForm::FormShow() {
  // The order matters: layout first, then default values, then a stored document or the default
  // comment, then the calculation, and last the result written back to the fields.
  OkTotal = false;
  B_ConfigPrinter004->setEnabled(Dialog_Printer);
  FirstControl = Edit_Bruto;
  LastControl = MemoDetalle;
  if (!HideForm) {
    InPanel = false;
    BackScroll->verticalScrollBar()->setValue(0);
    if (!ConfigForm) {
      VisibleComponent();
      // Fills the lists as well, so that the reload below can find a stored classification in its
      // combo.
      InitFields();
      if (RebuildMontoCancelados)
        ReloadMontosFromFile();
      else if (MemoDetalle->isVisibleTo(this))
        LoadDetalleFromFile();
      // Brings what the reload put into the editors to the calculator before the first
      // computation.
      Pull();
      Calc.FirstCompute();
      ActiveExtras();
      // "Descuento de I.V.A." two pixels below the base, when the scale gives points.
      CheckDescuento->move(CheckDescuento->x(), Edit_BaseImponible->y() + 2);
      CheckDescuento->setVisible(Edit_BaseImponible->isVisibleTo(this) && Calc.OkFechaDescuentoIVA());
      // Until here the computed amounts exist only in the calculator.
      Push();
    }
  }
  // The window under a configuration copy stays shown: hiding a window
  // that runs modally would end it.
  HideForm = false;
  // When the cost centre button is shown it is the last stop, below the comment, so PageDown has
  // to end there.
  if (BInfoCentro_006->isVisibleTo(this)) LastControl = BInfoCentro_006;
  // Must come before PlaceButtons, which leaves room for Preliminar only when it is visible.
  B_Preliminar006->setVisible(ActivePreliminar && !ConfigForm);
  PlaceButtons();
  ImprimirPreliminar = false;
  if (!ConfigForm && FirstControl != nullptr) FirstControl->setFocus();
}

void TKelvoTotalComprasForm::InitFields() {
  const TKelvoSettings& s = Settings();
  TDateTime today = 0;
  // An unreadable system date becomes 0, which Push shows as an empty date field.
  if (!TryStrToDate(s.FechaSistema, today)) today = 0;
  Calc.Fechas.FEmision = today;
  Calc.Fechas.Dias = Edit_DiasVencimiento->value();
  // Without an emission date there is no due date either; otherwise it is the emission date plus
  // the days, so 30 days fall 30 days later.
  Calc.Fechas.FVencimiento = today != 0 ? today + Calc.Fechas.Dias : 0;
  Edit_Contacto->setText(Q(RegTotal.T_NameProveedor));
  Edit_Telefono->setText(Q(RegTotal.T_TelefonoProveedor));
  // Appended, so text already in the memo is kept above the address.
  if (!RegTotal.T_DireccionDespacho.empty()) Memo_Despacho->appendPlainText(Q(RegTotal.T_DireccionDespacho));
  if (auto* l = findChild<QLabel*>("LEdit_Impuesto1")) l->setText(Q(s.TituloImpuesto1) + " :");
  if (auto* l = findChild<QLabel*>("LEdit_Impuesto2")) l->setText(Q(s.TituloImpuesto2) + " :");
  // Pull does not read the dates, so those set above survive until Push writes them to the
  // editors.
  Pull();
  Calc.InitFields();
  Push();
  FillClasificaciones();
  FillFormatos();
}

void TKelvoTotalComprasForm::FillFormatos() {
  Combo_NameFormato->clear();
  // A hidden combo or a missing list leaves it empty and disabled.
  if (!Combo_NameFormato->isVisibleTo(this) || ListaSourcePrint == nullptr) {
    Combo_NameFormato->setEnabled(false);
    return;
  }
  // Remembers whether the layout allowed the field, so that filling it does not enable one set as
  // not modifiable.
  const bool enabled = Combo_NameFormato->isEnabled();
  // Copied before the items go in: the first one added becomes the current item, and its signal
  // overwrites FormatoNameSource.
  const std::string chosen = FormatoNameSource;
  int selected = -1;
  for (const auto& entry : *ListaSourcePrint) {
    // Null entries and formats that are not principal ones are not offered.
    if (!entry || !entry->DataFile.EsUnFormatoPrincipal) continue;
    Combo_NameFormato->addItem(Q(entry->DataFile.NameReport.str()));
    if (entry->DataFile.NameReport.str() == chosen) selected = Combo_NameFormato->count() - 1;
  }
  Combo_NameFormato->setEnabled(enabled && Combo_NameFormato->count() > 0);
  // When the earlier format is not in the list, the first one is taken.
  if (Combo_NameFormato->count() > 0) Combo_NameFormato->setCurrentIndex(selected >= 0 ? selected : 0);
}

void TKelvoTotalComprasForm::FillClasificaciones() {
  ComboOperacion->clear();
  if (modules_ == nullptr) return;
  nuxtor::TNUXTORTable& t = modules_->ClientesFiles.FCL_CLASIFICA;
  // A table that is not open leaves the list empty, without a message.
  if (!t.Active()) return;
  try {
    // The loop moves the table's cursor, and the guard is there for the state of the table, which
    // other windows may share.
    TTableStateGuard guard(t);
    t.Refresh();
    for (t.First(); !t.Eof(); t.Next())
      ComboOperacion->addItem(Q(t.FieldByName("FCL_NOMBRE")->AsString()), Q(t.FieldByName("FCL_CODIGO")->AsString()));
  } catch (const std::exception&) {
    // A failure halfway gives an empty list rather than part of one.
    ComboOperacion->clear();
  }
  // Qt makes the first item current when it is added; -1 takes that away, so nothing counts as
  // chosen yet.
  ComboOperacion->setCurrentIndex(-1);
}

void TKelvoTotalComprasForm::ComboOperacionDropDown() {
  if (ConfigForm) return;
  const QString before = ComboOperacion->currentText();
  FillClasificaciones();
  // The choice is found again by its text, because refilling may have changed the positions. Text
  // no longer in the list gives -1, no choice.
  ComboOperacion->setCurrentIndex(ComboOperacion->findText(before));
}

void TKelvoTotalComprasForm::ComboOperacionCloseUp() {
  if (ConfigForm || modules_ == nullptr) return;
  const QString typed = ComboOperacion->currentText().trimmed();
  if (typed.isEmpty()) return;
  // findText compares whole texts and minds the case, so "varios" typed where the list has
  // "Varios" is treated as new.
  int at = ComboOperacion->findText(typed);
  if (at < 0) {
    // Typed and not in the list: a new classification.
    nuxtor::TNUXTORTable& t = modules_->ClientesFiles.FCL_CLASIFICA;
    if (!t.Active()) return;
    const std::optional<int32_t> code = NuevaClasificacion(t, typed.toStdString());
    // Without a code nothing was added, and the earlier choice stands.
    if (!code) return;
    FillClasificaciones();
    // Looked up by code, stored as text in the item data, since the refilled list may be in
    // another order.
    at = ComboOperacion->findData(QString::number(*code));
  }
  if (at < 0) return;
  ComboOperacion->setCurrentIndex(at);
  ClasifyCode = ComboOperacion->itemData(at).toString().toInt();
}

// ---- Amounts.

void TKelvoTotalComprasForm::Pull() {
  // Carries the editors into the calculator. Pull, one calculation and Push form the pattern of
  // the amount handlers; without the Pull the calculator would work with old figures.
  auto take = [this](TKelvoNumberEdit* edit, TPurchaseEdit& e) {
    // The configuration copy counts the amounts as visible whatever the layout says.
    e.Visible = edit->isVisibleTo(this) || ConfigForm;
    e.ReadOnly = !edit->isEnabled() || edit->isReadOnly();
    // A hidden or empty editor gives nothing, and the calculator keeps the value it had.
    if (e.Visible && !edit->text().isEmpty()) PurchaseTotalsCalculator::Type(e, edit->text().toStdString());
  };
  for (auto [edit, e] : {std::pair{Edit_Bruto, &Calc.Edit_Bruto}, {Edit_Descuento1, &Calc.Edit_Descuento1},
                         {Edit_Descuento2, &Calc.Edit_Descuento2}, {Edit_Flete, &Calc.Edit_Flete},
                         {Edit_BaseImponible, &Calc.Edit_BaseImponible}, {Edit_Impuesto1, &Calc.Edit_Impuesto1},
                         {Edit_Impuesto2, &Calc.Edit_Impuesto2}, {Edit_TotalNeto, &Calc.Edit_TotalNeto}})
    take(edit, *e);
  Calc.CheckDescuento = CheckDescuento->isChecked();
  Calc.CheckDescuentoHint = CheckDescuento->toolTip().toStdString();
}

void TKelvoTotalComprasForm::Push() {
  auto put = [](TKelvoNumberEdit* edit, const TPurchaseEdit& e, QLabel* label) {
    // A maximum of zero means the calculator set none, and the editor's own stays.
    if (e.MaxValor > Currency()) edit->KelvoNumberObject().SetMaxValor(e.MaxValor);
    if (e.IsPercent()) {
      // Text that is already equal is not set again, which would move the cursor.
      if (edit->text().toStdString() != e.Text) edit->setText(Q(e.Text));
    } else {
      edit->SetInitText(e.Value);
      // An amount that was a percentage before may still carry the sign; it is taken off so that
      // the next Pull does not read it as a percentage.
      if (edit->text().contains('%')) edit->setText(edit->text().remove('%'));
    }
    if (label != nullptr) {
      label->setText(Q(e.Label));
      // A detail label never shows beside a hidden field.
      label->setVisible(e.LabelVisible && e.Visible);
    }
  };
  put(Edit_Bruto, Calc.Edit_Bruto, nullptr);
  put(Edit_Descuento1, Calc.Edit_Descuento1, DetalleDescuento1);
  put(Edit_Descuento2, Calc.Edit_Descuento2, DetalleDescuento2);
  put(Edit_Flete, Calc.Edit_Flete, DetalleFlete);
  put(Edit_BaseImponible, Calc.Edit_BaseImponible, nullptr);
  put(Edit_Impuesto1, Calc.Edit_Impuesto1, DetalleImp1);
  put(Edit_Impuesto2, Calc.Edit_Impuesto2, DetalleImp2);
  put(Edit_TotalNeto, Calc.Edit_TotalNeto, nullptr);
  CheckDescuento->setToolTip(Q(Calc.CheckDescuentoHint));
  const TPurchaseDates& d = Calc.Fechas;
  auto date = [](TKelvoDateEdit* edit, TDateTime value) {
    // Zero stands for no date and gives an empty field.
    if (value == 0) edit->clear(); else edit->SetDate(value);
  };
  // Without the block, setValue below would call Edit_DiasVencimientoChange, which calls Push
  // again. It holds until the end of the method.
  const QSignalBlocker block(Edit_DiasVencimiento);
  date(Edit_FEmision, d.FEmision);
  date(Edit_FVencimiento, d.FVencimiento);
  date(EditLibro, d.Libro);
  Edit_DiasVencimiento->setValue(d.Dias);
}

void TKelvoTotalComprasForm::Edit_BrutoExit(TKelvoNumberEdit* edit) {
  if (ConfigForm) return;
  Pull();
  // The calculator tells the fields apart by object name, so a renamed editor would no longer
  // match.
  Calc.EditExit(edit->objectName().toStdString());
  Push();
}

void TKelvoTotalComprasForm::CheckDescuentoClick() {
  if (ConfigForm) return;
  Pull();
  Calc.CheckDescuentoClick();
  Push();
}

// ---- Dates.

void TKelvoTotalComprasForm::Edit_FEmisionExit(TKelvoDateEdit* edit) {
  if (ConfigForm) return;
  auto read = [](TKelvoDateEdit* e) {
    TDateTime value = 0;
    // A blank or unreadable date gives 0.
    return e->text().trimmed().isEmpty() || !e->Date(value) ? TDateTime(0) : value;
  };
  // A date that cannot be read leaves the fields as they are.
  TDateTime probe = 0;
  // Only the field being left can stop the calculation; left blank, it goes on as 0.
  if (!edit->text().trimmed().isEmpty() && !edit->Date(probe)) return;
  // All three dates are read again, because the user may have changed more than the one being
  // left.
  Calc.Fechas.FEmision = read(Edit_FEmision);
  Calc.Fechas.FVencimiento = read(Edit_FVencimiento);
  Calc.Fechas.Libro = read(EditLibro);
  if (edit == Edit_FEmision)
    Calc.FEmisionExit();
  else
    Calc.FVencimientoExit(edit == EditLibro);
  Push();
}

void TKelvoTotalComprasForm::Edit_DiasVencimientoChange() {
  if (ConfigForm) return;
  TDateTime emision = 0;
  // The days count from the emission date, so without a readable one nothing is recalculated.
  if (!Edit_FEmision->Date(emision)) return;
  Calc.Fechas.FEmision = emision;
  Calc.DiasVencimientoChange(Edit_DiasVencimiento->value());
  Push();
}

// ---- Cost centre, printers, preliminary print.

void TKelvoTotalComprasForm::BInfoCentro_006Click() {
  if (ConfigForm || modules_ == nullptr) return;
  // No code means the chooser gave no choice, and the field keeps its content. The focus goes to
  // Aceptar either way.
  const std::optional<std::string> code = ChooseCentroDeCosto(this, *modules_, [this](int n) { UsersMessage(n); });
  if (code) Edit_CentroDeCosto->setText(Q(*code));
  B_Aceptar001->setFocus();
}

void TKelvoTotalComprasForm::B_ConfigPrinter004Click() {
  if (StandarDialog_Print) {
    QPrinter printer;
    // At least one copy is asked for, even if the setting is 0.
    printer.setCopyCount(std::max(1, Numero_Copias));
    if (AskPrintDialog(printer, this)) Numero_Copias = printer.copyCount();
    return;
  }
  // The printer dialog is made once and kept for the next use.
  if (!select_printer_) select_printer_ = std::make_unique<TSelectPrinter>(TPrinterCatalogue::Shared(), this);
  TSelectPrinter& chooser = *select_printer_;
  // The dialog is kept between uses, so its options are set again each time.
  chooser.CopiesGroup->setVisible(false);
  chooser.RangeGroup->setEnabled(false);
  chooser.MaxCopies = Max_Copias;
  chooser.NumCopies = Numero_Copias;
  // Closing it in any other way leaves the number of copies as it was.
  if (chooser.exec() == mrOk) Numero_Copias = chooser.NumCopies;
}

void TKelvoTotalComprasForm::B_Preliminar006Click() {
  if (ConfigForm) return;
  if (ModuloTransaccion != nullptr) ModuloTransaccion->MakeImpresionPreliminar(0);
}

// ---- Acceptance.

void TKelvoTotalComprasForm::B_Aceptar001Click(int tag) {
  if (ConfigForm) return;
  // Cleared first, so an attempt stopped by a message does not keep an earlier acceptance.
  OkTotal = false;
  // Taking the focus makes the field being edited lose it, which runs its exit calculation before
  // the Pull.
  B_Aceptar001->setFocus();
  Pull();
  // Only a negative net is refused here; zero goes on.
  if (Calc.Edit_TotalNeto.Value < Currency()) {
    UsersMessage(56);
    return;
  }
  // Tag 2 accepts for a preliminary print and skips the checks in OkUpdate.
  if (OkUpdate(tag == 2)) {
    // Both flags are set before FormCloseQuery, which a descendant overrides and which can still
    // keep the window open.
    OkTotal = true;
    ImprimirPreliminar = tag == 2;
    if (!FormCloseQuery()) return;
    Finish(mrOk);
    return;
  }
  UsersMessage(59);
}

void TKelvoTotalComprasForm::B_Cancelar002Click() { done(mrCancel); }

void TKelvoTotalComprasForm::Finish(TModalResult result) { done(result); }

bool TKelvoTotalComprasForm::OkUpdate(bool force_true) {
  // A forced acceptance passes without asking for the cost centre.
  if (force_true) return true;
  // The centre is demanded only when it is visible, in use and compulsory; blanks count as empty.
  if (Edit_CentroDeCosto->isVisibleTo(this) && ActiveCentroCosto && AllowCObligatorio &&
      Edit_CentroDeCosto->text().trimmed().isEmpty()) {
    UsersMessage(114);
    // The focus goes to the button, since the field itself cannot be typed in.
    SetFocusHInt(BInfoCentro_006);
    return false;
  }
  return true;
}

// ---- A stored document.

void TKelvoTotalComprasForm::ReadMemo(const char* field, QPlainTextEdit* memo) {
  // Cleared before the column is looked up, so a table without it gives an empty memo instead of
  // old text.
  memo->clear();
  const nuxtor::TField* f = modules_->DataModuleTrans.FTI_OPERACIONINV.FindField(field);
  if (f == nullptr) return;
  QStringList text;
  for (const std::string& line : MemoLines(f->AsBytes())) text << Q(line);
  memo->setPlainText(text.join('\n'));
}

void TKelvoTotalComprasForm::ReloadMontosFromFile() {
  if (modules_ == nullptr) return;
  nuxtor::TNUXTORTable& h = modules_->DataModuleTrans.FTI_OPERACIONINV;
  // Eof and Bof together mean an empty table: there is no record to read.
  if (!h.Active() || (h.Eof() && h.Bof())) return;
  auto text = [&h](const char* name) {
    // A column the table lacks reads as empty text, and in the two helpers below as zero.
    const nuxtor::TField* f = h.FindField(name);
    return f != nullptr ? f->AsString() : std::string();
  };
  auto integer = [&h](const char* name) {
    const nuxtor::TField* f = h.FindField(name);
    return f != nullptr ? f->AsInteger() : 0;
  };
  auto amount = [&h](const char* name) {
    const nuxtor::TField* f = h.FindField(name);
    return f != nullptr ? f->AsCurrency() : Currency();
  };
  auto stored = [&](TKelvoNumberEdit* edit, const char* origin, const char* monto, const char* porcent) {
    if (!edit->isVisibleTo(this)) return;
    edit->clear();
    // Goes in as text, so that a discount or freight entered as a percentage can come back as one
    // and FormShow's Pull reads it like typed input.
    edit->setText(Q(StoredAmountText(integer(origin), amount(monto), amount(porcent))));
  };
  stored(Edit_Descuento1, "FTI_DESCUENTO1ORIGEN", "FTI_DESCUENTO1MONTO", "FTI_DESCUENTO1PORCENT");
  stored(Edit_Descuento2, "FTI_DESCUENTO2ORIGEN", "FTI_DESCUENTO2MONTO", "FTI_DESCUENTO2PORCENT");
  stored(Edit_Flete, "FTI_FLETEORIGEN", "FTI_FLETEMONEDA", "FTI_FLETEPORCENT");
  for (auto [edit, field] : {std::pair{Edit_Condiciones, "FTI_AUTORIZADOPOR"}, {Edit_Contacto, "FTI_PERSONACONTACTO"},
                             {Edit_Telefono, "FTI_TELEFONOCONTACTO"}, {Edit_CentroDeCosto, "FTI_CTOCOSTO"}})
    if (edit->isVisibleTo(this) && !text(field).empty()) edit->setText(Q(text(field)));
  if (ComboOperacion->isVisibleTo(this) && integer("FTI_CLASIFICACION") > 0) {
    // A code that is no longer in the list leaves both the combo and ClasifyCode alone.
    const int at = ComboOperacion->findData(QString::number(integer("FTI_CLASIFICACION")));
    if (at >= 0) {
      ComboOperacion->setCurrentIndex(at);
      ClasifyCode = integer("FTI_CLASIFICACION");
    }
  }
  if (Memo_Despacho->isVisibleTo(this)) ReadMemo("FTI_DIRECCIONDESPACHO", Memo_Despacho);
  if (MemoDetalle->isVisibleTo(this)) ReadMemo("FTI_DETALLECOMENTARIO", MemoDetalle);
  // Provisional: FormShow computes the amounts afterwards and writes the net again.
  Edit_TotalNeto->SetInitText(amount("FTI_TOTALNETO"));
}

// ---- Text messages.

void TKelvoTotalComprasForm::SystemCommand380() {
  // Without a telephone there is nobody to send to, so the window is not opened.
  if (RegTotal.T_PhoneMensajes.empty()) {
    MessageDlg("No existen teléfonos asignados para el servicio.", mtInformation, mbOK);
    return;
  }
  TWindowRequest request;
  // The window is asked for by class name and gets its data as named properties, so both must
  // match what it declares.
  request.ClassName = "TqzMensajesEnviosForm";
  request.Subsystem = 16;
  request.Caption = QStringLiteral("Mensajeria de Texto");
  request.Properties.insert("TelefonosOrigen", Q(RegTotal.T_PhoneMensajes));
  request.Properties.insert("SourceCode", Q(RegTotal.T_KeyProveedor));
  request.Properties.insert("OrigenMsg", 1);
  request.Owner = this;
  ShowRegisteredWindow(request);
}

// ---- Keys and focus.

bool TKelvoTotalComprasForm::FormEventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && !ConfigForm) {
    auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    // The keys act only from widgets of this same window. They scroll to the end, focus its first
    // or last control, and go no further, so a memo does not also page.
    if ((key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown) && widget != nullptr &&
        widget->window() == this) {
      const bool up = key->key() == Qt::Key_PageUp;
      QScrollBar* bar = BackScroll->verticalScrollBar();
      bar->setValue(up ? bar->minimum() : bar->maximum());
      QWidget* target = up ? FirstControl : LastControl;
      if (target != nullptr) target->setFocus();
      return true;
    }
    // A read-only editor ignores Backspace, so the whole code is cleared here.
    if (watched == Edit_CentroDeCosto && key->key() == Qt::Key_Backspace) {
      Edit_CentroDeCosto->clear();
      return true;
    }
    // Keys without text, such as the arrows, pass; a letter or a minus sign is swallowed.
    if (watched == Edit_DiasVencimiento && !key->text().isEmpty() && key->key() != Qt::Key_Backspace &&
        !(key->text().at(0).isDigit()) && key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter &&
        key->key() != Qt::Key_Tab && key->key() != Qt::Key_Escape)
      return true;  // only digits and Backspace
  }
  if (event->type() == QEvent::FocusIn && !ConfigForm) {
    if (watched == Edit_Bruto) {
      BackScroll->verticalScrollBar()->setValue(0);
      Edit_Bruto->setCursorPosition(0);
    } else if (watched == MemoDetalle) {
      BackScroll->verticalScrollBar()->setValue(BackScroll->verticalScrollBar()->maximum());
    } else if (watched == BackScroll) {
      // The scroll box can take the focus itself. The first time is ignored; from the second on
      // the focus moves to the last control.
      if (++scroll_entries_ >= 2 && LastControl != nullptr) LastControl->setFocus();
    }
  }
  if (event->type() == QEvent::FocusOut && !ConfigForm) {
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // Switching to another window or opening a popup menu does not count as leaving the field, so
    // a half-typed amount is not calculated.
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
      // Edit_TotalNeto is not in the list, being read-only: it is a result and starts no
      // calculation.
      for (TKelvoNumberEdit* e : {Edit_Bruto, Edit_Descuento1, Edit_Descuento2, Edit_Flete, Edit_BaseImponible,
                                  Edit_Impuesto1, Edit_Impuesto2})
        if (watched == e) {
          Edit_BrutoExit(e);
          break;
        }
      for (TKelvoDateEdit* e : {Edit_FEmision, Edit_FVencimiento, EditLibro})
        if (watched == e) {
          Edit_FEmisionExit(e);
          break;
        }
    }
  }
  // Focus events are passed on after the work above, so the widgets still handle them as usual.
  return TEForm::FormEventFilter(watched, event);
}
