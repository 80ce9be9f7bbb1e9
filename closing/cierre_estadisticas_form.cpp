/*
 * Lets the user name and start the statistics closing, or tick the kinds of statistics to erase.
 * FormCreate proposes a name, or locks the choices when a stopped closing is waiting to be
 * finished. The start button copies the boxes and the name into the TCierreEstadisticas object the
 * window owns and runs it on the same thread, while a callback moves the progress bar. Success
 * closes the window; an exception leaves it open for another try.
 */
#include "closing/cierre_estadisticas_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

#include "closing/cierre_run.h"
#include "core/data/sistema_files.h"
#include "core/date_time.h"
#include "core/environment.h"
#include "core/menu_tables.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/shell/window_factory.h"

namespace {

// The menu entry of each box, in the order of TEstadisticaKind.
constexpr struct {
  // Name becomes the box's object name and Menu supplies its caption. A row's position is its
  // TEstadisticaKind value, so the same index serves kBoxes, Checks and Marcadas.
  const char* Name;
  const char* Menu;
} kBoxes[kEstadisticaKinds] = {
    {"CheckCategoria", "Menu_Categorias"}, {"CheckDeposito", "Menu_Depositos"},
    {"CheckInventario", "Menu_Inventario"}, {"CheckZona", "Menu_Zonas"},
    {"CheckCliente", "Menu_Clientes"},     {"CheckVendedor", "Menu_Vendedores"},
    {"CheckTarjeta", "Menu_Tarjetas"},     {"CheckMoneda", "Menu_Monedas"},
    {"CheckProveedor", "Menu_Proveedores"}, {"CheckBanco", "Menu_Bancos"},
    {"CheckConcepto", "Menu_Conceptos"},   {"CheckBeneficiario", "Menu_Beneficiarios"},
};

}  // namespace

TKelvoCierreEstadisticasForm::TKelvoCierreEstadisticasForm(TSistemaFiles& sistema, QWidget* owner)
    : TEForm(owner), sistema_(sistema), run_(std::make_unique<TCierreEstadisticas>(sistema)) {
  setObjectName("KelvoCierreEstadisticasForm");
  auto* name_row = new QHBoxLayout;
  name_row->addWidget(new QLabel(QString::fromUtf8("Nombre de la Estadística Actual :"), this));
  Edit_Estadistica = new QLineEdit(this);
  Edit_Estadistica->setObjectName("Edit_Estadistica");
  Edit_Estadistica->setMaxLength(15);
  name_row->addWidget(Edit_Estadistica);

  GroupClean = new QGroupBox(QString::fromUtf8("Inicializar Estadisticas"), this);
  GroupClean->setObjectName("GroupClean");
  auto* grid = new QGridLayout(GroupClean);
  for (int i = 0; i < kEstadisticaKinds; ++i) {
    auto* box = new QCheckBox(QString::fromStdString(MenuCaption(kBoxes[i].Menu)), GroupClean);
    box->setObjectName(kBoxes[i].Name);
    Checks[static_cast<std::size_t>(i)] = box;
    // The departments' box is hidden: it takes no cell.
    if (i != kCheckCategoria) grid->addWidget(box, (i - 1) / 2, (i - 1) % 2);
  }
  // Although hidden, it stays in Checks, so "Marcar Todas" ticks it too; that is the way the
  // departments' rows get chosen in this window.
  Checks[kCheckCategoria]->setVisible(false);
  MenuAll = new QMenu(this);
  MenuAll->setObjectName("MenuAll");
  MarcarTodas = MenuAll->addAction(QString::fromUtf8("Marcar Todas"));
  MarcarTodas->setData(1);
  DesmarcarTodas = MenuAll->addAction(QString::fromUtf8("Desmarcar Todas"));
  DesmarcarTodas->setData(0);
  // One connection serves both entries: the number stored in the action arrives as the tag.
  connect(MenuAll, &QMenu::triggered, this, [this](QAction* a) { DesmarcarTodas1Click(a->data().toInt()); });
  GroupClean->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(GroupClean, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { MenuAll->popup(GroupClean->mapToGlobal(at)); });

  CheckBorrar = new QCheckBox(QString::fromUtf8("Borrar todas las estadísticas marcadas"), this);
  CheckBorrar->setObjectName("CheckBorrar");
  PanelProgress = new QWidget(this);
  auto* progress = new QVBoxLayout(PanelProgress);
  progress->addWidget(new QLabel(QString::fromUtf8("Espere Actualizando ...."), PanelProgress));
  PBar = new QProgressBar(PanelProgress);
  progress->addWidget(PBar);
  PanelProgress->setVisible(false);

  B_Iniciar015 = new QPushButton(QString::fromUtf8("&Iniciar"), this);
  B_Iniciar015->setObjectName("B_Iniciar015");
  B_Salir005 = new QPushButton(QString::fromUtf8("&Salir"), this);
  B_Salir005->setObjectName("B_Salir005");
  // In a dialog, Enter presses an auto-default button; with this off, Enter in the name box does
  // not start the process.
  for (QPushButton* b : {B_Iniciar015, B_Salir005}) b->setAutoDefault(false);
  connect(B_Iniciar015, &QPushButton::clicked, this, [this] { B_Iniciar015Click(); });
  connect(B_Salir005, &QPushButton::clicked, this, [this] { close(); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(B_Iniciar015);
  buttons->addWidget(B_Salir005);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(name_row);
  layout->addWidget(GroupClean);
  layout->addWidget(CheckBorrar);
  layout->addWidget(PanelProgress);
  layout->addLayout(buttons);
  resize(520, 360);
}

TKelvoCierreEstadisticasForm::~TKelvoCierreEstadisticasForm() = default;

void TKelvoCierreEstadisticasForm::FormCreate() {
  TEForm::FormCreate();
  TDateTime working = Date();
  TryStrToDate(Settings().FechaSistema, working);
  int year = 0, month = 1, day = 0;
  DecodeDate(working, year, month, day);
  // The month's title is just a proposal, set first so that the name of a pending closing can
  // replace it below.
  Edit_Estadistica->setText(QString::fromStdString(TCierreRun::GetMesesTitulos(month)));
  // A closing that stopped is only finished: its name, nothing to choose.
  std::string pending;
  if (TCierreEstadisticas::Pendiente(pending)) {
    // For display: when the journal holds a name line, CerrarEstadisticas takes the name from
    // there and ignores this box.
    Edit_Estadistica->setText(QString::fromStdString(pending));
    Edit_Estadistica->setReadOnly(true);
    GroupClean->setEnabled(false);
    CheckBorrar->setChecked(false);
    CheckBorrar->setEnabled(false);
    B_Iniciar015->setText(QString::fromUtf8("Continuar"));
  }
}

void TKelvoCierreEstadisticasForm::DesmarcarTodas1Click(int tag) {
  // Any tag other than 1 clears the boxes.
  for (QCheckBox* box : Checks) box->setChecked(tag == 1);
}

void TKelvoCierreEstadisticasForm::B_Iniciar015Click() {
  for (std::size_t i = 0; i < Checks.size(); ++i) run_->Marcadas[i] = Checks[i]->isChecked();
  run_->CheckBorrar = CheckBorrar->isChecked();
  // Answering No leaves the window as it was; the choices are copied again at the next click.
  if (MessageDlg(kInicializarProcesoText, mtConfirmation, mbYes | mbNo) != mrYes) return;
  run_->Edit_Estadistica = Edit_Estadistica->text().toStdString();
  run_->OnProgress = [this](int row, int rows) {
    PBar->setMaximum(rows);
    PBar->setValue(row);
    // Lets the bar repaint during the loop while clicks and keys stay queued, so the start button
    // cannot be pressed again in the middle of a batch.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
  B_Iniciar015->setEnabled(false);
  PanelProgress->setVisible(true);
  try {
    // Opened inside the try block, so a table that fails to open is reported the same way as a
    // failed run.
    sistema_.SistemaOpenFiles();
    run_->Run();
  } catch (...) {
    // Once the journal has been written, another click resumes after the last committed batch,
    // whatever the boxes or the name now say. An erase that failed starts over from the first row.
    PanelProgress->setVisible(false);
    B_Iniciar015->setEnabled(true);
    HandleApplicationException(std::current_exception());
    return;
  }
  MessageDlg(kProcesoConcluidoText, mtInformation, mbOK);
  close();
}

void RegisterCierreEstadisticasForm(TSistemaFiles& sistema) {
  TWindowClass window;
  window.Subsystem = 20;
  window.Create = [&sistema](const TWindowRequest& request) {
    // Each request builds a new window with its own TCierreEstadisticas, so ticks from an earlier
    // opening are not kept.
    return new TKelvoCierreEstadisticasForm(sistema, request.Owner);
  };
  RegisterWindowClass("TKelvoCierreEstadisticasForm", window);
}
