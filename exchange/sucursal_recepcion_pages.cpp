// TqzSucursalUnitForm's head-office reception page (mode 11): TabRecepcion
// lists the branches' packages waiting in "RECIBOS\" and "S&iguiente"
// (tag 24) receives the pending ones through THeadOfficeReception.
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/date_time.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/under_construction.h"
#include "exchange/exchange_error.h"
#include "exchange/head_office_reception.h"
#include "exchange/sucursal_unit_form.h"

namespace {

// "20260315" as the short date of the settings.
QString ShortDate(const std::string& yyyymmdd) {
  TDateTime date = 0;
  // The length test comes first, so the pieces are cut from exactly eight characters: "20260315"
  // gives 2026, 3 and 15. A date that TryEncodeDate refuses, such as one in month 13, ends in the
  // blank text below.
  if (yyyymmdd.size() == 8 &&
      TryEncodeDate(std::stoi(yyyymmdd.substr(0, 4)), std::stoi(yyyymmdd.substr(4, 2)),
                    std::stoi(yyyymmdd.substr(6, 2)), date)) {
    return QString::fromStdString(DateToStr(date));
  }
  return {};
}

}  // namespace

// Builds the page and returns it; putting it into MainPage's stack is left to the caller. The
// list, label, meter and two of the buttons are kept in members because LlenarListaProcesos and
// RecibirArchivosEnPrincipal work on them later.
QWidget* TqzSucursalUnitForm::BuildRecepcion() {
  auto* page = new QWidget(MainPage);
  page->setObjectName("TabRecepcion");
  auto* layout = new QVBoxLayout(page);
  auto* title = new QLabel(QStringLiteral("&Paquetes recibidos de las sucursales"), page);
  layout->addWidget(title);
  ListaProcesos = new QTreeWidget(page);
  ListaProcesos->setObjectName("ListaProcesos");
  ListaProcesos->setRootIsDecorated(false);
  ListaProcesos->setHeaderLabels({QStringLiteral("Sucursal"), QStringLiteral("Fecha"), QStringLiteral("Tipo"),
                                  QStringLiteral("Estado")});
  ListaProcesos->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  title->setBuddy(ListaProcesos);
  layout->addWidget(ListaProcesos);
  LabelRecepcion = new QLabel(page);
  LabelRecepcion->setObjectName("LabelRecepcion");
  layout->addWidget(LabelRecepcion);
  MeterRecepcion = new QProgressBar(page);
  MeterRecepcion->setObjectName("MeterRecepcion");
  MeterRecepcion->setVisible(false);
  layout->addWidget(MeterRecepcion);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  B_CancelarRecepcion = new QPushButton(QStringLiteral("&Cancelar"), page);
  B_CancelarRecepcion->setObjectName("B_CancelarRecepcion");
  B_CancelarRecepcion->setAutoDefault(false);
  B_CancelarRecepcion->setEnabled(false);
  // The click just raises a flag. The reception polls it through CheckCancel, so it stops at its
  // next check and not inside the click.
  connect(B_CancelarRecepcion, &QPushButton::clicked, this, [this] { CancelarRecepcion = true; });
  B_SiguienteRecepcion = Button(QStringLiteral("S&iguiente"), 24, page);
  B_SiguienteRecepcion->setObjectName("B_SiguienteRecepcion");
  QPushButton* salir = Button(QStringLiteral("&Salir"), 20, page);
  // "&Salir" has no member of its own: RecibirArchivosEnPrincipal finds it by this object name, so
  // both strings must stay equal.
  salir->setObjectName("B_SalirRecepcion");
  buttons->addWidget(B_CancelarRecepcion);
  buttons->addWidget(B_SiguienteRecepcion);
  buttons->addWidget(salir);
  layout->addLayout(buttons);
  return page;
}

// Rebuilds the list from the reception's own scan. Modules is dereferenced here, so callers must
// have ruled out a null one.
void TqzSucursalUnitForm::LlenarListaProcesos() {
  ListaProcesos->clear();
  THeadOfficeReception reception(*Modules);
  for (const TPendingPackage& entry : reception.Listar()) {
    // An entry without Name counts as branch 0, and its row then shows the file name in place of a
    // branch name and a blank date.
    const int code = entry.Name ? entry.Name->Sucursal : 0;
    auto* item = new QTreeWidgetItem(ListaProcesos);
    item->setText(0, QString::fromStdString(code != 0 ? reception.NombreSucursal(code) : entry.File));
    item->setText(1, ShortDate(entry.Name ? entry.Name->Fecha : std::string()));
    item->setText(2, QStringLiteral("OPERACIONES"));
    item->setText(3, QString::fromStdString(entry.Estado));
    item->setToolTip(0, QString::fromStdString(entry.File));
    if (!entry.Motivo.empty()) item->setToolTip(3, QString::fromStdString(entry.Motivo));
  }
  if (ListaProcesos->topLevelItemCount() > 0) ListaProcesos->setCurrentItem(ListaProcesos->topLevelItem(0));
}

bool TqzSucursalUnitForm::ExistenArchivosImportacion() {
  LlenarListaProcesos();
  if (ListaProcesos->topLevelItemCount() == 0) {
    MessageDlg("No existen transacciones pendientes.", mtInformation, mbOK);
    return false;
  }
  return true;
}

int TqzSucursalUnitForm::OkLoadRecepcion() {
  // The list's own message has been shown: the menu adds none.
  AvisarPagina = false;
  // This test must precede ExistenArchivosImportacion, which fills the list through Modules. Both
  // refusals return -1 and leave the current page as it was.
  if (Modules == nullptr) {
    OpcionEnConstruccion(21);
    return -1;
  }
  if (!ExistenArchivosImportacion()) return -1;
  MainPage->setCurrentIndex(kTabRecepcion);
  ListaProcesos->setFocus();
  return kTabRecepcion;
}

void TqzSucursalUnitForm::RecibirArchivosEnPrincipal() {
  if (MessageDlg("Procesar archivos de transacciones pendientes ?", mtConfirmation, mbYes | mbNo) != mrYes) return;
  // Only "&Cancelar" acts while the packages are taken.
  QPushButton* salir = MainPage->widget(kTabRecepcion)->findChild<QPushButton*>("B_SalirRecepcion");
  B_SiguienteRecepcion->setEnabled(false);
  salir->setEnabled(false);
  B_CancelarRecepcion->setEnabled(true);
  MeterRecepcion->setValue(0);
  MeterRecepcion->setVisible(true);
  // Cleared before the run starts, or a cancel left over from an earlier run would stop this one
  // at its first check.
  CancelarRecepcion = false;
  // Declared outside the try so that a failure can be added to it and the buttons below are
  // restored on both paths.
  TReceptionOutcome outcome;
  try {
    THeadOfficeReception reception(*Modules);
    reception.OnStatus = [this](const std::string& text) {
      LabelRecepcion->setText(QString::fromStdString(text));
      // The reception runs inside this call, so the window repaints and takes clicks only when
      // events are pumped by hand.
      QApplication::processEvents();
    };
    reception.OnProgress = [this](int done, int total) {
      // A total of 0 becomes 1, because a QProgressBar whose range is 0 to 0 turns into a busy
      // indicator.
      MeterRecepcion->setMaximum(total > 0 ? total : 1);
      MeterRecepcion->setValue(done);
      QApplication::processEvents();
    };
    // Events are pumped before the flag is read, so a click on "&Cancelar" still waiting in the
    // queue counts in this same check.
    reception.CheckCancel = [this] {
      QApplication::processEvents();
      return CancelarRecepcion;
    };
    outcome = reception.RecibirArchivosEnPrincipal();
  } catch (const std::exception& error) {
    // An exception is reported as one more rejection, which also turns the summary below into a
    // warning.
    outcome.Rechazos.push_back(error.what());
  }
  MeterRecepcion->setVisible(false);
  LabelRecepcion->clear();
  B_CancelarRecepcion->setEnabled(false);
  B_SiguienteRecepcion->setEnabled(true);
  salir->setEnabled(true);
  // A blocked run gets no summary here, but the list is still refilled afterwards.
  if (!outcome.Bloqueado) {
    MessageDlg(outcome.Resumen(), outcome.Rechazos.empty() ? mtInformation : mtWarning, mbOK);
  }
  // What is still waiting.
  LlenarListaProcesos();
}
