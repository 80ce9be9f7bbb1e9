/*
 * Builds and drives the statistics window, while the figures themselves stay in Stats, which the
 * computation, the paging and the chart share. The first showing prepares the captions and dates
 * for sales or purchases and starts a short timer; its handler fills Stats from the user's cache
 * file or from the documents. Choosing a display mode repositions Stats, and PutTotales then
 * copies the current figures to the labels. Three stacked pages hold the totals, the closed
 * periods to tick and the chart options, and BotonClick moves between them. Leaving from the
 * totals page writes the cache if this showing computed anything.
 */
#include "inquiry/history/estad_ventas_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/company_folder.h"
#include "core/data/data_modules.h"
#include "core/environment.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/path_mapper.h"
#include "core/period_day_records.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "core/shell/window_factory.h"
#include "core/prompt_service.h"
#include "core/widgets/interrupt_probe.h"
#include "core/widgets/kelvo_date_edit.h"
#include "inquiry/history/sales_statistics_run.h"
#include "printing/windows/select_grafico_form.h"

namespace {

// Index 0 stays empty so that an index here is the row number, 1 to 13, that Titulos, LVta and
// Stats.ValueText share.
constexpr const char* kCaptions[14] = {"",
                                       "Total Facturado :",
                                       "Descuentos :",
                                       "Fletes :",
                                       "Total Neto :",
                                       "Impuestos :",
                                       "Total en Operaciones :",
                                       "Total Crédito :",
                                       "Total Contado :",
                                       "No. Facturas :",
                                       "No. Devoluciones :",
                                       "No. Anulaciones :",
                                       "Costos :",
                                       "Utilidad :"};
// The position is the radio's button id and the mode number that RadioTipoClick stores in
// Stats.Mode, so the order has to agree with the kModo constants.
constexpr const char* kModes[7] = {"Consolidado", "Año", "Mes", "Semana", "Día", "Promedio",
                                   "Ordenado x Monto en Ventas"};
constexpr const char* kScales[9] = {"1:1",      "1:10",       "1:100",         "1:1,000",      "1:10,000",
                                    "1:100,000", "1:1,000,000", "1:10,000,000", "1:100,000,000"};

}  // namespace

TqzEstadVentasForm::TqzEstadVentasForm(TKelvoDataModules& modules, QWidget* parent)
    : TEForm(parent), modules_(modules) {
  setObjectName("qzEstadVentasForm");
  auto* outer = new QHBoxLayout(this);
  Paginas = new QStackedWidget(this);
  outer->addWidget(Paginas, 1);

  TabVentas = new QWidget;
  auto* ventas = new QGridLayout(TabVentas);
  FechaDesde = new TKelvoDateEdit(TabVentas);
  FechaDesde->setObjectName("FechaDesde");
  FechaHasta = new TKelvoDateEdit(TabVentas);
  FechaHasta->setObjectName("FechaHasta");
  ventas->addWidget(new QLabel("Fecha desde :", TabVentas), 0, 0);
  ventas->addWidget(FechaDesde, 0, 1);
  ventas->addWidget(new QLabel("Fecha Hasta :", TabVentas), 0, 2);
  ventas->addWidget(FechaHasta, 0, 3);
  LabelTitulo = new QLabel(TabVentas);
  LabelTitulo->setObjectName("LabelTitulo");
  ventas->addWidget(LabelTitulo, 1, 0, 1, 3);
  LabelCache = new QLabel(TabVentas);
  LabelCache->setObjectName("LabelCache");
  ventas->addWidget(LabelCache, 1, 3);
  // Grid rows 0 and 1 hold the dates and the title, so figure n sits on grid row n + 1. The object
  // names are padded to two digits: figure 7 is "LVta07".
  for (int n = 1; n <= 13; ++n) {
    Titulos[n] = new QLabel(kCaptions[n], TabVentas);
    LVta[n] = new QLabel(TabVentas);
    LVta[n]->setObjectName(QString("LVta%1").arg(n, 2, 10, QLatin1Char('0')));
    LVta[n]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ventas->addWidget(Titulos[n], n + 1, 0);
    ventas->addWidget(LVta[n], n + 1, 1);
  }
  // The percentages beside discounts, credit, cash and profit.
  const int rows[4] = {2, 7, 8, 13};
  // The same + 1 shift keeps each percentage level with its figure: discounts are figure 2, so
  // Porcentajes[0] goes on grid row 3, next to LVta[2].
  for (int p = 0; p < 4; ++p) {
    Porcentajes[p] = new QLabel(TabVentas);
    Porcentajes[p]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ventas->addWidget(Porcentajes[p], rows[p] + 1, 2);
  }
  auto* modes = new QGroupBox("Mostrar por :", TabVentas);
  auto* modes_layout = new QVBoxLayout(modes);
  RadioTipo = new QButtonGroup(this);
  for (int m = 0; m < 7; ++m) {
    auto* radio = new QRadioButton(kModes[m], modes);
    RadioTipo->addButton(radio, m);
    modes_layout->addWidget(radio);
  }
  RadioTipo->button(0)->setChecked(true);
  // idClicked comes from a user's click and not from setChecked, so checking a radio in code
  // redraws nothing; Calcular therefore calls RadioTipoClick itself.
  connect(RadioTipo, &QButtonGroup::idClicked, this, &TqzEstadVentasForm::RadioTipoClick);
  ventas->addWidget(modes, 2, 3, 12, 1);
  Paginas->addWidget(TabVentas);

  TabHistoricos = new QWidget;
  auto* historicos = new QVBoxLayout(TabHistoricos);
  ListaHistoricos = new QListWidget(TabHistoricos);
  historicos->addWidget(ListaHistoricos);
  Paginas->addWidget(TabHistoricos);

  TabGraficos = new QWidget;
  auto* graficos = new QGridLayout(TabGraficos);
  graficos->addWidget(new QLabel("Operaciones Disponibles", TabGraficos), 0, 0);
  Operaciones = new QListWidget(TabGraficos);
  graficos->addWidget(Operaciones, 1, 0, 4, 1);
  graficos->addWidget(new QLabel("Escala :", TabGraficos), 1, 1);
  Escala = new QComboBox(TabGraficos);
  for (const char* scale : kScales) Escala->addItem(scale);
  graficos->addWidget(Escala, 1, 2);
  IncluirNulos = new QCheckBox("Incluir valores nulos ", TabGraficos);
  graficos->addWidget(IncluirNulos, 2, 1, 1, 2);
  auto* acumulado = new QGroupBox("Acumulado", TabGraficos);
  auto* acumulado_layout = new QVBoxLayout(acumulado);
  Acumulado = new QButtonGroup(this);
  const char* spans[3] = {"Año", "Mes", "Semana"};
  for (int a = 0; a < 3; ++a) {
    auto* radio = new QRadioButton(spans[a], acumulado);
    Acumulado->addButton(radio, a);
    acumulado_layout->addWidget(radio);
  }
  Acumulado->button(1)->setChecked(true);
  graficos->addWidget(acumulado, 3, 1, 1, 2);
  Paginas->addWidget(TabGraficos);

  auto* buttons = new QVBoxLayout;
  outer->addLayout(buttons);
  auto button = [&](const QString& caption, int tag) {
    auto* b = new QPushButton(caption, this);
    // In a dialog an auto-default button is pressed by Enter; turning that off keeps Enter in a
    // date field from starting a button's action.
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [this, tag] { BotonClick(tag); });
    buttons->addWidget(b);
    return b;
  };
  B_Recalcular = button("&Recalcular", 0);
  B_Historico = button("Histórico", 1);
  B_Graficar = button("Gráficar", 2);
  B_Siguiente = button("S&iguiente", 3);
  B_Anterior = button("&Anterior", 4);
  B_Salir = button("&Salir", 10);
  buttons->addStretch();

  // A single shot after 50 ms lets the window or the changed page paint before Calcular occupies
  // the event loop. Starting it again while it is pending only restarts the wait.
  Timer = new QTimer(this);
  Timer->setSingleShot(true);
  Timer->setInterval(50);
  connect(Timer, &QTimer::timeout, this, &TqzEstadVentasForm::Calcular);
}

// Runs once, at the first showing rather than in the constructor, because ActivarCompras is a
// property that is set after construction and decides the captions, the visible rows and the cache
// file. The timer starts last, when the dates it will read are in place.
void TqzEstadVentasForm::Preparar() {
  prepared_ = true;
  const TKelvoSettings& s = Settings();
  Stats.ActivarCompras = ActivarCompras;
  Titulos[3]->setText(Q((ActivarCompras ? s.NameFleteCompra : s.NameFleteVenta) + " :"));
  if (ActivarCompras) {
    setWindowTitle("Estadisticas de Compra");
    Titulos[1]->setText("Total Compras :");
    Titulos[9]->setText("No. Compras :");
    RadioTipo->button(kModoOrdenado)->setText("Ordenado x Monto en Compras");
    // Purchases have no cost or profit, so figures 12 and 13 and the profit percentage disappear;
    // the chart's list stops at 11 for the same reason.
    for (QWidget* hidden : {static_cast<QWidget*>(Titulos[12]), static_cast<QWidget*>(LVta[12]),
                            static_cast<QWidget*>(Titulos[13]), static_cast<QWidget*>(LVta[13]),
                            static_cast<QWidget*>(Porcentajes[3])})
      hidden->hide();
  } else {
    setWindowTitle("Estadisticas de Venta");
  }
  // DateOf drops the time of day, so both ends of the range start as today's plain date.
  const TDateTime today = DateOf(Now());
  FechaDesde->SetDate(today);
  FechaHasta->SetDate(today);
  B_Siguiente->setEnabled(false);
  B_Anterior->setEnabled(false);
  Paginas->setCurrentWidget(TabVentas);
  Timer->start();
}

void TqzEstadVentasForm::showEvent(QShowEvent* event) {
  // Later showings skip the preparation and so keep the dates, the mode and the computed days.
  if (!prepared_) Preparar();
  TEForm::showEvent(event);
}

std::string TqzEstadVentasForm::CacheFile() const {
  const TKelvoSettings& s = Settings();
  return ResolvePath(CompanyFolder(s.TMPPATH)) + "/" + TSalesStatistics::CacheFileName(ActivarCompras, s.ActiveUser);
}

// Restores the last saved computation into Stats and the date fields. When the file cannot be read
// it returns false before touching anything, and Calcular goes on to query the documents.
bool TqzEstadVentasForm::LoadSaveReporte() {
  TDayFileHeader header;
  std::vector<TPeriodDay> days;
  if (!ReadDayFile(CacheFile(), header, days)) return false;
  // A stored 0 means that the end of the range was blank; the field then keeps the date Preparar
  // gave it, while Stats still receives the 0.
  if (header.Desde != 0) FechaDesde->SetDate(header.Desde);
  if (header.Hasta != 0) FechaHasta->SetDate(header.Hasta);
  Stats.FInitQuery = header.Desde;
  Stats.FFinQuery = header.Hasta;
  LabelCache->setText(Q("Ultima emisión del reporte : " + header.Texto));
  Stats.ListaOperaciones.clear();
  for (const TPeriodDay& day : days) {
    TNodoValores& node = Stats.ListaOperaciones.emplace_back();
    node.DateOperation = day.Fecha;
    node.OrderDate = day.OrderDate;
    // A node counts its values from 1, like the rows on screen, and the file record from 0: file
    // value 0 becomes node value 1. GrabarReporte makes the opposite shift, so the two copies must
    // change together.
    std::copy(day.Valores.begin(), day.Valores.end(), node.Valores.begin() + 1);
  }
  return true;
}

void TqzEstadVentasForm::GrabarReporte() {
  TDayFileHeader header;
  // A field that yields no date is stored as 0, which LoadSaveReporte takes as a blank end.
  if (!FechaDesde->Date(header.Desde)) header.Desde = 0;
  if (!FechaHasta->Date(header.Hasta)) header.Hasta = 0;
  const TDateTime now = Now();
  // This text comes back after "Ultima emisión del reporte : " when the cache is loaded; "nn" is
  // the Pascal code for minutes.
  header.Texto = DateToStr(now) + " a las " + FormatDateTime("hh:nn:ss", now);
  std::vector<TPeriodDay> days;
  for (const TNodoValores& node : Stats.ListaOperaciones) {
    TPeriodDay& day = days.emplace_back();
    day.Fecha = node.DateOperation;
    day.OrderDate = node.OrderDate;
    std::copy(node.Valores.begin() + 1, node.Valores.end(), day.Valores.begin());
  }
  WriteDayFile(CacheFile(), header, days);
}

// Fills Stats and redraws. The cache is tried only on the first call, since FirstLoad is cleared
// before the attempt; "&Recalcular" therefore reads the documents again. A cached result leaves
// SaveReporte false, so leaving the window does not rewrite the file it came from.
void TqzEstadVentasForm::Calcular() {
  Timer->stop();
  // The first showing reads the user's last computation when there is one.
  if (FirstLoad) {
    FirstLoad = false;
    if (LoadSaveReporte()) {
      QueriesRun = 0;
      RadioTipoClick(Stats.Mode);
      return;
    }
  }
  SaveReporte = true;
  LabelCache->clear();
  TDateTime desde = 0;
  TDateTime hasta = 0;
  // 0 stands for an open end of the range, which is what BotonClick leaves behind when it clears
  // the dates for ticked periods.
  if (!FechaDesde->Date(desde)) desde = 0;
  if (!FechaHasta->Date(hasta)) hasta = 0;
  TSalesStatisticsRun run(modules_.SistemaFiles, Stats);
  // A key or a click while the documents are read asks whether to stop.
  TInterruptProbe probe(this);
  // Called back during the reading; returning true stops it. The probe is reset before the
  // question so that the key or click already noticed does not raise it again if the user answers
  // no. The callback holds the probe by reference, so both must stay in this scope while the run
  // is working.
  run.Cancelled = [this, &probe] {
    if (!probe.Interrupted()) return false;
    probe.Reset();
    return MessageDlg("Cancelar consulta. Confirme su seleeción ?", mtConfirmation, mbYes | mbNo) == mrYes;
  };
  run.LoadOperaciones(desde, hasta);
  std::vector<TNodoHistorico> ticked;
  // Row i of the list is Historicos[i], because BotonClick fills the list from that vector in
  // order; sorting or filtering the list alone would read the wrong periods.
  for (int i = 0; i < ListaHistoricos->count() && i < static_cast<int>(Historicos.size()); ++i)
    if (ListaHistoricos->item(i)->checkState() == Qt::Checked) ticked.push_back(Historicos[static_cast<std::size_t>(i)]);
  if (!ticked.empty()) run.QueryHistoricos(ticked, desde, hasta);
  // Sorting waits until the current period and the ticked ones have both been read, so the days
  // are ordered together before the display is positioned.
  Stats.Sort();
  QueriesRun = run.QueriesRun;
  RadioTipoClick(Stats.Mode);
}

// Switches the display mode without any query: it works on the days already in Stats. Calcular
// also ends here with the current mode, to show new data from its first position.
void TqzEstadVentasForm::RadioTipoClick(int mode) {
  const bool was_sorted = Stats.Mode == kModoOrdenado;
  Stats.Mode = mode;
  // The days are sorted again only on entering or leaving the by-amount mode; a change between two
  // other modes keeps the order they have.
  if (mode == kModoOrdenado || was_sorted) Stats.Sort();
  // The totals are emptied before the move to position 0 so that nothing added up for the former
  // mode remains.
  Stats.ArregloTotales = {};
  Stats.MoveDataActual(0, true);
  LabelTitulo->setVisible(mode != kModoConsolidado && !Stats.ListaOperaciones.empty());
  const bool pages = Stats.Pages() && !Stats.ListaOperaciones.empty();
  B_Siguiente->setEnabled(pages);
  B_Anterior->setEnabled(pages);
  PutTotales();
}

void TqzEstadVentasForm::PutTotales() {
  LabelTitulo->setText(Q(Stats.Title()));
  for (int n = 1; n <= 13; ++n) LVta[n]->setText(Q(Stats.ValueText(n)));
  const std::array<std::string, 4> percentages = Stats.Percentages();
  for (int p = 0; p < 4; ++p) Porcentajes[p]->setText(Q(percentages[static_cast<std::size_t>(p)]));
}

// The paging buttons need more than the flag: the mode must have pages and there must be days.
// Passing true in the consolidated view, for instance, may still leave them disabled.
void TqzEstadVentasForm::EnableButtons(bool enabled) {
  for (QPushButton* b : {B_Recalcular, B_Historico, B_Graficar}) b->setEnabled(enabled);
  const bool pages = enabled && Stats.Pages() && !Stats.ListaOperaciones.empty();
  B_Siguiente->setEnabled(pages);
  B_Anterior->setEnabled(pages);
}

void TqzEstadVentasForm::EjecutarGrafico() {
  // The list shows the captions in figure order, so its row plus 1 is the figure's number: row 0
  // is figure 1. With no selection currentRow is -1, which gives 0 and ends here.
  const int value = Operaciones->currentRow() + 1;
  if (value < 1 || Stats.ListaOperaciones.empty()) return;
  // checkedId is -1 when no radio is checked; that counts as 0, the year.
  const int span = std::max(0, Acumulado->checkedId());
  std::vector<TNodoGrafico> buckets = Stats.CrearPeriodos(span);
  Stats.GrabarMontos(buckets, value);
  TSelectGrafico select(this);
  select.setWindowTitle(windowTitle());
  select.LengthAbrevia = span == 0 ? 4 : span == 1 ? 10 : 12;
  std::array<std::string, 13> periods{};
  for (std::size_t b = 0; b < buckets.size() && b < 12; ++b) periods[b] = buckets[b].Titulo;
  std::vector<std::string> kinds;
  for (int i = 0; i < Operaciones->count(); ++i) kinds.push_back(S(Operaciones->item(i)->text()));
  select.EjeX = static_cast<int>(kinds.size());
  select.EjeY = 17;
  select.EjeZ = 3;
  // The chart's source is one flat block of 3 by 17 by EjeX values, zero where no bucket exists.
  // The value for z, j, x is at (z * 17 + j) * EjeX + x: with 13 kinds, z = 1, j = 2, x = 3 gives
  // 19 * 13 + 3 = 250 of 663.
  select.SourceGrafico.assign(static_cast<std::size_t>(3 * 17 * select.EjeX), 0);
  // Each bucket's amount is repeated for each kind and each z, so whichever series the chart picks
  // shows the chosen figure. At most 12 buckets are used.
  for (int z = 0; z < 3; ++z)
    for (std::size_t j = 0; j < buckets.size() && j < 12; ++j)
      for (int x = 0; x < select.EjeX; ++x)
        select.SourceGrafico[(static_cast<std::size_t>(z) * 17 + j) * static_cast<std::size_t>(select.EjeX) +
                             static_cast<std::size_t>(x)] = buckets[j].Monto.ToDouble();
  select.InitValoresPorDefecto(periods, kinds);
  TDateTime desde = 0;
  TDateTime hasta = 0;
  // A blank date field falls back to the range kept in Stats.
  select.Check2000->setText(Q(" Del " + DateToStr(FechaDesde->Date(desde) ? desde : Stats.FInitQuery) + " al " +
                              DateToStr(FechaHasta->Date(hasta) ? hasta : Stats.FFinQuery)));
  select.exec();
}

void TqzEstadVentasForm::BotonClick(int tag) {
  switch (tag) {
    case 0:
      Paginas->setCurrentWidget(TabVentas);
      Timer->start();
      break;
    case 1:
      // The periods are listed once and the rows built once, so the ticks survive later visits to
      // the page. With no closed period the user gets a message and the page does not change.
      if (Historicos.empty()) Historicos = ListPeriodos();
      if (Historicos.empty()) {
        UsersMessage(9);
        break;
      }
      if (ListaHistoricos->count() == 0)
        for (const TNodoHistorico& period : Historicos) {
          auto* item = new QListWidgetItem(
              Q(period.Name + " del " + DateToStr(period.FechaI) + " al " + DateToStr(period.FechaF)), ListaHistoricos);
          item->setCheckState(Qt::Unchecked);
        }
      EnableButtons(false);
      Paginas->setCurrentWidget(TabHistoricos);
      break;
    case 2:
      // The first press opens the chart page and a press on that page draws the chart, which is
      // why "Gráficar" is enabled again after EnableButtons(false).
      if (Paginas->currentWidget() != TabGraficos) {
        if (Operaciones->count() == 0)
          for (int n = 1; n <= (ActivarCompras ? 11 : 13); ++n) Operaciones->addItem(Q(SinPuntos(S(Titulos[n]->text()))));
        Operaciones->setCurrentRow(0);
        // The display modes count Año, Mes and Semana from 1 and the chart's radios from 0, so
        // mode 2, "Mes", checks button 1. Other modes leave the last choice.
        if (Stats.Mode >= kModoAnio && Stats.Mode <= kModoSemana) Acumulado->button(Stats.Mode - 1)->setChecked(true);
        EnableButtons(false);
        B_Graficar->setEnabled(true);
        Paginas->setCurrentWidget(TabGraficos);
      } else {
        EjecutarGrafico();
      }
      break;
    case 3:
      // Page Down and Page Up arrive here too, so testing the button makes the keys obey the same
      // limits as the mouse.
      if (B_Siguiente->isEnabled()) {
        Stats.Siguiente();
        PutTotales();
      }
      break;
    case 4:
      if (B_Anterior->isEnabled()) {
        Stats.Anterior();
        PutTotales();
      }
      break;
    case 10:
      // From another page this button only returns to the totals; a second press, on the totals
      // page, saves and closes. Returning does not compute: newly ticked periods count from the
      // next "&Recalcular".
      if (Paginas->currentWidget() != TabVentas) {
        Paginas->setCurrentWidget(TabVentas);
        EnableButtons(true);
        bool any = false;
        for (int i = 0; i < ListaHistoricos->count(); ++i) any = any || ListaHistoricos->item(i)->checkState() == Qt::Checked;
        // A ticked period is read whole: the range is left open.
        if (any) {
          FechaDesde->clear();
          FechaHasta->clear();
        }
      } else {
        if (SaveReporte) GrabarReporte();
        close();
      }
      break;
    default: break;
  }
}

void TqzEstadVentasForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_PageDown) {
    BotonClick(3);
    return;
  }
  if (event->key() == Qt::Key_PageUp) {
    BotonClick(4);
    return;
  }
  TEForm::keyPressEvent(event);
}

// The factory keeps a reference to the modules, so they must outlive the registration.
void RegisterEstadVentasForm(TKelvoDataModules& modules) {
  TWindowClass window;
  window.Subsystem = 16;
  window.Create = [&modules](const TWindowRequest& request) -> QDialog* {
    return new TqzEstadVentasForm(modules, request.Owner);
  };
  RegisterWindowClass("TqzEstadVentasForm", window);
}
