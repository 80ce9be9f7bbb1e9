/*
 * Builds the one dialog behind three assembly reports, chosen by SourceReporte from 0 to 2. The
 * constructor makes the controls of all modes, opens the tables that captions and lookups need,
 * and then hides what the mode does not use. Leaving a category or product field, or picking from
 * its chooser, ends in BuscarProducto, which shows the name or refuses the code. For a run, State
 * copies the controls, hidden ones included, and FillBlock hands that copy to FillEnsambleBlock.
 */
#include "reports/ensamble_form.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/live_menu.h"
#include "core/prompt_service.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "core/system_messages.h"
#include "engine/dataset/nuxtor_table.h"
#include "printing/report/printer_catalogue.h"
#include "reports/inventory_filter_context.h"
#include "reports/report_lookups.h"

namespace {

// A menu entry's caption as the menu has it ("&" included).
std::string LiveCaption(const char* item, const char* design) {
  // The design caption stands in when the live menu has no such item or its caption is empty.
  const std::optional<TLiveMenuItem> live = LiveMenuItem(item);
  return live && !live->Caption.empty() ? live->Caption : std::string(design);
}

// … as a label's text.
std::string MenuCaption(const char* item, const char* design) {
  // Trailing blanks are cut because the filter rows append " :" to this text.
  std::string caption = SinAmpersand(LiveCaption(item, design), false);
  while (!caption.empty() && caption.back() == ' ') caption.pop_back();
  return caption;
}

QCheckBox* Box(const char* name, const char* caption, bool ticked, QWidget* parent, QLayout* layout) {
  auto* box = new QCheckBox(QString::fromUtf8(caption), parent);
  box->setObjectName(QString::fromUtf8(name));
  box->setChecked(ticked);
  layout->addWidget(box);
  return box;
}

}  // namespace

// The order matters: controls first, then the tables, then lookups_, whose titles replace the
// design captions, and the visibility last. Orden_Codigo is checked only once CheckReferencia
// exists, because the button's handler uses it.
TKelvoSelectReportesEnsambleForm::TKelvoSelectReportesEnsambleForm(TKelvoDataModules& modules, int mode,
                                                                   QWidget* parent)
    : TKelvoReportLauncher(parent), modules_(modules) {
  setObjectName(QStringLiteral("KelvoSelectReportesEnsambleForm"));
  setWindowTitle(QStringLiteral("Reportes de Ensamblaje"));
  // A mode outside 0 to 2 falls back to 0, so the rest of the form can rely on the range.
  SourceReporte = mode >= 0 && mode <= 2 ? mode : 0;
  const TKelvoSettings& s = Settings();
  auto* layout = new QVBoxLayout(Body);
  layout->setContentsMargins(0, 0, 0, 0);
  // One page is shown: the controls of the others are kept (they reach the
  // block), so they live in one form and are shown per mode.
  Pages = new QStackedWidget(Body);
  auto* page = new QWidget(Pages);
  Pages->addWidget(page);
  layout->addWidget(Pages);
  auto* grid = new QGridLayout(page);

  GroupBoxOrder = new QGroupBox(QStringLiteral("Orden del Reporte"), page);
  auto* order = new QVBoxLayout(GroupBoxOrder);
  const auto order_button = [&](const char* name, const char* caption, int tag) {
    auto* b = new QRadioButton(QString::fromUtf8(caption), GroupBoxOrder);
    b->setObjectName(QString::fromUtf8(name));
    b->setProperty("Tag", tag);
    order->addWidget(b);
    // toggled also fires for the button that goes off, hence the early return. Ordering by
    // reference (Tag 3) disables and unticks CheckReferencia; any other order enables it again but
    // does not bring the tick back.
    connect(b, &QRadioButton::toggled, this, [this](bool on) {
      if (!on) return;
      const bool reference = Order() == 3;
      CheckReferencia->setEnabled(!reference);
      if (reference) CheckReferencia->setChecked(false);
    });
    return b;
  };
  // The last argument is the Tag that Order returns. It is not the position: Referencia carries 3
  // and Categoría 2.
  Orden_Codigo = order_button("Orden_Codigo", "Código", 0);
  Orden_Nombre = order_button("Orden_Nombre", "Descripción", 1);
  Orden_Referencia = order_button("Orden_Referencia", "Referencia", 3);
  Orden_Categoria = order_button("Orden_Categoria", "Categoría", 2);
  grid->addWidget(GroupBoxOrder, 0, 0);
  auto* activos = new QGroupBox(QStringLiteral("Activos"), page);
  auto* activos_layout = new QVBoxLayout(activos);
  const char* status[] = {"Si", "No", "Todos"};
  for (std::size_t i = 0; i < R.size(); ++i) {
    R[i] = new QRadioButton(QString::fromUtf8(status[i]), activos);
    R[i]->setObjectName(QStringLiteral("R%1").arg(i + 1));
    activos_layout->addWidget(R[i]);
  }
  R[2]->setChecked(true);
  grid->addWidget(activos, 0, 1);

  auto* fechas = new QGroupBox(page);
  auto* fechas_layout = new QGridLayout(fechas);
  EditDesde = new QLineEdit(Q(s.FechaInitPeriodo), fechas);
  EditDesde->setObjectName(QStringLiteral("EditDesde"));
  EditHasta = new QLineEdit(Q(s.FechaFinPeriodo), fechas);
  EditHasta->setObjectName(QStringLiteral("EditHasta"));
  fechas_layout->addWidget(new QLabel(QStringLiteral("Fecha Desde :"), fechas), 0, 0);
  fechas_layout->addWidget(EditDesde, 0, 1);
  fechas_layout->addWidget(new QLabel(QStringLiteral("Fecha Hasta :"), fechas), 1, 0);
  fechas_layout->addWidget(EditHasta, 1, 1);
  grid->addWidget(fechas, 1, 0, 1, 2);

  auto* filtros = new QGroupBox(page);
  auto* filtros_layout = new QGridLayout(filtros);
  // Builds one filter row and hands its widgets back through the references. The tag decides its
  // behaviour: 0 is the category, 1 the product and 2 the order number, which takes 10 characters
  // instead of 50 and gets no name label.
  const auto code_row = [&](int line, const std::string& caption, QLineEdit*& edit, QLabel*& name, QPushButton** chooser,
                            int tag) {
    filtros_layout->addWidget(new QLabel(Q(caption + " :"), filtros), line, 0);
    edit = new QLineEdit(filtros);
    edit->setMaxLength(tag == 2 ? 10 : 50);
    edit->setProperty("Tag", tag);
    edit->installEventFilter(this);
    filtros_layout->addWidget(edit, line, 1);
    if (chooser != nullptr) {
      *chooser = new QPushButton(QStringLiteral("..."), filtros);
      filtros_layout->addWidget(*chooser, line, 2);
      connect(*chooser, &QPushButton::clicked, this, [this, tag] { Choose(tag); });
    }
    if (name != nullptr || tag != 2) {
      name = new QLabel(filtros);
      filtros_layout->addWidget(name, line, 3);
      // textEdited comes only from typing, not from setText, so the name goes as soon as the clerk
      // changes the code, but not when the program fills the field.
      connect(edit, &QLineEdit::textEdited, name, &QLabel::clear);
    }
  };
  code_row(0, MenuCaption("Menu_Categorias", "De&partamentos"), EditCategoria, LabelNameCategoria, &DetalleCategoria006, 0);
  EditCategoria->setObjectName(QStringLiteral("EditCategoria"));
  code_row(1, MenuCaption("Menu_Inventario", "&Inventario"), EditInventario, LabelNameInventario, &DetalleAutorizados006, 1);
  EditInventario->setObjectName(QStringLiteral("EditInventario"));
  QLabel* no_name = nullptr;
  code_row(2, "No. Orden", EditDocumento, no_name, nullptr, 2);
  EditDocumento->setObjectName(QStringLiteral("EditDocumento"));
  grid->addWidget(filtros, 2, 0, 1, 2);

  auto* group2 = new QGroupBox(page);
  auto* group2_layout = new QVBoxLayout(group2);
  CheckSaltoPagina = Box("CheckSaltoPagina", "Incluir un registro por página ", false, group2, group2_layout);
  CheckReferencia = Box("CheckReferencia", "Incluir referencia", false, group2, group2_layout);
  CheckInclude = Box("CheckInclude", "Incluir productos sin componentes", true, group2, group2_layout);
  CheckCostos = Box("CheckCostos", "Incluir sólo productos con costo promedio inferior al costo de ensamblaje", false,
                    group2, group2_layout);
  grid->addWidget(group2, 3, 0, 1, 2);
  auto* group5 = new QGroupBox(page);
  auto* group5_layout = new QVBoxLayout(group5);
  CheckComponentes = Box("CheckComponentes", "Detallar Componentes", true, group5, group5_layout);
  CheckSeriales = Box("CheckSeriales", "Detallar seriales asociados", false, group5, group5_layout);
  // Unticks as well as disables: State reads a disabled box like any other, so a leftover tick
  // would still reach the block.
  connect(CheckComponentes, &QCheckBox::toggled, this, [this](bool on) {
    CheckSeriales->setEnabled(on);
    if (!on) CheckSeriales->setChecked(false);
  });
  auto* radio = new QGroupBox(QStringLiteral("Ordenado por"), group5);
  auto* radio_layout = new QHBoxLayout(radio);
  const char* sorts[] = {"Documento", "Producto", "Status"};
  for (std::size_t i = 0; i < RadioIndex.size(); ++i) {
    RadioIndex[i] = new QRadioButton(QString::fromUtf8(sorts[i]), radio);
    radio_layout->addWidget(RadioIndex[i]);
  }
  RadioIndex[0]->setChecked(true);
  group5_layout->addWidget(radio);
  grid->addWidget(group5, 4, 0, 1, 2);
  auto* group1 = new QGroupBox(page);
  auto* group1_layout = new QVBoxLayout(group1);
  CheckMovimientos = Box("CheckMovimientos", "Incluir productos sin movimiento", false, group1, group1_layout);
  grid->addWidget(group1, 5, 0);
  auto* group3 = new QGroupBox(page);
  auto* group3_layout = new QVBoxLayout(group3);
  CheckTransito = Box("CheckTransito", "Incluir Ordenes en Tránsito", true, group3, group3_layout);
  CheckProcesadas = Box("CheckProcesadas", "Ordenes Procesadas", true, group3, group3_layout);
  CheckAnuladas = Box("CheckAnuladas", "Ordenes Anuladas", false, group3, group3_layout);
  grid->addWidget(group3, 5, 1);

  // Data: system and inventory tables, closed again with the window.
  tables_.Use(modules_.SistemaFiles.F_USUARIOS.Active(), [this] { modules_.SistemaFiles.SistemaOpenFiles(); },
       [this] { modules_.SistemaFiles.SistemaCloseFiles(); });
  // The close function keeps a reference to this part of modules_ and runs when the window goes,
  // so the modules must outlive the form.
  TInventarioFiles& inv = modules_.InventarioFiles;
  tables_.Use(inv.FI_INVENTARIOS.Active(), [&inv] { inv.InventarioOpenFiles(); }, [&inv] { inv.InventarioCloseFiles(); });
  // The chooser reuses the program's product browser when one is open and
  // frees only what it made.
  lookups_ = std::make_unique<TReportLookups>(modules_);
  // An empty dictionary title keeps the design caption. What the buttons show is also what State
  // sends as the order captions.
  const auto titled = [this](QRadioButton* b, const char* field) {
    const std::string title = ProductTitle(*lookups_, field);
    if (!title.empty()) b->setText(Q(title));
  };
  titled(Orden_Codigo, "FI_CODIGO");
  titled(Orden_Nombre, "FI_DESCRIPCION");
  titled(Orden_Referencia, "FI_REFERENCIA");
  titled(Orden_Categoria, "FI_CATEGORIA");
  title_activo_ = ProductTitle(*lookups_, "FI_STATUS");
  title_categoria_ = ProductTitle(*lookups_, "FI_CATEGORIA");
  title_unidad_ = ProductTitle(*lookups_, "FI_UNIDAD");
  Orden_Codigo->setChecked(true);

  // What each page shows.
  const bool orders = SourceReporte == 1, consumption = SourceReporte == 2;
  // Mode 0 shows the sort order, the status and group2; mode 1 the dates, the order number, group5
  // and group3; mode 2 the sort order, the status, the dates and group1.
  GroupBoxOrder->setVisible(!orders);
  activos->setVisible(!orders);
  fechas->setVisible(orders || consumption);
  EditDocumento->setVisible(orders);
  // The label of this row has no member, so it is found by its place in the grid; the 2 must
  // follow if EditDocumento moves to another line.
  filtros_layout->itemAtPosition(2, 0)->widget()->setVisible(orders);
  group2->setVisible(SourceReporte == 0);
  group5->setVisible(orders);
  group1->setVisible(consumption);
  group3->setVisible(orders);
  CheckAnuladas->setVisible(orders);
  CheckSeriales->setVisible(orders && TableHasRows(inv.FS_SERIALES));
  // The box's own group is hidden in this mode, so it moves to a visible one; adding it to another
  // layout takes it out of the first. Position 2 puts it after the two check boxes and before the
  // sort group. CheckReferencia moves likewise for mode 2.
  if (orders) group5_layout->insertWidget(2, CheckSaltoPagina);
  if (consumption) group1_layout->addWidget(CheckReferencia);
  SetExportName(QStringLiteral("RepEnsamble"), 15);
}

// The lookups go first, while the tables they were built on are still open.
TKelvoSelectReportesEnsambleForm::~TKelvoSelectReportesEnsambleForm() {
  lookups_.reset();
  tables_.CloseAll();
}

// Answers the Tag of the checked button, or 0, the order by code, when none is checked.
int TKelvoSelectReportesEnsambleForm::Order() const {
  for (QRadioButton* b : {Orden_Codigo, Orden_Nombre, Orden_Referencia, Orden_Categoria})
    if (b != nullptr && b->isChecked()) return b->property("Tag").toInt();
  return 0;
}

// Serves typed and chosen codes alike; tag 0 works on categories, anything else on products. The
// old name is cleared first, so each early return leaves the field without one, and a code that is
// not found stays in the field.
void TKelvoSelectReportesEnsambleForm::BuscarProducto(int tag, const std::string& code) {
  QLineEdit* edit = tag == 0 ? EditCategoria : EditInventario;
  QLabel* name = tag == 0 ? LabelNameCategoria : LabelNameInventario;
  nuxtor::TNUXTORTable& table = tag == 0 ? modules_.InventarioFiles.FD_CATEGORIAS : modules_.InventarioFiles.FI_INVENTARIOS;
  name->clear();
  edit->setText(Q(code));
  if (code.empty() || !table.Active()) return;
  // The table belongs to the shared data modules, and Refresh and FindKey act on it directly, so
  // the guard must come before them and live until the return.
  const TTableStateGuard guard(table);
  table.Refresh();
  if (!table.FindKey({nuxtor::Variant(code)})) return;
  const int clasificacion = table.FieldByName(tag == 0 ? "FD_CLASIFICACION" : "FI_CLASIFICACION")->AsInteger();
  // Orders are of assembled products only.
  if (SourceReporte == 1 && clasificacion != 3) {
    // Cleared before the message: if the box takes the focus from the edit, EditExit runs again,
    // finds an empty code and stops, instead of refusing the same code twice.
    edit->clear();
    MessageDlg("Debe ser ensamblado.", mtConfirmation, mbOK);
    return;
  }
  name->setText(Q(table.FieldByName(tag == 0 ? "FD_DESCRIPCION" : "FI_DESCRIPCION")->AsString()));
}

// Order numbers are only padded, by LenDocument, and not looked up; the other two fields go to the
// tables.
void TKelvoSelectReportesEnsambleForm::EditExit(int tag) {
  if (tag == 2) {
    EditDocumento->setText(Q(PadOrderNumber(EditDocumento->text().toStdString(), Settings().LenDocument)));
    return;
  }
  BuscarProducto(tag, (tag == 0 ? EditCategoria : EditInventario)->text().toStdString());
}

// Closing the chooser without a choice leaves the field as it was. A chosen code takes the same
// path as a typed one, so the assembled-only rule holds for both.
void TKelvoSelectReportesEnsambleForm::Choose(int tag) {
  const TLookupChoice chosen = lookups_->Choose(tag == 0 ? TLookupKind::Departamentos : TLookupKind::Productos, this);
  if (chosen.Chosen()) BuscarProducto(tag, chosen.Code);
}

// Reacts to the loss of focus but does not consume it: the event goes on to the base filter, whose
// answer is returned.
bool TKelvoSelectReportesEnsambleForm::FormEventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    for (QLineEdit* edit : {EditCategoria, EditInventario, EditDocumento})
      if (watched == edit) EditExit(edit->property("Tag").toInt());
  }
  return TKelvoReportLauncher::FormEventFilter(watched, event);
}

bool TKelvoSelectReportesEnsambleForm::PreChecks() {
  // With no printer listed the answer is yes at once, and the inventory is not looked at.
  if (TPrinterCatalogue::Shared().Printers().isEmpty()) return true;
  if (!TableHasRows(modules_.InventarioFiles.FI_INVENTARIOS)) {
    UsersMessage(9);
    return false;
  }
  return true;
}

TCommonFields TKelvoSelectReportesEnsambleForm::CommonFields() const {
  TCommonFields fields;
  fields.Title = windowTitle().toStdString();
  return fields;
}

// Takes each control as it stands, whatever the mode, so the boxes of hidden groups arrive with
// their starting values: in mode 0, Transito and Procesadas are true.
TEnsambleState TKelvoSelectReportesEnsambleForm::State() const {
  TEnsambleState e;
  e.Mode = SourceReporte;
  e.Caption = windowTitle().toStdString();
  e.TitleDeposito = LiveCaption("Menu_Depositos", "&Depósitos");
  e.OrdenCodigo = Orden_Codigo->text().toStdString();
  e.OrdenNombre = Orden_Nombre->text().toStdString();
  e.OrdenReferencia = Orden_Referencia->text().toStdString();
  e.TitleActivo = title_activo_;
  e.TitleCategoria = title_categoria_;
  e.TitleUnidad = title_unidad_;
  e.Order = Order();
  for (std::size_t i = 0; i < R.size(); ++i) e.Activos[i] = R[i]->isChecked();
  e.Categoria = EditCategoria->text().toStdString();
  e.Producto = EditInventario->text().toStdString();
  e.Documento = EditDocumento->text().toStdString();
  e.SaltoPagina = CheckSaltoPagina->isChecked();
  e.Referencia = CheckReferencia->isChecked();
  e.Costos = CheckCostos->isChecked();
  e.Movimientos = CheckMovimientos->isChecked();
  e.Transito = CheckTransito->isChecked();
  e.Procesadas = CheckProcesadas->isChecked();
  e.Anuladas = CheckAnuladas->isChecked();
  e.Componentes = CheckComponentes->isChecked();
  e.SerialesAsociados = CheckSeriales->isChecked();
  // The position is the value sent: Documento 0, Producto 1, Status 2.
  for (std::size_t i = 0; i < RadioIndex.size(); ++i)
    if (RadioIndex[i]->isChecked()) e.Ordenado = static_cast<int>(i);
  e.Incluir = CheckInclude->isChecked();
  e.Desde = EditDesde->text().toStdString();
  e.Hasta = EditHasta->text().toStdString();
  e.ExportName = EditName->text().toStdString();
  return e;
}

void TKelvoSelectReportesEnsambleForm::FillBlock(TReportBlock& block) { FillEnsambleBlock(block, State()); }

// The factory keeps a reference to modules, which must therefore outlive the registration and the
// forms made through it.
void RegisterSelectReportesEnsambleForm(TKelvoDataModules& modules) {
  RegisterReportLauncher("TKelvoSelectReportesEnsambleForm", [&modules](QWidget* owner, int mode) {
    return new TKelvoSelectReportesEnsambleForm(modules, mode, owner);
  });
}
