/*
 * Lets the user enter other payables that go with a purchase, and lists them in a modal dialog.
 * The rules and the entries live in Model; the code here builds the widgets, answers the model's
 * callbacks from the data tables, and moves values both ways. A typical command runs Pull (widgets
 * to model), one model method, then Push (model to widgets), with ShowList added when the entries
 * may have changed. Push raises pushing_ so that the signals and focus events it causes are not
 * taken for typing. The rest of the program reaches the one registered form through a small
 * handle.
 */
#include "documents/purchases/kelvo_compras_otras_cuentas_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include "core/data/data_modules.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "core/widgets/kelvo_date_edit.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "core/widgets/memo_kelvo.h"
#include "core/working_period.h"
#include "documents/framework/totales_rules.h"
#include "documents/payments/otras_cuentas_window.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

// Tops of the nine rows of the right column in BuildControls, indexed by the count of rows shown
// so far. A tenth shown row would read past the end, so a new row needs a new entry here.
constexpr int kTopPosition[] = {45, 75, 106, 134, 163, 191, 223, 260, 284};
const Currency kMaximo = Currency::Parse("9999999999999.99");

// A column absent from the table reads as an empty string instead of failing.
std::string Text(nuxtor::TNUXTORTable& t, const char* field) {
  const nuxtor::TField* f = t.FindField(field);
  return f != nullptr ? f->AsString() : std::string();
}

// The handle "&Otra Cuenta" gets on the purchase's one window.
TKelvoComprasOtrasCuentasForm* g_form = nullptr;

// Holds the form by reference and owns nothing, so dropping the handle leaves the form and its
// model intact for the next opening. The form must outlive the handle.
class TOtrasCuentasHandle : public TOtrasCuentasWindow {
 public:
  explicit TOtrasCuentasHandle(TKelvoComprasOtrasCuentasForm& form) : form_(form) {}
  void SetSourcePorcentIVA(Currency percentage) override { form_.Model.SourcePorcentIVA = percentage; }
  void SetAllowBaseMayor(bool allow) override { form_.Model.AllowBaseMayor = allow; }
  void ShowModal() override { form_.exec(); }

 private:
  TKelvoComprasOtrasCuentasForm& form_;
};

}  // namespace

// The form is borrowed, not owned. The factory reads g_form when it is called instead of capturing
// the pointer, so registering another form takes effect at once and a cleared pointer yields no
// window.
void SetOtrasCuentasForm(TKelvoComprasOtrasCuentasForm* form) {
  g_form = form;
  if (form == nullptr) {
    RegisterOtrasCuentasWindow(nullptr);
    return;
  }
  RegisterOtrasCuentasWindow([](QWidget*) -> std::unique_ptr<TOtrasCuentasWindow> {
    if (g_form == nullptr) return nullptr;
    return std::make_unique<TOtrasCuentasHandle>(*g_form);
  });
}

// The model's callbacks are set first; they touch the controls only when called. The controls must
// exist before the lists are filled, and the lists before the supplier is read. Push comes last,
// once the model has its starting values.
TKelvoComprasOtrasCuentasForm::TKelvoComprasOtrasCuentasForm(TKelvoDataModules& modules, QWidget* parent)
    : TEForm(parent), modules_(modules) {
  setObjectName("KelvoComprasOtrasCuentasForm");
  setWindowTitle("Otras cuentas x Pagar");
  SetComponentTag(this, 29);
  Model.Message = [](const std::string& text) { MessageDlg(text, mtInformation, mbOK); };
  Model.SystemMessage = [this](int n) { UsersMessage(n); };
  Model.PeriodoNoOk = [](const std::string& date) { return ::FechaPeriodoNoOk(true, date, false); };
  Model.ElegirProveedor = [this](const std::string& code, const std::string& name) {
    // Suppliers may share a name: the row of the code among those of the name.
    int at = EditProveedor->findData(Q(code));
    if (at < 0) at = EditProveedor->findText(Q(name));
    // A supplier that is not in the list leaves the selection alone, and the supplier already held
    // by the model is what the caller gets back.
    if (at >= 0) EditProveedor->setCurrentIndex(at);
    ProveedorElegido();
    return Model.Proveedor;
  };
  // The currency table is opened on the first search and kept. If opening fails it stays closed
  // and is not tried again, so each later search by this form returns nothing.
  Model.BuscarMoneda = [this](const std::string& code) -> std::optional<TOtrasMoneda> {
    if (!monedas_) {
      monedas_ = std::make_unique<nuxtor::TNUXTORTable>();
      const TKelvoSettings& s = Settings();
      try {
        modules_.SistemaFiles.Openfiles(*monedas_, "Smoneda" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                        &modules_.SistemaFiles.qzDataBaseI, true);
      } catch (const std::exception&) {
        monedas_->Close();
      }
    }
    if (!monedas_->Active()) return std::nullopt;
    nuxtor::TNUXTORTable& t = *monedas_;
    // The index in use is put back after the search, so the table is left as it was found.
    const std::string previous = t.IndexName();
    t.SetIndexName("");
    std::optional<TOtrasMoneda> found;
    // Walks the records in turn and compares the code as text, although the result carries it as
    // an integer.
    for (t.First(); !t.Eof(); t.Next())
      if (Text(t, "FM_CODE") == code) {
        found = TOtrasMoneda{t.FieldByName("FM_CODE")->AsInteger(), Text(t, "FM_DESCRIPCION"),
                             t.FieldByName("FM_FACTOR")->AsCurrency()};
        break;
      }
    t.SetIndexName(previous);
    return found;
  };
  const TKelvoSettings& s = Settings();
  // The lambda runs at once, and its result is stored, not the function. It takes MODO_IVA from
  // the first record; an empty table or a failed opening gives an empty string.
  Model.ModoIva = [&]() {
    nuxtor::TNUXTORTable t;
    try {
      modules_.SistemaFiles.Openfiles(t, "SSistema" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                      &modules_.SistemaFiles.qzDataBaseI, true);
      t.First();
      return t.Eof() ? std::string() : Text(t, "MODO_IVA");
    } catch (const std::exception&) {
      return std::string();
    }
  }();
  BuildControls();
  FillProveedores();
  FillClasificaciones();
  // With no suppliers the list holds a placeholder without a code, and ProveedorElegido returns on
  // that empty code without touching the model.
  if (EditProveedor->count() > 0) {
    ProveedorElegido();
  }
  Model.CleanTransaction(false);
  Push();
}

// The child widgets are deleted by the base class, after this class's own members are gone, so a
// late signal would run a handler on destroyed data.
TKelvoComprasOtrasCuentasForm::~TKelvoComprasOtrasCuentasForm() {
  // Fields losing the focus while the window goes must not reach it.
  for (QObject* child : findChildren<QObject*>()) QObject::disconnect(child, nullptr, this, nullptr);
  // Withdraws the registration only if it is this form's; one made since for another form stays.
  if (g_form == this) SetOtrasCuentasForm(nullptr);
}

void TKelvoComprasOtrasCuentasForm::BuildControls() {
  const TKelvoSettings& s = Settings();
  resize(760, 600);
  // A label gets an object name only when one is passed. Those names matter: Push, FormShow and
  // the row loop below find labels by them.
  auto label = [this](const QString& caption, int left, int top, const char* name = nullptr) {
    auto* l = new QLabel(caption, this);
    l->setGeometry(left, top + 2, 110, 17);
    if (name != nullptr) l->setObjectName(name);
    return l;
  };
  // Takes a control made without a parent, which gives it an owner, and names its label "L" plus
  // the control's name. The event filter installed here is what brings focus changes and keys to
  // FormEventFilter.
  auto place = [this, &label](QWidget* w, const char* name, const QString& caption, int top, int height = 21,
                              int width = 200) {
    w->setParent(this);
    w->setObjectName(name);
    w->setGeometry(120, top, width, height);
    label(caption, 10, top, (std::string("L") + name).c_str())->setBuddy(w);
    w->installEventFilter(this);
  };
  // The two tax fields pass true, since they also accept a percentage; FormEventFilter looks for
  // the '%' in their text.
  auto number = [](bool percent) {
    auto* e = new TKelvoNumberEdit;
    e->KelvoNumberObject().SetDecimales(2);
    e->KelvoNumberObject().SetMaxValor(kMaximo);
    e->SetPorcent(percent ? Ambos : Numero);
    return e;
  };
  EditProveedor = new QComboBox;
  place(EditProveedor, "EditProveedor", "Origen :", 15, 21, 230);
  EditDocumento = new QLineEdit;
  EditDocumento->setMaxLength(30);
  place(EditDocumento, "EditDocumento", "Documento :", 45);
  Edit_Control = new QLineEdit;
  Edit_Control->setMaxLength(20);
  place(Edit_Control, "Edit_Control", "No. Control :", 75);
  MemoDetalle = new TMemoKelvo;
  MemoDetalle->MaxLineas = 3;
  place(MemoDetalle, "MemoDetalle", "Detalle :", 106, 52, 230);
  Edit_FEmision = new TKelvoDateEdit;
  place(Edit_FEmision, "Edit_FEmision", "Fecha Emisión :", 163, 21, 110);
  Edit_DiasVencimiento = new QSpinBox;
  Edit_DiasVencimiento->setRange(0, 999);
  place(Edit_DiasVencimiento, "Edit_DiasVencimiento", "Días :", 191, 21, 60);
  Edit_FVencimiento = new TKelvoDateEdit;
  place(Edit_FVencimiento, "Edit_FVencimiento", "Vencimiento :", 223, 21, 110);
  EditFechaLibro = new TKelvoDateEdit;
  place(EditFechaLibro, "EditFechaLibro", "Fecha Libro :", 254, 21, 110);
  ComboOperacion = new QComboBox;
  ComboOperacion->setEditable(true);
  // Typed text must not enter the list by itself: the editingFinished handler below first stores
  // the classification and then reloads the list with its code.
  ComboOperacion->setInsertPolicy(QComboBox::NoInsert);
  place(ComboOperacion, "ComboOperacion", Q(s.NameClasificacion) + " :", 284, 21, 230);
  Edit_Moneda = new QComboBox;
  place(Edit_Moneda, "Edit_Moneda", "Moneda :", 314, 21, 150);
  Label_Moneda = findChild<QLabel*>("LEdit_Moneda");
  Edit_FactorCambio = number(false);
  place(Edit_FactorCambio, "Edit_FactorCambio", "Factor de Cambio :", 344, 21, 110);

  // The right column: the amount, then the fields stacked by InitTop.
  auto right = [this, &label](QWidget* w, const char* name, const QString& caption, int tag, int top) {
    w->setParent(this);
    w->setObjectName(name);
    w->setGeometry(520, top, 150, 21);
    SetComponentTag(w, tag);
    if (!caption.isEmpty()) label(caption, 400, top, (std::string("L") + name).c_str())->setBuddy(w);
    w->installEventFilter(this);
  };
  EditMonto = number(false);
  right(EditMonto, "EditMonto", "Monto :", 0, 15);
  Edit_BaseImponible = number(false);
  Edit_Impuesto1 = number(true);
  Edit_BaseImponible2 = number(false);
  Edit_Impuesto2 = number(true);
  Edit_TotalMonto = number(false);
  // The total is the model's result: Push writes it and Pull does not read it back.
  Edit_TotalMonto->setReadOnly(true);
  Edit_Retencion = number(false);
  // Replaces the kMaximo limit set by number(), because this field holds a percentage and not an
  // amount.
  Edit_Retencion->KelvoNumberObject().SetMaxValor(kCien);
  Edit_Saldo = number(false);
  CheckBoxLibros = new QCheckBox("Afecta libro compras");
  CheckBoxCostos = new QCheckBox("Afecta Costos ");
  struct TRow {
    QWidget* w;
    const char* name;
    QString caption;
    int tag;
    bool shown;
  };
  // The order here is the order on screen. The tag goes to Model.EditMontoExit and tells it which
  // field was left; both taxable bases share tag 1.
  const TRow rows[] = {
      {Edit_BaseImponible, "Edit_BaseImponible", "Base Imponible :", 1, s.Impuesto1},
      {Edit_Impuesto1, "Edit_Impuesto1", Q(s.TituloImpuesto1) + " :", 2, s.Impuesto1},
      {Edit_BaseImponible2, "Edit_BaseImponible2", "Base Imponible :", 1, s.Impuesto2},
      {Edit_Impuesto2, "Edit_Impuesto2", Q(s.TituloImpuesto2) + " :", 3, s.Impuesto2},
      {Edit_TotalMonto, "Edit_TotalMonto", "Total Operacion :", 4, true},
      {Edit_Retencion, "Edit_Retencion", "Retención :", 6, s.ContribuyenteEsp},
      {Edit_Saldo, "Edit_Saldo", "Saldo Operación :", 5, true},
      {CheckBoxLibros, "CheckBoxLibros", QString(), 0, true},
      {CheckBoxCostos, "CheckBoxCostos", QString(), 0, true},
  };
  // Hidden fields take no row. With the second tax off and the rest on, the first base and tax sit
  // at 45 and 75, the total follows at 106, then the retention at 134 and the balance at 163.
  int row = 0;  // InitTop: each shown field takes the next row
  for (const TRow& r : rows) {
    right(r.w, r.name, r.caption, r.tag, r.shown ? kTopPosition[row] : 0);
    // The check boxes carry their own caption and have no label, hence the null test.
    if (auto* l = findChild<QLabel*>(QString("L") + r.name)) l->setVisible(r.shown);
    r.w->setVisible(r.shown);
    if (r.shown) ++row;
  }
  LabelIVA = new QLabel("0.00", this);
  LabelIVA->setObjectName("LabelIVA");
  // Reads the retention field's position, so it must come after the loop that places it.
  LabelIVA->setGeometry(680, Edit_Retencion->y() + 2, 70, 17);
  LabelIVA->setVisible(s.ContribuyenteEsp);

  ListTransacciones = new QTreeWidget(this);
  ListTransacciones->setObjectName("ListTransacciones");
  ListTransacciones->setGeometry(10, 380, 740, 150);
  ListTransacciones->setRootIsDecorated(false);
  ListTransacciones->setHeaderLabels({"Descripción", "Documento", "Monto", "Detalle"});
  // Rows must keep the model's order, because a click passes the row's position to the model as
  // the entry's index.
  ListTransacciones->header()->setSectionsClickable(false);
  for (auto [column, width] : {std::pair{0, 250}, {1, 80}, {2, 120}, {3, 200}})
    ListTransacciones->setColumnWidth(column, width);

  auto button = [this](const char* caption, const char* name, int left, int tag) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    // Keeps Enter typed in a field from pressing one of these buttons, as a dialog's auto-default
    // buttons would.
    b->setAutoDefault(false);
    b->setGeometry(left, 545, 90, 25);
    SetComponentTag(b, tag);
    return b;
  };
  B_Insertar009 = button("&Insertar", "B_Insertar009", 190, 0);
  B_Grabar012 = button("&Grabar", "B_Grabar012", 285, 1);
  B_Borrar010 = button("&Borrar", "B_Borrar010", 380, 0);
  B_Aceptar001 = button("&Aceptar", "B_Aceptar001", 475, 0);
  // Insert and save share one handler; the tag, 0 or 1, tells the model which was asked for.
  connect(B_Insertar009, &QPushButton::clicked, this, [this] { B_Insertar009Click(0); });
  connect(B_Grabar012, &QPushButton::clicked, this, [this] { B_Insertar009Click(1); });
  connect(B_Borrar010, &QPushButton::clicked, this, [this] { B_Borrar010Click(); });
  connect(B_Aceptar001, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(ListTransacciones, &QTreeWidget::itemClicked, this, [this] { ListTransaccionesClick(); });
  // The activated signal comes only from the user's choice, so the index changes made by Push do
  // not come back here.
  connect(EditProveedor, &QComboBox::activated, this, [this] { ProveedorElegido(); Push(); });
  connect(Edit_Moneda, &QComboBox::activated, this, [this](int index) {
    Model.Edit_MonedaChange(index);
    Push();
  });
  // Runs on typing only, not on setText. It refreshes just the insert button instead of calling
  // Push, which would rewrite the text and move the cursor while the user types.
  connect(EditDocumento, &QLineEdit::textEdited, this, [this] {
    Model.Documento = EditDocumento->text().toStdString();
    Model.EditDocumentoChange();
    B_Insertar009->setEnabled(Model.InsertarEnabled);
  });
  connect(Edit_DiasVencimiento, &QSpinBox::valueChanged, this, [this](int days) {
    // Unlike the signals above, valueChanged also fires on setValue. Without this test, the Pull
    // below would run halfway through Push and copy fields not yet refreshed over the model's new
    // values.
    if (pushing_) return;
    Pull();
    Model.Edit_DiasVencimientoChange(days);
    Push();
  });
  connect(ComboOperacion->lineEdit(), &QLineEdit::editingFinished, this, [this] {
    // A name typed that is not in the list becomes a new classification.
    const QString typed = ComboOperacion->currentText().trimmed();
    // The comparison is exact, so a name that differs only in case counts as new.
    if (typed.isEmpty() || ComboOperacion->findText(typed) >= 0) return;
    nuxtor::TNUXTORTable* t = clasificaciones_.get();
    if (t == nullptr || !t->Active()) return;
    const std::optional<int32_t> code = NuevaClasificacion(*t, typed.toStdString());
    if (!code) return;
    // The list is reloaded so that the new record is in it, and is then selected by its code.
    FillClasificaciones();
    ComboOperacion->setCurrentIndex(ComboOperacion->findData(QString::number(*code)));
  });
}

// Lists the suppliers by description, each item carrying its code as data. The table stays open
// because ProveedorElegido looks the chosen code up in it.
void TKelvoComprasOtrasCuentasForm::FillProveedores() {
  EditProveedor->clear();
  proveedores_ = std::make_unique<nuxtor::TNUXTORTable>();
  const TKelvoSettings& s = Settings();
  try {
    modules_.SistemaFiles.Openfiles(*proveedores_, "Sproveedor" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                    &modules_.SistemaFiles.qzDataBaseI, true);
    nuxtor::TNUXTORTable& t = *proveedores_;
    t.SetIndexName("FP_KEYDESCRIPCION");
    for (t.First(); !t.Eof(); t.Next())
      EditProveedor->addItem(Q(Text(t, "FP_DESCRIPCION") + "  " + Text(t, "FP_CODIGO")), Q(Text(t, "FP_CODIGO")));
  } catch (const std::exception&) {
    // A failure midway drops the items already added, so the list is either complete or replaced
    // by the disabled placeholder.
    EditProveedor->clear();
  }
  if (EditProveedor->count() == 0) {
    EditProveedor->addItem("Archivo sin información");
    EditProveedor->setEnabled(false);
  }
}

// Called at creation and again after a new classification: the table is opened once, and Refresh
// makes the later call see the added record.
void TKelvoComprasOtrasCuentasForm::FillClasificaciones() {
  ComboOperacion->clear();
  if (!clasificaciones_) {
    clasificaciones_ = std::make_unique<nuxtor::TNUXTORTable>();
    modules_.SistemaFiles.OpenClasificaciones(*clasificaciones_);
  }
  nuxtor::TNUXTORTable& t = *clasificaciones_;
  if (t.Active()) {
    t.Refresh();
    for (t.First(); !t.Eof(); t.Next()) ComboOperacion->addItem(Q(Text(t, "FCL_NOMBRE")), Q(Text(t, "FCL_CODIGO")));
  }
  // The same test feeds the model and enables the combo, so the two agree.
  Model.ClasificacionEnabled = ComboOperacion->count() > 0;
  if (!Model.ClasificacionEnabled) ComboOperacion->setEditText("Archivo sin información");
  ComboOperacion->setEnabled(Model.ClasificacionEnabled);
}

// Loads the chosen supplier into the model but does not show it; callers that want the fields
// updated must call Push afterwards.
void TKelvoComprasOtrasCuentasForm::ProveedorElegido() {
  const std::string code = EditProveedor->currentData().toString().toStdString();
  nuxtor::TNUXTORTable* t = proveedores_.get();
  if (t == nullptr || !t->Active() || code.empty()) return;
  const std::string previous = t->IndexName();
  // FindKey searches the current index, and the list was read by description, so the index is
  // switched for the lookup by code and then restored.
  t->SetIndexName("");
  // A table without FP_STATUS counts the supplier's status as true. A code that is not found
  // leaves the model's previous supplier in place.
  if (t->FindKey({nuxtor::Variant(code)}))
    Model.Proveedor = {code, Text(*t, "FP_DESCRIPCION"), Text(*t, "FP_MONEDA"),
                       t->FindField("FP_STATUS") == nullptr || t->FieldByName("FP_STATUS")->AsBoolean()};
  t->SetIndexName(previous);
  // The currencies depend on the supplier, so they are checked after it has been replaced.
  Model.CheckMonedas();
}

// ---- Showing and copying.

void TKelvoComprasOtrasCuentasForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  FormShow();
}

void TKelvoComprasOtrasCuentasForm::FormShow() {
  Edit_FactorCambio->setReadOnly(Model.NoChangeMoneda);
  if (auto* l = findChild<QLabel*>("LEdit_Retencion")) l->setText(Q("Retención " + Settings().TituloImpuesto1 + " :"));
  // The percentage given through SetSourcePorcentIVA replaces the retention on showing, so callers
  // must set it before ShowModal.
  if (Settings().ContribuyenteEsp) Model.Retencion = Model.SourcePorcentIVA;
  Push();
  ShowList();
}

// Leaves out the two taxes, the total and the currency. The taxes may be typed as a percentage, so
// FormEventFilter reads them when their field is left; the currency reaches the model through its
// own signal.
void TKelvoComprasOtrasCuentasForm::Pull() {
  OtrasCuentasModel& m = Model;
  m.Documento = EditDocumento->text().toStdString();
  m.Control = Edit_Control->text().toStdString();
  const QStringList lines = MemoDetalle->toPlainText().split('\n');
  // Each stored line is overwritten, with an empty string where the memo is shorter, so no text of
  // a previous entry survives. Lines beyond the model's size are not copied.
  for (std::size_t i = 0; i < m.Memo.size(); ++i)
    m.Memo[i] = static_cast<int>(i) < lines.size() ? lines[static_cast<int>(i)].toStdString() : std::string();
  // An empty or unreadable date becomes 0, which Push shows as an empty field.
  auto date = [](TKelvoDateEdit* e) {
    TDateTime value = 0;
    return e->text().trimmed().isEmpty() || !e->Date(value) ? TDateTime(0) : value;
  };
  m.FEmision = date(Edit_FEmision);
  m.FVencimiento = date(Edit_FVencimiento);
  m.FechaLibro = date(EditFechaLibro);
  m.Dias = Edit_DiasVencimiento->value();
  m.CodeClasificacion = ComboOperacion->currentData().toString().toStdString();
  m.FactorCambio = Edit_FactorCambio->Value();
  m.Monto = EditMonto->Value();
  m.BaseImponible = Edit_BaseImponible->Value();
  m.BaseImponible2 = Edit_BaseImponible2->Value();
  m.Retencion = Edit_Retencion->Value();
  m.Saldo = Edit_Saldo->Value();
  m.CheckBoxLibros = CheckBoxLibros->isChecked();
  m.CheckBoxCostos = CheckBoxCostos->isChecked();
}

void TKelvoComprasOtrasCuentasForm::Push() {
  // Stays raised until the last widget is written; the day handler and the focus branches of
  // FormEventFilter do nothing meanwhile.
  pushing_ = true;
  const OtrasCuentasModel& m = Model;
  EditDocumento->setText(Q(m.Documento));
  Edit_Control->setText(Q(m.Control));
  // Every stored line in its place; the blank ones at the end are dropped.
  int last = -1;
  // Finds the last line with text. Lines "A", "", "B" give 2 and are shown with the gap kept; "A",
  // "", "" give 0 and show only "A".
  for (int i = 0; i < static_cast<int>(m.Memo.size()); ++i)
    if (!m.Memo[i].empty()) last = i;
  QStringList lines;
  for (int i = 0; i <= last; ++i) lines << Q(m.Memo[i]);
  MemoDetalle->setPlainText(lines.join('\n'));
  auto date = [](TKelvoDateEdit* e, TDateTime value) {
    if (value == 0) e->clear(); else e->SetDate(value);
  };
  date(Edit_FEmision, m.FEmision);
  date(Edit_FVencimiento, m.FVencimiento);
  date(EditFechaLibro, m.FechaLibro);
  Edit_DiasVencimiento->setValue(m.Dias);
  if (!m.CodeClasificacion.empty()) {
    // A code no longer in the list leaves the current selection as it is.
    const int at = ComboOperacion->findData(Q(m.CodeClasificacion));
    if (at >= 0) ComboOperacion->setCurrentIndex(at);
  }
  // Rebuilt on each call because the names come from the model. Without a currency choice the
  // combo stays empty at index -1, and it is hidden along with the factor and both labels.
  Edit_Moneda->clear();
  if (m.MonedaVisible) Edit_Moneda->addItems({Q(m.MonedaNombres[0]), Q(m.MonedaNombres[1])});
  Edit_Moneda->setCurrentIndex(m.MonedaVisible ? m.MonedaIndex : -1);
  for (const char* name : {"Edit_Moneda", "LEdit_Moneda", "Edit_FactorCambio", "LEdit_FactorCambio"})
    if (auto* w = findChild<QWidget*>(name)) w->setVisible(m.MonedaVisible);
  Edit_FactorCambio->setEnabled(m.FactorEnabled);
  Edit_FactorCambio->SetInitText(m.FactorCambio);
  EditMonto->SetInitText(m.Monto);
  Edit_BaseImponible->SetInitText(m.BaseImponible);
  Edit_BaseImponible2->SetInitText(m.BaseImponible2);
  // The taxes are shown as the model's figures with two decimals, so a typed '%' is gone after
  // this.
  Edit_Impuesto1->setText(Q(m.Impuesto1.ToFixedString(2)));
  Edit_Impuesto2->setText(Q(m.Impuesto2.ToFixedString(2)));
  Edit_TotalMonto->SetInitText(m.TotalMonto);
  Edit_Retencion->SetInitText(m.Retencion);
  // The limit never goes below zero: a SaldoMax of -5.00 gives a maximum of 0. It is set before
  // the value is written.
  Edit_Saldo->KelvoNumberObject().SetMaxValor(std::max(m.SaldoMax, Currency()));
  Edit_Saldo->SetInitText(m.Saldo);
  LabelIVA->setText(Q(m.LabelIVA));
  CheckBoxLibros->setChecked(m.CheckBoxLibros);
  CheckBoxCostos->setChecked(m.CheckBoxCostos);
  B_Insertar009->setEnabled(m.InsertarEnabled);
  B_Grabar012->setEnabled(m.GrabarEnabled);
  B_Borrar010->setEnabled(m.BorrarEnabled);
  pushing_ = false;
}

void TKelvoComprasOtrasCuentasForm::ShowList() {
  ListTransacciones->clear();
  // With two decimals the format is "%15.2N", which pads the amount to 15 places; TrimI takes the
  // padding off for the column.
  const std::string format = "%15." + std::to_string(Settings().DecimalAllowMto) + "N";
  // An empty list shows one blank row, which ListTransaccionesClick ignores by asking NoItem as
  // well.
  if (Model.NoItem()) {
    new QTreeWidgetItem(ListTransacciones, QStringList{});  // the placeholder entry
    return;
  }
  for (const TRegOtrasTransacciones& r : Model.ListTransacciones()) {
    auto* item = new QTreeWidgetItem(ListTransacciones, {Q(r.CodeN), Q(r.Documento),
                                                         Q(TrimI(Format(format, {r.Monto}), false, '\0')),
                                                         Q(r.Memo[0])});
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
  }
}

// ---- Commands.

void TKelvoComprasOtrasCuentasForm::B_Insertar009Click(int tag) {
  // Pull comes first so that the model works on what is on screen. The focus then returns to the
  // document field, ready for the next entry.
  Pull();
  Model.B_Insertar009Click(tag);
  Push();
  ShowList();
  EditDocumento->setFocus();
}

void TKelvoComprasOtrasCuentasForm::ListTransaccionesClick() {
  // Gives -1 for the blank row and when no row is current, and the click is then ignored.
  const int index = Model.NoItem() ? -1 : ListTransacciones->indexOfTopLevelItem(ListTransacciones->currentItem());
  if (index < 0) return;
  // No Pull here: the fields are about to be replaced by the chosen entry.
  Model.ListTransaccionesClick(index);
  Push();
  EditDocumento->setFocus();
}

void TKelvoComprasOtrasCuentasForm::B_Borrar010Click() {
  // Takes nothing from the fields; the model already knows which entry was selected.
  Model.B_Borrar010Click();
  Push();
  ShowList();
}

bool TKelvoComprasOtrasCuentasForm::FormEventFilter(QObject* watched, QEvent* event) {
  // Prepares a field before typing starts: a tax gets the text the model wants edited, while a
  // base or the balance gets its current maximum, asked for by the same tag numbers, 1 and 5, that
  // the fields carry.
  if (event->type() == QEvent::FocusIn && !pushing_) {
    if (watched == Edit_Impuesto1 || watched == Edit_Impuesto2)
      static_cast<TKelvoNumberEdit*>(watched)->setText(Q(Model.TaxEnterText(watched == Edit_Impuesto1 ? 1 : 2)));
    else if (watched == Edit_BaseImponible || watched == Edit_BaseImponible2)
      static_cast<TKelvoNumberEdit*>(watched)->KelvoNumberObject().SetMaxValor(Model.MaximoAlEntrar(1));
    else if (watched == Edit_Saldo)
      Edit_Saldo->KelvoNumberObject().SetMaxValor(std::max(Model.MaximoAlEntrar(5), Currency()));
  }
  if (event->type() == QEvent::FocusOut && !pushing_) {
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // Switching to another window or opening a popup menu takes the focus but does not mean the
    // user has finished with the field, so nothing is recalculated.
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
      auto* number = qobject_cast<TKelvoNumberEdit*>(watched);
      // The cast gives null for the date, text and list controls, which skip this part.
      if (number != nullptr && number->parent() == this) {
        const int tag = ComponentTag(number);
        Pull();
        // Pull has left the taxes out, so the value is stored here. Typing "16%" in the second tax
        // calls EditMontoExit with tag 3 and true, while "16" passes false.
        if (number == Edit_Impuesto1 || number == Edit_Impuesto2) {
          (number == Edit_Impuesto1 ? Model.Impuesto1 : Model.Impuesto2) = number->Value();
          Model.EditMontoExit(tag, number->text().contains('%'));
        } else if (number == EditMonto || number == Edit_Retencion) {
          Model.EditMontoExit(tag);
        }
        // Reached by the bases, the balance and the exchange factor too: they run no calculation
        // of their own here, only the copy in and out.
        Push();
      }
      // The due date and the book date share one model method, and its argument is true for the
      // book date.
      if (watched == Edit_FEmision || watched == Edit_FVencimiento || watched == EditFechaLibro) {
        Pull();
        if (watched == Edit_FEmision)
          Model.Edit_FEmisionExit();
        else
          Model.Edit_FVencimientoExit(watched == EditFechaLibro);
        Push();
      }
    }
  }
  if (event->type() == QEvent::KeyPress && watched == Edit_DiasVencimiento) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Keys that carry no text, such as the arrows, pass. Of the others, only digits and the five
    // editing keys named here reach the spin box, so a letter or a minus sign is swallowed.
    if (!key->text().isEmpty() && !key->text().at(0).isDigit() && key->key() != Qt::Key_Backspace &&
        key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter && key->key() != Qt::Key_Tab &&
        key->key() != Qt::Key_Escape)
      return true;
  }
  // Apart from a rejected key, events handled above still go on to the base class, so the normal
  // focus and key behaviour is kept.
  return TEForm::FormEventFilter(watched, event);
}
