// The pages of TUPrinterFiscalForm that talk to the printer outside a sale:
// queries (mode 6), status (mode 4), the printer's clock (mode 5) and the
// Bematech rate pages.
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "core/environment.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/widgets/kelvo_date_edit.h"
#include "fiscal/printer_fiscal.h"
#include "fiscal/qz_printer_fiscal.h"
#include "fiscal/station_record.h"
#include "fiscal/windows/fiscal_queries.h"
#include "fiscal/windows/printer_fiscal_form.h"
#include "core/qt_text.h"

namespace {

// Builds the query, status and rate pages, then fills and runs them for the printer model held in
// RegEstacion. A chosen query goes from the radio buttons to EjecutarConsultaFiscal, which picks
// the printer family and hands over to one Consultar method; most of those end in
// ResultadoOperacion. Printer_Fiscal is the shared state: sending a command leaves its outcome
// there, in OkConnected, MensajeError or RespuestaBMC, so it has to be read before the next
// command goes out. The pointer may be null, so it is tested at the entry points and the helpers
// behind them rely on that test. The Build methods must run first.
QLabel* Label(QWidget* parent, const char* name, const char* caption) {
  auto* label = new QLabel(QString::fromUtf8(caption), parent);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

// The range holds typed and assigned values alike, so a Z number taken from this box lies between
// 0 and 9999. A new box starts at 0.
QSpinBox* NumeroZ(QWidget* parent, const char* name) {
  auto* edit = new QSpinBox(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setRange(0, 9999);
  edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
  return edit;
}

constexpr int kTicksBMC = 182;
constexpr int kTicksVMax = 364;
const char* const kFueraDeLinea = "Dispositivo fiscal fuera de linea.";
const char* const kConectando = "Espere, conectando a dispositivo fiscal ...";

// Enables the window again when a query ends, also by an exception.
class TFinConsulta {
 public:
  // Create the guard right after the window has been locked with DisableControl(false, ...). It
  // keeps only a reference, so the window must outlive it.
  explicit TFinConsulta(TUPrinterFiscalForm& window) : window_(window) {}
  ~TFinConsulta() { window_.DisableControl(true, ""); }
  // A copy would enable the window when the first of the two guards ended, while the query of the
  // other was still running.
  TFinConsulta(const TFinConsulta&) = delete;
  TFinConsulta& operator=(const TFinConsulta&) = delete;

 private:
  TUPrinterFiscalForm& window_;
};

}  // namespace

// One page serves both the clock and the queries. It is left here in its clock layout, with a
// date, a time and A.M./P.M.; ActivarCambioDeFecha turns it into the query layout when mode 6 is
// active.
void TUPrinterFiscalForm::BuildConsultas() {
  TabConsultas = new QWidget(Pages);
  TabConsultas->setObjectName(QStringLiteral("TabConsultas"));
  Pages->addWidget(TabConsultas);
  auto* grid = new QGridLayout(TabConsultas);
  Edit_Desde = new TKelvoDateEdit(TabConsultas);
  Edit_Desde->setObjectName(QStringLiteral("Edit_Desde"));
  Edit_Hasta = new TKelvoDateEdit(TabConsultas);
  Edit_Hasta->setObjectName(QStringLiteral("Edit_Hasta"));
  Edit_InitZ = NumeroZ(TabConsultas, "Edit_InitZ");
  Edit_FinZ = NumeroZ(TabConsultas, "Edit_FinZ");
  Label_Desde = Label(TabConsultas, "Label_Desde", "Fecha :");
  Label_Desde->setBuddy(Edit_Desde);
  Edit_InitZLabel1 = Label(TabConsultas, "Edit_InitZLabel1", "No. Z de Inicio :");
  Edit_InitZLabel1->setBuddy(Edit_InitZ);
  LabelHoraActual = Label(TabConsultas, "LabelHoraActual", "Hora Actual :");
  L_Hora = new QLineEdit(TabConsultas);
  L_Hora->setObjectName(QStringLiteral("L_Hora"));
  // Each 9 asks for a digit, and a position not yet typed shows as an underscore. GrabarFechaHora
  // replaces those underscores with spaces, so change both together.
  L_Hora->setInputMask(QStringLiteral("99:99;_"));
  LabelAM = new QComboBox(TabConsultas);
  LabelAM->setObjectName(QStringLiteral("LabelAM"));
  LabelAM->addItems({QStringLiteral("A.M."), QStringLiteral("P.M.")});
  LabelHoraActual->setBuddy(L_Hora);

  // The Z fields lie over the dates: one of each pair is shown.
  grid->addWidget(Label_Desde, 0, 0);
  grid->addWidget(Edit_InitZLabel1, 0, 0);
  grid->addWidget(Edit_Desde, 0, 1);
  grid->addWidget(Edit_InitZ, 0, 1);
  grid->addWidget(LabelHoraActual, 1, 0);
  // This cell holds the controls of all layouts side by side: the time and A.M./P.M. for the
  // clock, the second date for a query by dates, the last Z for a query by number. Visibility
  // alone decides which are seen.
  auto* hora = new QHBoxLayout;
  hora->addWidget(L_Hora);
  hora->addWidget(LabelAM);
  hora->addWidget(Edit_Hasta);
  hora->addWidget(Edit_FinZ);
  grid->addLayout(hora, 1, 1);
  Edit_InitZLabel1->setVisible(false);
  Edit_InitZ->setVisible(false);
  Edit_FinZ->setVisible(false);
  Edit_Hasta->setVisible(false);

  GroupConsulta = new QGroupBox(QStringLiteral("Tipo de Consulta"), TabConsultas);
  GroupConsulta->setObjectName(QStringLiteral("GroupConsulta"));
  // The layout becomes the group box's own, and LlenarListaDeConsultas reaches it through
  // GroupConsulta->layout(). Without it that call would go through a null pointer.
  new QVBoxLayout(GroupConsulta);
  ConsultaBotones = new QButtonGroup(GroupConsulta);
  // idClicked comes from a click and not from setChecked, so checking the first item by code does
  // not run GroupConsultaClick.
  connect(ConsultaBotones, &QButtonGroup::idClicked, this, [this] { GroupConsultaClick(); });
  GroupConsulta->setVisible(false);
  grid->addWidget(GroupConsulta, 2, 0, 1, 2);

  LEditSerie = Label(TabConsultas, "LEditSerie", "Serie :");
  EditSerie = new QComboBox(TabConsultas);
  EditSerie->setObjectName(QStringLiteral("EditSerie"));
  // This entry stands for no series. GroupConsultaClick counts on it: the list is shown only when
  // it holds more than this one item.
  EditSerie->addItem(QStringLiteral("<Ninguna>"));
  LEditSerie->setBuddy(EditSerie);
  LEditSerie->setVisible(false);
  EditSerie->setVisible(false);
  grid->addWidget(LEditSerie, 3, 0);
  grid->addWidget(EditSerie, 3, 1);
  grid->setRowStretch(4, 1);
  grid->setColumnStretch(1, 1);
}

// The value labels start empty and the DisplayStatus methods fill them. Some captions are
// rewritten there for Bematech and VMax, which also bring up the spare pair Label7 and Label8.
void TUPrinterFiscalForm::BuildStatus() {
  TabStatus = new QWidget(Pages);
  TabStatus->setObjectName(QStringLiteral("TabStatus"));
  Pages->addWidget(TabStatus);
  auto* grid = new QGridLayout(TabStatus);
  Label5 = Label(TabStatus, "Label5", "Puerto Impresora :");
  Label_Puerto = Label(TabStatus, "Label_Puerto", "");
  Label2 = Label(TabStatus, "Label2", "Fecha Actual :");
  L_Fecha = Label(TabStatus, "L_Fecha", "");
  L_HoraFiscal = Label(TabStatus, "L_HoraFiscal", "");
  Label3 = Label(TabStatus, "Label3", "Memoria Fiscal :");
  L_MemoriaFiscal = Label(TabStatus, "L_MemoriaFiscal", "");
  Label4 = Label(TabStatus, "Label4", "Memoria Operación :");
  L_MemoriaOperacion = Label(TabStatus, "L_MemoriaOperacion", "");
  Label6 = Label(TabStatus, "Label6", "Serial Impresora :");
  L_Serial = Label(TabStatus, "L_Serial", "");
  Label7 = Label(TabStatus, "Label7", "");
  Label8 = Label(TabStatus, "Label8", "");
  Label7->setVisible(false);
  Label8->setVisible(false);
  int row = 0;
  for (auto [label, value] : {std::pair{Label5, Label_Puerto}, std::pair{Label2, L_Fecha}, std::pair{Label3, L_MemoriaFiscal},
                              std::pair{Label4, L_MemoriaOperacion}, std::pair{Label6, L_Serial}, std::pair{Label7, Label8}}) {
    grid->addWidget(label, row, 0);
    // Date and time share one cell, so L_Fecha goes in through a layout of its own together with
    // L_HoraFiscal. The other values go straight into the grid.
    if (value == L_Fecha) {
      auto* fecha = new QHBoxLayout;
      fecha->addWidget(L_Fecha);
      fecha->addWidget(L_HoraFiscal);
      fecha->addStretch(1);
      grid->addLayout(fecha, row, 1);
    } else {
      grid->addWidget(value, row, 1);
    }
    ++row;
  }
  grid->setRowStretch(row, 1);
  grid->setColumnStretch(1, 1);
}

// Makes two pages: TabAlicuotas, where up to five new rates are typed, and TabIvas, which lists
// the rates read from the printer.
void TUPrinterFiscalForm::BuildAlicuotas() {
  TabAlicuotas = new QWidget(Pages);
  TabAlicuotas->setObjectName(QStringLiteral("TabAlicuotas"));
  Pages->addWidget(TabAlicuotas);
  auto* grid = new QGridLayout(TabAlicuotas);
  for (int i = 1; i <= 5; ++i) {
    auto* edit = new QLineEdit(TabAlicuotas);
    edit->setObjectName(QStringLiteral("EditAlicuota%1").arg(i));
    edit->setAlignment(Qt::AlignRight);
    auto* label = new QLabel(QStringLiteral("Alicuota %1 :").arg(i), TabAlicuotas);
    label->setBuddy(edit);
    grid->addWidget(label, i - 1, 0);
    grid->addWidget(edit, i - 1, 1);
    // The fields are appended in screen order, and ActivarAlicuotasIVA sends the rates in that
    // order. A second run of this method would append five more.
    EditAlicuotas.push_back(edit);
  }
  auto* botones = new QHBoxLayout;
  B_Alicuota001 = new QPushButton(QStringLiteral("&Aceptar"), TabAlicuotas);
  B_Alicuota001->setObjectName(QStringLiteral("B_Alicuota001"));
  B_Alicuota002 = new QPushButton(QStringLiteral("&Cancelar"), TabAlicuotas);
  B_Alicuota002->setObjectName(QStringLiteral("B_Alicuota002"));
  botones->addStretch(1);
  botones->addWidget(B_Alicuota001);
  botones->addWidget(B_Alicuota002);
  grid->addLayout(botones, 5, 0, 1, 2);
  grid->setRowStretch(6, 1);

  TabIvas = new QWidget(Pages);
  TabIvas->setObjectName(QStringLiteral("TabIvas"));
  Pages->addWidget(TabIvas);
  auto* column = new QVBoxLayout(TabIvas);
  ListaIVAS = new QListWidget(TabIvas);
  ListaIVAS->setObjectName(QStringLiteral("ListaIVAS"));
  B_AceptAli001 = new QPushButton(QStringLiteral("&Aceptar"), TabIvas);
  B_AceptAli001->setObjectName(QStringLiteral("B_AceptAli001"));
  column->addWidget(ListaIVAS);
  column->addWidget(B_AceptAli001, 0, Qt::AlignRight);
  // The tag tells BotonClick which action to run. Cancelling the rate entry and accepting the rate
  // list share tag 31, so a change to that action affects both pages.
  for (auto [button, tag] : {std::pair{B_Alicuota001, 30}, std::pair{B_Alicuota002, 31}, std::pair{B_AceptAli001, 31}}) {
    button->setAutoDefault(false);
    AtajoInmediato(button);
    // The tag is captured by value, because the loop variable is long gone when the button is
    // clicked.
    connect(button, &QPushButton::clicked, this, [this, tag] { RunHandler([this, tag] { BotonClick(tag); }); });
  }
}

// ---- Layout of the query and clock page ---------------------------------------

void TUPrinterFiscalForm::ActivarCambioDeFecha() {
  // Mode 6 gets the query layout; any other mode leaves after the date has the focus and keeps the
  // layout made by BuildConsultas.
  LeerConfiguracionPunto(false);
  TimerLoad->start();
  Pages->setCurrentWidget(TabConsultas);
  ActiveTeclas("01010");
  if (ActivarTipo != 6) {
    Edit_Desde->setFocus();
    return;
  }
  // Replaces the key pattern set just above, which stays in force only for the clock.
  ActiveTeclas("10010");
  Label_Desde->setText(QStringLiteral("Fecha Desde :"));
  LabelHoraActual->setText(QStringLiteral("Fecha Hasta :"));
  LabelHoraActual->setBuddy(Edit_Hasta);
  L_Hora->setVisible(false);
  LabelAM->setVisible(false);
  Edit_Hasta->setVisible(true);
  // The list depends on the printer model. Its first item works by dates in each of the Consultar
  // methods, which matches the two date fields shown here without a call to GroupConsultaClick.
  LlenarListaDeConsultas(RegEstacion.ModeloImpresoraFiscal);
  GroupConsulta->setVisible(true);
  Edit_Desde->setFocus();
}

void TUPrinterFiscalForm::LlenarListaDeConsultas(int modelo) {
  // buttons() returns a list of its own, so removing and deleting buttons does not disturb the
  // loop. Clearing the old ones first keeps ids from being used twice when the page is opened
  // again.
  for (QAbstractButton* boton : ConsultaBotones->buttons()) {
    ConsultaBotones->removeButton(boton);
    delete boton;
  }
  int id = 0;
  for (const std::string& item : ListaDeConsultas(modelo)) {
    auto* radio = new QRadioButton(Q(item), GroupConsulta);
    radio->setObjectName(QStringLiteral("Consulta%1").arg(id));
    // The id is the position in the list, counted from 0, and the Consultar methods switch on it.
    // An item inserted in ListaDeConsultas therefore shifts the case numbers of that printer
    // family.
    ConsultaBotones->addButton(radio, id++);
    GroupConsulta->layout()->addWidget(radio);
  }
  // Every list starts on its first item.
  if (QAbstractButton* primero = ConsultaBotones->button(0)) primero->setChecked(true);
}

// Gives -1 when no button is checked, for example before the list has been filled.
int TUPrinterFiscalForm::ConsultaElegida() const { return ConsultaBotones->checkedId(); }

void TUPrinterFiscalForm::GroupConsultaClick() {
  const int modelo = RegEstacion.ModeloImpresoraFiscal;
  const int item = ConsultaElegida();
  // Each click on a query puts the first Z back to 1, also when the same item is clicked again.
  // The last Z keeps its value.
  Edit_InitZ->setValue(1);
  // One flag switches the whole page: for a query by Z number the Z boxes appear and the dates go,
  // otherwise the reverse. The fields overlap in the grid, so both halves must change together.
  const bool por_z = ConsultaPorNumeroZ(modelo, item);
  Edit_InitZ->setVisible(por_z);
  Edit_FinZ->setVisible(por_z);
  Edit_InitZLabel1->setVisible(por_z);
  Edit_Desde->setVisible(!por_z);
  Edit_Hasta->setVisible(!por_z);
  Label_Desde->setVisible(!por_z);
  LabelHoraActual->setText(por_z ? QStringLiteral("No. Z Final     :") : QStringLiteral("Fecha Hasta :"));
  LabelHoraActual->setBuddy(por_z ? static_cast<QWidget*>(Edit_FinZ) : Edit_Hasta);
  if (por_z) {
    Edit_InitZ->setFocus();
  } else {
    Edit_Desde->setFocus();
  }
  // The series matters only to an audit query, and there is something to choose only beyond the
  // "<Ninguna>" entry.
  const bool serie = ConsultaDeAuditoria(modelo, item) && EditSerie->count() > 1;
  LEditSerie->setVisible(serie);
  EditSerie->setVisible(serie);
}

// ---- Running a query ------------------------------------------------------------

bool TUPrinterFiscalForm::HayImpresora() {
  // Call this before locking the window: on false the caller just returns, and the reason is
  // already in the status bar.
  if (Printer_Fiscal != nullptr) return true;
  StatusPanel->setText(QString::fromUtf8(kFueraDeLinea));
  return false;
}

// Needs a printer object, since the text ends with its MensajeError. Test with HayImpresora first.
void TUPrinterFiscalForm::AvisoDispositivo() {
  MessageDlg("La operación no se puede ejecutar en el dispositivo fiscal." + Printer_Fiscal->MensajeError,
             mtConfirmation, mbOK);
}

// Call it straight after the command, while OkConnected still speaks of that command. With
// cierre_z true a successful Z closing also moves the station's Z counter on; after a failure the
// notice is shown and the counter stays as it was.
void TUPrinterFiscalForm::ResultadoOperacion(bool cierre_z) {
  if (!Printer_Fiscal->OkConnected) {
    AvisoDispositivo();
    return;
  }
  if (!cierre_z) return;
  // The counter is raised through one way only: by the Facade if there is one, otherwise directly
  // in the station file. Doing both would count one closing twice.
  if (Facade != nullptr) {
    Facade->IncrementaCorrelativoZ();
  } else {
    IncrementarReporteZEstacion(ArchivoEstacion());
  }
}

// Lets the window repaint during a long exchange. Other waiting events are delivered too, so
// handlers may run inside this call.
void TUPrinterFiscalForm::ProcesarMensajes() { QApplication::processEvents(); }

void TUPrinterFiscalForm::EjecutarConsultaFiscal() {
  const int modelo = RegEstacion.ModeloImpresoraFiscal;
  const int item = ConsultaElegida();
  if (item < 0) return;
  // The audit is handled before the printer test, so it can be opened with no fiscal device
  // connected.
  if (ConsultaDeAuditoria(modelo, item)) {
    ActivarAuditoria();
    return;
  }
  if (!HayImpresora()) return;
  DisableControl(false, kConectando);
  // Declared after the lock and before the query, so the window is enabled again on each way out,
  // including the exception that FechaDe throws for a bad date.
  TFinConsulta fin(*this);
  switch (FamiliaDeModelo(modelo)) {
    case TFamiliaFiscal::Bematech:
      ConsultarBematech(item);
      break;
    case TFamiliaFiscal::BMC:
    case TFamiliaFiscal::Factory:
      ConsultarBMC(item);
      break;
    case TFamiliaFiscal::VMax:
      ConsultarVMAX(item);
      break;
    case TFamiliaFiscal::EpsonNueva:
      ConsultarEpsonNew(item);
      break;
    // Families without a case of their own are served with the Epson reports.
    default:
      ConsultarReporteEpson(item);
      break;
  }
}

namespace {

// Throws rather than return a date of 0. The callers use it inside the arguments of a command, and
// arguments are worked out before the call, so a bad date means nothing is sent.
TDateTime FechaDe(const TKelvoDateEdit* edit) {
  TDateTime fecha = 0;
  if (!edit->Date(fecha)) throw ErrorMessages("Fecha no válida.");
  return fecha;
}

}  // namespace

void TUPrinterFiscalForm::ConsultarReporteEpson(int item) {
  TPrinter_Fiscal& p = *Printer_Fiscal;
  // Indexed by the list item: item 0 asks for 'D', item 3 for 'C'. EjecutarConsultaFiscal has
  // already turned away -1, and the test for 3 keeps higher items out of the table.
  static const char kTipos[] = {'D', 'M', 'R', 'C'};
  if (item <= 3) {
    p.ConsultaPorFecha(kTipos[item], FechaDe(Edit_Desde), FechaDe(Edit_Hasta));
    ResultadoOperacion(false);
  } else if (item == 4) {
    p.ConsultaPorCierre('X', Edit_InitZ->value(), Edit_FinZ->value());
    ResultadoOperacion(false);
  } else if (item == 5) {
    p.Cierres('Z', true, true);
    ResultadoOperacion(true);
  }
}

void TUPrinterFiscalForm::ConsultarEpsonNew(int item) {
  TPrinter_Fiscal& p = *Printer_Fiscal;
  // The two zero bytes are built by count because a string literal would end at the first of them.
  // Item 5, for example, sends five bytes: 08 01 1C 00 00.
  const std::string fin = std::string(1, '\x1C') + std::string(2, '\0');
  switch (item) {
    case 0:
      p.ElaborarReporteTransaccionesDetallado(FechaDe(Edit_Desde), FechaDe(Edit_Hasta), "1100");
      break;
    case 1:
      p.ResumenFiscal(2, FechaDe(Edit_Desde), FechaDe(Edit_Hasta));
      break;
    case 2:
      p.EnviarComando(false, false, true, std::string("\x08\x1B\x02") + fin);
      break;
    case 3:
      p.ResumenFiscal(0, FechaDe(Edit_Desde), FechaDe(Edit_Hasta));
      break;
    case 4:
      p.ResumenxCortesZeta(0, Edit_InitZ->value(), Edit_FinZ->value());
      break;
    case 5:
      p.EnviarComando(false, false, true, std::string("\x08\x01") + fin);
      // This is the Z closing of the family, so it reports with true and returns, skipping the
      // common call below that leaves the counter alone.
      ResultadoOperacion(true);
      return;
    case 7:
      p.CancelarTicketFiscalEpson();
      break;
    default:
      return;
  }
  ResultadoOperacion(false);
}

void TUPrinterFiscalForm::ConsultarBematech(int item) {
  TPrinter_Fiscal& p = *Printer_Fiscal;
  switch (item) {
    case 0:
      p.Bematech_EjecutarComando(8, 0, BematechPorFechas(FechaDe(Edit_Desde), FechaDe(Edit_Hasta)), 3);
      ResultadoOperacion(false);
      break;
    case 1:
      p.Bematech_EjecutarComando(8, 0, BematechPorNumerosZ(Edit_InitZ->value(), Edit_FinZ->value()), 3);
      ResultadoOperacion(false);
      break;
    case 2:
      p.Bematech_EjecutarComando(5, 0, "", 3);
      ResultadoOperacion(true);
      break;
    case 3:
      p.Bematech_EjecutarComando(70, 0, "", 3);
      ResultadoOperacion(false);
      break;
    case 4:
      p.Bematech_EjecutarComando(9, 0, "NULO         TIKECT CANCELADO             FF00010000010000000000", 3);
      // The second command follows only if the first was accepted. If the first failed,
      // OkConnected is still false and ResultadoOperacion reports that failure.
      if (p.OkConnected) p.Bematech_EjecutarComando(14, 0, "", 3);
      ResultadoOperacion(false);
      break;
    case 6:
      // Zeros mark the fields as unused, since ActivarAlicuotasIVA skips rates that are not above
      // zero. Rates typed on an earlier visit are thus not sent again.
      for (QLineEdit* edit : EditAlicuotas) edit->setText(QStringLiteral("0"));
      Pages->setCurrentWidget(TabAlicuotas);
      EditAlicuotas.front()->setFocus();
      break;
    case 7:
      DisableControl(false, kConectando);
      GetIvas();
      if (ListaIVAS->count() > 0) {
        Pages->setCurrentWidget(TabIvas);
      } else if (!p.OkConnected) {
        // A printer that did not answer has not said it holds no rates.
        AvisoDispositivo();
      } else {
        MessageDlg("No existen alicuotas configuradas.", mtInformation, mbOK);
      }
      break;
    default:
      break;
  }
}

void TUPrinterFiscalForm::ConsultarBMC(int item) {
  TPrinter_Fiscal& p = *Printer_Fiscal;
  auto enviar = [&p](const std::string& comando) { p.BMC_EnviarComando(false, false, false, comando, kTicksBMC); };
  switch (item) {
    case 0:
      enviar(BMCResumen('S', FechaDe(Edit_Desde), FechaDe(Edit_Hasta)));
      ResultadoOperacion(false);
      break;
    case 1:
      enviar(BMCResumen('M', FechaDe(Edit_Desde), FechaDe(Edit_Hasta)));
      ResultadoOperacion(false);
      break;
    case 2:
      enviar(BMCPorNumerosZ(Edit_InitZ->value(), Edit_FinZ->value()));
      ResultadoOperacion(false);
      break;
    case 3:
      enviar("I0Z");
      ResultadoOperacion(true);
      break;
    case 4:
    case 5:
      // Item 4 becomes type 0, the titles, and item 5 becomes type 1, the tax rates.
      InicializarTitulos(item - 4);
      break;
    case 6: {
      // The box opens with the last command sent from it. A cancelled or empty box leaves
      // LastComando unchanged.
      std::string comando = LastComando;
      // A cancelled or empty box sends nothing.
      if (!InputQuery("Comando BMC", "Indique comando a ejecutar", comando) || comando.empty()) break;
      LastComando = comando;
      enviar(comando);  // what the printer answers is its own business
      break;
    }
    default:
      break;
  }
}

void TUPrinterFiscalForm::ConsultarVMAX(int item) {
  TPrinter_Fiscal& p = *Printer_Fiscal;
  switch (item) {
    case 0:
    case 1:
      // The letter of the period runs against the item number: item 0 sends '2' and item 1 sends
      // '1'.
      p.VMAX_EnviarComando(VMaxPeriodo(item == 0 ? '2' : '1', FechaDe(Edit_Desde), FechaDe(Edit_Hasta)), kTicksVMax);
      break;
    case 2:
      p.VMAX_EnviarComando("b", kTicksVMax);
      break;
    default:
      // Returns instead of breaking, because no command was sent and OkConnected would still hold
      // the outcome of an earlier one.
      return;
  }
  ResultadoOperacion(false);
}

// ---- Titles of the BMC/Factory family -------------------------------------------

void TUPrinterFiscalForm::EjecutaComandoBMC(bool primero, const std::string& comando) {
  // The first command ignores OkConnected, which may still be false from an earlier operation. A
  // skipped command returns before touching it, so after a failure the rest of the list is skipped
  // as well.
  if (!primero && !Printer_Fiscal->OkConnected) return;
  Printer_Fiscal->BMC_EnviarComando(false, false, false, comando, kTicksBMC);
  Printer_Fiscal->BMC_DelayOperacion(true, 50);
}

void TUPrinterFiscalForm::InicializarTitulos(int tipo) {
  const TKelvoSettings& s = Settings();
  std::vector<std::string> comandos;
  if (tipo == 0) {
    std::vector<std::string> no_monetaria(RegEstacion.No_Monetaria.begin(), RegEstacion.No_Monetaria.end());
    for (const TComandoTitulo& titulo :
         TitulosFormasDePago(RegEstacion.ModeloImpresoraFiscal, s.TituloImpuesto1, s.TituloImpuesto2, s.NameFleteVenta,
                             RegEstacion.ImpresionDirectaBMC, no_monetaria)) {
      comandos.push_back(titulo.Comando);
    }
  } else {
    comandos = {TasasBMC(s.Impuesto1, s.PorcentImpuesto1, s.MtoIva1, s.Impuesto2, s.PorcentImpuesto2, s.MtoIva2), "Pt"};
  }
  // The first command always goes; each later one only while the printer
  // accepted the one before.
  for (std::size_t i = 0; i < comandos.size(); ++i) EjecutaComandoBMC(i == 0, comandos[i]);
  // Speaks for the whole list: if the second of three commands fails, the third is not sent and
  // the flag is still false here.
  if (Printer_Fiscal->OkConnected) {
    MessageDlg("Operación concluida con éxito.", mtConfirmation, mbOK);
  } else if (tipo == 0) {
    MessageDlg("La operación no pudo ser realizada.", mtWarning, mbOK);
  } else {
    MessageDlg("La operación no pudo ser realizada, elabore un corte Z para actualizar el I.V.A.", mtWarning, mbOK);
  }
}

// ---- Status page ----------------------------------------------------------------

void TUPrinterFiscalForm::DisplayStatusImpresora() {
  // Shows what the station's configuration knows, then asks the printer in the way of its family.
  // Problems end up as text on the page and not as an exception to the caller.
  StatusPanel->setText(QStringLiteral("Espere... leyendo configuración de la impresora."));
  L_MemoriaFiscal->clear();
  L_MemoriaOperacion->clear();
  // Ports 0 to 3 become the letters A to D, so 2 is shown as "Puerto Serie C". A number above 3,
  // such as 7, is shown as A.
  const int puerto = RegEstacion.PortFiscal <= 3 ? RegEstacion.PortFiscal : 0;
  Label_Puerto->setText(QStringLiteral("Puerto Serie %1").arg(QChar('A' + puerto)));
  L_Serial->setText(RegEstacion.SerialPrinterFiscal.empty() ? QStringLiteral("No Disponible.")
                                                            : Q(RegEstacion.SerialPrinterFiscal));
  try {
    if (Printer_Fiscal == nullptr) {
      L_MemoriaFiscal->setText(QStringLiteral("Dispositivo fiscal fuera de Linea."));
    } else {
      switch (FamiliaDeModelo(RegEstacion.ModeloImpresoraFiscal)) {
        case TFamiliaFiscal::Bematech:
          DisplayStatusBematech();
          break;
        case TFamiliaFiscal::BMC:
        case TFamiliaFiscal::Factory:
          DisplayStatusBMC();
          break;
        case TFamiliaFiscal::VMax:
          DisplayStatusVMAX();
          break;
        // Nothing is asked of this family, so the page shows just the port and the configured
        // serial.
        case TFamiliaFiscal::EpsonNueva:
          break;
        default: {
          TPrinter_Fiscal& p = *Printer_Fiscal;
          p.ObtenerSerial();
          p.ObtenerFechaHora(false);
          if (p.OkConnected) {
            L_Fecha->setText(Q(DateToStr(p.FechaHora.Fecha)));
            L_HoraFiscal->setText(Q(TimeToStr(p.FechaHora.Hora)));
            L_MemoriaFiscal->setText(QStringLiteral("Memoria Fiscal Ok."));
            L_MemoriaOperacion->setText(QStringLiteral("Memoria de Operaciones Ok."));
          } else {
            L_MemoriaFiscal->setText(QStringLiteral("Dispositivo fiscal fuera de Linea."));
          }
          break;
        }
      }
    }
  } catch (const std::exception&) {
    // An exception from the exchange with the printer lands here. Both lines are overwritten
    // because one may already have been filled before the failure.
    L_MemoriaFiscal->setText(QStringLiteral("Dispositivo fiscal fuera de Linea o"));
    L_MemoriaOperacion->setText(QStringLiteral("error en la configuración."));
  }
  StatusPanel->clear();
}

void TUPrinterFiscalForm::DisplayStatusBematech() {
  TPrinter_Fiscal& p = *Printer_Fiscal;
  // The captions are changed before the printer is asked, so they are right even when it does not
  // answer and the method leaves early.
  Label3->setText(QStringLiteral("Status de la Impresora :"));
  Label4->setText(QStringLiteral("Alicuotas de Impuesto  :"));
  Label6->setText(QStringLiteral("Próximo ticket Fiscal  :"));
  Label7->setText(QStringLiteral("Ultimo corte Z : "));
  Label7->setVisible(true);
  Label8->clear();
  Label8->setVisible(true);
  L_HoraFiscal->setVisible(false);
  std::string mensaje;
  if (!p.Bematech_Conectada(mensaje)) {
    L_MemoriaFiscal->setText(Q(mensaje));
    return;
  }
  // A connected printer may still have something to say; its message then takes the place of the
  // Ok text.
  L_MemoriaFiscal->setText(mensaje.empty() ? QStringLiteral("Impresora Ok ") : Q(mensaje));
  std::string alicuotas;
  p.Bematech_OkAlicuotas(alicuotas);
  L_MemoriaOperacion->setText(Q(alicuotas));
  // With Label6 renamed above, this label now carries the next receipt number and replaces the
  // configured serial.
  L_Serial->setText(Q(TPrinter_Fiscal::Bematech_ProcesaRespuesta(true, p.Bematech_Enviar(30, 0, "", 6), 4, 3)));
  // Variable 23 goes to L_Fecha and 26 to Label8, beside the last Z closing. GetPosiciones
  // supplies where the value lies in each reply. The comparison below goes through std::string
  // because comparing the pointers would compare addresses, not text.
  for (const char* variable : {"23", "26"}) {
    bool convertir = false;
    int primera = 0, cantidad = 0;
    TPrinter_Fiscal::GetPosiciones(variable, convertir, primera, cantidad);
    ProcesarMensajes();
    const std::string respuesta = p.Bematech_Enviar(35, 0, variable, 9);
    const QString texto = Q(TPrinter_Fiscal::Bematech_ProcesarFecha(
        TPrinter_Fiscal::Bematech_ProcesaRespuesta(convertir, respuesta, primera, cantidad)));
    (std::string(variable) == "23" ? L_Fecha : Label8)->setText(texto);
  }
}

void TUPrinterFiscalForm::DisplayStatusBMC() {
  TPrinter_Fiscal& p = *Printer_Fiscal;
  p.BMC_EnviarComando(false, false, false, "S1", kTicksBMC);
  // The command only serves to see whether the printer answers: an empty reply counts as offline.
  // The date and time shown afterwards come from the computer.
  if (p.RespuestaBMC.empty()) {
    L_MemoriaFiscal->setText(QStringLiteral("Dispositivo fiscal fuera de Linea."));
    return;
  }
  const TDateTime ahora = Now();
  L_Fecha->setText(Q(DateToStr(ahora)));
  L_HoraFiscal->setText(Q(TimeToStr(ahora)));
  L_MemoriaFiscal->setText(QStringLiteral("Memoria Fiscal Ok."));
  L_MemoriaOperacion->setText(QStringLiteral("Memoria de Operaciones Ok."));
}

void TUPrinterFiscalForm::DisplayStatusVMAX() {
  TPrinter_Fiscal& p = *Printer_Fiscal;
  const TDateTime ahora = Now();
  L_Fecha->setText(Q(DateToStr(ahora)));
  L_HoraFiscal->setText(Q(TimeToStr(ahora)));
  Label3->setText(QStringLiteral("Status de la Impresora"));
  // The unfavourable texts are written first and replaced as the reply allows. With no reply the
  // method simply returns and they stay on the page.
  L_MemoriaFiscal->setText(QStringLiteral("Sin Inicializar."));
  L_MemoriaOperacion->setText(QStringLiteral("Memoria ROM Disponible."));
  Label7->setText(QStringLiteral("Status Impresora:"));
  Label7->setVisible(true);
  Label8->setText(QStringLiteral("Impresora fuera de linea."));
  Label8->setVisible(true);
  p.VMAX_EnviarComando("_", kTicksVMax);
  if (p.RespuestaBMC.empty()) return;
  // An empty answer counts as 0, so the first character is never read from an empty string. The
  // cast keeps values above 127 positive.
  auto byte = [&p](int posicion) {
    const std::string c = p.VMAX_GetStatusPrinter(posicion);
    return static_cast<std::uint8_t>(c.empty() ? 0 : c[0]);
  };
  const std::uint8_t s3 = byte(3);
  const std::uint8_t s6 = byte(6);
  if (TPrinter_Fiscal::VMAX_VerificaStatus(s3, 7)) L_MemoriaFiscal->setText(QStringLiteral("Primera Inicialización Realizada."));
  if (TPrinter_Fiscal::VMAX_VerificaStatus(s6, 2)) L_MemoriaOperacion->setText(QStringLiteral("Memoria ROM Completa."));
  // This test is the reverse of the two above: the flag being off is what makes the printer
  // online.
  if (!TPrinter_Fiscal::VMAX_VerificaStatus(s6, 4)) Label8->setText(QStringLiteral("Impresora en Linea."));
}

// ---- The printer's clock ------------------------------------------------------------

void TUPrinterFiscalForm::ActivarFechasPrinter() {
  // The focus first: its hint would clear the status text.
  Edit_Desde->setFocus();
  if (Printer_Fiscal == nullptr) {
    DisableControl(true, kFueraDeLinea);
    return;
  }
  TPrinter_Fiscal& p = *Printer_Fiscal;
  const int modelo = RegEstacion.ModeloImpresoraFiscal;
  if (modelo == 4 || modelo == 5 || modelo == 9 || modelo == 11 || modelo == 12) {
    // These printers are not asked: the computer's clock stands in.
    const TDateTime ahora = Now();
    p.FechaHora.Fecha = DateOf(ahora);
    p.FechaHora.Hora = TimeOf(ahora);
    // Set by hand because no command was sent. A false left by an earlier command would otherwise
    // lead to the offline exit just below.
    p.OkConnected = true;
  } else {
    p.ObtenerFechaHora(false);
  }
  if (!p.OkConnected) {
    DisableControl(true, kFueraDeLinea);
    return;
  }
  Edit_Desde->SetDate(p.FechaHora.Fecha);
  int h = 0, m = 0, sec = 0, ms = 0;
  DecodeTime(p.FechaHora.Hora, h, m, sec, ms);
  // Splits the time into the text for the masked field and the half of the day for the combo box;
  // GrabarFechaHora puts the two together again.
  const THoraControles hora = ControlesDeHora(h, m, FormatSettings().TimeSeparator);
  L_Hora->setText(Q(hora.Texto));
  if (hora.PM) LabelAM->setCurrentIndex(1);
  DisableControl(true, "");
}

void TUPrinterFiscalForm::GrabarFechaHora() {
  // The time is checked before anything is sent.
  const THoraFiscal hora =
      HoraDeControles(L_Hora->displayText().replace(QLatin1Char('_'), QLatin1Char(' ')).toStdString(),
                      LabelAM->currentIndex() == 1);
  // Read before the printer test, so a bad date is reported even with no device and nothing has
  // been changed when the exception leaves.
  const TDateTime fecha = FechaDe(Edit_Desde);
  if (!HayImpresora()) return;
  TPrinter_Fiscal& p = *Printer_Fiscal;
  p.SourceDate = fecha;
  // The controls hold hours and minutes only, so seconds and milliseconds are sent as 0.
  p.SourceTime = EncodeTime(hora.Hora, hora.Minuto, 0, 0);
  p.EstableceFechaHora(p.SourceDate, p.SourceTime);
  if (p.OkConnected) {
    StatusPanel->setText(QStringLiteral("Fecha establecida con éxito."));
  } else {
    AvisoDispositivo();
  }
}

// ---- Bematech rates -------------------------------------------------------------------

void TUPrinterFiscalForm::GetIvas() {
  // The list is emptied before asking, so old rates do not remain when the printer is silent. An
  // empty list can thus mean no rates or no reply; the caller must look at OkConnected to tell
  // them apart.
  ListaIVAS->clear();
  const std::string respuesta = Printer_Fiscal->Bematech_Enviar(26, 0, "", 65);
  if (respuesta.empty()) return;
  for (const std::string& tasa : LeerAlicuotasBematech(respuesta, FormatSettings().DecimalSeparator)) {
    ListaIVAS->addItem(Q(tasa));
  }
}

void TUPrinterFiscalForm::ActivarAlicuotasIVA() {
  // Sends the rates typed on TabAlicuotas that the printer does not hold yet. The message starts
  // as a request for rates and stays so if no field has a usable one; otherwise each field handled
  // overwrites it, so the dialog tells the last outcome.
  if (!HayImpresora()) return;
  TPrinter_Fiscal& p = *Printer_Fiscal;
  std::string mensaje = "Indique las alicuotas a inicializar";
  DisableControl(false, kConectando);
  bool leidas = false;
  bool enviadas = false;
  {
    // The block ends the guard before MessageDlg, so the window is already enabled while the
    // dialog is open.
    TFinConsulta fin(*this);
    for (QLineEdit* edit : EditAlicuotas) {
      Currency tasa;
      // Text that is no number is passed over without notice, just like zero and negative rates.
      // With 0, 8, 0, 0, 0 only the second field is handled.
      if (!TryStrToCurr(edit->text().trimmed().toStdString(), tasa) || tasa <= Currency()) continue;
      // The printer's rates are read once, at the first usable field. With no usable field the
      // printer is not asked at all.
      if (!leidas) {
        GetIvas();
        leidas = true;
      }
      std::vector<std::string> lista;
      for (int i = 0; i < ListaIVAS->count(); ++i) lista.push_back(ListaIVAS->item(i)->text().toStdString());
      if (ExisteAlicuota(lista, tasa, FormatSettings().DecimalSeparator)) {
        mensaje = "La Alicuota ya ha sido previamente configurada.";
        continue;
      }
      mensaje = "Operación concluida con éxito";
      p.Bematech_EjecutarComando(7, 0, AlicuotaBematech(tasa), 3);
      // Set before the outcome is known, so even a rejected rate makes the Facade drop the rates
      // it holds.
      enviadas = true;
      if (!p.OkConnected) {
        mensaje = "La operación no se puede ejecutar en el dispositivo fiscal." + p.MensajeError;
        // The first failure ends the run: the remaining fields are not sent, and the error text is
        // not overwritten by a later one.
        break;
      }
    }
  }
  // The next receipt reads the printer's rates again.
  if (enviadas && Facade != nullptr) Facade->DisposeAlicuotasDeIVA();
  MessageDlg(mensaje, mtConfirmation, mbOK);
}
