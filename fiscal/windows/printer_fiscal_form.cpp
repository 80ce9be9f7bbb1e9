#include "fiscal/windows/printer_fiscal_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QAbstractItemView>

#include <algorithm>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QShowEvent>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QValidator>
#include <QVBoxLayout>

#include "core/environment.h"
#include "core/path_mapper.h"
#include "core/shell/app_exception.h"
#include "core/shell/window_factory.h"
#include "core/widgets/keyboard_entry.h"
#include "core/widgets/kelvo_date_edit.h"
#include "fiscal/qz_printer_fiscal.h"
#include "fiscal/station_record.h"
#include "fiscal/windows/header_lines.h"
#include "core/qt_text.h"

TMemoLineas::TMemoLineas(QWidget* parent) : QPlainTextEdit(parent) {
  connect(this, &QPlainTextEdit::textChanged, this, [this] { Recortar(); });
}

std::vector<std::string> TMemoLineas::Lineas() const {
  std::vector<std::string> lineas;
  for (const QString& linea : toPlainText().split(QLatin1Char('\n'))) lineas.push_back(linea.toStdString());
  if (lineas.size() == 1 && lineas.front().empty()) lineas.clear();
  return lineas;
}

void TMemoLineas::SetLineas(const std::vector<std::string>& lineas) {
  QStringList texto;
  for (const std::string& linea : lineas) texto << QString::fromStdString(linea);
  setPlainText(texto.join(QLatin1Char('\n')));
}

void TMemoLineas::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && blockCount() >= MaxLineas) {
    event->ignore();  // the window moves on, as with any full field
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void TMemoLineas::Recortar() {
  if (blockCount() <= MaxLineas) return;
  QStringList lineas = toPlainText().split(QLatin1Char('\n'));
  while (lineas.size() > MaxLineas) lineas.removeLast();
  const QSignalBlocker bloqueo(this);
  setPlainText(lineas.join(QLatin1Char('\n')));
  moveCursor(QTextCursor::End);
}

void AtajoInmediato(QPushButton* button) {
  const QKeySequence atajo = QKeySequence::mnemonic(button->text());
  button->setShortcut(QKeySequence());
  // Parented to the button: a hidden or disabled button's letter is free.
  auto* shortcut = new QShortcut(atajo, button);
  QObject::connect(shortcut, &QShortcut::activated, button, &QAbstractButton::click);
}

namespace {

QCheckBox* Check(QWidget* parent, const char* name, const char* caption) {
  auto* check = new QCheckBox(QString::fromUtf8(caption), parent);
  check->setObjectName(QString::fromLatin1(name));
  return check;
}

// Takes only the keys that leave a whole number within the field's range,
// so the value shown is the value saved (a bare range validator lets a
// number of as many digits as the maximum, but above it, stand).
class TWholeValidator : public QValidator {
 public:
  TWholeValidator(int maximum, QObject* parent) : QValidator(parent), maximum_(maximum) {}
  State validate(QString& input, int&) const override {
    if (!TConfiguracionEstacion::EnteroAdmitido(input.toStdString(), maximum_)) return Invalid;
    return input.isEmpty() ? Intermediate : Acceptable;
  }

 private:
  int maximum_;
};

QLineEdit* WholeEdit(QWidget* parent, const char* name, int maximum) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setValidator(new TWholeValidator(maximum, edit));
  edit->setAlignment(Qt::AlignRight);
  return edit;
}

QLabel* Label(QWidget* parent, const char* name, const char* caption, QWidget* buddy = nullptr) {
  auto* label = new QLabel(QString::fromUtf8(caption), parent);
  label->setObjectName(QString::fromLatin1(name));
  if (buddy != nullptr) label->setBuddy(buddy);
  return label;
}

QComboBox* ChequeList(QWidget* parent, const char* name) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(QString::fromLatin1(name));
  return combo;
}

}  // namespace

TUPrinterFiscalForm::TUPrinterFiscalForm(QWidget* parent) : TEForm(parent) {
  setObjectName(QStringLiteral("UPrinterFiscalForm"));
  setWindowTitle(QStringLiteral("Impresora Fiscal "));
  auto* layout = new QVBoxLayout(this);
  Pages = new QStackedWidget(this);
  layout->addWidget(Pages, 1);
  BuildConfiguracion();
  BuildCheques();
  BuildEncabezados();
  BuildConsultas();
  BuildStatus();
  BuildAuditoria();
  BuildAlicuotas();

  PanelBack = new QFrame(this);
  PanelBack->setObjectName(QStringLiteral("PanelBack"));
  auto* buttons = new QHBoxLayout(PanelBack);
  auto button = [this, buttons](const char* name, const char* caption, int tag) {
    auto* b = new QPushButton(QString::fromUtf8(caption), PanelBack);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    buttons->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, tag] { RunHandler([this, tag] { BotonClick(tag); }); });
    AtajoInmediato(b);
    return b;
  };
  buttons->addStretch(1);
  B_Aceptar001 = button("B_Aceptar001", "&Aceptar", 4);
  B_Grabar012 = button("B_Grabar012", "&Grabar", 0);
  B_Cheque025 = button("B_Cheque025", "&Conf. Cheque", 1);
  B_Salir016 = button("B_Salir016", "&Salir", 2);
  B_Back016 = button("B_Back016", "&Atrás", 3);
  layout->addWidget(PanelBack);
  // The audit and tax-rate pages carry their own buttons (their "&Salir",
  // "&Cancelar"): the common ones are hidden while such a page shows.
  for (QWidget* page : {TabAuditoria, TabAlicuotas, TabIvas}) page->setProperty(kPageWithOwnButtons, true);
  connect(Pages, &QStackedWidget::currentChanged, this,
          [this] { PanelBack->setVisible(!Pages->currentWidget()->property(kPageWithOwnButtons).toBool()); });

  qzStatusBar = new QStatusBar(this);
  qzStatusBar->setObjectName(QStringLiteral("qzStatusBar"));
  qzStatusBar->setSizeGripEnabled(false);
  StatusPanel = new QLabel(qzStatusBar);
  StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
  StatusPanel->setMinimumWidth(350);
  QFont bold = StatusPanel->font();
  bold.setBold(true);
  StatusPanel->setFont(bold);
  qzStatusBar->addWidget(StatusPanel, 1);
  qzMeter = new QProgressBar(qzStatusBar);
  qzMeter->setObjectName(QStringLiteral("qzMeter"));
  qzMeter->setVisible(false);
  qzStatusBar->addPermanentWidget(qzMeter);
  layout->addWidget(qzStatusBar);

  TimerLoad = new QTimer(this);
  TimerLoad->setObjectName(QStringLiteral("TimerLoad"));
  TimerLoad->setSingleShot(true);
  TimerLoad->setInterval(1000);
  connect(TimerLoad, &QTimer::timeout, this, [this] { RunHandler([this] { TimerLoadTimer(); }); });

  // The cheque lists hold their entries from the start, so a save before
  // the cheque page was opened stores what the station had.
  ActivarOpcionesCheques();
  Edit_InitZ->setValue(1);
  Edit_FinZ->setValue(1);
  FormCreate();
}

TUPrinterFiscalForm::~TUPrinterFiscalForm() = default;

void TUPrinterFiscalForm::SetActivarTipo(int modo) {
  ActivarTipo = modo;
  InConsult = modo == 6;
}

void TUPrinterFiscalForm::BuildConfiguracion() {
  TabConfiguracion = new QWidget(Pages);
  TabConfiguracion->setObjectName(QStringLiteral("TabConfiguracion"));
  Pages->addWidget(TabConfiguracion);
  auto* grid = new QGridLayout(TabConfiguracion);

  Edit_ModeloFiscal = new QComboBox(TabConfiguracion);
  Edit_ModeloFiscal->setObjectName(QStringLiteral("Edit_ModeloFiscal"));
  for (const std::string& modelo : ModelosImpresoraFiscal()) Edit_ModeloFiscal->addItem(Q(modelo));
  connect(Edit_ModeloFiscal, &QComboBox::currentIndexChanged, this, [this] { Edit_ModeloFiscalChange(); });
  grid->addWidget(Label(TabConfiguracion, "LabelModelo", "&Modelo  de Impresora :", Edit_ModeloFiscal), 0, 0);
  grid->addWidget(Edit_ModeloFiscal, 0, 1, 1, 2);

  GroupPort = new QGroupBox(QStringLiteral("Puerto"), TabConfiguracion);
  GroupPort->setObjectName(QStringLiteral("GroupPort"));
  PortButtons = new QButtonGroup(GroupPort);
  auto* ports = new QVBoxLayout(GroupPort);
  int id = 0;
  for (const std::string& puerto : PuertosFiscales()) {
    auto* radio = new QRadioButton(Q(puerto), GroupPort);
    radio->setObjectName(QStringLiteral("Port%1").arg(id));
    PortButtons->addButton(radio, id++);
    ports->addWidget(radio);
  }
  PortButtons->button(0)->setChecked(true);

  EditSerialPrinter = new QLineEdit(TabConfiguracion);
  EditSerialPrinter->setObjectName(QStringLiteral("EditSerialPrinter"));
  EditSerialPrinter->setMaxLength(15);
  Edit_NumeroFiscal = WholeEdit(TabConfiguracion, "Edit_NumeroFiscal", 2147483647);
  Edit_ReporteZ = WholeEdit(TabConfiguracion, "Edit_ReporteZ", 2147483647);
  EditItems = WholeEdit(TabConfiguracion, "EditItems", 2147483647);
  EditItems->setEnabled(false);
  EditCaracteres = WholeEdit(TabConfiguracion, "EditCaracteres", 2147483647);
  EditMaxDescripcion = WholeEdit(TabConfiguracion, "EditMaxDescripcion", 255);
  ComboFlag21 = new QComboBox(TabConfiguracion);
  ComboFlag21->setObjectName(QStringLiteral("ComboFlag21"));
  for (const std::string& opcion : OpcionesFlag21()) ComboFlag21->addItem(Q(opcion));
  LabelFlag21 = Label(TabConfiguracion, "LabelFlag21", "Configuración Flag 21", ComboFlag21);

  auto* fields = new QGridLayout;
  int row = 0;
  auto field = [&](const char* name, const char* caption, QWidget* edit) {
    fields->addWidget(Label(TabConfiguracion, name, caption, edit), row, 0);
    fields->addWidget(edit, row++, 1);
  };
  field("LabelSerial", "S&erial del equipo:", EditSerialPrinter);
  field("LabelNumeroFiscal", "&Próximo Comprobante Fiscal :", Edit_NumeroFiscal);
  field("LabelReporteZ", "Próximo &Reporte Z :", Edit_ReporteZ);
  field("LabelItems", "Productos x Factura", EditItems);
  field("LabelCaracteres", "Caracteres x &Linea", EditCaracteres);
  field("LabelMaxDescripcion", "Caracteres para &descripción :", EditMaxDescripcion);
  grid->addLayout(fields, 1, 0, 1, 2);
  auto* right = new QVBoxLayout;
  right->addWidget(LabelFlag21);
  right->addWidget(ComboFlag21);
  right->addWidget(GroupPort);
  right->addStretch(1);
  grid->addLayout(right, 1, 2);

  CheckGaveta = Check(TabConfiguracion, "CheckGaveta", "Posee gaveta de dinero conectada al equipo");
  CheckDetallada = Check(TabConfiguracion, "CheckDetallada", "Incluir  descripción detallada de los items");
  CheckPreliminar = Check(TabConfiguracion, "CheckPreliminar", "Activar la impresión standard al ejecutar un preliminar");
  CheckRecibosCaja =
      Check(TabConfiguracion, "CheckRecibosCaja", "Activar la impresión standard para los recibos de caja");
  CheckSeriales = Check(TabConfiguracion, "CheckSeriales", "Incluir seriales en el ticket fiscal");
  CheckReimpresion = Check(TabConfiguracion, "CheckReimpresion",
                           "Activar la impresión standard en la reimpresión de los documentos principales");
  CheckBMCDirect = Check(TabConfiguracion, "CheckBMCDirect", "Activar cierre directo de ticket fiscal  (BMC-Samsung)");
  CheckIncludeCode = Check(TabConfiguracion, "CheckIncludeCode", "Incluir el código del producto en la factura ");
  Check80Columnas = Check(TabConfiguracion, "Check80Columnas", "Es una impresora de 80 Columnas");
  CheckCorrelativo = Check(TabConfiguracion, "CheckCorrelativo",
                           "Tomar el Número de comprobante fiscal como número de factura");
  CheckHasar = Check(TabConfiguracion, "CheckHasar", "La impresora es de formato \"No Continuo\", modelo laser");
  CheckGenerales = Check(TabConfiguracion, "CheckGenerales",
                         "Utilizar Comandos para montos +100Millones The Factory-VMAX-*Bematech Nuevo");
  CheckDescuentoParacial = Check(TabConfiguracion, "CheckDescuentoParacial",
                                 "Detallar descuento parcial de cada item en la Factura");
  CheckFirmware = Check(TabConfiguracion, "CheckFirmware", "Activar para firmware superior a Ver. V02 - The Factory");
  auto* checks = new QVBoxLayout;
  // CheckGenerales, the partial discount and the firmware option follow the
  // receipt-number option in that order.
  for (QCheckBox* c : {CheckGaveta, CheckDetallada, CheckPreliminar, CheckRecibosCaja, CheckSeriales, CheckReimpresion,
                       CheckBMCDirect, CheckIncludeCode, Check80Columnas, CheckHasar, CheckCorrelativo, CheckGenerales,
                       CheckDescuentoParacial, CheckFirmware}) {
    checks->addWidget(c);
  }
  CheckRecibosCaja->setVisible(false);
  CheckHasar->setVisible(false);
  CheckFirmware->setVisible(false);
  grid->addLayout(checks, 2, 0, 1, 3);

  GroupPassword = new QGroupBox(TabConfiguracion);
  GroupPassword->setObjectName(QStringLiteral("GroupPassword"));
  auto* passwords = new QVBoxLayout(GroupPassword);
  CheckPasswordCorteX = Check(GroupPassword, "CheckPasswordCorteX", "Elaborar corte-x sin clave de autorización");
  CheckPasswordCorteZ = Check(GroupPassword, "CheckPasswordCorteZ", "Elaborar corte-z sin clave de autorización");
  passwords->addWidget(CheckPasswordCorteX);
  passwords->addWidget(CheckPasswordCorteZ);
  GroupPassword->setVisible(false);
  grid->addWidget(GroupPassword, 3, 0, 1, 3);

  // The branch and terminal numbers stay hidden; they carry what was read.
  PanelPanama = new QFrame(TabConfiguracion);
  PanelPanama->setObjectName(QStringLiteral("PanelPanama"));
  auto* panama = new QHBoxLayout(PanelPanama);
  EditSucursal = WholeEdit(PanelPanama, "EditSucursal", 2147483647);
  EditTerminal = WholeEdit(PanelPanama, "EditTerminal", 2147483647);
  panama->addWidget(Label(PanelPanama, "LabelSucursal", "Sucursal :", EditSucursal));
  panama->addWidget(EditSucursal);
  panama->addWidget(Label(PanelPanama, "LabelTerminal", "Terminal :", EditTerminal));
  panama->addWidget(EditTerminal);
  PanelPanama->setVisible(false);
  grid->addWidget(PanelPanama, 4, 0, 1, 3);
  grid->setRowStretch(5, 1);
}

void TUPrinterFiscalForm::BuildCheques() {
  TabCheques = new QWidget(Pages);
  TabCheques->setObjectName(QStringLiteral("TabCheques"));
  Pages->addWidget(TabCheques);
  auto* grid = new QGridLayout(TabCheques);
  CheckImpCheque = Check(TabCheques, "CheckImpCheque", "Activar impresión de Cheques");
  CheckEndoso = Check(TabCheques, "CheckEndoso", "Imprimir \"NO ENDOSABLE\"");
  grid->addWidget(CheckImpCheque, 0, 0, 1, 2);
  grid->addWidget(CheckEndoso, 1, 0, 1, 2);
  DbBeneficiario = ChequeList(TabCheques, "DbBeneficiario");
  DbFechas = ChequeList(TabCheques, "DbFechas");
  DbEndosos = ChequeList(TabCheques, "DbEndosos");
  DbMonto = ChequeList(TabCheques, "DbMonto");
  DbCantFecha = ChequeList(TabCheques, "DbCantFecha");
  Label50 = Label(TabCheques, "Label50", "", DbBeneficiario);
  Label51 = Label(TabCheques, "Label51", "", DbFechas);
  Label52 = Label(TabCheques, "Label52", "", DbEndosos);
  Label53 = Label(TabCheques, "Label53", "", DbMonto);
  Label68 = Label(TabCheques, "Label68", "", DbCantFecha);
  EditCiudad = new QLineEdit(TabCheques);
  EditCiudad->setObjectName(QStringLiteral("EditCiudad"));
  EditCiudad->setMaxLength(25);
  LabelCiudad = Label(TabCheques, "LabelCiudad", "Ciudad :", EditCiudad);
  int row = 2;
  for (auto [label, list] : {std::pair{Label50, DbBeneficiario}, std::pair{Label51, DbFechas},
                             std::pair{Label52, DbEndosos}, std::pair{Label53, DbMonto}, std::pair{Label68, DbCantFecha}}) {
    grid->addWidget(label, row, 0);
    grid->addWidget(list, row++, 1);
  }
  grid->addWidget(LabelCiudad, row, 0);
  grid->addWidget(EditCiudad, row++, 1);
  grid->setRowStretch(row, 1);
}

void TUPrinterFiscalForm::BuildEncabezados() {
  TabEncabezados = new QWidget(Pages);
  TabEncabezados->setObjectName(QStringLiteral("TabEncabezados"));
  Pages->addWidget(TabEncabezados);
  auto* column = new QVBoxLayout(TabEncabezados);
  MemoEncabezado = new TMemoLineas(TabEncabezados);
  MemoEncabezado->setObjectName(QStringLiteral("MemoEncabezado"));
  MemoPiePagina = new TMemoLineas(TabEncabezados);
  MemoPiePagina->setObjectName(QStringLiteral("MemoPiePagina"));
  LabelEncabezado = Label(TabEncabezados, "LabelEncabezado", "Encabezado adicional para el documento :", MemoEncabezado);
  LabelPiePagina = Label(TabEncabezados, "LabelPiePagina", "Pie de página del documento :", MemoPiePagina);
  column->addWidget(LabelEncabezado);
  column->addWidget(MemoEncabezado);
  column->addWidget(LabelPiePagina);
  column->addWidget(MemoPiePagina);
}

// ---- Show, timer and buttons ------------------------------------------------

void TUPrinterFiscalForm::showEvent(QShowEvent* event) {
  const bool primera = !shown_;
  shown_ = true;
  TEForm::showEvent(event);
  if (primera) RunHandler([this] { FormShow(); });
}

void TUPrinterFiscalForm::FormShow() {
  TimerLoad->setProperty("Tag", ActivarTipo);
  switch (ActivarTipo) {
    case 0:
      ConfigurarPrinter();
      // The mode-0 window grows by the password group, which it uncovers.
      if (!grown_) {
        grown_ = true;
        GroupPassword->setVisible(true);
        resize(width(), height() + GroupPassword->sizeHint().height() + 10);
      }
      break;
    case 2:
      LeerConfiguracionPunto(false);
      Pages->setCurrentWidget(TabEncabezados);
      ActiveTeclas("01010");
      MemoEncabezado->setFocus();
      HideControlMemo();
      break;
    case 4:
      ActiveTeclas("00010");
      Pages->setCurrentWidget(TabStatus);
      TimerLoad->start();
      break;
    case 5:
    case 6:
      ActivarCambioDeFecha();
      break;
    default:
      break;
  }
}

void TUPrinterFiscalForm::TimerLoadTimer() {
  TimerLoad->stop();
  LeerConfiguracionPunto(false);
  switch (TimerLoad->property("Tag").toInt()) {
    case 4:
      DisplayStatusImpresora();
      break;
    case 5:
      ActivarFechasPrinter();
      break;
    case 6: {
      TDateTime fecha = 0;
      if (!Edit_Desde->Date(fecha)) Edit_Desde->SetDate(Date());
      if (InConsult && !Edit_Hasta->Date(fecha)) Edit_Hasta->SetDate(Date());
      break;
    }
    default:
      break;
  }
}

void TUPrinterFiscalForm::BotonClick(int tag) {
  switch (tag) {
    case 0:
      if (Pages->currentWidget() == TabConfiguracion) {
        GrabarConfiguracionPunto();
      } else if (Pages->currentWidget() == TabEncabezados) {
        GrabarEncabezados();
      } else if (Pages->currentWidget() == TabConsultas) {
        GrabarFechaHora();
      }
      break;
    case 1:
      ConfigurarPaginaDeCheques();
      break;
    case 2:
      done(mrCancel);
      break;
    case 3:
      Pages->setCurrentWidget(TabConfiguracion);
      ActiveTeclas("01110");
      Edit_ModeloFiscal->setFocus();
      break;
    case 4:
      EjecutarConsultaFiscal();
      break;
    case 18:
      BorrarRenglonAuditoria();
      break;
    case 19:
      IncluirDocumentosAuditoria();
      break;
    case 20:
      SalirAuditoria();
      break;
    case 21:
      LoadTransaccionesAudituria();
      break;
    case 30:
      ActivarAlicuotasIVA();
      [[fallthrough]];
    case 31:
      Pages->setCurrentWidget(TabConsultas);
      break;
    default:
      break;
  }
}

void TUPrinterFiscalForm::ActiveTeclas(const std::string& patron) {
  QPushButton* botones[] = {B_Aceptar001, B_Grabar012, B_Cheque025, B_Salir016, B_Back016};
  for (std::size_t i = 0; i < 5; ++i) botones[i]->setVisible(i < patron.size() && patron[i] == '1');
}

void TUPrinterFiscalForm::DisableControl(bool habilitar, const std::string& texto) {
  PanelBack->setEnabled(habilitar);
  Pages->setEnabled(habilitar);
  StatusPanel->setText(Q(texto));
}

QString TUPrinterFiscalForm::StatusText() const { return StatusPanel->text(); }

// ---- Set-up page ------------------------------------------------------------

void TUPrinterFiscalForm::ConfigurarPrinter() {
  Pages->setCurrentWidget(TabConfiguracion);
  Edit_NumeroFiscal->setText(QStringLiteral("1"));
  Edit_ReporteZ->setText(QStringLiteral("1"));
  EditItems->setText(QStringLiteral("0"));
  EditCaracteres->setText(QStringLiteral("0"));
  EditMaxDescripcion->setText(QStringLiteral("0"));
  ActiveTeclas("01110");
  B_Cheque025->setEnabled(false);
  LeerConfiguracionPunto(true);
  Edit_ModeloFiscalChange();
  Edit_ModeloFiscal->setFocus();
}

void TUPrinterFiscalForm::LeerConfiguracionPunto(bool controles) {
  const std::string archivo = ArchivoEstacion();
  LeerRegistroEstacion(archivo);
  if (!controles || !FileExists(archivo)) return;
  MostrarControles(TConfiguracionEstacion::AControles(RegEstacion));
}

void TUPrinterFiscalForm::MostrarControles(const TControlesEstacion& c) {
  Edit_ModeloFiscal->setCurrentIndex(c.Modelo);
  Edit_ModeloFiscalChange();
  PortButtons->button(c.Puerto)->setChecked(true);
  EditSerialPrinter->setText(Q(c.Serial));
  Edit_NumeroFiscal->setText(Q(c.NumeroFiscal));
  Edit_ReporteZ->setText(Q(c.ReporteZ));
  EditItems->setText(Q(c.Items));
  EditCaracteres->setText(Q(c.Caracteres));
  EditMaxDescripcion->setText(Q(c.MaxDescripcion));
  ComboFlag21->setCurrentIndex(c.Flag21);
  const std::pair<QCheckBox*, bool> checks[] = {
      {CheckGaveta, c.Gaveta},           {CheckDetallada, c.Detallada},
      {CheckPreliminar, c.Preliminar},   {CheckRecibosCaja, c.RecibosCaja},
      {CheckSeriales, c.Seriales},       {CheckReimpresion, c.Reimpresion},
      {CheckBMCDirect, c.BMCDirect},     {CheckIncludeCode, c.IncludeCode},
      {Check80Columnas, c.Columnas80},   {CheckCorrelativo, c.Correlativo},
      {CheckHasar, c.Hasar},             {CheckGenerales, c.Generales},
      {CheckFirmware, c.Firmware},       {CheckDescuentoParacial, c.DescuentoParcial},
      {CheckPasswordCorteX, c.PasswordCorteX}, {CheckPasswordCorteZ, c.PasswordCorteZ},
      {CheckImpCheque, c.Cheques.Imprimir}, {CheckEndoso, c.Cheques.NoEndosable}};
  for (const auto& [check, value] : checks) check->setChecked(value);
  EditSucursal->setText(Q(c.Sucursal));
  EditTerminal->setText(Q(c.Terminal));
  QComboBox* listas[] = {DbBeneficiario, DbFechas, DbEndosos, DbMonto, DbCantFecha};
  for (std::size_t i = 0; i < 5; ++i) {
    if (c.Cheques.Espacios[i] < listas[i]->count()) listas[i]->setCurrentIndex(c.Cheques.Espacios[i]);
  }
  EditCiudad->setText(Q(c.Cheques.Ciudad));
}

TControlesEstacion TUPrinterFiscalForm::LeerControles() const {
  TControlesEstacion c;
  c.Modelo = std::max(0, Edit_ModeloFiscal->currentIndex());
  c.Puerto = std::max(0, PortButtons->checkedId());
  c.Serial = EditSerialPrinter->text().toStdString();
  c.NumeroFiscal = Edit_NumeroFiscal->text().toStdString();
  c.ReporteZ = Edit_ReporteZ->text().toStdString();
  c.Items = EditItems->text().toStdString();
  c.Caracteres = EditCaracteres->text().toStdString();
  c.MaxDescripcion = EditMaxDescripcion->text().toStdString();
  c.Flag21 = ComboFlag21->isEnabled() ? std::max(0, ComboFlag21->currentIndex()) : 0;
  c.Gaveta = CheckGaveta->isChecked();
  c.Detallada = CheckDetallada->isChecked();
  c.Preliminar = CheckPreliminar->isChecked();
  c.RecibosCaja = CheckRecibosCaja->isChecked();
  c.Seriales = CheckSeriales->isChecked();
  c.Reimpresion = CheckReimpresion->isChecked();
  c.BMCDirect = CheckBMCDirect->isChecked();
  c.IncludeCode = CheckIncludeCode->isChecked();
  c.Columnas80 = Check80Columnas->isChecked();
  c.Correlativo = CheckCorrelativo->isChecked();
  c.Hasar = CheckHasar->isChecked() && CheckHasar->isEnabled();
  c.Generales = CheckGenerales->isChecked();
  c.Firmware = CheckFirmware->isChecked();
  c.DescuentoParcial = CheckDescuentoParacial->isChecked();
  c.PasswordCorteX = CheckPasswordCorteX->isChecked();
  c.PasswordCorteZ = CheckPasswordCorteZ->isChecked();
  c.Sucursal = EditSucursal->text().toStdString();
  c.Terminal = EditTerminal->text().toStdString();
  c.Cheques.Imprimir = CheckImpCheque->isChecked();
  c.Cheques.NoEndosable = CheckEndoso->isChecked();
  const QComboBox* listas[] = {DbBeneficiario, DbFechas, DbEndosos, DbMonto, DbCantFecha};
  for (std::size_t i = 0; i < 5; ++i) c.Cheques.Espacios[i] = listas[i]->currentIndex();
  c.Cheques.Ciudad = EditCiudad->text().toStdString();
  return c;
}

void TUPrinterFiscalForm::GrabarConfiguracionPunto() {
  RegNodoEstacion registro = RegEstacion;
  TConfiguracionEstacion::ARegistro(LeerControles(), registro);
  GrabarRegistroEstacion(ArchivoEstacion(), registro);
  StatusPanel->setText(QStringLiteral("Registro grabado con éxito."));
}

bool TUPrinterFiscalForm::FormEventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched == Edit_ModeloFiscal && !Edit_ModeloFiscal->view()->isVisible()) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const int last = Edit_ModeloFiscal->count() - 1;
    const int at = Edit_ModeloFiscal->currentIndex();
    int to = -2;
    if (!(key->modifiers() & (Qt::AltModifier | Qt::ControlModifier))) {
      switch (key->key()) {
        case Qt::Key_Down: to = std::min(at + 1, last); break;
        case Qt::Key_Up: to = std::max(at - 1, 0); break;
        case Qt::Key_Home:
        case Qt::Key_PageUp: to = 0; break;
        case Qt::Key_End:
        case Qt::Key_PageDown: to = last; break;
        default: break;
      }
    }
    if (to >= 0) {
      Edit_ModeloFiscal->setCurrentIndex(to);
      return true;
    }
  }
  return TEForm::FormEventFilter(watched, event);
}

void TUPrinterFiscalForm::Edit_ModeloFiscalChange() {
  const int modelo = std::max(0, Edit_ModeloFiscal->currentIndex());
  const TReglasModelo reglas = TConfiguracionEstacion::Reglas(modelo);
  B_Cheque025->setEnabled(reglas.ConfCheque);
  CheckBMCDirect->setEnabled(reglas.BMCDirect);
  Check80Columnas->setEnabled(reglas.Columnas80);
  CheckHasar->setEnabled(reglas.Hasar);
  CheckDescuentoParacial->setEnabled(reglas.DescuentoParcial);
  ComboFlag21->setEnabled(reglas.Flag21);
  ActivarOpcionesCheques();
}

void TUPrinterFiscalForm::ActivarOpcionesCheques() {
  const int modelo = std::max(0, Edit_ModeloFiscal->currentIndex());
  const auto titulos = TConfiguracionEstacion::TitulosCheques(modelo);
  QStringList entradas;
  for (const std::string& entrada : TConfiguracionEstacion::EntradasCheque(modelo)) entradas << Q(entrada);
  QComboBox* listas[] = {DbBeneficiario, DbFechas, DbEndosos, DbMonto, DbCantFecha};
  QLabel* etiquetas[] = {Label50, Label51, Label52, Label53, Label68};
  for (std::size_t i = 0; i < 5; ++i) {
    // CleanCombo: the remembered position again when it still exists.
    const int antes = listas[i]->currentIndex();
    listas[i]->clear();
    listas[i]->addItems(entradas);
    listas[i]->setCurrentIndex(antes >= 0 && antes < entradas.size() ? antes : 0);
    etiquetas[i]->setText(Q(titulos[i]));
  }
  const bool star = TConfiguracionEstacion::EspacioMaximo(modelo) == 9;
  Label68->setVisible(star);
  DbCantFecha->setVisible(star);
  LabelCiudad->setVisible(!star);
  EditCiudad->setVisible(!star);
  CheckEndoso->setEnabled(!star);
}

void TUPrinterFiscalForm::ConfigurarPaginaDeCheques() {
  ActivarOpcionesCheques();
  Pages->setCurrentWidget(TabCheques);
  CheckImpCheque->setFocus();
  ActiveTeclas("00001");
}

// ---- Header and footer lines --------------------------------------------------

void TUPrinterFiscalForm::HideControlMemo() {
  const int modelo = RegEstacion.ModeloImpresoraFiscal;
  if (!LineasEnArchivo(modelo)) return;
  if (modelo == 3 || modelo == 6) {
    MemoPiePagina->setVisible(false);
    LabelPiePagina->setVisible(false);
    LabelEncabezado->setText(LabelPiePagina->text());
    MemoEncabezado->setMinimumHeight(MemoEncabezado->sizeHint().height() * 2);
    MemoEncabezado->MaxLineas = 10;
  }
  std::vector<std::string> lineas;
  if (LeerLineasFiscales(FILEPIEPAGINA, lineas)) MemoEncabezado->SetLineas(lineas);
  if (LeerLineasFiscales(FILETOTALIZAR, lineas)) MemoPiePagina->SetLineas(lineas);
}

void TUPrinterFiscalForm::GrabarEncabezados() {
  LeerConfiguracionPunto(false);
  const int modelo = RegEstacion.ModeloImpresoraFiscal;
  const std::vector<std::string> encabezado = MemoEncabezado->Lineas();
  const std::vector<std::string> pie = MemoPiePagina->Lineas();
  if (LineasEnArchivo(modelo)) {
    // The receipt formatters print these lines themselves.
    GrabarLineasFiscales(FILEPIEPAGINA, encabezado);
    GrabarLineasFiscales(FILETOTALIZAR, pie);
    done(mrOk);
    return;
  }
  if (!HayImpresora()) return;
  const TEnvioEncabezados envio = PlanEncabezados(modelo);
  if (envio.SinSondeo) {
    Printer_Fiscal->OkConnected = true;
  } else {
    Printer_Fiscal->ObtenerFechaHora(false);
  }
  if (!Printer_Fiscal->OkConnected) {
    StatusPanel->setText(QStringLiteral("Dispositivo fiscal fuera de linea."));
    return;
  }
  DisableControl(true, "");
  auto enviar = [this, &envio](const std::vector<std::string>& memo, int cuenta, bool pie_pagina) {
    for (int i = 1; i <= cuenta; ++i) {
      const std::string texto = LineaAEnviar(memo, i, envio.LineaVacia);
      if (pie_pagina) {
        Printer_Fiscal->DatosFijosPie(i, texto);
      } else {
        Printer_Fiscal->DatosFijosEncabezado(i, texto);
      }
      if (!Printer_Fiscal->OkConnected) return false;
    }
    return true;
  };
  if (!enviar(encabezado, envio.Encabezados, false) || !enviar(pie, envio.Pies, true)) {
    StatusPanel->setText(Q(Printer_Fiscal->MensajeError));
    AvisoDispositivo();
    return;
  }
  StatusPanel->setText(QStringLiteral("Encabezados y pie de página establecidos con éxito."));
}

// ---- Registration ---------------------------------------------------------------

void RegisterFiscalWindows(TKelvoDataModules* modules) {
  TWindowClass printer;
  printer.Subsystem = 10;
  printer.Create = [modules](const TWindowRequest& request) {
    auto* window = new TUPrinterFiscalForm(request.Owner);
    window->SetModules(modules);
    if (qzPrinterFiscal && qzPrinterFiscal->LocalPrinter_Fiscal) {
      window->Facade = qzPrinterFiscal.get();
      window->Printer_Fiscal = qzPrinterFiscal->LocalPrinter_Fiscal.get();
    }
    return window;
  };
  RegisterWindowClass("TUPrinterFiscalForm", printer);
}
