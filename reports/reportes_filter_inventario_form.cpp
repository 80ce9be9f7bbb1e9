/*
 * Extends the inventory filter with warehouse, customer and location rows, a tax choice and a
 * group of report options. The constructor creates every control; CheckOtherFilters then decides
 * from the context and HideFilterEsp which ones show, and stacks them downward from FirstTop.
 * ActiveOtrosFiltros and FormEventFilter change the choices while the form is open. ToOptions and
 * State read the result in two forms, and both depend on the visibility that CheckOtherFilters has
 * set.
 */
#include "reports/reportes_filter_inventario_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "core/kelvo_library.h"
#include "core/qt_text.h"
#include "reports/plain_caption.h"
#include "reports/filtro_operaciones_form.h"

// Availability switches (HideFilterEsp) and the data each option needs:
//   0 CheckExistencias        stock-per-warehouse rows
//   1 DetallarExistencia      the product browser's stock tool (ticked when
//                             shown, unticked when hidden)
//   2 CheckSeriales           serial rows
//   3 DetallarMatrices        the department browser's matrix tool
//   4 CheckCompuestos         composite rows
//   5 DetallarLotes           lot rows; without it no expiry controls
//   8 CheckFallaSeriales (with CheckSeriales shown), CheckDetallarDepositos
//     (warehouses), DetallarProveedores (suppliers)
//   9 the location row        warehouses

namespace {

// Options fill the first column with kPerColumn entries, and the rest go to the second.
constexpr int kOptionLeft = 16, kOptionTop = 16, kOptionPitch = 24, kSecondColumn = 248, kPerColumn = 5;

}  // namespace

TKelvoReportesFilterInventarioForm::TKelvoReportesFilterInventarioForm(TInventoryFilterContext context,
                                                                       TChooser chooser, QWidget* parent)
    : TKelvoFilterInventario(std::move(context), std::move(chooser), parent) {
  setObjectName(QStringLiteral("KelvoReportesFilterInventarioForm"));
  // CheckOtherFilters reaches the three rows made here as rows_[9], rows_[10] and rows_[11], so
  // their order of creation must not change. The values 5 and 6 are the tags that
  // ActiveOtrosFiltros handles.
  Edit_Depositos = static_cast<QLineEdit*>(MakeRow("Edit_Depositos", "Depositos :", 60, 5).Edit);
  // The box shows the warehouse's description while Filter_Deposito holds its code. Typing is
  // blocked so the two cannot drift apart; the event filter handles Backspace, which clears both.
  Edit_Depositos->setReadOnly(true);
  Edit_Depositos->installEventFilter(this);
  // The button belongs to the row just made, so it must be taken before the next MakeRow call.
  DetalleDepositos006 = rows_.back()->Button;
  Edit_Clientes = static_cast<QLineEdit*>(MakeRow("Edit_Clientes", "Clientes :", 60, 6).Edit);
  DetalleClientes006 = rows_.back()->Button;
  Edit_Puesto = static_cast<QLineEdit*>(MakeRow("Edit_Puesto", "Puesto :", 40, -1).Edit);

  RadioImpuestos = new QGroupBox(QStringLiteral("Impuestos"), Client);
  RadioImpuestos->setObjectName(QStringLiteral("RadioImpuestos"));
  auto* taxes = new QHBoxLayout(RadioImpuestos);
  const std::string exento = Context().NameExento;
  // The plural is formed by adding "s": a NameExento of "Exento" gives "Incluir Exentos". The
  // position in this array is also the value reported for the choice: 0, 1 or 2.
  const QString captions[] = {Q("Incluir " + exento + "s"), QStringLiteral("Gravables"), QStringLiteral("Ambos")};
  for (int i = 0; i < 3; ++i) {
    Impuestos[static_cast<std::size_t>(i)] = new QRadioButton(captions[i], RadioImpuestos);
    taxes->addWidget(Impuestos[static_cast<std::size_t>(i)]);
  }
  Impuestos[2]->setChecked(true);
  RadioImpuestos->resize(420, 50);

  GroupOpciones = new QGroupBox(QStringLiteral("Opciones"), Client);
  GroupOpciones->setObjectName(QStringLiteral("GroupOpciones"));
  const std::string stock = SinPuntos(Context().NameExistencia);
  const auto check = [this](const char* name, const QString& caption) {
    auto* box = new QCheckBox(caption, GroupOpciones);
    box->setObjectName(QString::fromUtf8(name));
    return box;
  };
  CheckExistencias = check("CheckExistencias", Q("Incluir items sin " + stock));
  CheckExistencias->setChecked(true);
  DetallarExistencia = check("DetallarExistencia", Q("Detallar " + stock));
  DetallarExistencia->setChecked(true);
  CheckSeriales = Radio("CheckSeriales", "Incluir seriales");
  DetallarMatrices = Radio("DetallarMatrices", "Detallar Matrices");
  CheckCompuestos = Radio("CheckCompuestos", "Incluir partes de los compuestos");
  DetallarLotes = Radio("DetallarLotes", "Detallar Lotes");
  CheckDetallarDepositos = Radio("CheckDetallarDepositos", "Detallar depositos");
  DetallarProveedores = Radio("DetallarProveedores", "Detallar Proveedores");
  CheckFallaSeriales = check("CheckFallaSeriales", QStringLiteral("Diferencia de seriales"));
  CheckFallaSeriales->setToolTip(
      QStringLiteral("Mostrar solo los productos cuya existencia no concuerda con la cantidad de seriales"));
  CheckVencimientos = check("CheckVencimientos", QStringLiteral("Activar Vencimientos"));
  EditVencimientos = new QLineEdit(GroupOpciones);
  EditVencimientos->setObjectName(QStringLiteral("EditVencimientos"));
  EditVencimientos->setPlaceholderText(QStringLiteral("Vencimientos hasta dd/mm/aaaa"));
  EditVencimientos->setMaxLength(10);
  CheckOfertas = check("CheckOfertas", QStringLiteral("Incluir Ofertas"));
  CheckPresentaciones = check("CheckPresentaciones", QStringLiteral("Incluir Presentaciones"));
  // Ticking the box offers the system date only when the field is empty, so a date already typed
  // is kept. Unticking clears the field.
  connect(CheckVencimientos, &QCheckBox::toggled, this, [this](bool on) {
    if (!on) EditVencimientos->clear();
    else if (EditVencimientos->text().isEmpty()) EditVencimientos->setText(Q(Context().FechaSistema));
  });

  B_Avanzado025 = new QPushButton(QStringLiteral("A&vanzado"), this);
  B_Avanzado025->setObjectName(QStringLiteral("B_Avanzado025"));
  B_Avanzado025->setEnabled(false);
  // Inserted before the last item of the form's layout, which stays at the end. With a layout that
  // is not a box layout the button is not placed here.
  if (auto* box = qobject_cast<QBoxLayout*>(layout())) box->insertWidget(box->count() - 1, B_Avanzado025, 0, Qt::AlignLeft);
  connect(B_Avanzado025, &QPushButton::clicked, this, &TKelvoReportesFilterInventarioForm::AvanzadoClick);
  GroupRango->hide();
}

TKelvoReportesFilterInventarioForm::~TKelvoReportesFilterInventarioForm() = default;

QRadioButton* TKelvoReportesFilterInventarioForm::Radio(const char* name, const char* caption) {
  auto* button = new QRadioButton(QString::fromUtf8(caption), GroupOpciones);
  button->setObjectName(QString::fromUtf8(name));
  // The form watches each option button for the double click that clears it.
  button->installEventFilter(this);
  return button;
}

// Qt does not let the checked button of an exclusive group be unchecked directly. Exclusivity is
// lifted for the change and restored at once, which leaves the group with no choice made.
void TKelvoReportesFilterInventarioForm::Unchoose(QRadioButton* button) {
  button->setAutoExclusive(false);
  button->setChecked(false);
  button->setAutoExclusive(true);
}

// Places this class's controls from top to bottom and refreshes their captions. FirstTop is the
// running top position and each visible block moves it down, so the blocks must be handled in the
// order in which they appear.
void TKelvoReportesFilterInventarioForm::CheckOtherFilters() {
  const TInventoryFilterContext& c = Context();
  const std::string warehouses = PlainCaption(MenuText("Menu_Depositos"));
  // The warehouse row needs three things: it is not hidden by OcultarDeposito, the company has
  // warehouses, and the menu gives them a name.
  LocateControl(*rows_[9], c.HasDepositos ? warehouses + " :" : "", "", !OcultarDeposito && c.HasDepositos &&
                                                                            !warehouses.empty());
  LocateControl(*rows_[11], "Puesto : ", "", c.HasDepositos && HideFilterEsp[9]);
  const std::string customers = PlainCaption(MenuText("Menu_Clientes"));
  LocateControl(*rows_[10], customers.empty() ? "Clientes :" : customers + ":", "", ActivarClientes);
  // One active tax is enough to show the choice. Shown, the 50 high group moves FirstTop by 60;
  // hidden, it adds 50 to SizeReduce and 60 to HiddenExtent, which includes the gap.
  if (c.Impuesto1 || c.Impuesto2) {
    RadioImpuestos->move(4, FirstTop);
    RadioImpuestos->show();
    FirstTop += RadioImpuestos->height() + 10;
  } else {
    RadioImpuestos->hide();
    SizeReduce += RadioImpuestos->height();
    HiddenExtent += RadioImpuestos->height() + 10;
  }
  DetallarMatrices->setText(Q(PlainCaption(c.NameMatrices)));
  const std::string suppliers = PlainCaption(MenuText("Menu_Proveedores"));
  if (!suppliers.empty()) DetallarProveedores->setText(Q("Detallar " + suppliers));
  // Reads the caption of row 9 after that row has been located, so the option uses the same word
  // for warehouses as the row.
  const std::string warehouse_caption = PlainCaption(rows_[9]->Label->text().toStdString());
  if (!warehouse_caption.empty())
    CheckDetallarDepositos->setText(Q("Detallar " + PlainCaption(SinPuntos(warehouse_caption))));

  const bool lots = HideFilterEsp[5] && c.HasLotes;
  // The order of this list is the order on screen. Hidden options leave no gap, because only the
  // shown ones enter stacked_.
  const std::vector<std::pair<QWidget*, bool>> options = {
      {CheckExistencias, HideFilterEsp[0] && c.HasStockRows},
      {DetallarExistencia, HideFilterEsp[1] && c.StockTool},
      {CheckSeriales, HideFilterEsp[2] && c.HasSeriales},
      {DetallarMatrices, HideFilterEsp[3] && c.MatrixTool},
      {CheckCompuestos, HideFilterEsp[4] && c.HasCompuestos},
      {CheckDetallarDepositos, HideFilterEsp[8] && c.HasDepositos},
      {DetallarLotes, lots},
      {DetallarProveedores, HideFilterEsp[8] && c.HasProveedores},
      {CheckFallaSeriales, HideFilterEsp[8] && HideFilterEsp[2] && c.HasSeriales},
      {CheckVencimientos, lots},
      {CheckOfertas, MostrarOfertas},
      {CheckPresentaciones, MostrarOfertas},
  };
  stacked_.clear();
  for (const auto& [widget, shown] : options) {
    widget->setVisible(shown);
    if (shown) stacked_.push_back(widget);
  }
  // isVisibleTo tells whether the control would show once the form does, so it works while the
  // form itself is still closed; isVisible would answer false then.
  DetallarExistencia->setChecked(DetallarExistencia->isVisibleTo(this));
  // ActivarLotes is a request for one pass: it ticks the lots option if that is shown, and is
  // dropped either way.
  if (DetallarLotes->isVisibleTo(this) && ActivarLotes) DetallarLotes->setChecked(true);
  ActivarLotes = false;
  int bottom = kOptionTop;
  // With seven options shown, indexes 0 to 4 take the first column at tops 16 to 112, and indexes
  // 5 and 6 take the second at 16 and 40. The longer column sets bottom: 16 + 5 * 24 = 136, which
  // makes the group 146 high.
  for (std::size_t i = 0; i < stacked_.size(); ++i) {
    const int column = i < kPerColumn ? 0 : 1;
    const int row = static_cast<int>(column == 0 ? i : i - kPerColumn);
    stacked_[i]->setGeometry(column == 0 ? kOptionLeft : kSecondColumn, kOptionTop + row * kOptionPitch, 225, 21);
    bottom = std::max(bottom, kOptionTop + (row + 1) * kOptionPitch);
  }
  EditVencimientos->setVisible(lots);
  if (lots) {
    // The search succeeds because lots is also the condition that put CheckVencimientos in
    // stacked_.
    const auto at = std::find(stacked_.begin(), stacked_.end(), CheckVencimientos);
    const std::size_t before = static_cast<std::size_t>(at - stacked_.begin());
    if (before < kPerColumn) {
      EditVencimientos->setGeometry(kSecondColumn, kOptionTop, 120, 21);
    } else {
      // Follows the loop above, since it needs the row already given to the check box; the date
      // field goes 130 to the right of the second column's start.
      EditVencimientos->setGeometry(kSecondColumn + 130, CheckVencimientos->y(), 120, 21);
    }
  }
  GroupOpciones->setVisible(!stacked_.empty());
  GroupOpciones->setGeometry(4, FirstTop, 500, bottom + 10);
  // An empty group is hidden and takes no room, so whatever follows keeps the current FirstTop.
  if (!stacked_.empty()) FirstTop += GroupOpciones->height() + 10;
  Client->resize(std::max(Client->width(), 510), Client->height());
}

std::vector<QWidget*> TKelvoReportesFilterInventarioForm::StackedOptions() const { return stacked_; }

// Opens the lookup for a row's tag; without a chooser nothing changes. The warehouse is cleared
// before the lookup, so cancelling, or a choice with no description, leaves no warehouse filter.
// The customer is replaced only by a real choice, and its box shows the code itself.
void TKelvoReportesFilterInventarioForm::ActiveOtrosFiltros(int tag) {
  if (!chooser_) return;
  if (tag == 5) {
    Filter_Deposito.clear();
    Edit_Depositos->clear();
    const TLookupChoice chosen = chooser_(TLookupKind::Depositos);
    if (!chosen.Chosen() || chosen.Description.empty()) return;
    Filter_Deposito = chosen.Code;
    Edit_Depositos->setText(Q(chosen.Description));
  } else if (tag == 6) {
    const TLookupChoice chosen = chooser_(TLookupKind::Clientes);
    if (chosen.Chosen()) Edit_Clientes->setText(Q(chosen.Code));
  }
}

// Returning true consumes the event. Everything not handled here must reach the base class, which
// has its own keys and controls to serve.
bool TKelvoReportesFilterInventarioForm::FormEventFilter(QObject* watched, QEvent* event) {
  if (watched == Edit_Depositos && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace) {
    Edit_Depositos->clear();
    Filter_Deposito.clear();
    return true;
  }
  if (event->type() == QEvent::MouseButtonDblClick) {
    // The parent test limits this to the option buttons, so the tax choice cannot be left empty by
    // a double click.
    if (auto* radio = qobject_cast<QRadioButton*>(watched); radio && radio->parent() == GroupOpciones) {
      Unchoose(radio);
      return true;
    }
  }
  return TKelvoFilterInventario::FormEventFilter(watched, event);
}

void TKelvoReportesFilterInventarioForm::AvanzadoClick() {
  if (Operaciones == nullptr) return;
  TOperationKindFilterModel& model = Operaciones->Model();
  // The model is updated just before the dialog opens, so it reflects the warehouse and currency
  // chosen at that moment.
  model.ActivarDestino = !Edit_Depositos->text().isEmpty();
  model.ActivarMonedas = Context().ManageMonedas && EnabledMoneda->isChecked();
  Operaciones->exec();
}

InventoryFilterOptions TKelvoReportesFilterInventarioForm::ToOptions() const {
  InventoryFilterOptions o;
  // A hidden row gives an empty text, so a value left in it from an earlier layout does not
  // filter.
  const auto typed = [this](const QLineEdit* edit) { return RowShown(edit) ? edit->text() : QString(); };
  o.Filter_Deposito = Q(Filter_Deposito);
  o.Edit_Depositos = typed(Edit_Depositos);
  o.CheckExistencias = CheckExistencias->isVisibleTo(this) && CheckExistencias->isChecked();
  // A hidden tax group counts as 2, both kinds, whatever button is checked in it.
  o.RadioImpuestos = RadioImpuestos->isVisibleTo(this) ? (Impuestos[0]->isChecked() ? 0 : Impuestos[1]->isChecked() ? 1 : 2) : 2;
  o.Edit_Categorias = typed(Edit_Categorias);
  o.Edit_Proveedor = typed(Edit_Proveedor);
  o.Edit_Marca = typed(Edit_Marca);
  o.Edit_SubCategoria = typed(Edit_SubCategoria);
  o.Edit_Modelo = typed(Edit_Modelo);
  o.Edit_Unidad = typed(Edit_Unidad);
  o.Edit_Vendedor = typed(Edit_Vendedor);
  o.EnabledMoneda = MonedaShown() && EnabledMoneda->isChecked();
  o.MonedaCode = MonedaCode();
  const std::vector<TProductFieldOptions> dictionary = Context().Dictionary;
  // The dictionary is captured by value, so the function keeps working after the form is gone. The
  // leading :: selects the free function that takes the dictionary.
  o.ConvertControl = [dictionary](const std::string& field, const QString& text) {
    return Q(::ConvertControl(dictionary, field, text.toStdString()));
  };
  return o;
}

// Gathers captions, values and option states as plain strings and flags. Most options count only
// while shown, through on; the typed rows follow the same rule through typed.
TInventoryFilterState TKelvoReportesFilterInventarioForm::State() const {
  TInventoryFilterState s;
  const auto typed = [this](const QLineEdit* edit) { return RowShown(edit) ? edit->text().toStdString() : std::string(); };
  s.TitleProveedor = RowCaption(Edit_Proveedor);
  s.TitleMarca = RowCaption(Edit_Marca);
  s.TitleUnidad = RowCaption(Edit_Unidad);
  s.TitleMoneda = RowCaption(Combo_Moneda);
  s.TitleVendedor = RowCaption(Edit_Vendedor);
  s.TitleCategoria = RowCaption(Edit_Categorias);
  s.TitleSubCategoria = RowCaption(Edit_SubCategoria);
  s.TitleModelo = RowCaption(Edit_Modelo);
  s.TitleCliente = RowCaption(Edit_Clientes);
  s.Categoria = typed(Edit_Categorias);
  s.Proveedor = typed(Edit_Proveedor);
  s.Marca = typed(Edit_Marca);
  // Converts the text already read, so a hidden row passes an empty string instead of a stale
  // brand. The unit below works the same way.
  s.CodeMarca = ConvertControl("FI_MARCA", s.Marca);
  s.Unidad = typed(Edit_Unidad);
  s.CodeUnidad = ConvertControl("FI_UNIDAD", s.Unidad);
  s.Vendedor = typed(Edit_Vendedor);
  s.SubCategoria = typed(Edit_SubCategoria);
  s.Modelo = typed(Edit_Modelo);
  s.Puesto = typed(Edit_Puesto);
  s.Cliente = typed(Edit_Clientes);
  s.EnabledMoneda = EnabledMoneda->isChecked();
  s.HasMonedas = Combo_Moneda->count() > 0;
  s.MonedaCode = MonedaCode();
  s.MonedaName = Combo_Moneda->currentText().toStdString();
  s.FilterDeposito = Filter_Deposito;
  s.DepositoName = Edit_Depositos->text().toStdString();
  const auto on = [this](const QAbstractButton* b) { return b->isVisibleTo(this) && b->isChecked(); };
  s.DetallarLotes = on(DetallarLotes);
  s.ActivarLotes = ActivarLotes;
  s.DetallarMatrices = on(DetallarMatrices);
  s.Seriales = on(CheckSeriales);
  s.Compuestos = on(CheckCompuestos);
  s.DetallarDepositos = on(CheckDetallarDepositos);
  s.DetallarProveedores = on(DetallarProveedores);
  s.FallaSeriales = on(CheckFallaSeriales);
  // Needs no visibility test, because CheckOtherFilters unticks this option whenever it is hidden.
  s.DetallarExistencia = DetallarExistencia->isChecked();
  s.CheckExistencias = CheckExistencias->isChecked();
  s.Vencimientos = on(CheckVencimientos);
  s.FechaVencimiento = EditVencimientos->text().toStdString();
  // Any state other than the first two buttons counts as 2, the default set in the constructor.
  s.Impuestos = Impuestos[0]->isChecked() ? 0 : Impuestos[1]->isChecked() ? 1 : 2;
  s.IncluirOfertas = on(CheckOfertas);
  s.IncluirPresentaciones = on(CheckPresentaciones);
  return s;
}
