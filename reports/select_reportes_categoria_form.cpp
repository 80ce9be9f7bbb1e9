/*
 * Builds the department report dialog, opens the tables behind its captions and chooser, and turns
 * its controls into the values the report block is filled from. The constructor makes the controls
 * first and then calls InicializarForma, which takes captions from the field titles and the
 * settings. State() gathers the order, range, statuses and kinds for both the report title and
 * FillBlock, while the consolidate tick travels apart through ReportFlag. FormClose runs from
 * done() or from the destructor, whichever comes first.
 */
#include "reports/select_reportes_categoria_form.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "core/data/data_modules.h"
#include "core/menu_tables.h"
#include "core/settings.h"
#include "reports/launcher_groups.h"
#include "reports/report_lookups.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The menu caption of the department master ("De&partamentos").
std::string DepartmentsCaption() {
  const std::string caption = MenuCaption("Menu_Categorias");
  return caption.empty() ? "De&partamentos" : caption;
}

}  // namespace

TKelvoSelectReportesCategoriaForm::TKelvoSelectReportesCategoriaForm(TKelvoDataModules& modules, QWidget* parent)
    : TKelvoReportLauncher(parent), modules_(modules) {
  setObjectName(QStringLiteral("KelvoSelectReportesCategoriaForm"));
  setWindowTitle(QStringLiteral("Reporte de Categorias"));
  auto* layout = new QVBoxLayout(Body);
  layout->setContentsMargins(0, 0, 0, 0);

  auto* top = new QHBoxLayout;
  const TOrderGroup order = MakeOrderGroup(Body);
  GroupBoxOrder = order.Box;
  Orden_Codigo = order.Codigo;
  Orden_Nombre = order.Nombre;
  top->addWidget(GroupBoxOrder);

  const TStatusGroup status = MakeStatusGroup(Body, QStringLiteral("Activos"));
  GroupBoxActivos = status.Box;
  R = status.R;
  top->addWidget(GroupBoxActivos);

  GroupBoxTipo = new QGroupBox(QStringLiteral("Tipo de Categoria"), Body);
  GroupBoxTipo->setObjectName(QStringLiteral("GroupBoxTipo"));
  auto* tipo = new QVBoxLayout(GroupBoxTipo);
  // The order here is the order of state.Kinds, because State() copies T by index: T[0], named
  // "T1", is products and T[3], named "T4", is assembled items. All four start ticked.
  const char* kinds[] = {"P&roductos", "Ser&vicios", "&Compuestos", "Ensa&mblados"};
  for (int i = 0; i < 4; ++i) {
    T[i] = new QCheckBox(QString::fromUtf8(kinds[i]), GroupBoxTipo);
    T[i]->setObjectName(QStringLiteral("T%1").arg(i + 1));
    T[i]->setChecked(true);
    tipo->addWidget(T[i]);
  }
  top->addWidget(GroupBoxTipo);
  layout->addLayout(top);

  PanelDesde = new QWidget(Body);
  PanelDesde->setObjectName(QStringLiteral("PanelDesde"));
  auto* range = new QGridLayout(PanelDesde);
  EditDesde = new QLineEdit(PanelDesde);
  EditDesde->setObjectName(QStringLiteral("EditDesde"));
  EditHasta = new QLineEdit(PanelDesde);
  EditHasta->setObjectName(QStringLiteral("EditHasta"));
  DetalleCategoria006 = new QPushButton(QStringLiteral("..."), PanelDesde);
  DetalleCategoria006->setObjectName(QStringLiteral("DetalleCategoria006"));
  // The click handlers below pass their own 0 and 1, so changing this property alone does not move
  // a button to the other end of the range.
  DetalleCategoria006->setProperty("Tag", 0);
  DetalleAutorizados006 = new QPushButton(QStringLiteral("..."), PanelDesde);
  DetalleAutorizados006->setObjectName(QStringLiteral("DetalleAutorizados006"));
  DetalleAutorizados006->setProperty("Tag", 1);
  CheckConsolidado = new QCheckBox(QStringLiteral("Incluir consolidado"), PanelDesde);
  CheckConsolidado->setObjectName(QStringLiteral("CheckConsolidado"));
  range->addWidget(new QLabel(QStringLiteral("Desde   :"), PanelDesde), 0, 0);
  range->addWidget(EditDesde, 0, 1);
  range->addWidget(DetalleCategoria006, 0, 2);
  range->addWidget(new QLabel(QStringLiteral("Hasta    :"), PanelDesde), 1, 0);
  range->addWidget(EditHasta, 1, 1);
  range->addWidget(DetalleAutorizados006, 1, 2);
  range->addWidget(CheckConsolidado, 2, 1);
  layout->addWidget(PanelDesde);
  connect(DetalleCategoria006, &QPushButton::clicked, this, [this] { DetalleCategoria006Click(0); });
  connect(DetalleAutorizados006, &QPushButton::clicked, this, [this] { DetalleCategoria006Click(1); });

  // Export names: letters only.
  EditName->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z]*")), EditName));
  InicializarForma();
}

TKelvoSelectReportesCategoriaForm::~TKelvoSelectReportesCategoriaForm() { FormClose(); }

void TKelvoSelectReportesCategoriaForm::InicializarForma() {
  TSistemaFiles& sistema = modules_.SistemaFiles;
  TInventarioFiles& inventario = modules_.InventarioFiles;
  // Only what this dialog opened is closed with it.
  opened_sistema_ = !sistema.F_USUARIOS.Active();
  // Both flags must be read before the open calls: afterwards the tables would be active and
  // FormClose would leave them open. One table stands for its whole data module in each case.
  opened_inventario_ = !inventario.FD_CATEGORIAS.Active();
  try {
    sistema.SistemaOpenFiles();
    inventario.InventarioOpenFiles();
  } catch (const std::exception&) {
    // A missing table was told by the data module; the lookups say 9.
  }
  lookups_ = std::make_unique<TReportLookups>(modules_);

  const std::string code = lookups_->Title(TLookupKind::Departamentos, "FD_CODIGO");
  const std::string name = lookups_->Title(TLookupKind::Departamentos, "FD_DESCRIPCION");
  if (!code.empty()) Orden_Codigo->setText(Q(code));
  if (!name.empty()) Orden_Nombre->setText(Q(name));
  title_status_ = lookups_->Title(TLookupKind::Departamentos, "FD_STATUS");
  title_clasifica_ = lookups_->Title(TLookupKind::Departamentos, "FD_CLASIFICACION");
  GroupBoxActivos->setTitle(Q(title_status_));
  // An untitled field hides its group, but the buttons keep their state and State() still reads
  // them.
  GroupBoxActivos->setVisible(!title_status_.empty());
  GroupBoxTipo->setTitle(Q(title_clasifica_));
  GroupBoxTipo->setVisible(!title_clasifica_.empty());

  // Only the menu caption is filled in, so the window title and export name do not depend on the
  // controls. CommonFields builds the report's title later from the full state.
  TDepartmentLauncherState state;
  state.MenuCaption = DepartmentsCaption();
  const std::string caption = DepartmentReportTitle(state);
  setWindowTitle(Q(caption));
  QString file = Q(caption);
  // EditName accepts letters only when typed into, so the blanks of the caption are dropped before
  // it becomes the file name.
  file.remove(u' ');
  SetExportName(file, 15);

  const TKelvoSettings& s = Settings();
  B_Impresora004->setVisible(s.AllowPrinter);
  B_Exportar019->setVisible(s.AllowPrinter);
  B_Impresora004->setEnabled(!s.ForcePreview);
  adjustSize();
}

void TKelvoSelectReportesCategoriaForm::showEvent(QShowEvent* event) {
  const bool first = !HasShow;
  // The opener can set these properties only once the dialog exists, hence here and not in the
  // constructor. property() gives an invalid QVariant for a name that was not set, and the box
  // then keeps its own state.
  if (first) {
    // Presets of the department screen.
    if (const QVariant checked = property("CheckConsolidado"); checked.isValid())
      CheckConsolidado->setChecked(checked.toBool());
    if (const QVariant visible = property("CheckConsolidadoVisible"); visible.isValid())
      CheckConsolidado->setVisible(visible.toBool());
    // CheckConsolidado sits on this panel and disappears with it, yet ReportFlag still reads its
    // tick.
    if (InsideModule) PanelDesde->hide();
  }
  TKelvoReportLauncher::showEvent(event);
  if (first) adjustSize();
}

void TKelvoSelectReportesCategoriaForm::FormClose() {
  if (closed_) return;
  // Set before the work, so done() followed by the destructor closes the tables once and an
  // exception does not cause a second try.
  closed_ = true;
  lookups_.reset();
  if (InsideModule) return;
  try {
    if (opened_inventario_) modules_.InventarioFiles.InventarioCloseFiles();
    if (opened_sistema_) modules_.SistemaFiles.SistemaCloseFiles();
  } catch (const std::exception&) {
    // Closing tables: nothing left to tell the user.
  }
}

void TKelvoSelectReportesCategoriaForm::done(int result) {
  FormClose();
  TKelvoReportLauncher::done(result);
}

// The text follows the chosen order. Ordering by name and picking code "01", "Ropa" for tag 0
// writes "Ropa" into "Desde", and into "Hasta" too if that was empty; a filled "Hasta" stays. A
// cancelled choice changes nothing.
void TKelvoSelectReportesCategoriaForm::DetalleCategoria006Click(int tag) {
  if (!lookups_) return;
  const TLookupChoice chosen = lookups_->Choose(TLookupKind::Departamentos, this);
  if (!chosen.Chosen()) return;
  const QString text = Q(Orden_Nombre->isChecked() ? chosen.Description : chosen.Code);
  if (tag == 0) {
    EditDesde->setText(text);
    if (EditHasta->text().isEmpty()) EditHasta->setText(text);
  } else {
    EditHasta->setText(text);
  }
}

TDepartmentLauncherState TKelvoSelectReportesCategoriaForm::State() const {
  TDepartmentLauncherState state;
  state.MenuCaption = DepartmentsCaption();
  state.OrdenCodigo = Orden_Codigo->text().toStdString();
  state.OrdenNombre = Orden_Nombre->text().toStdString();
  state.TitleStatus = title_status_;
  state.TitleClasifica = title_clasifica_;
  state.ByDescription = Orden_Nombre->isChecked();
  state.Desde = EditDesde->text().toStdString();
  state.Hasta = EditHasta->text().toStdString();
  for (std::size_t i = 0; i < R.size(); ++i) state.Status[i] = R[i]->isChecked();
  for (std::size_t i = 0; i < T.size(); ++i) state.Kinds[i] = T[i]->isChecked();
  // Only the export name is trimmed; the two range texts go into the state exactly as typed.
  state.ExportName = EditName->text().trimmed().toStdString();
  return state;
}

bool TKelvoSelectReportesCategoriaForm::ReportFlag() const { return CheckConsolidado->isChecked(); }

TCommonFields TKelvoSelectReportesCategoriaForm::CommonFields() const {
  TCommonFields fields;
  fields.Title = DepartmentReportTitle(State());
  fields.TaxesPeriodAndCurrency = false;
  return fields;
}

void TKelvoSelectReportesCategoriaForm::FillBlock(TReportBlock& block) { FillDepartmentBlock(block, State()); }

void RegisterSelectReportesCategoriaForm(TKelvoDataModules& modules) {
  // The factory keeps a reference to modules, which must outlive the registration. The mode is
  // ignored because this dialog has a single report.
  RegisterReportLauncher("TKelvoSelectReportesCategoriaForm", [&modules](QWidget* owner, int) {
    return new TKelvoSelectReportesCategoriaForm(modules, owner);
  });
}
