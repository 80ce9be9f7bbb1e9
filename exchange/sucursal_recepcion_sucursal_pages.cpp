// TqzSucursalUnitForm's pages of a branch receiving from its head office
// (mode 12): TabRecepcion lists the waiting "FILEENV" packages and
// "S&iguiente" (tag 29) applies a price package (TPriceApply) or opens a
// document package into TabDetalleOperacion, whose ticked documents
// "S&iguiente" (tag 31) posts (TBranchDocumentPosting); "&Detalle" (30)
// shows a document's lines for this branch on TabDetalleDocumento.
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/data/data_modules.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/under_construction.h"
#include "documents/posting/posting_support.h"
#include "engine/dataset/nuxtor_table.h"
#include "exchange/branch_document_posting.h"
#include "exchange/document_package_export.h"
#include "exchange/exchange_folders.h"
#include "exchange/exchange_journal.h"
#include "exchange/exchange_text.h"
#include "exchange/pending_packages.h"
#include "exchange/price_package_apply.h"
#include "exchange/sucursal_unit_form.h"

namespace {

// Creates a flat list whose last column takes the spare width; callers change the column modes
// afterwards where they want another split. The header needs at least one title, since its size
// picks the stretched column.
QTreeWidget* Lista(const char* name, const QStringList& header, QWidget* parent) {
  auto* list = new QTreeWidget(parent);
  list->setObjectName(name);
  list->setRootIsDecorated(false);
  list->setHeaderLabels(header);
  list->header()->setSectionResizeMode(header.size() - 1, QHeaderView::Stretch);
  return list;
}

std::string Numero(Currency value) {
  return FormatExistencia(false, Currency(), value);
}

}  // namespace

// Builds the branch's own version of the page. OkLoadRecepcionSucursal puts it in place, and
// u.ListaProcesos then points at the new list, so it has to run before
// LlenarListaProcesosSucursal.
QWidget* TqzSucursalUnitForm::BuildRecepcionSucursal() {
  TRecepcionSucursalUi& u = RecepcionSucursal;
  QVBoxLayout* layout = nullptr;
  QWidget* page = Pagina("TabRecepcion", layout);
  auto* title = new QLabel(QStringLiteral("&Paquetes recibidos de la casa matriz"), page);
  layout->addWidget(title);
  u.ListaProcesos = Lista("ListaProcesos", {QStringLiteral("Descripción"), QStringLiteral("Fecha"),
                                             QStringLiteral("Tipo"), QStringLiteral("Estado")},
                          page);
  // Lista already stretches the last column, so the description and the state share the spare
  // width.
  u.ListaProcesos->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  title->setBuddy(u.ListaProcesos);
  layout->addWidget(u.ListaProcesos);
  Botones(layout, page, {{"S&iguiente", 29}, {"&Salir", 20}});
  return page;
}

QWidget* TqzSucursalUnitForm::BuildDetalleOperacion() {
  TRecepcionSucursalUi& u = RecepcionSucursal;
  QVBoxLayout* layout = nullptr;
  QWidget* page = Pagina("TabDetalleOperacion", layout);
  auto* title = new QLabel(QStringLiteral("Documentos del pa&quete"), page);
  layout->addWidget(title);
  u.ListaDocumentos = Lista("ListaDocumentos", {QStringLiteral("Doc.Origen"), QStringLiteral("Tipo"),
                                                 QStringLiteral("Fecha"), QStringLiteral("Detalle")},
                            page);
  title->setBuddy(u.ListaDocumentos);
  // A double click opens the lines of the current document, the same view that a call with show
  // set to true gives.
  connect(u.ListaDocumentos, &QTreeWidget::itemDoubleClicked, this, [this] { ShowDetalleDocumento(true); });
  layout->addWidget(u.ListaDocumentos);
  Progreso(layout, page, u.Status, u.Meter);
  auto* buttons = new QHBoxLayout;
  u.B_Cancelar = new QPushButton(QStringLiteral("&Cancelar"), page);
  u.B_Cancelar->setAutoDefault(false);
  u.B_Cancelar->setEnabled(false);
  // Only the flag is set here; the CheckCancel callback of ProcesarOperacionesDeCasaMatriz hands
  // it to the posting when that asks.
  connect(u.B_Cancelar, &QPushButton::clicked, this, [this] { RecepcionSucursal.Cancelar = true; });
  buttons->addWidget(Button(QStringLiteral("&Detalle"), 30, page));
  buttons->addStretch();
  buttons->addWidget(u.B_Cancelar);
  buttons->addWidget(Button(QStringLiteral("&Atrás"), 32, page));
  buttons->addWidget(Button(QStringLiteral("S&iguiente"), 31, page));
  layout->addLayout(buttons);
  return page;
}

QWidget* TqzSucursalUnitForm::BuildDetalleDocumento() {
  TRecepcionSucursalUi& u = RecepcionSucursal;
  QVBoxLayout* layout = nullptr;
  QWidget* page = Pagina("TabDetalleDocumento", layout);
  u.HeaderDetalleDocumento = new QLabel(page);
  u.HeaderDetalleDocumento->setObjectName("HeaderDetalleDocumento");
  layout->addWidget(u.HeaderDetalleDocumento);
  u.ListaItems = Lista("ListaItems", {QStringLiteral("Descripción"), QStringLiteral("Cantidad")}, page);
  u.ListaItems->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  // Overrides the stretch that Lista gave to the last column, so the quantity stays as narrow as
  // its text and the description gets the rest.
  u.ListaItems->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  layout->addWidget(u.ListaItems);
  Botones(layout, page, {{"&Preliminar", 34}, {"&Aceptar", 33}});
  return page;
}

// Lists the packages in the kRecibos folder, using the exchange journal to tell which were already
// applied. It needs Modules, and it reuses the same list widget, so pointers to the widget stay
// valid while pointers to its items do not.
void TqzSucursalUnitForm::LlenarListaProcesosSucursal() {
  QTreeWidget* list = RecepcionSucursal.ListaProcesos;
  list->clear();
  TBranchDocumentPosting branch(*Modules);
  nuxtor::TNUXTORTable journal_table;
  // The journal reads through this table while the packages are scanned, so the opening is held in
  // a local that lasts until the method ends.
  posting::TTableOpen open(Modules->SistemaFiles, journal_table, kJournalTable);
  TExchangeJournal journal(journal_table);
  TPendingScan scan;
  scan.HeadOffice = false;
  scan.Expected = branch.Expected();
  // A package counts as applied when its Id is in the journal or its sequence is not above the
  // last one for the same branch and type. With 7 as the last, packages 5 and 7 are applied and 8
  // is still to come.
  scan.Applied = [&journal](const TPackageManifest& m) {
    return journal.Contains(m.Id) || m.Secuencia <= journal.UltimaSecuencia(m.Sucursal, m.Tipo);
  };
  for (const TPendingPackage& p : ListPendingPackages(SucursalesFolder(kRecibos), scan)) {
    // A file without a readable Name is not taken for a price package: it gets the "110" row with
    // an empty date passed to CodificarFecha.
    const bool precios = p.Name && p.Name->Kind == TPackageKind::FileEnv100;
    auto* item = new QTreeWidgetItem(list);
    item->setText(0, precios ? QStringLiteral("ACTUALIZACIONES DE PRECIOS") : QStringLiteral("OPERACIONES DE INVENTARIO"));
    item->setText(1, QString::fromStdString(CodificarFecha(1, p.Name ? p.Name->Fecha : std::string())));
    // More than a caption: RecibirDeCasaMatriz compares this cell with "100" to choose between
    // applying prices and opening documents, so the texts must change together.
    item->setText(2, precios ? QStringLiteral("100") : QStringLiteral("110"));
    item->setText(3, QString::fromStdString(p.Estado));
    item->setToolTip(0, QString::fromStdString(p.File));
    if (!p.Motivo.empty()) item->setToolTip(3, QString::fromStdString(p.Motivo));
    // The visible cells do not hold the file name, so it travels with the row as user data and
    // RecibirDeCasaMatriz reads it back from there.
    item->setData(0, Qt::UserRole, QString::fromStdString(p.File));
  }
  // An empty list is disabled, and RecibirDeCasaMatriz treats a disabled list as having no
  // selection.
  list->setEnabled(list->topLevelItemCount() > 0);
  if (list->topLevelItemCount() > 0) list->setCurrentItem(list->topLevelItem(0));
}

// Returns the page index, or -1 when the page cannot be shown. AvisarPagina is cleared only when
// Modules is null, because that case shows its own notice; an empty list leaves the message to the
// menu.
int TqzSucursalUnitForm::OkLoadRecepcionSucursal() {
  if (Modules == nullptr) {
    AvisarPagina = false;
    OpcionEnConstruccion(21);
    return -1;
  }
  // The branch's TabRecepcion takes the place of the head office's.
  SetPagina(kTabRecepcion, BuildRecepcionSucursal());
  LlenarListaProcesosSucursal();
  // ExistenArchivosDeSucursal: the menu says "Archivo sin información."
  if (RecepcionSucursal.ListaProcesos->topLevelItemCount() == 0) return -1;
  MainPage->setCurrentIndex(kTabRecepcion);
  RecepcionSucursal.ListaProcesos->setFocus();
  return kTabRecepcion;
}

// Handles the selected package by type. Prices are confirmed, applied and finished within this
// call; documents are opened into Recibidos, which stays alive while the user ticks, inspects and
// posts them on the next pages.
void TqzSucursalUnitForm::RecibirDeCasaMatriz() {
  QTreeWidget* list = RecepcionSucursal.ListaProcesos;
  QTreeWidgetItem* chosen = list->isEnabled() ? list->currentItem() : nullptr;
  const std::string file = chosen != nullptr ? chosen->data(0, Qt::UserRole).toString().toStdString() : "";
  // No selection and a file that NotUpdateBefore turns down against the kProcesados folder end in
  // the same message.
  if (file.empty() || !NotUpdateBefore(SucursalesFolder(kProcesados), file)) {
    MessageDlg("Seleccione un archivo para su procesamiento.", mtInformation, mbOK);
    return;
  }
  if (chosen->text(2) == QStringLiteral("100")) {
    if (MessageDlg("Actualizar precios de venta, confirme su selección ?", mtConfirmation, mbYes | mbNo) != mrYes) {
      return;
    }
    TPriceApply apply(*Modules);
    TBranchDocumentPosting branch(*Modules);
    // The whole window is disabled while prices are applied, so input cannot start a second
    // operation on it, and it is enabled again before the result is shown.
    setEnabled(false);
    const TPriceApplyResult result = apply.ProcesarArchivosDePreciosCasaMatriz(file, branch.Expected());
    setEnabled(true);
    if (!result.Mensaje.empty()) MessageDlg(result.Mensaje, result.Aplicado ? mtInformation : mtWarning, mbOK);
    LlenarListaProcesosSucursal();
    // The refill cleared and reused the same widget, so list is still valid. With no package left
    // there is nothing more to do here and the window closes.
    if (list->topLevelItemCount() == 0) done(mrOk);
    return;
  }
  Recibidos = std::make_unique<TBranchDocumentPosting>(*Modules);
  TRecepcionSucursalUi& u = RecepcionSucursal;
  // u refers to the form's own member, not to a local object, so these callbacks remain valid when
  // Procesar uses them after this method has returned.
  Recibidos->OnStatus = [&u](const std::string& text) {
    u.Status->setText(QString::fromStdString(text));
    QApplication::processEvents();
  };
  Recibidos->OnProgress = [&u](int done, int total) {
    u.Meter->setMaximum(total > 0 ? total : 1);
    u.Meter->setValue(done);
  };
  std::string message;
  if (!Recibidos->Abrir(file, message)) {
    // A package that failed to open must not stay in Recibidos, because the detail, posting and
    // closing methods take a non-null pointer as an open package.
    Recibidos.reset();
    if (!message.empty()) MessageDlg(message, mtWarning, mbOK);
    return;
  }
  u.ListaDocumentos->clear();
  // Rows are added in the order of Documentos, so row 2 is Documentos[2]. ShowDetalleDocumento and
  // ProcesarOperacionesDeCasaMatriz index by row, so sorting or filtering this list would make
  // them act on the wrong document.
  for (const TDocumentoRecibido& d : Recibidos->Documentos) {
    auto* item = new QTreeWidgetItem(u.ListaDocumentos);
    item->setText(0, QString::fromStdString(d.Codigo));
    item->setText(1, QString::fromStdString(GetTipo(d.Tipo)));
    item->setText(2, QString::fromStdString(DateToStr(d.Fecha)));
    item->setText(3, QString::fromStdString(d.Procesado ? std::string(kProcesado) : d.Descripcion));
    item->setCheckState(0, d.Marcado ? Qt::Checked : Qt::Unchecked);
    // Without this flag the box stays visible but the user can no longer change it, so a processed
    // document cannot be ticked again.
    if (d.Procesado) item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
  }
  u.ListaDocumentos->setCurrentItem(u.ListaDocumentos->topLevelItem(0));
  MainPage->setCurrentIndex(kTabDetalleOperacion);
  u.ListaDocumentos->setFocus();
}

// Fills the header and the lines of the current document. With show false it stops there and the
// page does not change; with show true it moves to the lines, unless there are none.
void TqzSucursalUnitForm::ShowDetalleDocumento(bool show) {
  TRecepcionSucursalUi& u = RecepcionSucursal;
  const int entry = u.ListaDocumentos->indexOfTopLevelItem(u.ListaDocumentos->currentItem());
  // With no current row the index is -1, so this test also protects the access to Documentos
  // below.
  if (!Recibidos || entry < 0) {
    MessageDlg("Seleccione un documento para mostrar detalle.", mtInformation, mbOK);
    return;
  }
  const TDocumentoRecibido& d = Recibidos->Documentos[static_cast<std::size_t>(entry)];
  u.HeaderDetalleDocumento->setText(QString::fromStdString(GetTipo(d.Tipo) + "-" + d.Codigo + "-" + d.Descripcion));
  u.ListaItems->clear();
  for (const TItemRecibido& line : Recibidos->Detalle(static_cast<std::size_t>(entry))) {
    auto* item = new QTreeWidgetItem(u.ListaItems);
    item->setText(0, QString::fromStdString(line.Codigo + "-" + line.Descripcion));
    item->setText(1, QString::fromStdString(Numero(line.Cantidad)));
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  }
  if (!show) return;
  if (u.ListaItems->topLevelItemCount() == 0) {
    MessageDlg("Archivo sin información.", mtInformation, mbOK);
    return;
  }
  MainPage->setCurrentIndex(kTabDetalleDocumento);
  u.ListaItems->setFocus();
}

// Posts the ticked documents of the open package. On success the package is released and the list
// refilled; on failure both the package and the page stay as they are, so the user can try again
// or go back.
void TqzSucursalUnitForm::ProcesarOperacionesDeCasaMatriz() {
  if (!Recibidos) return;
  if (MessageDlg("Procesar los documentos selccionados, confirme su selección ?", mtConfirmation, mbYes | mbNo) !=
      mrYes) {
    return;
  }
  TRecepcionSucursalUi& u = RecepcionSucursal;
  for (int i = 0; i < u.ListaDocumentos->topLevelItemCount(); ++i) {
    TDocumentoRecibido& d = Recibidos->Documentos[static_cast<std::size_t>(i)];
    // The ticks live in the widget until this point and are copied into the documents for
    // Procesar. A processed document is always unmarked, even if its box shows a tick.
    d.Marcado = !d.Procesado && u.ListaDocumentos->topLevelItem(i)->checkState(0) == Qt::Checked;
  }
  // Reset before Procesar, otherwise a cancel from a previous attempt would stop the new one at
  // once.
  u.Cancelar = false;
  u.B_Cancelar->setEnabled(true);
  u.Meter->setValue(0);
  u.Meter->setVisible(true);
  // Pumping events first lets a waiting click on "&Cancelar" reach the flag before it is read.
  Recibidos->CheckCancel = [&u] {
    QApplication::processEvents();
    return u.Cancelar;
  };
  const TBranchPostingResult result = Recibidos->Procesar();
  u.B_Cancelar->setEnabled(false);
  u.Meter->setVisible(false);
  u.Status->clear();
  MessageDlg(result.Mensaje, result.Ok ? mtInformation : mtWarning, mbOK);
  if (!result.Ok) return;
  Recibidos.reset();
  LlenarListaProcesosSucursal();
  MainPage->setCurrentIndex(kTabRecepcion);
  if (u.ListaProcesos->topLevelItemCount() == 0) done(mrOk);
}

// Drops the open package without posting it. With back true it also refills the package list and
// returns to it; with false the page is left alone.
void TqzSucursalUnitForm::DisposeOperacionImportacion(bool back) {
  Recibidos.reset();
  if (!back) return;
  LlenarListaProcesosSucursal();
  MainPage->setCurrentIndex(kTabRecepcion);
}

// The window may not close while a package is open and one of its two pages is showing. Once
// Recibidos is reset, or on another page, closing is allowed.
bool TqzSucursalUnitForm::PuedeCerrar() const {
  const int page = MainPage->currentIndex();
  return !(Recibidos && (page == kTabDetalleOperacion || page == kTabDetalleDocumento));
}

// Esc in a dialog arrives here, while the title bar's close button arrives in closeEvent; both
// need the same test or one of them would slip past it.
void TqzSucursalUnitForm::reject() {
  if (PuedeCerrar()) TEForm::reject();
}

void TqzSucursalUnitForm::closeEvent(QCloseEvent* event) {
  if (!PuedeCerrar()) {
    event->ignore();
    return;
  }
  TEForm::closeEvent(event);
}
