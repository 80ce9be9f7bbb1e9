/*
 * Builds the customer and supplier filter dialog, lets model_ decide which rows, groups and
 * transaction kinds show, and hands the clerk's choices over as one snapshot, State(). Page 0
 * holds the main fields and page 1 the withholding list, while the due-day panel opens below and
 * locks the main page. After a change in the model that affects visibility, AssignTitulos() has to
 * run, as HideFacturas() and ActivarOtros() do. KeyAutorizado and KeyUsuario keep the codes behind
 * the names shown, NameCentro the name behind the centre's code; each is cleared together with its
 * box.
 */
#include "reports/filtro_clientes_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/prompt_service.h"
#include "reports/drop_down_combo.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "core/kelvo_library.h"
#include "core/system_messages.h"

namespace {

struct TRowSpec {
  TCustomerFilterRow Row;
  const char* Name;
  int Tag;  // -1: no lookup
  bool ReadOnly;
};
constexpr TRowSpec kRows[] = {
    {TCustomerFilterRow::Autorizado, "EditAutorizado", 0, true},
    {TCustomerFilterRow::Vendedor, "EditVendedor", 1, false},
    {TCustomerFilterRow::Cobrador, "EditCobrador", 4, false},
    {TCustomerFilterRow::Zonas, "EditZonas", 2, false},
    {TCustomerFilterRow::Usuario, "EditUsuario", 3, true},
    {TCustomerFilterRow::Fecha, "EditFecha", -1, false},
    {TCustomerFilterRow::Clasificacion, "ComboOperacion", -1, false},
    {TCustomerFilterRow::CentroCosto, "Edit_CentroDeCosto", 5, true},
};


}  // namespace

TKelvoFiltroClientesForm::TKelvoFiltroClientesForm(TCustomerFilterContext context, TChooser chooser,
                                                   TWithholdingKinds kinds, QWidget* parent)
    : TEForm(parent), model_(std::move(context)), chooser_(std::move(chooser)), kinds_source_(std::move(kinds)) {
  setObjectName(QStringLiteral("KelvoFiltroClientesForm"));
  setWindowTitle(Q(model_.Caption()));
  auto* outer = new QVBoxLayout(this);
  Pages = new QStackedWidget(this);
  outer->addWidget(Pages);
  // Parent of the main page's widgets, so disabling this one widget locks the page while the
  // due-day panel is open.
  basic_ = new QWidget(Pages);
  Pages->addWidget(basic_);
  auto* layout = new QVBoxLayout(basic_);
  auto* grid = new QGridLayout;
  layout->addLayout(grid);
  int line = 0;
  for (const TRowSpec& spec : kRows) {
    const int i = static_cast<int>(spec.Row);
    auto* label = new QLabel(Q(model_.RowLabel(spec.Row)), basic_);
    labels_[i] = label;
    grid->addWidget(label, line, 0);
    if (spec.Row == TCustomerFilterRow::Clasificacion) {
      ComboOperacion = new TFormDropDownCombo(*this, basic_);
      ComboOperacion->setObjectName(QStringLiteral("ComboOperacion"));
      // Stays disabled until ActivarOtros(true); State() ignores the classification until then.
      ComboOperacion->setEnabled(false);
      CheckClasificacion = new QCheckBox(Q(model_.ClasificacionCheckCaption()), basic_);
      CheckClasificacion->setObjectName(QStringLiteral("CheckClasificacion"));
      edits_[i] = ComboOperacion;
      grid->addWidget(ComboOperacion, line, 1);
      grid->addWidget(CheckClasificacion, line, 2);
    } else {
      auto* edit = new QLineEdit(basic_);
      edit->setObjectName(QString::fromLatin1(spec.Name));
      edit->setMaxLength(60);
      edit->setReadOnly(spec.ReadOnly);
      if (spec.ReadOnly) edit->installEventFilter(this);
      label->setBuddy(edit);
      edits_[i] = edit;
      grid->addWidget(edit, line, 1);
      if (spec.Tag >= 0) {
        auto* button = new QPushButton(QStringLiteral("..."), basic_);
        button->setObjectName(QStringLiteral("Detallar%1").arg(spec.Tag));
        button->setFocusPolicy(Qt::NoFocus);
        const int tag = spec.Tag;
        // Tags 0 to 4 share one handler. The cost centre, tag 5, has its own because it shows the
        // code and keeps the name.
        connect(button, &QPushButton::clicked, this,
                [this, tag] { tag == 5 ? BInfoCentro_006Click() : DetallarCliente006Click(tag); });
        buttons_[i] = button;
        grid->addWidget(button, line, 2);
      }
    }
    ++line;
  }
  // The casts hold because these rows were built as QLineEdit; index 6 is left out since it is the
  // combo.
  EditAutorizado = static_cast<QLineEdit*>(edits_[0]);
  EditVendedor = static_cast<QLineEdit*>(edits_[1]);
  EditCobrador = static_cast<QLineEdit*>(edits_[2]);
  EditZonas = static_cast<QLineEdit*>(edits_[3]);
  EditUsuario = static_cast<QLineEdit*>(edits_[4]);
  EditFecha = static_cast<QLineEdit*>(edits_[5]);
  EditFecha->setMaxLength(10);
  // With a mask, text() returns the separators even when nothing was typed, so State() has to look
  // for a digit.
  EditFecha->setInputMask(QStringLiteral("99/99/9999;_"));
  Edit_CentroDeCosto = static_cast<QLineEdit*>(edits_[7]);
  CheckMeses = new QCheckBox(QStringLiteral("Activar todo el Mes"), basic_);
  CheckMeses->setObjectName(QStringLiteral("CheckMeses"));
  grid->addWidget(CheckMeses, 5, 2);

  PanelFechas = new QGroupBox(Q(model_.DateGroupCaption()), basic_);
  PanelFechas->setObjectName(QStringLiteral("PanelFechas"));
  auto* dates = new QGridLayout(PanelFechas);
  FechaDesde = new QLineEdit(PanelFechas);
  FechaDesde->setObjectName(QStringLiteral("FechaDesde"));
  FechaHasta = new QLineEdit(PanelFechas);
  FechaHasta->setObjectName(QStringLiteral("FechaHasta"));
  for (QLineEdit* edit : {FechaDesde, FechaHasta}) edit->setMaxLength(10);
  CheckFechaLibro = new QCheckBox(QStringLiteral("Utilizar Fecha Libro :"), PanelFechas);
  CheckFechaLibro->setObjectName(QStringLiteral("CheckFechaLibro"));
  dates->addWidget(new QLabel(QStringLiteral("Fecha Desde :"), PanelFechas), 0, 0);
  dates->addWidget(FechaDesde, 0, 1);
  dates->addWidget(new QLabel(QStringLiteral("Fecha Hasta :"), PanelFechas), 1, 0);
  dates->addWidget(FechaHasta, 1, 1);
  dates->addWidget(CheckFechaLibro, 2, 0, 1, 2);
  layout->addWidget(PanelFechas);

  GroupTransacciones = new QGroupBox(QStringLiteral("Transacciones"), basic_);
  GroupTransacciones->setObjectName(QStringLiteral("GroupTransacciones"));
  GroupTransacciones->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* kinds_grid = new QGridLayout(GroupTransacciones);
  // In the order of TCustomerKind, since position i is the kind the handler below sets in the
  // model. CheckGiros, i = 3, lands on row 1, column 1.
  const char* names[] = {"CheckFacturas", "CheckNotasDebito", "CheckChequesDevueltos", "CheckGiros",
                         "CheckNotasCredito", "CheckPagos", "CheckAdelantos", "CheckAbonoApartados"};
  for (int i = 0; i < kCustomerKinds; ++i) {
    Kinds[i] = new QCheckBox(GroupTransacciones);
    Kinds[i]->setObjectName(QString::fromLatin1(names[i]));
    kinds_grid->addWidget(Kinds[i], i / 2, i % 2);
    // A click reaches the model at once; otherwise the next ShowKinds(), which repaints from the
    // model, would undo it.
    connect(Kinds[i], &QCheckBox::toggled, this,
            [this, i](bool on) { model_.Kind(static_cast<TCustomerKind>(i)).Checked = on; });
  }
  connect(GroupTransacciones, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("Marcar Todas"), this, [this] {
      model_.MarcarTodas();
      ShowKinds();
    });
    menu.addAction(QStringLiteral("Desmarcar Todas"), this, [this] {
      model_.DesmarcarTodas();
      ShowKinds();
    });
    menu.exec(GroupTransacciones->mapToGlobal(at));
  });
  layout->addWidget(GroupTransacciones);

  GroupEgresos = new QGroupBox(basic_);
  GroupEgresos->setObjectName(QStringLiteral("GroupEgresos"));
  auto* egresos = new QGridLayout(GroupEgresos);
  Combo_Tipo = new QComboBox(GroupEgresos);
  Combo_Tipo->setObjectName(QStringLiteral("Combo_Tipo"));
  // State() reports the choice as an index, so the entries must keep the order the model gives
  // them.
  for (const std::string& item : model_.TiposFactura()) Combo_Tipo->addItem(Q(item));
  ComboOrden = new QComboBox(GroupEgresos);
  ComboOrden->setObjectName(QStringLiteral("ComboOrden"));
  for (const std::string& item : model_.Agrupados()) ComboOrden->addItem(Q(item));
  Combo_Tipo->setCurrentIndex(0);
  ComboOrden->setCurrentIndex(0);
  CheckDetalleMov = new QCheckBox(QStringLiteral("Detallar los movimientos "), GroupEgresos);
  CheckDetalleMov->setObjectName(QStringLiteral("CheckDetalleMov"));
  CheckDetalleMov->setEnabled(false);
  CheckCuentas = new QCheckBox(QStringLiteral("Detallar las cuentas"), GroupEgresos);
  CheckCuentas->setObjectName(QStringLiteral("CheckCuentas"));
  CheckCuentas->setVisible(model_.CuentasVisible());
  EditDocumento = new QLineEdit(GroupEgresos);
  EditDocumento->setObjectName(QStringLiteral("EditDocumento"));
  EditDocumento->setMaxLength(20);
  EditFiltroMonto = new QLineEdit(GroupEgresos);
  EditFiltroMonto->setObjectName(QStringLiteral("EditFiltroMonto"));
  // Up to 13 digits, then optionally a point or comma with up to 2 decimals: "1234,56" is
  // accepted, while "1,234.56" stops at the third digit after the comma. Empty text is valid, and
  // State() passes the text on as typed.
  EditFiltroMonto->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("\\d{0,13}([.,]\\d{0,2})?")), EditFiltroMonto));
  egresos->addWidget(new QLabel(QStringLiteral("Tipos de Factura :"), GroupEgresos), 0, 0);
  egresos->addWidget(Combo_Tipo, 0, 1);
  egresos->addWidget(new QLabel(QStringLiteral("Agrupado por :"), GroupEgresos), 1, 0);
  egresos->addWidget(ComboOrden, 1, 1);
  egresos->addWidget(CheckDetalleMov, 2, 0, 1, 2);
  egresos->addWidget(CheckCuentas, 3, 0, 1, 2);
  egresos->addWidget(new QLabel(QStringLiteral("Documento :"), GroupEgresos), 4, 0);
  egresos->addWidget(EditDocumento, 4, 1);
  egresos->addWidget(new QLabel(QStringLiteral("Monto :"), GroupEgresos), 5, 0);
  egresos->addWidget(EditFiltroMonto, 5, 1);
  layout->addWidget(GroupEgresos);
  // The movement detail follows a grouping other than by document.
  connect(ComboOrden, &QComboBox::currentIndexChanged, this, [this](int index) {
    // Disabling the box leaves its tick in place, so State() tests both.
    CheckDetalleMov->setEnabled(index > 0);
  });

  // A child of the form and not of basic_, or locking the main page would lock this panel as well.
  PanelVence = new QGroupBox(QStringLiteral("Definir Vencimientos"), this);
  PanelVence->setObjectName(QStringLiteral("PanelVence"));
  auto* vence = new QGridLayout(PanelVence);
  const char* captions[] = {"Entre 1 y 30 días :", "   \"  31 y 60 días :", "   \"  61 y 90 días :",
                            "Más de 90 días   :"};
  // Field n is EditVence[n - 1]. Odd i are the last days, which can be edited: field 4, at i = 3,
  // goes to row 1, column 2. Even i are first days and read-only: field 7, at i = 6, goes to row
  // 3, column 1 and opens the last bracket, which has no end.
  for (int i = 0; i < 7; ++i) {
    EditVence[i] = new QSpinBox(PanelVence);
    EditVence[i]->setObjectName(QStringLiteral("EditVence%1").arg(i + 1));
    EditVence[i]->setRange(0, TDueBrackets::kMaximum);
    EditVence[i]->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // The first days follow the last day before them.
    EditVence[i]->setReadOnly(i % 2 == 0);
    vence->addWidget(EditVence[i], i / 2, i % 2 == 0 ? 1 : 2);
    if (i % 2 == 1) {
      const int field = i + 1;
      // editingFinished comes on Enter or when the focus leaves, so a half-typed number isn't
      // corrected while the clerk is still typing.
      connect(EditVence[i], &QSpinBox::editingFinished, this, [this, field] { LeaveVence(field); });
    }
  }
  for (int row = 0; row < 4; ++row) vence->addWidget(new QLabel(QString::fromUtf8(captions[row]), PanelVence), row, 0);
  B_Restablecer = new QPushButton(QStringLiteral("&Restablecer"), PanelVence);
  B_Restablecer->setObjectName(QStringLiteral("B_Restablecer"));
  B_Restablecer->setToolTip(QStringLiteral("Restablecer valores por defecto"));
  B_AceptarVence = new QPushButton(QStringLiteral("&A&ceptar"), PanelVence);
  B_AceptarVence->setObjectName(QStringLiteral("B_AceptarVence"));
  vence->addWidget(B_Restablecer, 4, 1);
  vence->addWidget(B_AceptarVence, 4, 2);
  connect(B_Restablecer, &QPushButton::clicked, this, [this] {
    brackets_.Restablecer();
    ShowBrackets();
  });
  connect(B_AceptarVence, &QPushButton::clicked, this, [this] {
    // The last days are settled from the lowest up. LeaveVence() redraws the seven boxes each
    // time, so the next field is read after the one before it was applied, and the file is saved
    // when the loop has finished.
    for (int field = 2; field <= 6; field += 2) LeaveVence(field);
    PanelVence->hide();
    basic_->setEnabled(true);
    SaveValoresEscala(true);
  });
  PanelVence->hide();
  outer->addWidget(PanelVence);
  // Shows the values brackets_ starts with; those on file come in through
  // SaveValoresEscala(false).
  ShowBrackets();

  auto* retenciones = new QWidget(Pages);
  auto* ret_layout = new QVBoxLayout(retenciones);
  ret_layout->addWidget(new QLabel(QStringLiteral("Descripción - Retenciones a Incluir"), retenciones));
  ListaRetencion = new QListWidget(retenciones);
  ListaRetencion->setObjectName(QStringLiteral("ListaRetencion"));
  // Becomes 1 once LoadFiltroRetenciones() has opened the list with entries; State() reports it as
  // RetencionesLoaded.
  ListaRetencion->setProperty("Tag", 0);
  ListaRetencion->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ListaRetencion, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // Runs change over the current tick of each entry, so the three menu actions differ just in
    // that function.
    const auto each = [this](const std::function<Qt::CheckState(Qt::CheckState)>& change) {
      for (int i = 0; i < ListaRetencion->count(); ++i)
        ListaRetencion->item(i)->setCheckState(change(ListaRetencion->item(i)->checkState()));
    };
    QMenu menu(this);
    menu.addAction(QStringLiteral("Marcar Todos"), this, [each] { each([](Qt::CheckState) { return Qt::Checked; }); });
    menu.addAction(QStringLiteral("Desmarcar Todos"), this,
                   [each] { each([](Qt::CheckState) { return Qt::Unchecked; }); });
    menu.addAction(QStringLiteral("Invertir Selección"), this, [each] {
      each([](Qt::CheckState s) { return s == Qt::Checked ? Qt::Unchecked : Qt::Checked; });
    });
    menu.exec(ListaRetencion->mapToGlobal(at));
  });
  ret_layout->addWidget(ListaRetencion);
  CheckOtrasRetenciones = new QCheckBox(QStringLiteral("Incluir otras Retenciones (Otras Aplicacioones)"), retenciones);
  CheckOtrasRetenciones->setObjectName(QStringLiteral("CheckOtrasRetenciones"));
  CheckOtrasRetenciones->setChecked(true);
  ret_layout->addWidget(CheckOtrasRetenciones);
  B_OkRet001 = new QPushButton(QStringLiteral("&Aceptar"), retenciones);
  B_OkRet001->setObjectName(QStringLiteral("B_OkRet001"));
  connect(B_OkRet001, &QPushButton::clicked, this, [this] { Pages->setCurrentIndex(0); });
  ret_layout->addWidget(B_OkRet001);
  // Added second, which makes it the page 1 that LoadFiltroRetenciones() switches to.
  Pages->addWidget(retenciones);

  auto* bottom = new QHBoxLayout;
  B_Filtro025 = new QPushButton(QStringLiteral("A&vanzado"), basic_);
  B_Filtro025->setObjectName(QStringLiteral("B_Filtro025"));
  B_Filtro025->setVisible(model_.AdvancedVisible());
  connect(B_Filtro025, &QPushButton::clicked, this, [this] { B_Filtro025Click(); });
  B_Aceptar001 = new QPushButton(QStringLiteral("&Aceptar"), basic_);
  B_Aceptar001->setObjectName(QStringLiteral("B_Aceptar001"));
  B_Aceptar001->setDefault(true);
  connect(B_Aceptar001, &QPushButton::clicked, this, [this] { done(mrOk); });
  bottom->addWidget(B_Filtro025);
  bottom->addStretch();
  bottom->addWidget(B_Aceptar001);
  layout->addLayout(bottom);

  // The invoice list works on the current period unless told otherwise.
  if (model_.ShowEgresos()) {
    // Set once at construction, so later showings keep the dates the clerk left.
    FechaDesde->setText(Q(Settings().FechaInitPeriodo));
    FechaHasta->setText(Q(Settings().FechaFinPeriodo));
  }
  AssignTitulos();
}

TKelvoFiltroClientesForm::~TKelvoFiltroClientesForm() = default;

bool TKelvoFiltroClientesForm::RowShown(TCustomerFilterRow row) const { return model_.RowVisible(row); }

// Brings the widgets in line with the model and can be repeated after any change to it.
// buttons_[i] is null for rows without a lookup. CheckMeses and CheckClasificacion are not in the
// arrays and follow the row they sit beside. Hiding a row doesn't clear it.
void TKelvoFiltroClientesForm::AssignTitulos() {
  for (int i = 0; i < kCustomerFilterRows; ++i) {
    const bool visible = model_.RowVisible(static_cast<TCustomerFilterRow>(i));
    labels_[i]->setVisible(visible);
    edits_[i]->setVisible(visible);
    if (buttons_[i] != nullptr) buttons_[i]->setVisible(visible);
  }
  CheckMeses->setVisible(model_.RowVisible(TCustomerFilterRow::Fecha));
  CheckClasificacion->setVisible(model_.RowVisible(TCustomerFilterRow::Clasificacion));
  PanelFechas->setVisible(model_.DatesVisible());
  PanelFechas->setTitle(Q(model_.DateGroupCaption()));
  CheckFechaLibro->setVisible(model_.FechaLibroVisible());
  GroupTransacciones->setVisible(model_.KindsVisible());
  GroupEgresos->setVisible(model_.ShowEgresos());
  ShowKinds();
}

// The blocker keeps setChecked() from firing the toggled handler, which would write into the model
// while it is being read.
void TKelvoFiltroClientesForm::ShowKinds() {
  for (int i = 0; i < kCustomerKinds; ++i) {
    const TCustomerKindBox& box = model_.Kind(static_cast<TCustomerKind>(i));
    const QSignalBlocker block(Kinds[i]);
    Kinds[i]->setText(Q(box.Caption));
    Kinds[i]->setVisible(box.Visible);
    Kinds[i]->setEnabled(box.Enabled);
    Kinds[i]->setChecked(box.Checked);
  }
}

void TKelvoFiltroClientesForm::HideFacturas() {
  model_.HideFacturas();
  AssignTitulos();
}

// The model is told first, because AssignTitulos() asks it which rows to show.
void TKelvoFiltroClientesForm::ActivarOtros(bool clasificacion_enabled) {
  model_.ActivarOtros(clasificacion_enabled);
  ComboOperacion->setEnabled(clasificacion_enabled);
  AssignTitulos();
}

void TKelvoFiltroClientesForm::showEvent(QShowEvent* event) {
  GroupTransacciones->setVisible(model_.KindsVisible());
  TEForm::showEvent(event);
}

// accept() and reject() of QDialog both end here, so the next showing starts on the main page,
// unlocked and without the panel. Otherwise, closing with the panel open would leave basic_
// disabled. Bracket values and withholding ticks are not undone.
void TKelvoFiltroClientesForm::done(int result) {
  PanelVence->hide();
  basic_->setEnabled(true);
  Pages->setCurrentIndex(0);
  TEForm::done(result);
}

// Fields are numbered from 1 and the array from 0, so field 3 is EditVence[2].
void TKelvoFiltroClientesForm::ShowBrackets() {
  for (int field = 1; field <= 7; ++field) {
    const QSignalBlocker block(EditVence[field - 1]);
    EditVence[field - 1]->setValue(brackets_.Value(field));
  }
}

// Redraws the seven boxes and not just this one, because a new last day also moves the first day
// after it.
void TKelvoFiltroClientesForm::LeaveVence(int field) {
  brackets_.Leave(field, EditVence[field - 1]->value());
  ShowBrackets();
}

// The flag picks the direction: true writes brackets_ to the file, false reads the file into
// brackets_ and redraws.
void TKelvoFiltroClientesForm::SaveValoresEscala(bool save) {
  const std::string path = TDueBrackets::FileName(model_.Context().Proveedores);
  if (save) {
    brackets_.Save(path);  // a file that cannot be written keeps the old one
  } else {
    brackets_.Load(path);
    ShowBrackets();
  }
}

// Mode 3 opens the due-day panel and mode 6 the withholding list; other modes do nothing. The
// focus goes to EditVence[1], the first box that can be edited.
void TKelvoFiltroClientesForm::B_Filtro025Click() {
  if (model_.Context().Mode == 3) {
    PanelVence->show();
    basic_->setEnabled(false);
    EditVence[1]->setFocus();
  } else if (model_.Context().Mode == 6) {
    LoadFiltroRetenciones();
  }
}

// The source is asked only while the list is empty, so entries and ticks last for the rest of the
// form's life. If it gives nothing, the message is shown, the page doesn't change, Tag keeps its
// value and the next call asks again.
void TKelvoFiltroClientesForm::LoadFiltroRetenciones() {
  if (ListaRetencion->count() == 0 && kinds_source_) {
    for (const auto& [code, description] : kinds_source_()) {
      // The entry keeps the list's text (description, blanks, tab, code);
      // the clerk reads the description.
      auto* item = new QListWidgetItem(Q(description), ListaRetencion);
      // The code kept is the one WithholdingCode() reads back from the combined text. State()
      // returns this value and not the visible description.
      item->setData(Qt::UserRole, Q(WithholdingCode(WithholdingEntry(description, code))));
      item->setCheckState(Qt::Checked);
    }
  }
  if (ListaRetencion->count() == 0) {
    UsersMessage(9);
    return;
  }
  ListaRetencion->setProperty("Tag", 1);
  Pages->setCurrentIndex(1);
}

// Tag 0 needs KeyCliente set beforehand, since authorized persons are looked up for one customer;
// without it the clerk gets the warning and the box keeps its content.
void TKelvoFiltroClientesForm::DetallarCliente006Click(int tag) {
  if (!chooser_) return;
  if (tag == 0 && KeyCliente.empty()) {
    std::string clientes = SinAmpersand(model_.Context().Clientes, false);
    while (!clientes.empty() && clientes.back() == ' ') clientes.pop_back();
    MessageDlg("Debe especificarse los mismos valores en desde y hasta para el campo de " + clientes, mtWarning, mbOK);
    return;
  }
  // Indexed by tag. Sellers and collectors, tags 1 and 4, share a lookup and differ in the box
  // that receives the code.
  const TLookupKind kinds[] = {TLookupKind::Autorizados, TLookupKind::Vendedores, TLookupKind::Zonas,
                               TLookupKind::Usuarios, TLookupKind::Vendedores};
  // Has to come before the choice of edit, whose last branch would take any other tag for the
  // collector, and before kinds[tag].
  if (tag < 0 || tag > 4) return;
  QLineEdit* edit = tag == 0 ? EditAutorizado : tag == 1 ? EditVendedor : tag == 2 ? EditZonas : tag == 3 ? EditUsuario : EditCobrador;
  // Cleared before the lookup opens, so cancelling leaves the row empty. The key goes with the
  // name, or State() would report a code for an empty box.
  edit->clear();
  if (tag == 0) KeyAutorizado.clear();
  if (tag == 3) KeyUsuario.clear();
  const TLookupChoice choice = chooser_(kinds[tag], tag == 0 ? KeyCliente : std::string());
  if (!choice.Chosen()) return;
  // Tags 0 and 3 show the description and keep the code aside; the other boxes hold the code
  // itself, which can also be typed.
  if (tag == 0) {
    KeyAutorizado = choice.Code;
    edit->setText(Q(choice.Description));
  } else if (tag == 3) {
    KeyUsuario = choice.Code;
    edit->setText(Q(choice.Description));
  } else {
    edit->setText(Q(choice.Code));
  }
}

// Code and name are both dropped before the lookup, so cancelling it means no cost centre.
void TKelvoFiltroClientesForm::BInfoCentro_006Click() {
  if (!chooser_) return;
  Edit_CentroDeCosto->clear();
  NameCentro.clear();
  const TLookupChoice choice = chooser_(TLookupKind::CentrosCosto, {});
  if (!choice.Chosen()) return;
  Edit_CentroDeCosto->setText(Q(choice.Code));
  NameCentro = choice.Description;
}

// Backspace empties a read-only box whole, together with the value kept behind it. Returning true
// stops the key here; other keys and other widgets go to the base class.
bool TKelvoFiltroClientesForm::FormEventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace) {
    for (QLineEdit* edit : {EditAutorizado, EditUsuario, Edit_CentroDeCosto}) {
      if (edit != watched) continue;
      edit->clear();
      if (edit == EditAutorizado) KeyAutorizado.clear();
      if (edit == EditUsuario) KeyUsuario.clear();
      if (edit == Edit_CentroDeCosto) NameCentro.clear();
      return true;
    }
  }
  return TEForm::FormEventFilter(watched, event);
}

TCustomerFilterState TKelvoFiltroClientesForm::State() const {
  TCustomerFilterState s;
  // A hidden row gives an empty title, though its value is still copied below.
  const auto title = [this](TCustomerFilterRow row) {
    return model_.RowVisible(row) ? Label(row)->text().toStdString() : std::string();
  };
  s.TitleVendedor = title(TCustomerFilterRow::Vendedor);
  s.TitleAutorizado = title(TCustomerFilterRow::Autorizado);
  s.TitleZona = title(TCustomerFilterRow::Zonas);
  s.TitleUsuario = title(TCustomerFilterRow::Usuario);
  s.TitleCobrador = Label(TCustomerFilterRow::Cobrador)->text().toStdString();
  s.Vendedor = EditVendedor->text().trimmed().toStdString();
  s.Autorizado = EditAutorizado->text().toStdString();
  s.KeyAutorizado = KeyAutorizado;
  s.Zona = EditZonas->text().trimmed().toStdString();
  s.Cobrador = EditCobrador->text().trimmed().toStdString();
  s.UsuarioName = EditUsuario->text().toStdString();
  s.KeyUsuario = KeyUsuario;
  const QString birth = EditFecha->text();
  // An untouched mask reads "//", has no digit and becomes an empty string. A partly filled date
  // has one and passes as it stands.
  s.FechaNacimiento = birth.contains(QRegularExpression(QStringLiteral("\\d"))) ? birth.toStdString() : std::string();
  s.Meses = CheckMeses->isChecked();
  // The tick alone isn't enough: the row must be shown, an entry selected and the combo enabled by
  // ActivarOtros().
  s.ClasificacionOn = model_.RowVisible(TCustomerFilterRow::Clasificacion) && CheckClasificacion->isChecked() &&
                      ComboOperacion->currentIndex() >= 0 && ComboOperacion->isEnabled();
  s.Clasificacion = ComboOperacion->currentText().toStdString();
  // toInt() gives 0 when nothing is selected, so the code counts only with ClasificacionOn set.
  s.CodeClasificacion = ComboOperacion->currentData().toInt();
  s.CentroCosto = Edit_CentroDeCosto->text().toStdString();
  s.NameCentro = NameCentro;
  s.FechaDesde = FechaDesde->text().trimmed().toStdString();
  s.FechaHasta = FechaHasta->text().trimmed().toStdString();
  for (int i = 0; i < kCustomerKinds; ++i) s.Kinds[i] = Kinds[i]->isChecked();
  s.TipoFactura = Combo_Tipo->currentIndex();
  s.Agrupado = ComboOrden->currentIndex();
  // With ComboOrden back at 0 the box is disabled, and the detail is off even if its tick remains.
  s.DetalleMov = CheckDetalleMov->isChecked() && CheckDetalleMov->isEnabled();
  s.Cuentas = CheckCuentas->isChecked() && CheckCuentas->isEnabled();
  s.FechaLibro = CheckFechaLibro->isChecked() && CheckFechaLibro->isEnabled() && model_.FechaLibroVisible();
  s.OtrasRetenciones = CheckOtrasRetenciones->isChecked();
  s.Documento = EditDocumento->text().trimmed().toStdString();
  s.Monto = EditFiltroMonto->text().toStdString();
  // Taken from brackets_ and not from the spin boxes, so a number counts once LeaveVence() has
  // applied it.
  s.Brackets = brackets_.UpperLimits();
  // Tells a list that was never opened from one whose entries were all unticked.
  s.RetencionesLoaded = ListaRetencion->property("Tag").toInt() == 1;
  // Unticked entries are listed too, with false, so the reader gets the whole list of codes.
  for (int i = 0; i < ListaRetencion->count(); ++i) {
    const QListWidgetItem* item = ListaRetencion->item(i);
    s.Retenciones.emplace_back(item->data(Qt::UserRole).toString().toStdString(), item->checkState() == Qt::Checked);
  }
  return s;
}
