/*
 * Runs the window that enters a goods purchase and, with the same code, its return: kind_ fixes
 * which one at construction and EsDevolucion picks the branch afterwards. The constructor adds the
 * import controls and the tax heading, FormCreate copies the user's options once, and the first
 * show adapts the heading to the cost column. Moneda decides whether import costs are open. A
 * general import sheet (planilla_) serves the whole document and a second one (planilla_items_)
 * the line being accepted, which OkEditandoPrecios links to the price calculator. Both sheets are
 * made on first use and freed when the window closes.
 */
#include "documents/purchases/kelvo_compras_mercancia_form.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

#include "core/al_salir.h"
#include "core/data/data_modules.h"
#include "core/kelvo_library.h"
#include "core/menu_tables.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/startup/user_options.h"
#include "core/widgets/kelvo_icons.h"
#include "core/widgets/kelvo_list.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "documents/framework/item_editor_rules.h"
#include "documents/posting/editar_ofertas_form.h"
#include "documents/purchases/compras_controls.h"
#include "documents/purchases/compras_mercancia_rules.h"
#include "documents/purchases/kelvo_total_compra_mercancia_form.h"
#include "documents/purchases/line_import_sheet.h"
#include "documents/purchases/planilla_importacion_form.h"
#include "documents/purchases/planilla_importacion_items_form.h"
#include "documents/purchases/purchase_cost_rules.h"
#include "documents/purchases/purchase_options.h"
#include "documents/purchases/purchase_payment_rules.h"
#include "documents/purchases/purchase_return_rules.h"
#include "documents/purchases/stored_import_sheet.h"
#include "inventory/pricing/price_calculator.h"
#include "inventory/pricing/windows/costos_form.h"

namespace {

// Looks only at the layouts nested directly in the header's own layout and returns the first grid
// among them. Null means the header has no layout or no such grid, so the caller must test it.
QGridLayout* HeaderGrid(QWidget* header) {
  QLayout* box = header->layout();
  for (int i = 0; box != nullptr && i < box->count(); ++i)
    if (auto* grid = qobject_cast<QGridLayout*>(box->itemAt(i)->layout())) return grid;
  return nullptr;
}

}  // namespace

TKelvoComprasMercanciaForm::TKelvoComprasMercanciaForm(TKelvoDataModules& modules, QWidget* parent)
    : TKelvoComprasMercanciaForm(modules, _Compras, parent) {}

// The kind is kept apart because FormCreate, which runs later, still has to write it to
// SourceOperacion and choose the options by it.
TKelvoComprasMercanciaForm::TKelvoComprasMercanciaForm(TKelvoDataModules& modules, TOpInventario kind,
                                                       QWidget* parent)
    : TKelvoComprasForm(modules, kind, parent), kind_(kind) {
  setObjectName("KelvoComprasMercanciaForm");
  B_PlanillaImportacion = new QToolButton(ToolBar1);
  B_PlanillaImportacion->setObjectName("B_PlanillaImportacion");
  B_PlanillaImportacion->setText(QString::fromUtf8("Importación"));
  ToolBar1->addWidget(B_PlanillaImportacion);
  MenuImportacion = MenuOtros->addAction(QString::fromUtf8("&Importación"));
  MenuImportacion->setObjectName("MenuImportacion");
  connect(B_PlanillaImportacion, &QToolButton::clicked, this, [this] { B_PlanillaImportacionClick(); });
  connect(MenuImportacion, &QAction::triggered, this, [this] { B_PlanillaImportacionClick(); });
  // After the base's handler: the import button follows the new currency.
  connect(ComboMonedas, &QComboBox::activated, this, [this] { ImportacionSegunMoneda(); });
  BuildHeading();
}

void TKelvoComprasMercanciaForm::BuildHeading() {
  BevelBack = new QWidget(PanelEncabezado);
  BevelBack->setObjectName("BevelBack");
  Etiqueta_Impuesto1 = NamedLabel(BevelBack, "Etiqueta_Impuesto1", "");
  Label_Impuesto1 = NamedLabel(BevelBack, "Label_Impuesto1", "0.00");
  Etiqueta_Impuesto2 = NamedLabel(BevelBack, "Etiqueta_Impuesto2", "");
  Label_Impuesto2 = NamedLabel(BevelBack, "Label_Impuesto2", "0.00");
  Etiqueta_TotalOperacion = NamedLabel(BevelBack, "Etiqueta_TotalOperacion", "Total Operación");
  Label_TotalOperacion = NamedLabel(BevelBack, "Label_TotalOperacion", "0.00");
  for (QLabel* value : {Label_Impuesto1, Label_Impuesto2, Label_TotalOperacion})
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // The block takes rows 1 to 3 and columns 4 and 5 of the header's grid. Without a grid it stays
  // a child of PanelEncabezado that no layout places.
  if (QGridLayout* grid = HeaderGrid(PanelEncabezado)) grid->addWidget(BevelBack, 1, 4, 3, 2, Qt::AlignTop);
}

// Places the tax and total rows by hand inside BevelBack. With `visibility` it also shows or hides
// each row by the settings; a resize passes false, so that labels FormShow hid for want of a cost
// column do not come back.
void TKelvoComprasMercanciaForm::LayoutHeading(bool visibility) {
  const TKelvoSettings& s = Settings();
  const THeadingRows rows(s.Impuesto1, s.Impuesto2);
  // Counts the taxes switched off: 0 with both in use, 2 with neither.
  heading_hidden_ = (s.Impuesto1 ? 0 : 1) + (s.Impuesto2 ? 0 : 1);
  const int h = Label_TotalOperacion->fontMetrics().height();
  // The captions stand under the date's caption, the values under the date.
  const int date_offset = Label_Fecha->x() - EtiquetaFecha->x();
  // The wider of the two wins. With a caption needing 90 + 4 = 94 and a date offset of 110 the
  // values start at 110, under the date; with an offset of 60 they start at 94, so the caption is
  // not cut.
  const int caption_width = std::max(Etiqueta_TotalOperacion->sizeHint().width() + 4, date_offset);
  const int value_width = std::max(90, Label_TotalOperacion->fontMetrics().horizontalAdvance("999,999,999.99") + 8);
  auto place = [&](QLabel* caption, QLabel* value, int row) {
    if (visibility) {
      caption->setVisible(row >= 0);
      value->setVisible(row >= 0);
    }
    // A negative row marks a tax that is not in use. It gets no geometry, and when `visibility` is
    // set its labels have just been hidden.
    if (row < 0) return;
    caption->setGeometry(0, THeadingRows::Top(row, h), caption_width, h);
    value->setGeometry(caption_width, THeadingRows::Top(row, h), value_width, h);
  };
  Etiqueta_Impuesto1->setText(QString::fromStdString(s.TituloImpuesto1 + " :"));
  Etiqueta_Impuesto2->setText(QString::fromStdString(s.TituloImpuesto2 + " :"));
  place(Etiqueta_Impuesto1, Label_Impuesto1, rows.Impuesto1);
  place(Etiqueta_Impuesto2, Label_Impuesto2, rows.Impuesto2);
  place(Etiqueta_TotalOperacion, Label_TotalOperacion, rows.Total);
  BevelBack->setFixedSize(caption_width + value_width, rows.Height(h));
}

// ---- Creation and showing.

void TKelvoComprasMercanciaForm::FormCreate() {
  TKelvoComprasForm::FormCreate();
  // Set on each call, before the guard; everything after the guard runs for the first call only,
  // so options changed later do not reach an open window.
  SourceOperacion = kind_;
  if (mercancia_created_) return;
  mercancia_created_ = true;
  const TUserOptions& o = UserOptions();
  const bool devolucion = EsDevolucion();
  Moneda.Devolucion = devolucion;
  if (devolucion) {
    TSistemaCompras sistema;
    sistema.Load(Modules());
    // The return's counter depends on IgualarCorrelativoCompra, so the purchase settings must be
    // loaded before the name is asked for.
    PrxDocumento = ContadorDevolucionCompra(sistema.IgualarCorrelativoCompra);
    setWindowTitle(QString::fromUtf8("Devoluciones de Compras"));
    Label_Descripcion->setText(QString::fromStdString(TrimI(MenuCaption("Menu_Devolucion_Compras"), false, '\0')));
  } else {
    PrxDocumento = "NO_COMPRAS";
    setWindowTitle(QString::fromStdString(TrimI(MenuCaption("Menu_Compras"), false, '\0')));
  }
  Label_Deposito->setText(QString::fromStdString(MenuCaption("Menu_Depositos") + " : "));
  const RegUsersOtros& otros = devolucion ? o.SpecialDevComprasItem : o.SpecialComprasItem;
  ApplyUsersOtros(otros, *this);
  MainFormatoImpresion = otros.T_FormatoName;
  ApplyEntryFlags(devolucion ? o.DevComprasItem : o.ComprasItem, *this);
  const TPurchaseFlags f = devolucion ? DevComprasOptions(o.DevComprasItemSpecial, ExisteContabInstalada())
                                      : ComprasOptions(o.ComprasItemSpecial, ExisteContabInstalada());
  // These copies have to stand before the end of the method: FleteFree is derived from
  // AfectaFleteCosto, and the freight button and menu entry from DistribuirFlete.
  AllowNotaDeCredito = f.AllowNotaDeCredito;
  ChangeDepositos = f.ChangeDepositos, ModifyCosto = f.ModifyCosto, CostoMenorPromedio = f.CostoMenorPromedio;
  NewProductos = f.NewProductos, NewProveedor = f.NewProveedor, InactiveProveedor = f.InactiveProveedor;
  ModifyWindows = f.ModifyWindows, CalcNewPrecios = f.CalcNewPrecios, EditPrecios = f.EditPrecios;
  AllowPreciosMenores = f.AllowPreciosMenores, AllowPreciosBajoCosto = f.AllowPreciosBajoCosto;
  UpdeteCostosCompuesto = f.UpdeteCostosCompuesto, UpdatePreciosCompuesto = f.UpdatePreciosCompuesto;
  LotesAutomaticos = f.LotesAutomaticos, EmitirCheque = f.EmitirCheque, AfectaFleteCosto = f.AfectaFleteCosto;
  DistribuirFlete = f.DistribuirFlete, ChangeFactor = f.ChangeFactor, AplicarAdelantos = f.AplicarAdelantos;
  ModificarSerialesNota = f.ModificarSerialesNota, AllowCentrosCosto = f.AllowCentrosCosto;
  ObligarCentrosCosto = f.ObligarCentrosCosto, AllowPreliminarDoc = f.AllowPreliminarDoc;
  AllowDescuentosParcial = f.AllowDescuentosParcial, AllowDetallados = f.AllowDetallados;
  AllowPlanificaCompras = f.AllowPlanificaCompras, AplicarUtilidadDepartamento = f.AplicarUtilidadDepartamento;
  ShowEstadisticasdeCompra = f.ShowEstadisticasdeCompra, AllowSaveSaldoDolares = f.AllowSaveSaldoDolares;
  AllowActivarNewPago = f.AllowActivarNewPago, AllowGestionVuelto = f.AllowGestionVuelto;
  setProperty("ExitControl", QVariant::fromValue<QObject*>(DepositoTarget));
  TitElementos = 5;
  SelectCostoPrecio->setInputMethodHints(Qt::ImhNone);
  PrepareGrid();
  // Zero when freight counts in the cost, kCien when it does not.
  FleteFree = AfectaFleteCosto ? Currency() : kCien;
  InitConfig = devolucion ? o.InitDevComprasCamposTotal : o.InitComprasCamposTotal;
  InitConfigReadOnly = devolucion ? o.InitDevComprasReadOnlyTotal : o.InitComprasReadOnlyTotal;
  LayoutHeading(true);
  ShowToolButton(B_Flete, DistribuirFlete);
  MenuFlete->setVisible(DistribuirFlete);
  // Shown or not, the button starts disabled; the base's ActiveBotonesProductos enables it
  // together with the line's other buttons.
  B_Flete->setEnabled(false);
  ShowToolButton(B_PlanillaImportacion, Settings().ManageMonedas);
  // Read back from the button instead of from the settings, so the menu entry and the button
  // cannot disagree here.
  MenuImportacion->setVisible(ToolButtonShown(B_PlanillaImportacion));
}

void TKelvoComprasMercanciaForm::FormShow() {
  // The fifth header section (index 4) is the cost column, and a width of 2 pixels or less counts
  // as hidden. No header, or one with fewer than five sections, counts the same, and then the
  // cost, tax and total labels are hidden too.
  const bool cost_column = TitulosHeader != nullptr && TitulosHeader->count() > 4 && TitulosHeader->sectionSize(4) > 2;
  EtiquetaCosto->setVisible(cost_column);
  // A tax row that LayoutHeading hid must stay hidden even with a cost column, hence the test of
  // its present state. isVisibleTo answers relative to this window, whether or not the window
  // itself is already on screen.
  for (QWidget* w : std::initializer_list<QWidget*>{Etiqueta_Impuesto1, Label_Impuesto1, Etiqueta_Impuesto2,
                                                    Label_Impuesto2})
    w->setVisible(w->isVisibleTo(this) && cost_column);
  for (QWidget* w : std::initializer_list<QWidget*>{Etiqueta_TotalOperacion, Label_TotalOperacion, Label_Costo})
    w->setVisible(cost_column);
  LoadBotonesSource(false, true, ComponentTag(this));
  // The supplier browser's button shows its picture and its "..." whole.
  const int icon = B_InfoProveedor006->icon().isNull() ? 0 : B_InfoProveedor006->iconSize().width() + 4;
  // With a 16 pixel icon and a 12 pixel text the width is 20 + 12 + 14 = 46; without an icon it is
  // 26. It never falls below 24.
  B_InfoProveedor006->setFixedWidth(
      std::max(24, icon + B_InfoProveedor006->fontMetrics().horizontalAdvance(B_InfoProveedor006->text()) + 14));
}

void TKelvoComprasMercanciaForm::showEvent(QShowEvent* event) {
  TKelvoComprasForm::showEvent(event);
  if (mercancia_shown_) return;
  // Set before FormShow runs, so a show event raised meanwhile does not start it a second time.
  // Hiding and showing the window again skips it as well.
  mercancia_shown_ = true;
  FormShow();
}

void TKelvoComprasMercanciaForm::FormResize() {
  // Resize events can arrive before FormCreate has set up the heading, and these are ignored.
  if (BevelBack != nullptr && mercancia_created_) LayoutHeading(false);
}

void TKelvoComprasMercanciaForm::resizeEvent(QResizeEvent* event) {
  TKelvoComprasForm::resizeEvent(event);
  FormResize();
}

void TKelvoComprasMercanciaForm::closeEvent(QCloseEvent* event) {
  TKelvoComprasForm::closeEvent(event);
  // The base may refuse to close, for example while a panel is open. The window then goes on
  // working and must keep its calculator and sheets.
  if (!event->isAccepted()) return;
  // The shared windows of the purchase, in their order: the calculator, then
  // the price editor with its purchase nodes released.
  costos_.reset();
  // The line sheet goes before the general one because its General member points at it.
  planilla_items_.reset();
  planilla_.reset();
  LiberarCalculadora();
}

void TKelvoComprasMercanciaForm::ActiveBotones() {
  TKelvoComprasForm::ActiveBotones();
  // The return shares this window: its title names the return, not the purchase.
  Label_Descripcion->setText(
      QString::fromStdString(MenuEntryCaption(EsDevolucion() ? "Menu_Devolucion_Compras" : "Menu_Compras")));
}

void TKelvoComprasMercanciaForm::LoadIconosFromResource() {
  TKelvoComprasForm::LoadIconosFromResource();
  // Sixteen positions fill the start of IConosPos and the rest stays zero. The import button takes
  // index 8, which is 33. This runs after the base's loading, so these positions are the ones that
  // remain.
  const int positions[] = {11, 35, 23, 22, 19, 48, 40, 37, 33, 49, 5, 20, 10, 27, 32, 18};
  IConosPos = {};
  std::copy(std::begin(positions), std::end(positions), IConosPos.begin());
  if (B_PlanillaImportacion != nullptr) {
    const QIcon icon = ButtonGlyph(IConosPos[8]);
    if (!icon.isNull()) B_PlanillaImportacion->setIcon(icon);
  }
}

// ---- Currency.

bool TKelvoComprasMercanciaForm::LaCompraEsImportada() const {
  // Entry 0 is the local currency and entry 1 the foreign one. isHidden tests whether the combo
  // itself was hidden, so the answer does not change while the window is not yet on screen.
  return !ComboMonedas->isHidden() && ComboMonedas->currentIndex() == 1;
}

void TKelvoComprasMercanciaForm::ActiveGroupMonedas() {
  // Import stays off while the base works out the document's currency. ImportacionSegunMoneda must
  // come last, because it reads the state of Moneda and decides anew.
  B_PlanillaImportacion->setEnabled(false);
  MenuImportacion->setEnabled(false);
  TKelvoComprasForm::ActiveGroupMonedas();
  MenuImportacion->setVisible(Moneda.ComboVisible && ToolButtonShown(B_PlanillaImportacion));
  ImportacionSegunMoneda();
}

// Import needs three things together: the foreign entry chosen, the combo offered, and the right
// to modify costs. If one is missing the general sheet is also cleared, so calling this is more
// than a refresh of buttons. With ItemIndex 1 and a visible combo but ModifyCosto false, for
// instance, the controls are disabled and the sheet is emptied.
void TKelvoComprasMercanciaForm::ImportacionSegunMoneda() {
  const bool on = Moneda.ItemIndex == 1 && Moneda.ComboVisible && ModifyCosto;
  if (EsDevolucion()) {
    // The return shows the import button only while the document is in the
    // supplier's currency; the purchase shows it and only enables it so.
    const bool shown = Settings().ManageMonedas && Moneda.EnMonedaDelProveedor();
    ShowToolButton(B_PlanillaImportacion, shown);
    MenuImportacion->setVisible(shown);
  }
  B_PlanillaImportacion->setEnabled(on);
  MenuImportacion->setEnabled(on);
  // A purchase back in local currency keeps no import costs.
  if (!on) BorrarPlanilla();
}

Currency TKelvoComprasMercanciaForm::MontoEnMonedaNacionalCompras(int index, Currency source) {
  // An index outside the lines, such as -1 or the number of entries, gives a null line. The rule
  // is called all the same and has to cope with it.
  const RegItemsProducto* line =
      index >= 0 && index < static_cast<int>(Lines.Entries.size()) ? Lines.Entries[index].Item.get() : nullptr;
  return TComprasMercanciaRules::MontoEnMonedaNacional(line, source, Moneda.EnMonedaDelProveedor(), FactorMonedaCurso);
}

void TKelvoComprasMercanciaForm::B_PlanillaImportacionClick() {
  TKelvoPlanillaImportacionForm& sheet = CrearPlanilla();
  if (Lines.Count() > 1)
    MessageDlg("Los items ya incluidos en la transacción no serán afectados por los valores que se incluyan en la "
               "planilla de importación a menos que los mismos sean modificados",
               mtWarning, mbOK);
  sheet.Label_MonedaNacional->setText(ComboMonedas->itemText(0));
  sheet.Label_MonedaExtranjera->setText(ComboMonedas->itemText(1));
  // When MostrarPlanilla is set it receives the sheet in place of the modal exec. Nothing is read
  // back here: the values stay in the sheet until a line's own sheet is opened from them.
  if (MostrarPlanilla)
    MostrarPlanilla(sheet);
  else
    sheet.exec();
}

TKelvoPlanillaImportacionForm& TKelvoComprasMercanciaForm::CrearPlanilla() {
  // planilla_ owns the window. After a close has freed it, the next call builds an empty one and
  // gives it the factor in force at that moment.
  if (!planilla_) {
    planilla_ = std::make_unique<TKelvoPlanillaImportacionForm>(this);
    // The factor of its first opening only: later changes come by the factor's exit.
    planilla_->Sheet().NuevoFactor(FactorMonedaCurso);
  }
  return *planilla_;
}

void TKelvoComprasMercanciaForm::BorrarPlanilla() {
  if (planilla_) planilla_->B_Borrar010Click();
}

void TKelvoComprasMercanciaForm::FactorPlanillaGeneral(Currency factor) {
  // No sheet is created just to receive a factor. One made later takes FactorMonedaCurso in
  // CrearPlanilla, so the change is not lost.
  if (planilla_) planilla_->Sheet().NuevoFactor(factor);
}

void TKelvoComprasMercanciaForm::InsertPlanillaImportacion(int32_t autoincrement, const std::string& document) {
  TKelvoComprasForm::InsertPlanillaImportacion(autoincrement, document);
  TDataModuleTrans& trans = Modules().DataModuleTrans;
  // The inventory operations table may still be closed at this point, and the look-up below reads
  // from it.
  if (!trans.FTI_OPERACIONINV.Active())
    trans.TransaccionesDeInventarioOpenFiles(&Modules().SistemaFiles.qzDataBaseI, false);
  const std::optional<RegPlanillaImportacion> stored = PlanillaGuardada(trans.FTI_OPERACIONINV, autoincrement);
  // A document stored without import costs neither creates the general sheet nor alters one
  // already there.
  if (!stored) return;
  // The sum lives in the sheet (its factor is the loaded document's).
  CrearPlanilla().Sheet().AddStored(*stored);
}

// ---- Document.

void TKelvoComprasMercanciaForm::UpdateStatusCosto() {
  TKelvoComprasForm::UpdateStatusCosto();
  // A return names every document its lines come from.
  if (EsDevolucion()) ChainOrdenCompra = OrigenesDevolucion(Lines.Entries);
  // Covers a call that comes before BuildHeading has made the labels.
  if (Label_TotalOperacion == nullptr) return;
  const int n = Settings().DecimalAllowMto;
  Label_Impuesto1->setText(QString::fromStdString(TComprasMercanciaRules::Monto(Impuesto1Operacion, n)));
  Label_Impuesto2->setText(QString::fromStdString(TComprasMercanciaRules::Monto(Impuesto2Operacion, n)));
  // Both taxes enter the total even when their rows are hidden: a cost of 100.00 with taxes of
  // 16.00 and 3.00 shows 119.00.
  Label_TotalOperacion->setText(QString::fromStdString(
      TComprasMercanciaRules::Monto(CostoOperacion + Impuesto1Operacion + Impuesto2Operacion, n)));
}

bool TKelvoComprasMercanciaForm::AllowSaveTransaction() {
  // The rule answers with the message to show, or with nothing when the lines may be saved.
  const std::optional<std::string> refusal = TComprasMercanciaRules::SaveRefusal(Lines.Entries);
  if (!refusal) return true;
  MessageDlg(*refusal, mtWarning, mbOK);
  return false;
}

bool TKelvoComprasMercanciaForm::LoadSerialesValidos(int source_status, int source_kind) {
  return TComprasMercanciaRules::SerialesValidos(source_status, source_kind);
}

void TKelvoComprasMercanciaForm::OpcionesDeCarga(bool all_kinds, TDocumentBrowserRequest& request) {
  TKelvoComprasForm::OpcionesDeCarga(all_kinds, request);
  if (EsDevolucion()) {
    // A return is made of final purchases.
    request.CheckedOpt = CheckedType{6};
    // Assigned, not added: whatever the base ticked is dropped. The early return leaves the kinds
    // and statuses on offer as the base set them.
    request.CheckedStatus = CheckedType{2};
    return;
  }
  TComprasMercanciaRules::OperacionesProcesadas(request.CheckedOpt, request.CheckedStatus);
  // Include widens what the base offers, whereas the line above sets what is ticked.
  request.EnabledOpt.Include(5);
  request.EnabledStatus.Include(4);
}

void TKelvoComprasMercanciaForm::CleanOtros(int) {
  // NodoReferencia points to a line only while one is being accepted; at other times there is
  // nothing to clean.
  if (NodoReferencia != nullptr) TPurchaseLineCosts::CleanOtros(*NodoReferencia);
}

// ---- Line costs.

void TKelvoComprasMercanciaForm::LoadPlanillaImportacion() {
  // Three things must exist: the line sheet's window, a line being accepted, and a record stored
  // on that line. The table is redrawn only after the record has been read into the sheet.
  if (!planilla_items_ || NodoReferencia == nullptr || !NodoReferencia->NewPlanill) return;
  planilla_items_->Sheet().FromRecord(*NodoReferencia->NewPlanill);
  planilla_items_->InitTabladeValores();
}

// Opens the import sheet of the line being accepted and carries its result back to the calculator,
// the line and line_costs_. It works only inside OkEditandoPrecios, where these three exist;
// called at another time it does nothing. The step numbers in the body are labels and do not
// follow the order of execution, which matters: the sheet is opened, then filled from the line,
// then shown, then read.
void TKelvoComprasMercanciaForm::PlanillaImportacionClik() {
  if (NodoReferencia == nullptr || !costos_ || line_costs_ == nullptr) return;
  RegItemsProducto& line = *NodoReferencia;
  PriceCalculatorModel& calc = costos_->Model();
  // 1: six prices, price 1 only for a line costed from its batch.
  TKelvoPlanillaImportacionItemsForm::NMax_Index(6);
  if (!planilla_items_) planilla_items_ = std::make_unique<TKelvoPlanillaImportacionItemsForm>(this);
  TKelvoPlanillaImportacionItemsForm& form = *planilla_items_;
  // Renewed on every opening, since the general sheet may have been created since the last one. It
  // is null when there is none.
  form.General = planilla_.get();
  form.HidenPrices(!TLineImportSheet::SoloPrimerPrecio(calc.IncludeVencimiento));
  ImportItemSheet& sheet = form.Sheet();
  // 2, 3 and 7: the cells to recompute, FOB and factor, the general cells.
  const Currency typed = CostoEscrito();
  TLineImportSheet::Abrir(sheet, CantidadEscrita(), typed, FactorMonedaCurso, planilla_ ? &planilla_->Sheet() : nullptr);
  // 4: the currencies' captions.
  form.Label_MonedaNacional->setText(ComboMonedas->itemText(0));
  form.Label_MonedaNacionalUnitario->setText(ComboMonedas->itemText(0) + " / Cantidad");
  form.Label_MonedaExtranjera->setText(ComboMonedas->itemText(1));
  form.Label_MonedaExtranjeraUnitario->setText(ComboMonedas->itemText(1) + " / Cantidad");
  // 5: the foreign prices of a product in the supplier's currency.
  const bool misma_moneda = CodeMonedaCurso == line.MonedaOriginalProd;
  if (line.NewCostos && misma_moneda) {
    // The margins are worked out against the typed cost before the loop copies them, otherwise the
    // sheet would show those of the earlier cost.
    if (!CalcNewPrecios) TLineImportSheet::MargenesExtranjeros(*line.NewCostos, typed);
    for (int i = 0; i < 6; ++i) {
      const RegUnPrecio& p = line.NewCostos->Precios[i];
      sheet.Precios[i] = {p.TotalPrecioEx, p.UtilidadEx, p.PorcUtilEx};
    }
  }
  // 6: the line's own sheet, or a new one for it.
  if (line.NewPlanill) {
    // Read after Abrir, so where both fill the same cell the line's stored value is the one that
    // stays.
    sheet.FromRecord(*line.NewPlanill);
  } else {
    // Created before the form is shown, so the write through this pointer further down always has
    // a record to go to.
    line.NewPlanill = std::make_shared<RegPlanillaImportacion>();
  }
  // 8: shown with the prices off when the currencies differ.
  form.DesactivarPreciosDeVenta(TLineImportSheet::PreciosDesactivados(CodeMonedaCurso, line.MonedaOriginalProd));
  sheet.UpdateXFactorDeCambio();
  form.InitTabladeValores();
  if (MostrarPlanillaItems)
    MostrarPlanillaItems(form);
  else
    form.exec();
  // 9 and 10: the calculator's average cost and the prices from it.
  const TLineImportSheet::TRegreso back = TLineImportSheet::Regresar(sheet);
  calc.SetValue({TCostField::CostoPromedio, 0}, back.CostoPromedio);
  // A line without NewCostos has no prices to revise; it still gets the average cost in the
  // calculator and keeps its sheet.
  if (line.NewCostos) {
    line.NewCostos->CostoPromedioBs = back.CostoPromedio;
    if (CalcNewPrecios) {
      calc.LoadFromFile = false;
      // All six margin flags are raised only for RecalcCostos and dropped again before the prices
      // are rebuilt. The rounding is cleared in between, so RebuildPrices starts without it.
      calc.ModifyUtilid.fill(true);
      calc.RecalcCostos();
      calc.DisableRound();
      calc.ModifyUtilid = {};
      calc.RoundFrac = {};
      const std::array<std::string, 6>& names = Settings().PreciosInv;
      // A price with no name in the settings is skipped: with only the first three named,
      // RebuildPrices runs for 0, 1 and 2.
      for (int i = 0; i < 6; ++i)
        if (!names[static_cast<std::size_t>(i)].empty()) calc.RebuildPrices(i);
    } else {
      // Without CalcNewPrecios no price is rebuilt. The margins are taken against the new cost in
      // the record, which is then loaded into the calculator; the average cost is set once more
      // afterwards because LoadData has just refilled the model.
      TLineImportSheet::MargenesNacionales(*line.NewCostos, back.CostoPromedio);
      calc.LoadData(*line.NewCostos);
      calc.SetValue({TCostField::CostoPromedio, 0}, back.CostoPromedio);
    }
  }
  // 11 and 12: the line keeps its sheet; its cost is the foreign unit cost.
  *line.NewPlanill = back.Registro;
  // line_costs_ belongs to the acceptance still in progress, so the foreign unit cost is there for
  // it once the calculator closes.
  line_costs_->CostoFromPlanilla = back.CostoFromPlanilla;
  sheet.ClearSelection();
}

int TKelvoComprasMercanciaForm::OkEditandoPrecios(Currency& price, RegItemsProducto& line, int32_t) {
  // "&Importación" of the calculator opens this line's sheet.
  Calculadora().Model().OpenImportSheet = [this] { PlanillaImportacionClik(); };
  // The callback is removed on every way out, because the calculator outlives this call and would
  // otherwise keep offering a line that is no longer being accepted. costos_ is tested since it
  // may already have been freed.
  TAlSalir unbind([this] {
    if (costos_) costos_->Model().OpenImportSheet = nullptr;
  });
  // The result is passed on unchanged, and -1 refuses the line. The switches are read from the
  // controls at the moment of acceptance, so the import button must already match the currency,
  // which ImportacionSegunMoneda sees to.
  return AceptarConCostos(price, line, [this](TLineCostSwitches& s) {
    s.CompraMercancia = true;
    s.Devolucion = EsDevolucion();
    s.BotonImportacion = B_PlanillaImportacion->isEnabled();
    s.Importado = LaCompraEsImportada();
    s.PesoAfectaCosto = PesoAfectaCosto;
    s.PesoProducto = PesoProducto;
  });
}
