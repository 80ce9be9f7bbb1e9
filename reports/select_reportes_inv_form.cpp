/*
 * Builds the inventory report launcher, one window whose mode from 0 to 9 decides which panels,
 * captions and option boxes appear. The constructor creates the widgets first, then
 * InicializarForma opens tables, builds the lookups and filter windows and hides what the mode
 * doesn't use. When a report is asked for, State reads the widgets into a plain structure, and the
 * report code, title and data block are derived from that structure. Mode 9 prints product labels
 * instead, by its own path through LabelState and the print engine. Tables opened for the window
 * are closed again when it is destroyed.
 */
#include "reports/select_reportes_inv_form.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include "core/document_kinds.h"
#include "core/shell/document_browser.h"
#include "core/startup/user_options.h"
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/live_menu.h"
#include "core/menu_tables.h"
#include "core/pascal_format.h"
#include "core/path_mapper.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "core/shell/active_meses_form.h"
#include "core/system_messages.h"
#include "core/text_codec.h"
#include "core/under_construction.h"
#include "engine/dataset/nuxtor_table.h"
#include "printing/print_job.h"
#include "printing/report/printer_catalogue.h"
#include "printing/windows/report_designer_form.h"
#include "core/prompt_service.h"
#include "reports/filtro_operaciones_form.h"
#include "reports/inventory_filter_context.h"
#include "reports/launcher_groups.h"
#include "reports/report_lookups.h"
#include "reports/report_query.h"
#include "reports/runner/report_library_runner.h"
#include "core/widgets/interrupt_probe.h"
#include "engine/dataset/nuxtor_query.h"
#include "engine/storage/engine_error.h"
#include "reports/reportes_filter_inventario_form.h"

namespace {


// Prefers the caption the running menu shows, so a renamed menu entry carries through to the
// window and the report. With no live item, or one whose caption is empty, the design text is
// returned.
std::string LiveOrDesign(const char* item, const char* design) {
  const std::optional<TLiveMenuItem> live = LiveMenuItem(item);
  return live && !live->Caption.empty() ? live->Caption : std::string(design);
}

// The table groups this window opened, closed again with it.
template <class Open, class Close>
void OpenGroup(bool active, Open open, Close close, std::vector<std::function<void()>>& closers) {
  // A group that is already active belongs to someone else: it gets no closer, so destroying this
  // window can't close tables its caller is still using.
  if (active) return;
  try {
    open();
    // Recorded only once the open has returned, so a group whose open threw is not closed later.
    closers.push_back(close);
  } catch (const std::exception&) {
    // A missing table was told by its data module; the lookups say 9.
  }
}

}  // namespace

// The order matters: all common widgets exist before InicializarForma sets their captions and
// visibility, and the label panel comes last because it asks the filter and the lookups that
// InicializarForma creates.
TKelvoSelectReportesInvForm::TKelvoSelectReportesInvForm(TKelvoDataModules& modules, int mode, QWidget* parent)
    : TKelvoReportLauncher(parent), modules_(modules) {
  setObjectName(QStringLiteral("KelvoSelectReportesInvForm"));
  setWindowTitle(QStringLiteral("Reporte de Inventario"));
  // A mode outside 0 to 9 falls back to 0, so 12 or -1 opens as mode 0 and the per-mode lookups
  // further on stay in range.
  SourceReporte = mode >= 0 && mode <= 9 ? mode : 0;
  const TKelvoSettings& s = Settings();
  const std::string stock = SinPuntos(s.NameExistencia);
  auto* layout = new QVBoxLayout(Body);
  layout->setContentsMargins(0, 0, 0, 0);

  auto* top = new QHBoxLayout;
  GroupBoxOrder = new QGroupBox(QStringLiteral("Orden del Reporte"), Body);
  auto* order = new QVBoxLayout(GroupBoxOrder);
  const auto order_button = [&](const char* name, const char* caption, int tag) {
    auto* b = new QRadioButton(QString::fromUtf8(caption), GroupBoxOrder);
    b->setObjectName(QString::fromUtf8(name));
    // The tag is the order number that Order returns and that goes into the report state. Code
    // elsewhere compares with these numbers, such as 3 for the reference, so they must not follow
    // a change in button position.
    b->setProperty("Tag", tag);
    order->addWidget(b);
    // Moving from one radio button to another emits toggled twice, off for the old one and on for
    // the new. Acting on the second alone runs OrderChanged once per change.
    connect(b, &QRadioButton::toggled, this, [this](bool on) {
      if (on) OrderChanged();
    });
    return b;
  };
  Orden_Codigo = order_button("Orden_Codigo", "&Código", 0);
  Orden_Nombre = order_button("Orden_Nombre", "&Descripción", 1);
  Orden_Categoria = order_button("Orden_Categoria", "Depar&tamento", 2);
  Orden_Referencia = order_button("Orden_Referencia", "Re&ferencia", 3);
  Orden_Puesto = order_button("Orden_Puesto", "Puesto", 4);
  // This already fires OrderChanged, while the option boxes it works on are not yet created. The
  // null test at the top of OrderChanged is there for this call.
  Orden_Codigo->setChecked(true);
  top->addWidget(GroupBoxOrder);
  const TStatusGroup status = MakeStatusGroup(Body, QStringLiteral("Activos"));
  GroupBoxActivos = status.Box;
  R = status.R;
  top->addWidget(GroupBoxActivos);
  GroupFormato = new QGroupBox(QStringLiteral("Seleccionar Formato"), Body);
  auto* formato = new QVBoxLayout(GroupFormato);
  ComboFormato = new QComboBox(GroupFormato);
  ComboFormato->setObjectName(QStringLiteral("ComboFormato"));
  ComboFormato->addItems({QStringLiteral("Inicial"), QStringLiteral("Octubre 2015 (8 1/2 x 14)")});
  formato->addWidget(ComboFormato);
  MemoTitulo = new QPlainTextEdit(GroupFormato);
  MemoTitulo->setObjectName(QStringLiteral("MemoTitulo"));
  MemoTitulo->setPlainText(QStringLiteral("Movimiento de Unidades según el artículo 177 ley de impuesto \nsobre la renta"));
  formato->addWidget(MemoTitulo);
  // Stays hidden until FiscalChanged shows it for the fiscal format.
  GroupFormato->hide();
  top->addWidget(GroupFormato);
  GroupBoxTipo = new QGroupBox(QStringLiteral("Tipo"), Body);
  auto* tipo = new QVBoxLayout(GroupBoxTipo);
  const char* kinds[] = {"P&roductos", "Servici&os", "&Compuestos", "Ensam&blados"};
  for (std::size_t i = 0; i < T.size(); ++i) {
    T[i] = new QCheckBox(QString::fromUtf8(kinds[i]), GroupBoxTipo);
    T[i]->setObjectName(QStringLiteral("T%1").arg(i + 1));
    // Kinds 1 and 4, products and assembled items, start ticked. FiscalChanged puts back this same
    // choice when the fiscal format is switched on.
    T[i]->setChecked(i == 0 || i == 3);
    tipo->addWidget(T[i]);
  }
  top->addWidget(GroupBoxTipo);
  PanelFiltro = new QGroupBox(QStringLiteral("Filtro"), Body);
  auto* filtro = new QVBoxLayout(PanelFiltro);
  const std::string filtros[] = {"Items sin Movimiento", "Items sin " + stock, "Items en negativo"};
  for (std::size_t i = 0; i < Filtro.size(); ++i) {
    Filtro[i] = new QRadioButton(Q(filtros[i]), PanelFiltro);
    filtro->addWidget(Filtro[i]);
    connect(Filtro[i], &QRadioButton::toggled, this, [this] {
      // The pointer test is needed because checking the first filter below fires this handler
      // before the button exists. Earlier periods can be added just for the first filter, and not
      // while PREFIXHISTORICO is set.
      if (B_Periodos) B_Periodos->setVisible(Filtro[0]->isChecked() && Settings().PREFIXHISTORICO.empty());
    });
  }
  Filtro[0]->setChecked(true);
  B_Periodos = new QPushButton(QStringLiteral("Incluir Períodos Anteriores"), PanelFiltro);
  B_Periodos->setObjectName(QStringLiteral("B_Periodos"));
  filtro->addWidget(B_Periodos);
  connect(B_Periodos, &QPushButton::clicked, this, &TKelvoSelectReportesInvForm::PeriodosClick);
  PanelFiltro->hide();
  top->addWidget(PanelFiltro);
  layout->addLayout(top);

  auto* middle = new QHBoxLayout;
  PanelDesde = new QWidget(Body);
  PanelDesde->setObjectName(QStringLiteral("PanelDesde"));
  auto* range = new QGridLayout(PanelDesde);
  EditDesde = new QLineEdit(PanelDesde);
  EditDesde->setObjectName(QStringLiteral("EditDesde"));
  EditDesde->setMaxLength(50);
  EditHasta = new QLineEdit(PanelDesde);
  EditHasta->setObjectName(QStringLiteral("EditHasta"));
  EditHasta->setMaxLength(50);
  // Room for a code of sixteen characters.
  for (QLineEdit* edit : {EditDesde, EditHasta})
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QString(16, u'0')) + 12);
  DetalleDesde006 = new QPushButton(QStringLiteral("..."), PanelDesde);
  DetalleHasta006 = new QPushButton(QStringLiteral("..."), PanelDesde);
  range->addWidget(new QLabel(QStringLiteral("Desde :"), PanelDesde), 0, 0);
  range->addWidget(EditDesde, 0, 1);
  range->addWidget(DetalleDesde006, 0, 2);
  range->addWidget(new QLabel(QStringLiteral("Hasta :"), PanelDesde), 1, 0);
  range->addWidget(EditHasta, 1, 1);
  range->addWidget(DetalleHasta006, 1, 2);
  connect(DetalleDesde006, &QPushButton::clicked, this, [this] { RangeLookup(0); });
  connect(DetalleHasta006, &QPushButton::clicked, this, [this] { RangeLookup(1); });
  // Option boxes, stacked by StackOptions.
  auto* boxes = new QWidget(PanelDesde);
  boxes->setObjectName(QStringLiteral("PanelOpciones"));
  // Boxes enter options_ in the order they are created here, and StackOptions places them in that
  // order. The holder has no layout of its own, so a box added without this helper would not be
  // positioned.
  const auto option = [&](const char* name, const QString& caption) {
    auto* box = new QCheckBox(caption, boxes);
    box->setObjectName(QString::fromUtf8(name));
    options_.push_back(box);
    return box;
  };
  CheckCostos = option("CheckCostos", QStringLiteral("Incluir costos del producto"));
  CheckPeso = option("CheckPeso", QStringLiteral("Incluir peso del producto"));
  CheckDetallada = option("CheckDetallada", QStringLiteral("Incluir descripción detallada"));
  CheckReferencia = option("CheckReferencia", QStringLiteral("Incluir referencia"));
  CheckExDetallada = option("CheckExDetallada", Q("Incluir " + stock + " Detallada"));
  CheckDetalleIva = option("CheckDetalleIva", QStringLiteral("Detallar Alicuotas de Impuesto"));
  CheckCostoActual = option("CheckCostoActual", QStringLiteral("Expresarlo a costo Actual"));
  CheckFiscalInventario = option("CheckFiscalInventario", QStringLiteral("Formato fiscal de Inventario"));
  range->addWidget(boxes, 2, 0, 1, 3);
  middle->addWidget(PanelDesde, 1);
  // Current cost makes sense only with costs, so its box follows the costs box. The signal comes
  // only when the tick changes, which is why InicializarForma also sets the enabled state once by
  // hand.
  connect(CheckCostos, &QCheckBox::toggled, CheckCostoActual, &QCheckBox::setEnabled);
  connect(CheckFiscalInventario, &QCheckBox::toggled, this, &TKelvoSelectReportesInvForm::FiscalChanged);

  GroupPrecios = new QGroupBox(QStringLiteral("Precios"), Body);
  GroupPrecios->setObjectName(QStringLiteral("GroupPrecios"));
  // These boxes have no caption and no layout yet. They stay hidden until InicializarForma, in
  // mode 2, names, shows and places those that apply. State reads a hidden one as not chosen.
  for (std::size_t i = 0; i < CheckPrecio.size(); ++i) {
    CheckPrecio[i] = new QCheckBox(GroupPrecios);
    CheckPrecio[i]->setObjectName(QStringLiteral("CheckPrecio%1").arg(i + 1));
    CheckPrecio[i]->hide();
  }
  CheckPrecio[0]->setChecked(true);
  middle->addWidget(GroupPrecios);

  PanelOfertas = new QWidget(Body);
  PanelOfertas->setObjectName(QStringLiteral("PanelOfertas"));
  auto* ofertas = new QGridLayout(PanelOfertas);
  CheckPresentaciones = new QCheckBox(QStringLiteral("Presentaciones"), PanelOfertas);
  CheckOfertas = new QCheckBox(QStringLiteral("Ofertas"), PanelOfertas);
  CheckActivas = new QCheckBox(QStringLiteral("Solo Activas"), PanelOfertas);
  CheckImpuesto1 = new QCheckBox(Q(s.TituloImpuesto1 + " Incluido."), PanelOfertas);
  CheckImpuesto2 = new QCheckBox(Q(s.TituloImpuesto2 + " Incluido."), PanelOfertas);
  for (QCheckBox* box : {CheckPresentaciones, CheckOfertas, CheckActivas}) box->setChecked(true);
  EditOferta = new QLineEdit(PanelOfertas);
  EditOferta->setObjectName(QStringLiteral("EditOferta"));
  EditOferta->setMaxLength(40);
  ofertas->addWidget(CheckPresentaciones, 0, 0);
  ofertas->addWidget(CheckOfertas, 1, 0);
  ofertas->addWidget(CheckActivas, 2, 0);
  ofertas->addWidget(CheckImpuesto1, 0, 1);
  ofertas->addWidget(CheckImpuesto2, 1, 1);
  B_Ofertas = new QPushButton(QStringLiteral("..."), PanelOfertas);
  B_Ofertas->setObjectName(QStringLiteral("B_Ofertas"));
  B_Ofertas->setToolTip(QStringLiteral("Seleccione una oferta en particular"));
  LComboOfertas = new QComboBox(PanelOfertas);
  LComboOfertas->setObjectName(QStringLiteral("LComboOfertas"));
  LComboOfertas->hide();
  ofertas->addWidget(new QLabel(QStringLiteral("Seleccione Descripción Oferta :"), PanelOfertas), 3, 0);
  // The text field and the combo share one grid cell. The clerk types an offer until
  // B_OfertasClick has loaded the names, then the field is hidden and the combo takes its place.
  ofertas->addWidget(EditOferta, 3, 1);
  ofertas->addWidget(LComboOfertas, 3, 1);
  ofertas->addWidget(B_Ofertas, 3, 2);
  connect(B_Ofertas, &QPushButton::clicked, this, &TKelvoSelectReportesInvForm::B_OfertasClick);
  middle->addWidget(PanelOfertas);

  PanelReposicion = new QWidget(Body);
  PanelReposicion->setObjectName(QStringLiteral("PanelReposicion"));
  auto* repo = new QGridLayout(PanelReposicion);
  EditFecha = new QLineEdit(PanelReposicion);
  EditFecha->setObjectName(QStringLiteral("EditFecha"));
  repo->addWidget(new QLabel(QStringLiteral("Ventas día :"), PanelReposicion), 0, 0);
  repo->addWidget(EditFecha, 0, 1);
  CheckPedidos = new QCheckBox(QStringLiteral("Incluir pedidos"), PanelReposicion);
  CheckSinVentas = new QCheckBox(QStringLiteral("Incluir Items sin Ventas"), PanelReposicion);
  CheckOrdenes = new QCheckBox(QStringLiteral("Incluir Ordenes compra"), PanelReposicion);
  CheckApartados = new QCheckBox(QStringLiteral("Incluir Apartados"), PanelReposicion);
  CheckMaxima = new QCheckBox(Q("Incluir " + stock + " Máxima"), PanelReposicion);
  CheckMinima = new QCheckBox(Q("Incluir " + stock + " Mínima"), PanelReposicion);
  CheckTodos = new QCheckBox(QStringLiteral("Incluir Todos los items"), PanelReposicion);
  CheckTodos->setToolTip(QStringLiteral("Incluir todos o solo los que se encuentren por debajo del mínimo"));
  CheckUnidades = new QCheckBox(QStringLiteral("Detallar Unidades vendidas"), PanelReposicion);
  // Counting starts at 1 because the date label and field fill row 0. Box 1 lands in row 1/2+1 =
  // 1, column 1, box 2 in row 2, column 0, and box 8 in row 5, column 0.
  int line = 1;
  for (QCheckBox* box :
       {CheckPedidos, CheckSinVentas, CheckOrdenes, CheckApartados, CheckMaxima, CheckMinima, CheckTodos, CheckUnidades}) {
    repo->addWidget(box, line / 2 + 1, line % 2);
    ++line;
  }
  middle->addWidget(PanelReposicion);

  PanelKardex = new QWidget(Body);
  PanelKardex->setObjectName(QStringLiteral("PanelKardex"));
  auto* kardex = new QGridLayout(PanelKardex);
  EditFechaDesde = new QLineEdit(PanelKardex);
  EditFechaDesde->setObjectName(QStringLiteral("EditFechaDesde"));
  EditFechaHasta = new QLineEdit(PanelKardex);
  EditFechaHasta->setObjectName(QStringLiteral("EditFechaHasta"));
  CheckSinMovimiento = new QCheckBox(QStringLiteral("Incluir Items sin movimiento"), PanelKardex);
  CheckFechaLibro = new QCheckBox(QStringLiteral("Filtrar las compras x Fecha Libro"), PanelKardex);
  CheckFechaLibro->hide();
  ComboCriterio = new QComboBox(PanelKardex);
  ComboCriterio->addItems({QStringLiteral("Monto ventas"), QStringLiteral("Unidades vendidas"),
                           QStringLiteral("Utilidad en ventas"), QStringLiteral("Utilidad en %")});
  ComboAgrupa = new QComboBox(PanelKardex);
  ComboAgrupa->addItems({QStringLiteral("Sin Agrupar"), QStringLiteral("Departamento")});
  kardex->addWidget(new QLabel(QStringLiteral("Fecha Desde :"), PanelKardex), 0, 0);
  kardex->addWidget(EditFechaDesde, 0, 1);
  kardex->addWidget(new QLabel(QStringLiteral("Fecha Hasta :"), PanelKardex), 1, 0);
  kardex->addWidget(EditFechaHasta, 1, 1);
  kardex->addWidget(CheckSinMovimiento, 2, 0, 1, 2);
  kardex->addWidget(CheckFechaLibro, 3, 0, 1, 2);
  auto* criterio = new QLabel(QStringLiteral("Criterio Orden :"), PanelKardex);
  criterio->setObjectName(QStringLiteral("LCriterio"));
  auto* agrupa = new QLabel(QStringLiteral("Agrupado por :"), PanelKardex);
  agrupa->setObjectName(QStringLiteral("LAgrupa"));
  kardex->addWidget(criterio, 4, 0);
  kardex->addWidget(ComboCriterio, 4, 1);
  kardex->addWidget(agrupa, 5, 0);
  kardex->addWidget(ComboAgrupa, 5, 1);
  middle->addWidget(PanelKardex);
  // Grouping, any index above 0, fixes the order to code and switches off the detailed description
  // and the reference. Connected after the items are added, so filling the combo doesn't run it.
  connect(ComboAgrupa, &QComboBox::currentIndexChanged, this, [this](int index) {
    const bool grouped = index > 0;
    GroupBoxOrder->setEnabled(!grouped);
    CheckDetallada->setEnabled(!grouped);
    // Without grouping the reference box still stays disabled while the report is ordered by
    // reference (order 3). OrderChanged applies the same two conditions, so the result doesn't
    // depend on which of the two was changed last.
    CheckReferencia->setEnabled(!grouped && Order() != 3);
    if (grouped) {
      Orden_Codigo->setChecked(true);
      CheckDetallada->setChecked(false);
      CheckReferencia->setChecked(false);
    }
  });
  layout->addLayout(middle);

  B_Filtrar = new QPushButton(QStringLiteral("&Filtrar"), Body);
  B_Filtrar->setObjectName(QStringLiteral("B_Filtrar"));
  layout->addWidget(B_Filtrar, 0, Qt::AlignLeft);
  connect(B_Filtrar, &QPushButton::clicked, this, &TKelvoSelectReportesInvForm::FiltrarClick);

  // Typing in the export name is limited to the letters A to Z in either case; digits, spaces,
  // dots and accented letters are refused.
  EditName->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z]*")), EditName));
  InicializarForma();
  if (SourceReporte == 9) InicializarEtiquetas();
}

// Runs in mode 9 alone. In the other modes the label widgets are not created, which is why
// LabelState and CheckEnabledSeriales test the pointers before using them.
void TKelvoSelectReportesInvForm::InicializarEtiquetas() {
  PanelEtiquetas = new QWidget(Body);
  PanelEtiquetas->setObjectName(QStringLiteral("PanelEtiquetas"));
  auto* grid = new QGridLayout(PanelEtiquetas);
  EditDocumento = new QLineEdit(PanelEtiquetas);
  EditDocumento->setObjectName(QStringLiteral("EditDocumento"));
  // Read-only because the text must agree with KeyDocumento. DocumentoClick sets and clears both
  // together; a typed number would have no key behind it.
  EditDocumento->setReadOnly(true);
  EditDocumento->setMaxLength(10);
  Edit_DiasCantidad = new QSpinBox(PanelEtiquetas);
  Edit_DiasCantidad->setObjectName(QStringLiteral("Edit_DiasCantidad"));
  Edit_DiasCantidad->setRange(0, 999999999);
  Edit_DiasCantidad->setValue(1);
  Edit_DiasCantidad->setToolTip(QStringLiteral("Indique cantidad (0 imprime la existencia disponible)"));
  EditFormatos = new QComboBox(PanelEtiquetas);
  EditFormatos->setObjectName(QStringLiteral("EditFormatos"));
  // The combo is filled in the order of ListaFormatos, and PrepareEtiquetasForPrint uses its
  // current index as the subscript into that list. Sorting or filtering one without the other
  // would print with the wrong format.
  LoadTransaccionesForPrint(false, 21, 0, ListaFormatos, false);
  for (const auto& entry : ListaFormatos) EditFormatos->addItem(Q(entry->DataFile.NameReport.str()));
  EditFormatos->setEnabled(!ListaFormatos.empty());
  Combo_Barra = new QComboBox(PanelEtiquetas);
  Combo_Barra->setObjectName(QStringLiteral("Combo_Barra"));
  Combo_Barra->addItems({QStringLiteral("Todos los Items."), QStringLiteral("Sólo Códigos de Barra")});
  EditSeriales = new QLineEdit(PanelEtiquetas);
  EditSeriales->setObjectName(QStringLiteral("EditSeriales"));
  EditSeriales->setMaxLength(30);
  int line = 0;
  // Returns the label so the caller can hide it together with its field. The line counter moves on
  // after the field, which keeps both in the same row.
  const auto row = [&](const char* caption, QWidget* w) {
    auto* label = new QLabel(QString::fromUtf8(caption), PanelEtiquetas);
    grid->addWidget(label, line, 0);
    grid->addWidget(w, line++, 1);
    return label;
  };
  B_Documento = new QPushButton(QStringLiteral("..."), PanelEtiquetas);
  B_Documento->setObjectName(QStringLiteral("B_Documento"));
  B_Documento->setFixedWidth(24);
  connect(B_Documento, &QPushButton::clicked, this, &TKelvoSelectReportesInvForm::DocumentoClick);
  {
    auto* document = new QWidget(PanelEtiquetas);
    auto* box = new QHBoxLayout(document);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(EditDocumento);
    box->addWidget(B_Documento);
    row("Documento :", document);
  }
  row("Cantidad :", Edit_DiasCantidad);
  row("Seleccione Formato :", EditFormatos);
  QLabel* barra = row("Tipo :", Combo_Barra);
  QLabel* serial = row("Serial :", EditSeriales);
  // Without a dictionary title for the barcode the choice is hidden, and LabelState then leaves
  // TipoDeItem at its default instead of reading the hidden combo.
  const bool barcode = !Title("FI_CODIGOBARRA").empty();
  barra->setVisible(barcode);
  Combo_Barra->setVisible(barcode);
  const bool serials = filter_->Context().HasSeriales;
  serial->setVisible(serials);
  EditSeriales->setVisible(serials);
  // Index 1 is the middle row, the second item the constructor added to the body. If something
  // were inserted before it, this would pick another item, and one that is not a box layout would
  // leave the label panel out of any layout.
  if (auto* middle = qobject_cast<QBoxLayout*>(static_cast<QBoxLayout*>(Body->layout())->itemAt(1)->layout()))
    middle->addWidget(PanelEtiquetas);
  // Each edit of either bound runs the serial check again, including changes made by code, such as
  // DocumentoClick clearing the range.
  connect(EditDesde, &QLineEdit::textChanged, this, &TKelvoSelectReportesInvForm::CheckEnabledSeriales);
  connect(EditHasta, &QLineEdit::textChanged, this, &TKelvoSelectReportesInvForm::CheckEnabledSeriales);
  CheckEnabledSeriales();
  // Labels run the print engine, not a report library.
  B_Pantalla003->disconnect(this);
  B_Impresora004->disconnect(this);
  // The disconnects cut what the two buttons were wired to on this object, so a press doesn't
  // start a library report as well. Output 0 is the preview and 1 the printer; the export comes
  // through PreChecks with 2.
  connect(B_Pantalla003, &QPushButton::clicked, this, [this] { LabelsButton(0); });
  connect(B_Impresora004, &QPushButton::clicked, this, [this] { LabelsButton(1); });
  adjustSize();
}

// A purchase document's lines give the labels: one per unit bought unless
// a quantity is typed, every product of the document, so the range and the
// order give way (by code) while a document is chosen.
void TKelvoSelectReportesInvForm::DocumentoClick() {
  // The previous document is dropped before the browser opens. If the clerk cancels, no document
  // remains and the order group is enabled again at the end.
  EditDocumento->clear();
  KeyDocumento = 0;
  TPurchaseBrowserRequest request;
  request.SourceName = "Información de Compras";
  request.HidePendientes = true;
  request.AllowShareDocument = UserOptions().ComprasItem[22];
  request.PrivateDocument = !request.AllowShareDocument;
  request.AllowDelete = false;
  request.ActualOperacion = _Compras;
  request.EnabledAll = false;
  request.EnabledOpt = {_Compras};
  request.CheckedOpt = {_Compras};
  request.EnabledStatus = {2};
  request.CheckedStatus = {2};
  const TDocumentBrowserResult result = ChoosePurchaseDocument(this, request);
  const bool chosen = result.Chosen.has_value();
  if (chosen) {
    EditDocumento->setText(Q(result.Chosen->U_Code));
    KeyDocumento = result.Chosen->NAutoInc;
    // Quantity 0 replaces the usual 1, so the count is left to the document's lines until the
    // clerk types another figure.
    Edit_DiasCantidad->setValue(0);
    Orden_Codigo->setChecked(true);
    EditDesde->clear();
    EditHasta->clear();
  }
  GroupBoxOrder->setEnabled(!chosen);
}

// Loads the offer descriptions on demand and swaps the text field for a combo. Once a load has
// succeeded HasRead makes later presses do nothing; a stopped or failed load leaves the window as
// it was, so the clerk can try again.
void TKelvoSelectReportesInvForm::B_OfertasClick() {
  if (HasRead) return;
  const TKelvoSettings& s = Settings();
  std::vector<QString> names;
  bool stopped = false;
  try {
    nuxtor::TNUXTORQuery query;
    // Declared after the query, so it is destroyed before the query it works on, also when an
    // exception leaves the block.
    const TReportQuerySession session(modules_, query, s.DATABASEPATH + s.DATAPATH, modules_.SistemaFiles.qzDataBaseI);
    query.SetSQLText(
        "SELECT FO_DESCRIPCION FROM SInvOferta WHERE (FO_VISIBLE=TRUE) AND ( FO_STATUS=TRUE) GROUP BY FO_DESCRIPCION "
        "ORDER BY FO_DESCRIPCION");
    TInterruptProbe probe(this);
    // Returns true to go on reading. A KeepReading set from outside replaces the dialog; otherwise
    // an interruption asks the clerk, and only Yes stops the load. The probe is reset before
    // asking, so the interruption just answered isn't counted again.
    const std::function<bool()> keep = KeepReading ? KeepReading : [this, &probe] {
      if (!probe.Interrupted()) return true;
      probe.Reset();
      return MessageDlg(kReportCancelQuestion, mtConfirmation, mbYes | mbNo) != mrYes;
    };
    // Covers the time inside the engine, before any row reaches the loop below. It sets both the
    // engine's abort flag and stopped, so the code after the query knows the list is incomplete.
    query.OnQueryProgress = [&keep, &stopped](nuxtor::TDataSet&, int32_t, bool& abort) {
      if (!keep()) abort = stopped = true;
    };
    query.Prepare();
    query.Open();
    nuxtor::TField* name = query.FieldByName("FO_DESCRIPCION");
    for (; !stopped && !query.Eof(); query.Next()) {
      if (!keep()) {
        stopped = true;
        break;
      }
      names.push_back(Q(name->AsString()));
    }
    query.Close();
    query.UnPrepare();
  } catch (const nuxtor::EAbort&) {
    // An abort raised by the engine is the clerk's own stop, so it ends quietly, unlike the errors
    // caught below, which are shown.
    stopped = true;
  } catch (const std::exception& e) {
    MessageDlg(e.what(), mtError, mbOK);
    return;
  }
  // Stopped: nothing half loaded, and the next press reads again.
  if (stopped) return;
  if (names.empty()) {
    UsersMessage(9);
    // With no visible, active offer there is nothing to choose, so the button is disabled and the
    // text field stays in use.
    B_Ofertas->setEnabled(false);
    return;
  }
  HasRead = true;
  LComboOfertas->clear();
  for (const QString& n : names) LComboOfertas->addItem(n);
  EditOferta->hide();
  LComboOfertas->show();
}

// Any change to the range discards the typed serial, since it belonged to the earlier range.
// Whether a new one may be entered is decided from the two bounds.
void TKelvoSelectReportesInvForm::CheckEnabledSeriales() {
  if (EditSeriales == nullptr) return;
  EditSeriales->clear();
  EditSeriales->setEnabled(LabelSerialEnabled(EditDesde->text(), EditHasta->text()));
}

// Collects what the label options need from the widgets. Called when printing starts, so it
// reflects the window at that moment.
TLabelLauncherState TKelvoSelectReportesInvForm::LabelState() const {
  TLabelLauncherState l;
  l.Order = Order();
  l.Desde = EditDesde->text();
  l.Hasta = EditHasta->text();
  // Products and assembled items share one flag here: ticking either box, or both, sets T1.
  // Services and compounds keep their own.
  l.T1 = T[0]->isChecked() || T[3]->isChecked();
  l.T2 = T[1]->isChecked();
  l.T3 = T[2]->isChecked();
  l.R1 = R[0]->isChecked();
  l.R2 = R[1]->isChecked();
  l.R3 = R[2]->isChecked();
  // isVisibleTo asks whether the widget would show if this window did, so the answer is right even
  // when the window itself is not on screen. The combo counts once the offers are loaded, the text
  // field before that.
  l.Oferta = LComboOfertas->isVisibleTo(this) ? LComboOfertas->currentText() : EditOferta->text();
  if (Edit_DiasCantidad) l.Cantidad = Edit_DiasCantidad->value();
  if (EditSeriales) l.Serial = EditSeriales->text();
  if (Combo_Barra && Combo_Barra->isVisibleTo(this)) l.TipoDeItem = Combo_Barra->currentIndex();
  if (EditDocumento) l.Documento = EditDocumento->text();
  l.KeyDocumento = KeyDocumento;
  return l;
}

void TKelvoSelectReportesInvForm::LabelsButton(int output) {
  if (TPrinterCatalogue::Shared().Printers().isEmpty()) {
    UsersMessage(93);
    return;
  }
  // PrepareEtiquetasForPrint disables this panel while it works, so a second press that arrives
  // during a print is ignored.
  if (!PanelBack->isEnabled()) return;
  if (!TableHasRows(modules_.InventarioFiles.FI_INVENTARIOS)) {
    UsersMessage(9);
    return;
  }
  PrepareEtiquetasForPrint(output);
}

// Output 0 previews, 1 prints and 2 writes a file. The state is read once at the start, and the
// guard, the options and the job all work from that one reading.
void TKelvoSelectReportesInvForm::PrepareEtiquetasForPrint(int output) {
  if (ListaFormatos.empty() || EditFormatos == nullptr || EditFormatos->currentIndex() < 0) {
    MessageDlg("No existen formatos de Etiquetas configurados.", mtError, mbOK);
    return;
  }
  RegLoadFormatos& entry = *ListaFormatos[static_cast<std::size_t>(EditFormatos->currentIndex())];
  const TLabelLauncherState state = LabelState();
  const ProductLabelOptions options = BuildProductLabelOptions(state, filter_->ToOptions());
  const TKelvoSettings& s = Settings();
  // Locks the window for the length of the job. Both the normal path and the handler below reach
  // the line that enables it again, so a return added in between would leave the window locked.
  PanelBack->setEnabled(false);
  try {
    // The guard is declared before the designer form, so it outlives the form and its job and is
    // released last, also when printing throws.
    const TLabelPrintGuard guard(&modules_.DataModuleTrans.FSOURCE_INV, entry, options.NIndexP, state.Desde,
                                 state.Hasta, output == 2);
    TReportDesignerForm form(PrintJobOptions{&entry, false, 0}, this, &modules_);
    TPrintJob& job = form.Job();
    SetProductLabels(job, options);
    // The list position is shifted by two: the first entry gives 2, the second 3. Reordering the
    // entries would change the format written.
    job.NSalidaDisco = AsciiSel->currentIndex() + 2;
    job.FileEtiquetasName = output == 2 ? EditName->text() : QString();
    job.SourceOpePrint = 21;
    job.FormatEnc = RegEncOperacion{};
    job.FromFileName = Q("Sinventario" + s.PREFIJOINV);
    job.FromFileUpdate = true;
    job.BeforePreview = output == 0;
    job.VisibleCancel = true;
    // A caller that sets OnLabelJob receives the prepared job in place of the dialog. It must
    // leave OkImpresion true on success, or the error message below appears.
    if (OnLabelJob) {
      OnLabelJob(job, output);
    } else {
      TReportDesignerForm::ReportDesignerForm = &form;
      form.exec();
      TReportDesignerForm::ReportDesignerForm = nullptr;
    }
    if (!job.OkImpresion)
      MessageDlg("Se ha presentado un error durante la impresión del documento\n" + job.ErrorPrintMsg.toStdString(),
                 mtInformation, mbOK);
  } catch (const std::exception& e) {
    // An exception from the dialog skips the reset after exec, and the shared pointer would be
    // left aimed at a destroyed form.
    TReportDesignerForm::ReportDesignerForm = nullptr;
    MessageDlg("Se ha presentado un error durante la impresión del documento\n" + std::string(e.what()), mtInformation,
               mbOK);
  }
  PanelBack->setEnabled(true);
}

// The filter windows go before the lookups because their callbacks use lookups_, and the tables
// close last. The closers run in reverse, so the group opened last is closed first. Each has its
// own try, so one failure doesn't keep the others open or let an exception leave the destructor.
TKelvoSelectReportesInvForm::~TKelvoSelectReportesInvForm() {
  operaciones_.reset();
  filter_.reset();
  lookups_.reset();
  for (auto it = closers_.rbegin(); it != closers_.rend(); ++it) {
    try {
      (*it)();
    } catch (const std::exception&) {
      // Closing tables: nothing left to tell the user.
    }
  }
}

void TKelvoSelectReportesInvForm::done(int result) { TKelvoReportLauncher::done(result); }

// Gives an empty string while the lookups don't exist yet. Callers treat an empty title as a field
// this installation doesn't use and hide its control or keep the design caption.
std::string TKelvoSelectReportesInvForm::Title(const std::string& field) const {
  return lookups_ ? ProductTitle(*lookups_, field) : std::string();
}

// Fits the window to its mode in dependent steps: tables, lookups, filter, dictionary captions,
// panels, then option boxes. Titles need the lookups, and the stacking at the end needs every
// caption and visibility settled.
void TKelvoSelectReportesInvForm::InicializarForma() {
  const TKelvoSettings& s = Settings();
  const int mode = SourceReporte;
  TInventarioFiles& inv = modules_.InventarioFiles;
  if (!InsideModule) {
    OpenGroup(modules_.SistemaFiles.F_USUARIOS.Active(), [this] { modules_.SistemaFiles.SistemaOpenFiles(); },
              [this] { modules_.SistemaFiles.SistemaCloseFiles(); }, closers_);
    OpenGroup(inv.FI_INVENTARIOS.Active(), [&inv] { inv.InventarioOpenFiles(); }, [&inv] { inv.InventarioCloseFiles(); },
              closers_);
    OpenGroup(modules_.ProveedoresFiles.FP_PROVEEDOR.Active(), [this] { modules_.ProveedoresFiles.ProveedoresOpenFiles(false); },
              [this] { modules_.ProveedoresFiles.ProveedoresCloseFiles(); }, closers_);
    OpenGroup(modules_.ClientesFiles.FC_CLIENTE.Active(), [this] { modules_.ClientesFiles.ClientesOpenFiles(false); },
              [this] { modules_.ClientesFiles.ClientesCloseFiles(); }, closers_);
  }
  try {
    if (!modules_.BancosFiles.FM_MONEDAS.Active()) modules_.BancosFiles.MonedasOpenFiles();
  } catch (const std::exception&) {
    // No currencies: the combo says so.
  }
  lookups_ = std::make_unique<TReportLookups>(modules_);

  // The report filter for this mode.
  TInventoryFilterContext c = MakeInventoryFilterContext(modules_, *lookups_);
  // Copied out now because the context is moved into the filter on the next statement and must not
  // be read afterwards.
  const bool has_compuestos = c.HasCompuestos;
  // The callback reads filter_ when a lookup is opened, not here, where the pointer is still
  // empty. By then it is the filter window, which becomes the owner of the lookup.
  filter_ = std::make_unique<TKelvoReportesFilterInventarioForm>(
      std::move(c), [this](TLookupKind kind) { return lookups_->Choose(kind, filter_.get()); }, this);
  filter_->HideFilterEsp = InventoryFilterSwitches(mode);
  if (mode == 2) {
    filter_->ActivarLotes = true;
    filter_->MostrarOfertas = filter_->Context().HasOfertas;
  }
  B_Ofertas->setEnabled(filter_->Context().HasOfertas);
  if (mode == 5 || mode == 6) filter_->ActivarClientes = true;
  if (mode == 7) filter_->ActiveMenuVendedores = true;
  if (mode == 8) {
    filter_->CheckExistencias->setText(QStringLiteral("Solo productos sin existencia"));
    filter_->CheckExistencias->setChecked(false);
  }
  if (mode == 9) filter_->CheckExistencias->setChecked(false);
  filter_->ActiveIndexFilter = 4;  // the launcher holds the range
  // Mode 7 alone has the operations filter. The main filter gets a plain pointer to it while this
  // window keeps ownership, and FillBlock later reads its choices.
  if (mode == 7) {
    operaciones_ = MakeOperationsFilter(
        modules_, [this](TLookupKind kind) { return lookups_->Choose(kind, operaciones_.get()); }, this);
    filter_->Operaciones = operaciones_.get();
    filter_->B_Avanzado025->setEnabled(true);
  }

  // Captions from the product dictionary.
  const auto titled = [this](QAbstractButton* button, const char* field) {
    const std::string title = Title(field);
    if (!title.empty()) button->setText(Q(title));
    return title;
  };
  titled(Orden_Codigo, "FI_CODIGO");
  titled(Orden_Nombre, "FI_DESCRIPCION");
  Orden_Referencia->setVisible(!titled(Orden_Referencia, "FI_REFERENCIA").empty() || Title("FI_REFERENCIA").empty() == false);
  const std::string category = titled(Orden_Categoria, "FI_CATEGORIA");
  // Group entry 1 takes the category's name, and entry 2 exists only if the subcategory has a
  // title. State passes the index on, so these positions carry the meaning.
  if (!category.empty()) ComboAgrupa->setItemText(1, Q(category));
  if (const std::string sub = Title("FI_SUBCATEGORIA"); !sub.empty()) ComboAgrupa->addItem(Q(sub));
  // ExisteIndicePuesto: the stock table has an index of that name, in any case.
  bool puesto_index = false;
  // Ordering by location is offered only in mode 1 and only if the index is there. A closed table
  // or a failed index list counts as no index and hides the button.
  if (mode == 1 && inv.FT_INVDEPO.Active()) {
    try {
      for (const std::string& name : inv.FT_INVDEPO.GetIndexNames())
        if (AnsiUpperCase(name) == "FT_KEYPUESTO") puesto_index = true;
    } catch (const std::exception&) {
      // No index list: no order by location.
    }
  }
  Orden_Puesto->setVisible(puesto_index);
  title_status_ = Title("FI_STATUS");
  GroupBoxActivos->setTitle(Q(title_status_));
  GroupBoxActivos->setVisible(!title_status_.empty());
  title_clasifica_ = lookups_->Title(TLookupKind::Departamentos, "FD_CLASIFICACION");
  // Keeps the group's normal caption, since FiscalChanged overwrites it with another title and
  // needs this one to restore it.
  null_field_ = title_clasifica_;
  GroupBoxTipo->setTitle(Q(title_clasifica_));
  GroupBoxTipo->setVisible(!title_clasifica_.empty());
  T[2]->setVisible(has_compuestos);

  // The mode's caption, help and panel.
  const TInventoryMode& m = InventoryMode(mode);
  const std::string caption = SinAmpersand(LiveOrDesign(m.MenuItem, m.Design), false);
  setWindowTitle(Q(caption));
  if (m.HelpContext != 0) setProperty("HelpContext", m.HelpContext);
  GroupPrecios->setVisible(mode == 2);
  PanelOfertas->setVisible(mode == 3 || mode == 9);
  PanelReposicion->setVisible(mode == 4);
  PanelKardex->setVisible(mode == 5 || mode == 6 || mode == 7);
  for (QWidget* w : {static_cast<QWidget*>(ComboCriterio), static_cast<QWidget*>(ComboAgrupa)}) w->setVisible(mode == 6);
  for (const char* name : {"LCriterio", "LAgrupa"})
    if (QWidget* w = PanelKardex->findChild<QWidget*>(QString::fromUtf8(name))) w->setVisible(mode == 6);
  if (mode == 4) GroupBoxTipo->hide();
  // The kinds group is hidden here, so the clerk can't tick anything in it. Products and assembled
  // items are ticked from the constructor; adding the other two makes this mode cover all four
  // kinds.
  if (mode == 8) {
    GroupBoxTipo->hide();
    PanelFiltro->show();
    T[1]->setChecked(true);
    T[2]->setChecked(true);
    B_Periodos->setVisible(s.PREFIXHISTORICO.empty());
  }
  if (mode == 0 && s.ManageDetallado) CheckExDetallada->setChecked(true);
  // The same two boxes change meaning with the mode: in mode 4 they ask for replacement cost and a
  // comparative report, in mode 5 for movements and the local currency. State still hands them on
  // as CheckCostos and CheckPeso, so their reader must know the mode.
  if (mode == 4) {
    CheckCostos->setText(QStringLiteral("Incluir costo de reposición"));
    CheckPeso->setText(QStringLiteral("Elaborar reporte comparativo"));
  }
  if (mode == 5) {
    CheckCostos->setText(QStringLiteral("Incluir Movimientos (Kardex)"));
    CheckPeso->setText(Q("Expresar el reporte en " + s.SimboloMonedaLocal));
  }
  if (mode == 2) {
    std::array<std::string, 6> names;
    for (std::size_t i = 0; i < names.size(); ++i) {
      names[i] = SinPuntos(s.PreciosInv[i]);
      while (!names[i].empty() && names[i].back() == ' ') names[i].pop_back();
    }
    // Stays 0 when the system date can't be parsed, and the price boxes are then worked out with
    // that zero date.
    TDateTime working = 0;
    TryStrToDate(s.FechaSistema, working);
    const bool conversion = QFileInfo::exists(Q(ResolvePath(s.DATABASEPATH + s.DATAPATH + "qzConversion.Dat")));
    const std::vector<TPriceBox> boxes = InventoryPriceBoxes(names, s.Impuesto1 ? s.TituloImpuesto1 : "",
                                                             s.Impuesto2 ? s.TituloImpuesto2 : "", working,
                                                             s.SimulandoBsF, conversion);
    std::size_t named = 0;
    for (const TPriceBox& b : boxes) named += b.Number <= 8 ? 1 : 0;
    const bool wide = PriceBoxesWide(named);
    int shown = 0;
    // At this width the wide first column starts at 220 * 95 / 100 = 209 pixels, against 90 for
    // the narrow one.
    GroupPrecios->setMinimumWidth(220);
    // Each column as wide as its longest caption, 90 pixels at least; the
    // second starts after the first.
    int first_width = wide ? GroupPrecios->minimumWidth() * 95 / 100 : 90;
    int second_width = 90;
    // A first pass only sets captions and measures, because the second column's position depends
    // on the widest caption of the first. Box numbers count from 1, so number 1 is CheckPrecio[0].
    for (const TPriceBox& b : boxes) {
      QCheckBox* box = CheckPrecio[static_cast<std::size_t>(b.Number - 1)];
      box->setText(Q(b.Caption));
      int& width = shown < 5 ? first_width : second_width;
      width = std::max(width, box->sizeHint().width());
      ++shown;
    }
    shown = 0;
    // Five boxes go in each column, 28 pixels apart. The sixth has shown = 5, so it takes column
    // 1, row 0, at height 20; the fifth sits at 20 + 4 * 28 = 132.
    for (const TPriceBox& b : boxes) {
      QCheckBox* box = CheckPrecio[static_cast<std::size_t>(b.Number - 1)];
      box->show();
      const int column = shown < 5 ? 0 : 1;
      const int row = column == 0 ? shown : shown - 5;
      box->setGeometry(column == 0 ? 6 : 6 + first_width + 6, 20 + row * (21 + 7), column == 0 ? first_width : second_width,
                       21);
      ++shown;
    }
    // The boxes have no layout, so the group must be given room by hand. With columns of 209 and
    // 90 pixels and more than five boxes that is 6 + 209 + 6 + 90 + 6 = 317.
    GroupPrecios->setMinimumWidth(
        std::max(GroupPrecios->minimumWidth(), 6 + first_width + (shown > 5 ? 6 + second_width : 0) + 6));
    // Clears the tick of any price not offered, such as the first one, which the constructor ticks
    // before it is known whether it applies.
    for (QCheckBox* box : CheckPrecio)
      if (box->isHidden()) box->setChecked(false);
    GroupPrecios->setMinimumHeight(20 + std::min(shown, 5) * 28 + 10);
  }
  const TInventoryOptionFacts facts{.CostTool = true,
                                    .PesoTitle = !Title("FI_PESOPRODUCTO").empty(),
                                    .DetalladaTitle = !Title("FI_DESCRIPCIONDETALLADA").empty(),
                                    .ManageDetallado = s.ManageDetallado,
                                    .TaxActive = s.Impuesto1 || s.Impuesto2};
  const std::pair<QCheckBox*, TInvOption> kinds_of[] = {
      {CheckCostos, TInvOption::Costos},         {CheckPeso, TInvOption::Peso},
      {CheckDetallada, TInvOption::Detallada},   {CheckReferencia, TInvOption::Referencia},
      {CheckExDetallada, TInvOption::ExDetallada}, {CheckDetalleIva, TInvOption::DetalleIva},
      {CheckCostoActual, TInvOption::CostoActual}, {CheckFiscalInventario, TInvOption::Fiscal}};
  // Visibility has to be settled before the next lines, which tick the costs box only where it is
  // shown, and before StackOptions, which leaves hidden boxes out.
  for (const auto& [box, kind] : kinds_of) box->setVisible(InventoryOptionShown(mode, kind, facts));
  CheckCostos->setChecked(CheckCostos->isVisibleTo(this) && mode != 5);
  // Needed besides the signal connection: if the costs box was already unticked, no toggled signal
  // is sent and the current cost box would stay enabled.
  CheckCostoActual->setEnabled(CheckCostos->isChecked());
  StackOptions();

  QString file = Q(caption);
  file.remove(u' ');
  SetExportName(file, 15);
  B_Impresora004->setVisible(s.AllowPrinter);
  B_Exportar019->setVisible(s.AllowPrinter);
  // With ForcePreview the printer button remains visible but disabled, so the clerk has to go
  // through the preview.
  B_Impresora004->setEnabled(!s.ForcePreview);
  // Taking off the last entry leaves the positions before it unchanged, which the label job relies
  // on when it turns the index into an output format.
  if (mode == 9) {
    // Labels export no "Texto - Solo Datos".
    AsciiSel->removeItem(AsciiSel->count() - 1);
  }
  adjustSize();
}

// Places the visible boxes in columns of four, without gaps for hidden ones. The fifth visible box
// has shown = 4, so it goes to column 1, row 0. Spacing comes from the costs box, whose caption
// must therefore be final before the call.
void TKelvoSelectReportesInvForm::StackOptions() {
  int shown = 0;
  const int pitch = CheckCostos->sizeHint().height() + 3;
  const int column_width = CheckCostos->sizeHint().width() + 85;
  int bottom = 0;
  for (QCheckBox* box : options_) {
    if (box->isHidden()) continue;
    const int column = shown / 4;
    box->move(column * column_width, (shown % 4) * pitch);
    box->resize(box->sizeHint());
    bottom = std::max(bottom, (shown % 4 + 1) * pitch);
    ++shown;
  }
  // Rounds the column count up: five boxes give (5 + 3) / 4 = 2 columns. Without this minimum size
  // the grid would see an empty holder, as it has no layout to report its contents.
  if (QWidget* panel = CheckCostos->parentWidget()) panel->setMinimumSize((shown + 3) / 4 * column_width, bottom);
}

// Reads the number from the checked button's tag; should none be checked, the result is 0, the
// order by code.
int TKelvoSelectReportesInvForm::Order() const {
  for (const QRadioButton* b : {Orden_Codigo, Orden_Nombre, Orden_Categoria, Orden_Referencia, Orden_Puesto})
    if (b->isChecked()) return b->property("Tag").toInt();
  return 0;
}

void TKelvoSelectReportesInvForm::OrderChanged() {
  if (CheckReferencia == nullptr) return;  // still being built
  const bool reference = Order() == 3;
  // Ordering by reference and the option to include it exclude each other, so the tick is removed
  // as well as the box disabled. Leaving that order enables the box again but doesn't bring the
  // tick back.
  if (reference) CheckReferencia->setChecked(false);
  CheckReferencia->setEnabled(!reference && ComboAgrupa->currentIndex() == 0);
}

// The fiscal format fixes the kinds and rules out costs and weight, so those boxes are locked and
// reset. Switching it off unlocks them and restores the caption, but the ticks stay as the fiscal
// format left them.
void TKelvoSelectReportesInvForm::FiscalChanged(bool on) {
  CheckCostos->setEnabled(!on);
  CheckPeso->setEnabled(!on);
  for (QCheckBox* box : T) box->setEnabled(!on);
  CheckFechaLibro->setVisible(on);
  GroupFormato->setVisible(on);
  // The status group comes back only if the dictionary gave it a title, the same rule
  // InicializarForma applied.
  GroupBoxActivos->setVisible(!on && !title_status_.empty());
  if (on) {
    GroupBoxTipo->setTitle(QStringLiteral("Titulo del Reporte"));
    // Unticking the costs box also disables the current cost box, through the connection made in
    // the constructor.
    CheckCostos->setChecked(false);
    CheckPeso->setChecked(false);
    for (std::size_t i = 0; i < T.size(); ++i) T[i]->setChecked(i == 0 || i == 3);
  } else {
    GroupBoxTipo->setTitle(Q(null_field_));
  }
}

void TKelvoSelectReportesInvForm::showEvent(QShowEvent* event) {
  // HasShow is read before the base class handles the event. The presets are properties set after
  // construction, so the first show is the earliest point to apply them; later shows leave the
  // clerk's changes alone.
  const bool first = !HasShow;
  if (first) {
    const TKelvoSettings& s = Settings();
    EditFechaDesde->setText(Q(s.FechaInitPeriodo));
    EditFechaHasta->setText(Q(s.FechaFinPeriodo));
    // A preset product becomes both ends of the range and is locked. All kinds are ticked so that
    // the product isn't filtered out because of its own kind.
    if (!ActivarProducto.isEmpty()) {
      EditDesde->setText(ActivarProducto);
      EditHasta->setText(ActivarProducto);
      for (QWidget* w : {static_cast<QWidget*>(EditDesde), static_cast<QWidget*>(EditHasta),
                         static_cast<QWidget*>(DetalleDesde006), static_cast<QWidget*>(DetalleHasta006),
                         static_cast<QWidget*>(GroupBoxOrder), static_cast<QWidget*>(GroupBoxActivos)})
        w->setEnabled(false);
      for (QCheckBox* box : T) box->setChecked(true);
    }
    if (!ActivarCategoria.isEmpty()) {
      filter_->Edit_Categorias->setText(ActivarCategoria);
      filter_->Edit_Categorias->setEnabled(false);
      filter_->DetalleCategorias006->setEnabled(false);
      for (QCheckBox* box : T) box->setChecked(true);
      GroupBoxTipo->setEnabled(false);
    }
    if (!ActivarDepositos.isEmpty()) {
      filter_->Edit_Depositos->setText(ActivarDepositos);
      filter_->Edit_Depositos->setEnabled(false);
      filter_->DetalleDepositos006->setEnabled(false);
      // The field shows the warehouse's text while the filter works with its code, so both have to
      // be set. The field is locked, which keeps the two in agreement.
      filter_->Filter_Deposito = ActivarCodeDepositos.toStdString();
    }
  }
  TKelvoReportLauncher::showEvent(event);
}

void TKelvoSelectReportesInvForm::FiltrarClick() { filter_->exec(); }

// Tag 0 looks up the lower bound and 1 the upper. The current order goes along, since the bounds
// are given in terms of the chosen order.
void TKelvoSelectReportesInvForm::RangeLookup(int tag) {
  ChooseProductBound(*lookups_, this, Order(), filter_->Context(), tag == 0, *EditDesde, *EditHasta);
}

void TKelvoSelectReportesInvForm::PeriodosClick() {
  TKelvoActiveMesesForm periods(this);
  if (!periods.ActivePeriodos()) {
    UsersMessage(9);
    return;
  }
  periods.SetMultiSelect(true);
  periods.NoLoadPath = true;
  // Stored only when the clerk accepts, so cancelling keeps the periods chosen earlier. State
  // passes them on as Directorios.
  if (periods.exec() == mrOk) StringDirectorios = periods.PathReturn;
}

int TKelvoSelectReportesInvForm::GetSourceReporte() const { return InventoryReportCode(State()); }

// Takes a new reading of the window on each call. The report code, title and block each call it,
// so they agree as long as nothing in the window changes between the calls.
TInventoryLauncherState TKelvoSelectReportesInvForm::State() const {
  const TKelvoSettings& s = Settings();
  TInventoryLauncherState l;
  l.Mode = SourceReporte;
  l.Caption = windowTitle().toStdString();
  l.TitleDeposito = LiveOrDesign("Menu_Depositos", "&Depositos");
  l.OrdenCodigo = Orden_Codigo->text().toStdString();
  l.OrdenNombre = Orden_Nombre->text().toStdString();
  l.OrdenReferencia = Orden_Referencia->text().toStdString();
  l.TitleActivo = title_status_;
  l.TitleClasifica = title_clasifica_;
  l.Order = Order();
  l.Desde = EditDesde->text().toStdString();
  l.Hasta = EditHasta->text().toStdString();
  for (std::size_t i = 0; i < R.size(); ++i) l.Status[i] = R[i]->isChecked();
  for (std::size_t i = 0; i < T.size(); ++i) l.Kinds[i] = T[i]->isChecked();
  // A tick counts only if its box belongs to this mode's view. Some boxes are ticked by default or
  // left ticked while hidden, and without this test they would alter a report that doesn't offer
  // them.
  const auto on = [this](const QCheckBox* b) { return b->isVisibleTo(this) && b->isChecked(); };
  l.CheckCostos = on(CheckCostos);
  l.CheckPeso = on(CheckPeso);
  l.CheckDetallada = on(CheckDetallada);
  l.CheckReferencia = on(CheckReferencia);
  l.CheckExDetallada = on(CheckExDetallada);
  l.CheckDetalleIva = on(CheckDetalleIva);
  l.CheckCostoActual = on(CheckCostoActual);
  l.CheckFiscal = on(CheckFiscalInventario);
  // Tests the box's own hidden flag instead of the panel's. Outside mode 2 the boxes keep the
  // hidden state from the constructor, so no price is reported as chosen.
  for (std::size_t i = 0; i < CheckPrecio.size(); ++i) l.Precios[i] = !CheckPrecio[i]->isHidden() && CheckPrecio[i]->isChecked();
  l.ExportName = EditName->text().trimmed().toStdString();
  l.Oferta = (LComboOfertas->isVisibleTo(this) ? LComboOfertas->currentText() : EditOferta->text()).toStdString();
  l.Ofertas = CheckOfertas->isChecked();
  l.Presentaciones = CheckPresentaciones->isChecked();
  l.SoloActivas = CheckActivas->isChecked();
  // Besides being ticked and in view, the tax must be active in the settings, since the box is
  // shown whether or not it is.
  l.OfertaImpuesto1 = on(CheckImpuesto1) && PanelOfertas->isVisibleTo(this) && s.Impuesto1;
  l.OfertaImpuesto2 = on(CheckImpuesto2) && PanelOfertas->isVisibleTo(this) && s.Impuesto2;
  l.Formato = ComboFormato->currentIndex();
  l.TituloFiscal = MemoTitulo->toPlainText().toStdString();
  l.TipoCalculoUtilidad = s.TipoCalculoUtilidad;
  l.VentasDia = EditFecha->text().toStdString();
  // From here the replenishment boxes are passed as ticked, without a visibility test, so their
  // reader has to go by the mode.
  l.Todos = CheckTodos->isChecked();
  l.SinVentas = CheckSinVentas->isChecked();
  l.OrdenesCompra = CheckOrdenes->isChecked();
  l.Pedidos = CheckPedidos->isChecked();
  l.Apartados = CheckApartados->isChecked();
  l.Maxima = CheckMaxima->isChecked();
  l.Minima = CheckMinima->isChecked();
  l.DetallarVendidas = CheckUnidades->isChecked();
  l.FechaDesde = EditFechaDesde->text().toStdString();
  l.FechaHasta = EditFechaHasta->text().toStdString();
  l.SinMovimiento = CheckSinMovimiento->isChecked();
  l.FechaLibro = CheckFechaLibro->isVisibleTo(this) && CheckFechaLibro->isChecked();
  l.Criterio = ComboCriterio->currentIndex();
  l.CriterioText = ComboCriterio->currentText().toStdString();
  l.Agrupa = ComboAgrupa->currentIndex();
  l.Directorios = StringDirectorios;
  // The button's position is the value: 0 for no movement, 1 for no stock, 2 for negative. The
  // first is checked at construction, so modes without this panel report 0.
  for (std::size_t i = 0; i < Filtro.size(); ++i)
    if (Filtro[i]->isChecked()) l.PanelFiltro = static_cast<int>(i);
  return l;
}

bool TKelvoSelectReportesInvForm::PreChecks() {
  // Without a printer the base says 93 first.
  if (TPrinterCatalogue::Shared().Printers().isEmpty()) return true;
  // Comes before the label branch, so an empty product table stops an export of labels as well as
  // a library report.
  if (!TableHasRows(modules_.InventarioFiles.FI_INVENTARIOS)) {
    UsersMessage(9);
    return false;
  }
  if (SourceReporte == 9) {
    // Only an export reaches here: the label panel's buttons print.
    PrepareEtiquetasForPrint(2);
    // The labels have been written by now; returning false keeps the base class from also running
    // a report library for this mode.
    return false;
  }
  return true;
}

// The title comes from the same state as the block, so the heading follows the options chosen. The
// flags ask the base class for the extra common fields that inventory reports use.
TCommonFields TKelvoSelectReportesInvForm::CommonFields() const {
  TCommonFields fields;
  fields.Title = InventoryReportTitle(State());
  fields.PriceNames = true;
  fields.SerialsPerWarehouse = true;
  fields.CostKind = true;
  return fields;
}

// Joins three sources: the launcher's own state, the filter's state and the operation kinds. The
// last stays empty except in mode 7, the one mode that creates the operations filter.
void TKelvoSelectReportesInvForm::FillBlock(TReportBlock& block) {
  std::optional<TOperationKindReadOut> ops;
  if (operaciones_) ops = operaciones_->ReadOut();
  FillInventoryBlock(block, State(), filter_->State(), ops);
}

// The factory keeps a reference to modules, which must outlive the registration. Each new window
// is given to its owner as the Qt parent, so the owner deletes it if nobody else does.
void RegisterSelectReportesInvForm(TKelvoDataModules& modules) {
  RegisterReportLauncher("TKelvoSelectReportesInvForm", [&modules](QWidget* owner, int mode) {
    return new TKelvoSelectReportesInvForm(modules, mode, owner);
  });
}
