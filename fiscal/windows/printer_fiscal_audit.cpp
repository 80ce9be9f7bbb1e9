// The audit page of TUPrinterFiscalForm: the list of the fiscal numbers
// missing in a range, and their filing as annulled documents. The walk and
// the tables are TAuditoriaFiscal's and TAuditoriaTablas'; the page moves
// their results to the list and keeps its three states (ready, listed,
// done).
#include <charconv>

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListView>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "core/al_salir.h"
#include "core/document_kinds.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_date_edit.h"
#include "fiscal/qz_printer_fiscal.h"
#include "fiscal/station_record.h"
#include "fiscal/windows/audit_list_model.h"
#include "fiscal/windows/fiscal_audit_store.h"
#include "fiscal/windows/printer_fiscal_form.h"
#include "core/qt_text.h"

namespace {

constexpr int kAnchos[] = {100, 75, 348};
constexpr int kAltoFila = 16;

// Rows drawn in the header's three sections: number, date and "Documento no
// existe", each text 2 pixels into its section.
class TAuditoriaDelegate : public QStyledItemDelegate {
 public:
  TAuditoriaDelegate(QHeaderView* header, const TAuditoriaListModel* model, QObject* parent)
      : QStyledItemDelegate(parent), header_(header), model_(model) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {0, kAltoFila}; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QRect r = option.rect;
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    const QPalette& palette = option.palette;
    painter->fillRect(r, selected ? palette.color(QPalette::Active, QPalette::Highlight) : palette.color(QPalette::Base));
    painter->setPen(selected ? palette.color(QPalette::Active, QPalette::HighlightedText) : QColor(Qt::black));
    for (int i = 0; i < header_->count(); ++i) {
      const int right = header_->sectionViewportPosition(i) + header_->sectionSize(i) - 1;
      painter->drawLine(right - 1, r.top(), right - 1, r.bottom());
    }
    const TNodoAuditoria* nodo = model_->Nodo(index.row());
    if ((option.state & QStyle::State_Enabled) == 0 || nodo == nullptr) return;
    const QString textos[] = {QString::fromStdString(nodo->Numero), QString::fromStdString(DateToStr(nodo->Fecha)),
                              QStringLiteral("Documento no existe")};
    int left = r.left();
    for (int i = 0; i < 3 && i < header_->count(); ++i) {
      const QRect area(left + 2, r.top() + 2, header_->sectionSize(i) - 2, r.height() - 2);
      painter->drawText(area, Qt::AlignLeft | Qt::AlignTop, textos[i]);
      left = r.left() + header_->sectionViewportPosition(i) + header_->sectionSize(i);
    }
  }

 private:
  QHeaderView* header_;
  const TAuditoriaListModel* model_;
};

}  // namespace

void TUPrinterFiscalForm::BuildAuditoria() {
  TabAuditoria = new QWidget(Pages);
  TabAuditoria->setObjectName(QStringLiteral("TabAuditoria"));
  Pages->insertWidget(5, TabAuditoria);
  auto* layout = new QVBoxLayout(TabAuditoria);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  AuditoriaHeader = new QHeaderView(Qt::Horizontal, TabAuditoria);
  AuditoriaHeader->setObjectName(QStringLiteral("AuditoriaHeader"));
  auto* titulos = new QStandardItemModel(0, 3, AuditoriaHeader);
  titulos->setHorizontalHeaderLabels({QStringLiteral("Documento"), QStringLiteral("Fecha"), QString::fromUtf8("Descripción")});
  AuditoriaHeader->setModel(titulos);
  AuditoriaHeader->setSectionResizeMode(QHeaderView::Fixed);
  AuditoriaHeader->setFixedHeight(AuditoriaHeader->fontMetrics().height() + 8);
  AuditoriaHeader->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  for (int i = 0; i < 3; ++i) AuditoriaHeader->resizeSection(i, kAnchos[i]);
  layout->addWidget(AuditoriaHeader);

  AuditoriaModel = new TAuditoriaListModel(this);
  ListaAuditoria = new QListView(TabAuditoria);
  ListaAuditoria->setObjectName(QStringLiteral("ListaAuditoria"));
  ListaAuditoria->setModel(AuditoriaModel);
  ListaAuditoria->setUniformItemSizes(true);
  ListaAuditoria->setItemDelegate(new TAuditoriaDelegate(AuditoriaHeader, AuditoriaModel, ListaAuditoria));
  ListaAuditoria->setEnabled(false);
  connect(ListaAuditoria, &QListView::clicked, this, [this] {
    if (!AuditoriaModel->Vacia()) B_Borrar010->setEnabled(true);
  });
  layout->addWidget(ListaAuditoria, 1);

  PanelAuditoria = new QFrame(TabAuditoria);
  PanelAuditoria->setObjectName(QStringLiteral("PanelAuditoria"));
  auto* panel = new QHBoxLayout(PanelAuditoria);
  auto button = [this, panel](const char* name, const char* caption, int tag) {
    auto* b = new QPushButton(QString::fromUtf8(caption), PanelAuditoria);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    b->setProperty("Tag", tag);
    connect(b, &QPushButton::clicked, this, [this, tag] { RunHandler([this, tag] { BotonClick(tag); }); });
    AtajoInmediato(b);
    return b;
  };
  B_Borrar010 = button("B_Borrar010", "&Borrar", 18);
  B_Incluir009 = button("B_Incluir009", "&Incluir", 19);
  B_SalirA016 = button("B_SalirA016", "&Salir", 20);
  panel->addWidget(B_Borrar010);
  panel->addWidget(B_Incluir009);
  panel->addWidget(B_SalirA016);
  GroupTipoBox = new QGroupBox(PanelAuditoria);
  GroupTipoBox->setObjectName(QStringLiteral("GroupTipo"));
  auto* tipos = new QHBoxLayout(GroupTipoBox);
  TipoFacturas = new QRadioButton(QStringLiteral("Facturas"), GroupTipoBox);
  TipoDevoluciones = new QRadioButton(QStringLiteral("Devoluciones"), GroupTipoBox);
  auto* grupo = new QButtonGroup(GroupTipoBox);
  grupo->addButton(TipoFacturas, 0);
  grupo->addButton(TipoDevoluciones, 1);
  TipoFacturas->setChecked(true);
  tipos->addWidget(TipoFacturas);
  tipos->addWidget(TipoDevoluciones);
  panel->addWidget(GroupTipoBox, 1);
  B_Iniciar015 = button("B_Iniciar015", "I&niciar", 21);
  panel->addWidget(B_Iniciar015);
  layout->addWidget(PanelAuditoria);
  B_Borrar010->setEnabled(false);
  B_Incluir009->setEnabled(false);
}

void TUPrinterFiscalForm::SetModules(TKelvoDataModules* modules) {
  Modules = modules;
  if (Modules != nullptr) LoadSeriesActivas();
}

void TUPrinterFiscalForm::LoadSeriesActivas() {
  while (EditSerie->count() > 1) EditSerie->removeItem(1);
  if (Modules == nullptr) return;
  for (const std::string& serie : TAuditoriaTablas(*Modules).LeerSeries()) EditSerie->addItem(Q(serie));
}

void TUPrinterFiscalForm::ActivarAuditoria() {
  AuditoriaModel->Vaciar();
  ListaAuditoria->setEnabled(false);
  (GroupTipo == 1 ? TipoDevoluciones : TipoFacturas)->setChecked(true);
  Pages->setCurrentWidget(TabAuditoria);
  B_Iniciar015->setEnabled(true);
  B_Borrar010->setEnabled(false);
  B_Incluir009->setEnabled(false);
}

int TUPrinterFiscalForm::GetTipoAuditoria() const {
  if (TipoFacturas->isChecked()) return _Ventas;
  if (TipoDevoluciones->isChecked()) return _DevVentas;
  return 0;
}

void TUPrinterFiscalForm::LoadTransaccionesAudituria() {
  B_Iniciar015->setEnabled(false);
  TFiltroAuditoria filtro;
  filtro.Tipo = GetTipoAuditoria();
  filtro.ConSerie = EditSerie->isVisible();
  if (filtro.ConSerie && EditSerie->currentIndex() > 0) filtro.Serie = EditSerie->currentText().toStdString();
  qzMeter->setValue(0);
  qzMeter->setVisible(true);
  const TAlSalir fin([this] { qzMeter->setVisible(false); });
  TDateTime desde = 0;
  TDateTime hasta = 0;
  const bool con_desde = Edit_Desde->Date(desde);
  const bool con_hasta = Edit_Hasta->Date(hasta);
  const TFechasAuditoria fechas = FechasAuditoria(con_desde ? &desde : nullptr, con_hasta ? &hasta : nullptr);
  filtro.Desde = fechas.Desde;
  filtro.Hasta = fechas.Hasta;
  if (Modules == nullptr) throw std::runtime_error("No hay una empresa abierta para leer sus documentos.");
  const std::vector<TFilaAuditoria> filas =
      TAuditoriaTablas(*Modules).Leer(filtro, [this](int percent) { qzMeter->setValue(percent); });
  auditoria_.LenDocument = Settings().LenDocument;
  auditoria_.Progreso = [this](int percent) { qzMeter->setValue(percent); };
  auditoria_.ProcesarMensajes = [] { QApplication::processEvents(); };
  TResultadoAuditoria resultado = auditoria_.Recorrer(filas);
  const bool hay_huecos = !resultado.Faltantes.empty();
  if (hay_huecos) {
    AuditoriaModel->Asignar(std::move(resultado.Faltantes));
    ListaAuditoria->setEnabled(true);
  }
  qzMeter->setVisible(false);
  if (hay_huecos) {
    MessageDlg("Los siguientes documentos no se encuentran, presione el botón de incluir si desea generarlos",
               mtInformation, mbOK);
    B_Incluir009->setEnabled(true);
  } else if (!resultado.HayFilas) {
    UsersMessage(9);
  } else {
    MessageDlg("Transacciones Completas desde <" + resultado.Primero + "> al <" + resultado.Ultimo + ">",
               mtConfirmation, mbOK);
  }
}

void TUPrinterFiscalForm::BorrarRenglonAuditoria() {
  const QModelIndex actual = ListaAuditoria->currentIndex();
  if (!actual.isValid() || AuditoriaModel->Vacia()) return;
  if (!AuditoriaModel->Quitar(actual.row())) return;
  ListaAuditoria->setEnabled(false);
  B_Borrar010->setEnabled(false);
  B_Incluir009->setEnabled(false);
}

void TUPrinterFiscalForm::IncluirDocumentosAuditoria() {
  if (MessageDlg("Incluir los documentos de la lista como anulados ?", mtConfirmation, mbYes | mbNo) != mrYes) return;
  qzMeter->setValue(0);
  qzMeter->setVisible(true);
  PanelAuditoria->setEnabled(false);
  const TAlSalir fin([this] {
    B_Borrar010->setEnabled(false);
    B_Incluir009->setEnabled(false);
    qzMeter->setVisible(false);
    PanelAuditoria->setEnabled(true);
  });
  if (Modules == nullptr) throw std::runtime_error("No hay una empresa abierta para incluir los documentos.");
  const TKelvoSettings& s = Settings();
  TDocumentoAnulado datos;
  datos.Tipo = GetTipoAuditoria();
  datos.ConSerie = EditSerie->isVisible() && EditSerie->currentIndex() > 0;
  if (datos.ConSerie) datos.Serie = EditSerie->currentText().toStdString();
  datos.Moneda = s.CodigoMonedaLocal;
  std::from_chars(s.ActiveUser.data(), s.ActiveUser.data() + s.ActiveUser.size(), datos.Usuario);
  datos.Maquina = TqzPrinterFiscal::GetNombreMaquina();
  // The station's serial as its file holds it now.
  LeerRegistroEstacion(ArchivoEstacion());
  datos.SerialFiscal = RegEstacion.SerialPrinterFiscal;
  const std::vector<TNodoAuditoria>& nodos = AuditoriaModel->Nodos();
  const std::size_t total = nodos.size();
  TAuditoriaTablas(*Modules).Incluir(nodos, datos, [this, total](std::size_t i) {
    if (total > 1) qzMeter->setValue(static_cast<int>(i * 100 / (total - 1)));
  });
  MessageDlg("Proceso concluído con éxito.", mtConfirmation, mbOK);
}

void TUPrinterFiscalForm::SalirAuditoria() {
  qzMeter->setVisible(false);
  // The status bar lays its panels out again.
  qzStatusBar->resize(qzStatusBar->width() + 1, qzStatusBar->height());
  qzStatusBar->resize(qzStatusBar->width() - 1, qzStatusBar->height());
  Pages->setCurrentWidget(TabConsultas);
}
