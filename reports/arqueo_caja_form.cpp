/*
 * Shows a till's cash count in a tabbed window and prints it, through the station's fiscal printer
 * or as a paged report. count_ holds the figures: LoadArqeo or ShowHistorico reads a shift file
 * into it, a chosen cut or a consolidation decides what it shows, and Fill redraws the lists and
 * labels from it. The first show event starts a timer that ends in LoadArqeo, so the currencies
 * must be set before then. Replacing count_ drops whatever was loaded, so a load and a Fill have
 * to follow before the screen agrees with it again. Menu entries, the exit button and the popup
 * reach their work through the numbers handled in Command.
 */
#include "reports/arqueo_caja_form.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <map>

#include "core/data/data_modules.h"
#include "core/data/sistema_open.h"
#include "core/kelvo_library.h"
#include "core/menu_tables.h"
#include "core/pascal_format.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/window_factory.h"
#include "fiscal/printer_fiscal.h"
#include "fiscal/qz_printer_fiscal.h"
#include "fiscal/station_record.h"
#include "printing/windows/select_printer.h"
#include "printing/report/printer_catalogue.h"
#include "printing/report/text_measurer.h"
#include "reports/cierre_caja_report.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string Trimmed(const std::string& text) { return TrimI(text, false, '\0'); }

// The values are tab indexes, so they must keep the order of the addTab calls in the constructor.
enum TPagina { kResumen = 0, kDetalle, kManejo, kHistorico };
// Row captions of the totals grid. The first five match the rows of ArrayCorte, and the sixth is
// the total that Fill asks for separately.
const char* const kFilas[6] = {"Apertura", "Entradas", "Salidas", "Movimientos", "Cambio (Vuelto)", "Totales "};

// Builds a flat list whose headers and widths come from the same pairs, so a column cannot get a
// caption without a width. The parent owns the list.
QTreeWidget* List(QWidget* parent, const char* name, std::initializer_list<std::pair<const char*, int>> columns) {
  auto* list = new QTreeWidget(parent);
  list->setObjectName(name);
  list->setRootIsDecorated(false);
  QStringList headers;
  for (const auto& column : columns) headers << QString::fromUtf8(column.first);
  list->setHeaderLabels(headers);
  int i = 0;
  for (const auto& column : columns) list->header()->resizeSection(i++, column.second);
  return list;
}

// A disabled list holds a placeholder until its first line.
void Placeholder(QTreeWidget* list) {
  list->clear();
  new QTreeWidgetItem(list, QStringList{QString()});
  list->setEnabled(false);
}

// Adds a line, first dropping the placeholder if the list is still disabled. The enabled flag is
// thus what tells real lines from the placeholder, and HasLines relies on it. `right` names the
// columns to align to the right.
QTreeWidgetItem* AddRow(QTreeWidget* list, const QStringList& texts, std::initializer_list<int> right = {}) {
  if (!list->isEnabled()) {
    list->clear();
    list->setEnabled(true);
  }
  auto* item = new QTreeWidgetItem(list, texts);
  for (int column : right) item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
  return item;
}

// Counting items is not enough, because a placeholder is an item too; the list must also be
// enabled.
bool HasLines(const QTreeWidget* list) { return list->isEnabled() && list->topLevelItemCount() > 0; }

// The station's fiscal printer as a non-fiscal document.
class TFiscalDocument : public INonFiscalDocument {
 public:
  // Takes ownership of the printer, which lives as long as the document. The wrapper turns the
  // printer's false results in Abrir and Texto into exceptions, so a ticket stops at the first
  // line that fails.
  explicit TFiscalDocument(std::unique_ptr<TqzPrinterFiscal> printer) : printer_(std::move(printer)) {}
  void Abrir() override {
    if (!printer_->AbrirDocumentoNoFiscal()) throw std::runtime_error(printer_->DisplayMsgError());
  }
  void Texto(int comando, const std::string& texto, int valor) override {
    // An empty line is not sent (nothing to print), which is no failure.
    if (!printer_->ImprimirTextoNoFiscal(comando, texto, valor) && !texto.empty()) {
      throw std::runtime_error(printer_->DisplayMsgError());
    }
  }
  void Cerrar() override { printer_->CerrarDocumentoNoFiscal(); }

 private:
  std::unique_ptr<TqzPrinterFiscal> printer_;
};

// Returns the opened station printer, or null after telling the user why. Null is not an error for
// OkOutToPrinter: it means the paged report takes over.
std::unique_ptr<INonFiscalDocument> OpenStationPrinter() {
  try {
    auto printer = std::make_unique<TqzPrinterFiscal>();
    if (printer->OkDataFiscal()) return std::make_unique<TFiscalDocument>(std::move(printer));
    MessageDlg("No es posible abrir la impresora fiscal de la estación: " + printer->DisplayMsgError() +
                   " Se imprime el reporte.",
               mtWarning, mbOK);
  } catch (const std::exception& e) {
    MessageDlg(std::string("No es posible abrir la impresora fiscal de la estación: ") + e.what() +
                   " Se imprime el reporte.",
               mtWarning, mbOK);
  }
  return nullptr;
}

}  // namespace

TqzNewArqueoDeCajaForm::TqzNewArqueoDeCajaForm(TCashCountContext context, QWidget* parent)
    : TEForm(parent), context_(std::move(context)) {
  setObjectName("qzNewArqueoDeCajaForm");
  setWindowTitle("Arqueo de Caja");
  count_ = std::make_unique<TCashCount>(context_);
  auto* layout = new QVBoxLayout(this);
  auto* bar = new QMenuBar(this);
  layout->setMenuBar(bar);
  QMenu* reimprimir = bar->addMenu("&Reimprimir");
  // Makes a menu entry that runs Command with its tag, so that tag must have a case there. The
  // entries added without this helper are connected by hand where they have an action.
  auto entry = [this, reimprimir](const char* caption, int tag) {
    QAction* action = reimprimir->addAction(QString::fromUtf8(caption));
    connect(action, &QAction::triggered, this, [this, tag] { Command(tag); });
    return action;
  };
  Menu_ReimprimirX = entry("R&eimprimir Corte X", 10);
  Menu_SeparadorZ = reimprimir->addSeparator();
  Menu_SeparadorZ->setVisible(false);
  Menu_ActivarZ = reimprimir->addAction("&Activar Z anterior");
  Menu_ActivarZ->setVisible(false);
  Menu_ReimprimirZ = entry("Re&imprimir Corte Z", 15);
  Menu_ReimprimirZ->setVisible(false);
  Menu_ReimprimirZ->setEnabled(false);
  reimprimir->addSeparator();
  Menu_ActivarHistorico = entry("Activar &Historico", 50);
  reimprimir->addSeparator();
  Menu_Salir = reimprimir->addAction("&Salir");
  connect(Menu_Salir, &QAction::triggered, this, [this] { CloseWindow(); });

  LabelConsolidado = new QLabel("CONSOLIDADO CAJA", this);
  LabelConsolidado->setObjectName("LabelConsolidado");
  LabelConsolidado->hide();
  layout->addWidget(LabelConsolidado);
  Paginas = new QTabWidget(this);
  layout->addWidget(Paginas);

  auto* resumen = new QWidget(Paginas);
  auto* resumen_layout = new QVBoxLayout(resumen);
  ListaCortes = List(resumen, "ListaCortes", {{"No.", 50}, {"Descripción", 400}, {"Estatus", 100}});
  ListaResumen = List(resumen, "ListaResumen", {{"Titulo", 248}, {"Descripción", 302}});
  resumen_layout->addWidget(ListaCortes, 1);
  resumen_layout->addWidget(ListaResumen, 2);
  Paginas->addTab(resumen, "Resumen de Ventas");
  ListaCortes->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* popup = new QMenu(ListaCortes);
  Menu_Consolidar = popup->addAction("Consolidar Cortes");
  connect(Menu_Consolidar, &QAction::triggered, this, [this] { Command(55); });
  connect(ListaCortes, &QWidget::customContextMenuRequested, this, [this, popup](const QPoint& at) {
    // Whether consolidation is possible depends on the cuts loaded at that moment, so it is asked
    // each time the popup opens.
    Menu_Consolidar->setEnabled(count_->CanConsolidate());
    popup->popup(ListaCortes->viewport()->mapToGlobal(at));
  });
  connect(ListaCortes, &QTreeWidget::itemActivated, this,
          [this](QTreeWidgetItem* item) { ShowCorte(ListaCortes->indexOfTopLevelItem(item)); });

  auto* detalle = new QWidget(Paginas);
  auto* detalle_layout = new QVBoxLayout(detalle);
  ListaFormaPagos = List(detalle, "ListaFormaPagos",
                         {{"Descripción", 150}, {"Moneda", 100}, {"Monto Caja", 100}, {"Monto Cierre", 100},
                          {"Diferencia", 100}});
  detalle_layout->addWidget(ListaFormaPagos, 1);
  LabelTotalesCorte = new QLabel("Totales Corte - X", detalle);
  detalle_layout->addWidget(LabelTotalesCorte);
  auto* grid = new QGridLayout();
  for (int r = 0; r < 6; ++r) grid->addWidget(new QLabel(QString::fromUtf8(kFilas[r]), detalle), r + 1, 0);
  const char* const prefixes[3] = {"LabelBolivares", "LabelDolares", "LabelPesos"};
  for (int c = 0; c < 3; ++c) {
    // Only the local currency has a fixed heading. The other two stay blank until showEvent takes
    // their names from the context.
    LabelMonedas[c] = new QLabel(c == 0 ? "Bolívares" : "", detalle);
    grid->addWidget(LabelMonedas[c], 0, c + 1, Qt::AlignRight);
    for (int r = 0; r < 6; ++r) {
      LabelTotales[c][r] = new QLabel(detalle);
      // Object names count rows from 1: the second currency's total, row index 5, is
      // LabelDolares6.
      LabelTotales[c][r]->setObjectName(QString::fromLatin1(prefixes[c]) + QString::number(r + 1));
      LabelTotales[c][r]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      grid->addWidget(LabelTotales[c][r], r + 1, c + 1);
    }
  }
  detalle_layout->addLayout(grid);
  Paginas->addTab(detalle, "Detalle");

  auto* manejo = new QWidget(Paginas);
  auto* manejo_layout = new QVBoxLayout(manejo);
  ListaManejo = List(manejo, "ListaManejo", {{"Tipo", 75}, {"Descripción", 150}, {"Moneda", 100}, {"Monto", 125}});
  manejo_layout->addWidget(ListaManejo, 1);
  for (int c = 0; c < 3; ++c) {
    LabelTotalManejo[c] = new QLabel(manejo);
    LabelTotalManejo[c]->setObjectName("LabelTotalManejo" + QString::number(c));
    LabelTotalManejo[c]->hide();
    manejo_layout->addWidget(LabelTotalManejo[c]);
  }
  Paginas->addTab(manejo, "Manejo Caja");

  auto* historico = new QWidget(Paginas);
  auto* historico_layout = new QVBoxLayout(historico);
  ListaHistorico = List(historico, "ListaHistorico", {{"Descripcion", 500}});
  historico_layout->addWidget(ListaHistorico);
  connect(ListaHistorico, &QTreeWidget::itemActivated, this,
          [this](QTreeWidgetItem* item) { ShowHistorico(ListaHistorico->indexOfTopLevelItem(item)); });
  Paginas->addTab(historico, "Histórico");

  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  B_Salir = new QPushButton("Salir", this);
  connect(B_Salir, &QPushButton::clicked, this, [this] { Command(0); });
  buttons->addWidget(B_Salir);
  layout->addLayout(buttons);
  meter_ = new QProgressBar(this);
  meter_->hide();
  layout->addWidget(meter_);

  // The four lists start with placeholders, so HasLines is false for them until Fill adds lines.
  for (QTreeWidget* list : {ListaCortes, ListaResumen, ListaFormaPagos, ListaManejo}) Placeholder(list);
  TimerLoad = new QTimer(this);
  TimerLoad->setSingleShot(true);
  TimerLoad->setInterval(500);
  connect(TimerLoad, &QTimer::timeout, this, &TqzNewArqueoDeCajaForm::LoadArqeo);
  resize(640, 520);
}

TqzNewArqueoDeCajaForm::~TqzNewArqueoDeCajaForm() = default;

// Flattens the currencies to code, name and symbol in turn, the layout that SetParamMoneda reads
// back.
QStringList TqzNewArqueoDeCajaForm::ParamMoneda() const {
  QStringList values;
  for (const TParamMoneda& m : context_.ParamMoneda) values << Q(m.Code) << Q(m.Name) << Q(m.Symbol);
  return values;
}

// Takes up to two currencies as six strings in a row; the second starts at index 3. Strings that
// are not given become empty, so a list of three fills the first currency and blanks the second,
// whose column showEvent then hides.
void TqzNewArqueoDeCajaForm::SetParamMoneda(const QStringList& values) {
  for (int i = 0; i < 2; ++i) {
    auto at = [&values](int n) { return n < values.size() ? values[n].toStdString() : std::string(); };
    context_.ParamMoneda[i] = {at(i * 3), at(i * 3 + 1), at(i * 3 + 2)};
  }
  // count_ was built from the old context, so it is built anew to see the new currencies. Anything
  // it had loaded is lost, which is why this belongs before the window is shown.
  count_ = std::make_unique<TCashCount>(context_);
}

bool TqzNewArqueoDeCajaForm::HideHistorico() const { return hide_historico_; }

void TqzNewArqueoDeCajaForm::SetHideHistorico(bool hide) {
  hide_historico_ = hide;
  Menu_ActivarHistorico->setVisible(!hide);
}

// Formats an amount with the company's number of decimals. With 2, the format is "%18.2N"; the
// padding up to 18 characters is then trimmed off, as the list columns do their own aligning.
std::string TqzNewArqueoDeCajaForm::Monto(Currency value) const {
  return Trimmed(Format("%18." + std::to_string(context_.DecimalAllowMto) + "N", {value}));
}

void TqzNewArqueoDeCajaForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  // A window can be shown more than once. Without this guard each showing would rebuild count_ and
  // load the file again, losing the cut on screen.
  if (shown_) return;
  shown_ = true;
  Paginas->setTabVisible(kHistorico, false);
  for (int c = 1; c < 3; ++c) {
    // Grid column 0 is the local currency, so column c takes entry c - 1 of ParamMoneda. A code
    // that is empty or "0" means no such currency, and its heading and six totals are hidden.
    const bool none = context_.ParamMoneda[c - 1].Code == "0" || context_.ParamMoneda[c - 1].Code.empty();
    LabelMonedas[c]->setText(Q(context_.ParamMoneda[c - 1].Name));
    LabelMonedas[c]->setVisible(!none);
    for (QLabel* label : LabelTotales[c]) label->setVisible(!none);
  }
  // SetNoEstacion may come after the window was made.
  count_ = std::make_unique<TCashCount>(context_);
  // The load runs later from the event loop, so a message box it raises does not open inside
  // showEvent.
  TimerLoad->start();
}

void TqzNewArqueoDeCajaForm::Failed(const std::exception& error) {
  MessageDlg(std::string("No es posible mostrar el arqueo: ") + error.what(), mtError, mbOK);
}

// Loads the current shift into count_ and redraws. The file is the station's .CFG, named after the
// machine, unless an external file name was given. A missing file is not an error: the window is
// filled from a count with nothing loaded.
void TqzNewArqueoDeCajaForm::LoadArqeo() {
  const std::string machine = TqzPrinterFiscal::GetNombreMaquina();
  const std::string cfg = TShiftFile::ShiftFileName(PrefixPath, machine, ".CFG");
  const std::string name = ExternalFileName_.isEmpty() ? cfg : ExternalFileName_.toStdString();
  const std::string bak = TShiftFile::ShiftFileName(PrefixPath, machine, ".BAK");
  ExisteArchivoCargo = false;
  if (FileExists(name)) {
    ActualNameFile = name;
    ExisteArchivoCargo = true;
    setWindowTitle("Arqueo de Caja");
    TShiftContents contents = TShiftFile::ReadFile(name);
    if (!contents.Warning.empty()) MessageDlg(contents.Warning, mtWarning, mbOK);
    try {
      count_->Load(std::move(contents));
    } catch (const std::exception& e) {
      Failed(e);
    }
  }
  // The previous Z is there but cannot be shown yet: its entry stays
  // hidden, as it has no action.
  Menu_SeparadorZ->setVisible(FileExists(bak));
  Menu_ActivarZ->setEnabled(ExisteArchivoCargo);
  Fill();
  if (HasLines(ListaCortes)) {
    ListaCortes->setFocus();
    // Selects the last cut in the list: with three cuts, index 2. The reprint of an X cut needs a
    // current item, so this also makes that command usable without a click.
    ListaCortes->setCurrentItem(ListaCortes->topLevelItem(ListaCortes->topLevelItemCount() - 1));
  }
}

void TqzNewArqueoDeCajaForm::Clear() {
  for (QTreeWidget* list : {ListaCortes, ListaResumen, ListaFormaPagos, ListaManejo}) Placeholder(list);
}

// Redraws everything from count_ and ends on the summary tab. It deletes all the list items, so an
// item pointer or selection taken before the call is no longer valid and callers select again
// afterwards.
void TqzNewArqueoDeCajaForm::Fill() {
  const TCashCount& count = *count_;
  Placeholder(ListaCortes);
  int position = 0;
  for (const TNodoListaArqueo& cut : count.Cortes()) {
    // The number is padded with zeros to three digits: the first cut reads "001".
    AddRow(ListaCortes, {Q(Format("%3.3d", {++position})), Q(cut.Descripcion), cut.Status ? "Cerrado" : "Activo"});
  }
  Placeholder(ListaResumen);
  Placeholder(ListaFormaPagos);
  Placeholder(ListaManejo);
  // With no cut shown, the three lists below keep their placeholders, and HacerTabvisible then
  // hides the detail and cash handling tabs. The total labels keep their old text behind the
  // hidden tabs.
  if (count.Shown()) {
    for (const TNodoListaArqueo& line : count.Resumen()) AddRow(ListaResumen, {Q(line.Titulo), Q(line.Descripcion)});
    for (const TNodoListaArqueo& line : count.FormaPagos()) {
      // The first character of Descripcion is the currency's digit: '0' gives 0, the local
      // currency, '1' and '2' the two others, and a higher digit has no name to show.
      const int c = line.Descripcion[0] - '0';
      const std::string moneda = c == 0 ? context_.MonedaLocal : (c <= 2 ? count.GetMoneda(c, 2) : "NO DISPONIBLE");
      QStringList texts{Q(line.Titulo), Q(moneda), Q(Monto(line.Valor))};
      // Only lines with Status set have a closing amount to compare. With 100.00 in the till and
      // 80.00 at closing, the difference column shows 20.00; other lines leave both columns blank.
      if (line.Status) texts << Q(Monto(line.ValorCierre)) << Q(Monto(line.Valor - line.ValorCierre));
      AddRow(ListaFormaPagos, texts, {2, 3, 4});
    }
    for (const TNodoListaArqueo& line : count.Manejo()) {
      AddRow(ListaManejo,
             {line.Status ? "Entrada" : "Salida", Q(line.Titulo), Q(count.GetMoneda(line.Descripcion[0] - '0', 2)),
              Q(Monto(line.Valor))},
             {3});
    }
    for (int c = 0; c < 3; ++c) {
      // The five stored rows come from ArrayCorte; the sixth label is filled from Total, not from
      // a stored row.
      for (int r = 0; r < 5; ++r) LabelTotales[c][r]->setText(Q(count.FormatMonto(count.ArrayCorte()[c][r])));
      LabelTotales[c][5]->setText(Q(count.FormatMonto(count.Total(c))));
      LabelTotalManejo[c]->setText(Q(count.TotalManejoText(c)));
      LabelTotalManejo[c]->setVisible(count.TotalManejo(c) != Currency());
    }
  }
  LabelConsolidado->setVisible(count.Consolidando());
  Menu_ReimprimirX->setEnabled(!count.Consolidando() && HasLines(ListaCortes));
  // HistoricoActivado is read here, so it must be set or cleared before Fill runs, as
  // ShowHistorico and Command 50 do.
  Menu_ReimprimirZ->setEnabled(count.Consolidando() || HistoricoActivado);
  HacerTabvisible();
}

// Hides the tabs whose lists have no real lines. It must run after the lists are filled, since it
// judges them by HasLines.
void TqzNewArqueoDeCajaForm::HacerTabvisible() {
  Paginas->setTabVisible(kDetalle, HasLines(ListaFormaPagos));
  Paginas->setTabVisible(kManejo, HasLines(ListaManejo));
  if (!count_->Consolidando()) Menu_ReimprimirX->setEnabled(HasLines(ListaCortes));
  Paginas->setCurrentIndex(kResumen);
}

// Shows the cut at `index`, the row's position in ListaCortes. The placeholder row can be
// activated as index 0 in principle, so HasLines is checked as well. If the cut cannot be shown,
// the screen is left as it was.
void TqzNewArqueoDeCajaForm::ShowCorte(int index) {
  if (index < 0 || !HasLines(ListaCortes)) return;
  try {
    count_->ShowCut(static_cast<std::size_t>(index));
  } catch (const std::exception& e) {
    Failed(e);
    return;
  }
  Fill();
  // Fill rebuilt the list and with it lost the selection, so the row is selected again by its
  // index.
  ListaCortes->setCurrentItem(ListaCortes->topLevelItem(index));
}

// Runs a menu or button action by its tag; an unknown tag does nothing.
void TqzNewArqueoDeCajaForm::Command(int tag) {
  switch (tag) {
    case 0:
      // The exit button first leads back to the summary and closes the window only from there. The
      // menu's exit entry closes it at once.
      if (Paginas->currentIndex() != kResumen) {
        Paginas->setCurrentIndex(kResumen);
      } else {
        CloseWindow();
      }
      break;
    case 10:
      if (HasLines(ListaCortes) && ListaCortes->currentItem() != nullptr && count_->Shown()) PrintZeta(RegEstacion.AllowChangePrinter, true);
      break;
    case 15:
      if (count_->Shown()) PrintZeta(RegEstacion.AllowChangePrinter, false);
      break;
    case 50:
      // Works as a switch: with a past shift on screen it returns to the current one, otherwise it
      // opens the history list. The flag turns on only when a shift is picked, so asking again
      // before picking just shows the list again.
      if (HistoricoActivado) {
        HistoricoActivado = false;
        Paginas->setTabVisible(kHistorico, !historico_.empty());
        Menu_ActivarHistorico->setText("Activar &Historico");
        setWindowTitle("Arqueo de Caja");
        Menu_ReimprimirZ->setVisible(false);
        Menu_ActivarZ->setText("&Activar Z anterior");
        LabelTotalesCorte->setText("Totales Corte - X");
        // A fresh count keeps the past shift's cuts from staying on screen if the current shift's
        // file does not exist.
        count_ = std::make_unique<TCashCount>(context_);
        Clear();
        for (QTreeWidget* list : {ListaCortes, ListaResumen, ListaFormaPagos, ListaManejo}) {
          list->clear();
          list->setEnabled(true);
        }
        Paginas->setTabVisible(kDetalle, false);
        Paginas->setTabVisible(kManejo, false);
        LoadArqeo();
      } else {
        LoadHistorico(true);
      }
      break;
    case 55:
      // Checked again here because the popup's enabled state only reflects the moment it was
      // opened.
      if (!count_->CanConsolidate()) break;
      try {
        count_->Consolidate();
      } catch (const std::exception& e) {
        Failed(e);
        break;
      }
      Fill();
      break;
    default: break;
  }
}

// Reads the history list once per window and shows its tab; later calls use the kept list. `asked`
// decides only whether an empty history is reported to the user. With no shifts, both the tab and
// the menu entry are hidden.
void TqzNewArqueoDeCajaForm::LoadHistorico(bool asked) {
  if (!historico_loaded_) {
    historico_loaded_ = true;
    historico_ = ListHistoryShifts();
    ListaHistorico->clear();
    meter_->setVisible(!historico_.empty());
    int percent = 0;
    for (const THistoryShift& shift : historico_) {
      new QTreeWidgetItem(ListaHistorico, QStringList{Q(shift.Text(FormatSettings().DateSeparator))});
      // The bar shows activity, not the share done: it goes up by 5 per shift to 95 and then
      // starts again at 0, so the number of shifts does not matter.
      percent = percent + 5 >= 100 ? 0 : percent + 5;
      meter_->setValue(percent);
    }
    meter_->hide();
  }
  if (!historico_.empty()) {
    Paginas->setTabVisible(kHistorico, true);
    Paginas->setCurrentIndex(kHistorico);
    return;
  }
  if (asked) UsersMessage(9);  // "Archivo sin información."
  Paginas->setTabVisible(kHistorico, false);
  Menu_ActivarHistorico->setVisible(false);
}

// Loads a past shift in place of the current one. `index` is a row of ListaHistorico, whose rows
// were added in the order of historico_, so the two must not be sorted apart.
void TqzNewArqueoDeCajaForm::ShowHistorico(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= historico_.size()) return;
  const THistoryShift& shift = historico_[static_cast<std::size_t>(index)];
  const std::string file = "QZHistoria\\" + shift.FileName;
  TShiftContents contents = TShiftFile::ReadFile(file);
  if (!contents.Warning.empty()) MessageDlg(contents.Warning, mtWarning, mbOK);
  HistoricoActivado = true;
  ActualNameFile = file;
  count_ = std::make_unique<TCashCount>(context_);
  try {
    count_->Load(std::move(contents));
    // The first cut is shown straight away, so Fill has figures to draw without the user picking a
    // row.
    if (!count_->Cortes().empty()) count_->ShowCut(0);
  } catch (const std::exception& e) {
    Failed(e);
  }
  Menu_ActivarHistorico->setText("Desactivar Histórico ");
  setWindowTitle(Q("Arqueo Historico al " + shift.Text(FormatSettings().DateSeparator).substr(0, 10)));
  Menu_ActivarZ->setText("Activar Z actual");
  LabelTotalesCorte->setText("Totales Corte - Z");
  Menu_ReimprimirZ->setVisible(true);
  Fill();
  if (HasLines(ListaCortes)) ListaCortes->setCurrentItem(ListaCortes->topLevelItem(0));
  Paginas->setTabVisible(kHistorico, false);
}

// Tells PrintZeta whether the paged report is still to be printed. True means there is no fiscal
// printer or it could not be opened; false means the fiscal printer was given the count, whether
// it finished or failed. A failure halfway therefore does not also bring out the report.
bool TqzNewArqueoDeCajaForm::OkOutToPrinter() {
  if (RegEstacion.ModeloImpresoraFiscal == 0) return true;
  // A FiscalDocument function, when set, supplies the document instead of the station's own
  // printer.
  std::unique_ptr<INonFiscalDocument> printer = FiscalDocument ? FiscalDocument() : OpenStationPrinter();
  if (!printer) return true;  // said why; the report is printed instead
  const auto lines = TCashCountTicket::Lines(*count_, TPrinter_Fiscal::GetComandoDocumentoNoFiscal(0));
  // The window is disabled while the ticket prints, so no second command can start or change
  // count_ meanwhile. Both the failure path and the normal path must enable it again.
  setEnabled(false);
  try {
    TCashCountTicket::Print(*printer, lines);
  } catch (const std::exception& e) {
    setEnabled(true);
    MessageDlg(std::string("La impresora fiscal no completó el arqueo: ") + e.what(), mtError, mbOK);
    return false;
  }
  setEnabled(true);
  return false;
}

// Prints the shown count, on the fiscal printer if there is one, else as a report. `x_cut` keeps
// the detail in the report and names the job an X cut; a Z leaves the detail out. `ask_printer`
// matters only for the report.
void TqzNewArqueoDeCajaForm::PrintZeta(bool ask_printer, bool x_cut) {
  if (!OkOutToPrinter()) return;
  try {
    // The report is built on the measurer, so the measurer is declared first and destroyed after
    // it.
    FontTextMeasurer measurer;
    TKelvoReporteNewCierreForm report(*count_, measurer);
    report.OmitirDetalle = !x_cut;
    report.SinMargenes = RegEstacion.ActivarReporte80;
    report.StringFont = RegEstacion.StringFont;
    report.SizeFuentesX = RegEstacion.SizeFuentesX;
    const PreparedPages pages = report.Prepare();
    QString printer;
    if (ask_printer) {
      TSelectPrinter dialog(TPrinterCatalogue::Shared(), this);
      // Cancelling the dialog gives up the printing without a message.
      if (dialog.exec() != mrOk) return;
    }
    // A PrintSink, when set, receives the prepared pages and nothing is sent to the printer.
    if (PrintSink) {
      PrintSink(pages, printer);
    } else {
      TPrinterCatalogue::Shared().PrintPages(pages, printer, x_cut ? "Corte de Caja (X)" : "Cierre de Caja (Z)", 1);
    }
  } catch (const std::exception& e) {
    MessageDlg(std::string("No es posible imprimir el arqueo: ") + e.what(), mtError, mbOK);
  }
}

// Gathers what a cash count needs from the settings, the station record and the company's tables.
// If a table cannot be read, the user is warned and the context is returned with what was filled
// so far, so the window still opens.
TCashCountContext CashCountCompanyContext(TKelvoDataModules& modules) {
  const TKelvoSettings& s = Settings();
  TCashCountContext context;
  context.MonedaLocal = s.MonedaLocal;
  context.SimboloMonedaLocal = s.SimboloMonedaLocal;
  context.NameFleteVenta = s.NameFleteVenta;
  context.DecimalAllowMto = s.DecimalAllowMto;
  context.TituloApartados = MenuCaption("Menu_Apartados");
  while (!context.TituloApartados.empty() && context.TituloApartados.back() == ' ') context.TituloApartados.pop_back();
  // Trailing spaces were removed first, so a caption "Apartados  " becomes "Apartados :".
  context.TituloApartados += " :";
  context.SerialPrinterFiscal = RegEstacion.SerialPrinterFiscal;
  // The station's entries 1 and 2 go to positions 0 and 1 here.
  context.NoMonetaria = {RegEstacion.No_Monetaria[1], RegEstacion.No_Monetaria[2]};
  try {
    std::array<std::string, 2> codes;
    {
      TSistemaOpen open(modules.SistemaFiles);
      nuxtor::TNUXTORTable& sistema = open.Table();
      if (sistema.Active()) {
        sistema.First();
        if (!sistema.Eof()) {
          const char* const fields[2] = {"UTILIZA_FACTOR", "UTILIZA_FACTOR2"};
          for (int i = 0; i < 2; ++i) {
            // A field the table does not have leaves its code empty, and the currency lookup below
            // skips empty codes.
            if (nuxtor::TField* field = sistema.FindField(fields[i])) codes[i] = Trimmed(field->AsString());
          }
        }
      }
    }
    nuxtor::TNUXTORTable monedas;
    modules.SistemaFiles.Openfiles(monedas, "Smoneda" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                   &modules.SistemaFiles.qzDataBaseI, true);
    for (int i = 0; i < 2; ++i) {
      // A currency not found is skipped without moving the other: if only the second is found, it
      // still goes to entry 1 and entry 0 stays blank. The grid columns depend on these positions.
      if (codes[i].empty() || !monedas.Active() || !monedas.FindKey({nuxtor::Variant(codes[i])})) continue;
      context.ParamMoneda[i] = {codes[i], Trimmed(monedas.FieldByName("FM_DESCRIPCION")->AsString()),
                                Trimmed(monedas.FieldByName("FM_SIMBOLO")->AsString())};
    }
    monedas.Close();
    // The payment forms are few: read once for the window's life.
    auto formas = std::make_shared<std::map<std::string, TFormaPagoInfo>>();
    nuxtor::TNUXTORTable table;
    modules.SistemaFiles.Openfiles(table, "SFormasPago" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                   &modules.SistemaFiles.qzDataBaseI, true);
    // Codes are trimmed before they become keys, and the lookup trims its argument too, so padding
    // does not matter. If a code appears twice, the later record replaces the earlier one.
    for (table.First(); table.Active() && !table.Eof(); table.Next()) {
      (*formas)[Trimmed(table.FieldByName("PG_CODE")->AsString())] = {
          table.FieldByName("PG_DESCRIPCION")->AsString(), table.FieldByName("PG_ORIGENPAGO")->AsInteger(),
          Trimmed(table.FieldByName("PG_MONEDA")->AsString())};
    }
    table.Close();
    // The function holds a share of the map, so it goes on working after this function returns and
    // the table is closed. It is set last: if a read above fails, FormaPago stays unset. An
    // unknown code gives nullopt.
    context.FormaPago = [formas](const std::string& code) -> std::optional<TFormaPagoInfo> {
      const auto found = formas->find(Trimmed(code));
      if (found == formas->end()) return std::nullopt;
      return found->second;
    };
  } catch (const std::exception& e) {
    MessageDlg(std::string("No es posible leer las monedas y formas de pago de la empresa: ") + e.what(), mtWarning,
               mbOK);
  }
  return context;
}

// Registers how to create the window by its class name. The creator keeps a reference to
// `modules`, which must outlive the registration, and reads the company context anew for each
// window, so changed currencies or payment forms appear the next time it is opened.
void RegisterArqueoDeCajaForm(TKelvoDataModules& modules) {
  TWindowClass window;
  window.Subsystem = 18;
  window.Create = [&modules](const TWindowRequest& request) -> QDialog* {
    auto* form = new TqzNewArqueoDeCajaForm(CashCountCompanyContext(modules), request.Owner);
    return form;
  };
  RegisterWindowClass("TqzNewArqueoDeCajaForm", std::move(window));
}
