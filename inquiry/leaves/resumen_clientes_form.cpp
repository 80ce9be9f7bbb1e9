/*
 * Shows a customer's returned cheques in a dialog of three stacked pages: the cheque list, the
 * customer's summary and the balances of all customers. The constructor builds the pages empty;
 * the first showEvent starts a timer whose tag picks the reading, and the buttons change page and
 * start the balance readings through that same timer. cheques_ does the table work and must exist,
 * through TieneChequesDevueltos, before the list or the summary can be filled. items_ mirrors the
 * rows of the list and has to change together with them.
 */
#include "inquiry/leaves/resumen_clientes_form.h"

#include <filesystem>

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/data/data_modules.h"
#include "core/pascal_format.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/shell/window_factory.h"
#include "core/system_messages.h"
#include "core/widgets/interrupt_probe.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string Trim(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

const char* const kPaginas[3] = {"Cheques Devueltos", "Resumen", "Consolidado"};

}  // namespace

TqzResumenClientesForm::TqzResumenClientesForm(TKelvoDataModules& modules, QWidget* parent)
    : TEForm(parent), modules_(modules) {
  setObjectName("qzResumenClientesForm");
  auto* layout = new QVBoxLayout(this);
  Paginas = new QStackedWidget(this);
  layout->addWidget(Paginas);

  auto* list_page = new QWidget(Paginas);
  auto* list_layout = new QVBoxLayout(list_page);
  ListaCheques = new QTreeWidget(list_page);
  ListaCheques->setObjectName("ListaCheques");
  ListaCheques->setRootIsDecorated(false);
  ListaCheques->setSelectionMode(QAbstractItemView::MultiSelection);
  ListaCheques->setHeaderLabels({"Fecha", "Documento", "Monto", "Reposición", "Días", "Detalle"});
  const int widths[6] = {75, 75, 100, 75, 50, 250};
  for (int i = 0; i < 6; ++i) ListaCheques->header()->resizeSection(i, widths[i]);
  ListaCheques->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* menu = new QMenu(ListaCheques);
  const struct {
    const char* text;
    int tag;
  } entries[] = {{"Marcar Todas", 1}, {"Desmarcar Todas", 0}, {"Invertir Selección", 2}, {"Marcar los repuestos", 3}};
  for (const auto& entry : entries) {
    const int tag = entry.tag;
    menu->addAction(QString::fromUtf8(entry.text), this, [this, tag] { Seleccion(tag); });
  }
  connect(ListaCheques, &QWidget::customContextMenuRequested, this,
          [this, menu](const QPoint& at) { menu->popup(ListaCheques->viewport()->mapToGlobal(at)); });
  // A click toggles a row under MultiSelection, so this also fires when the last selected row is
  // released; BorrarItems checks the selection again.
  connect(ListaCheques, &QTreeWidget::itemClicked, this, [this] { B_Borrar->setEnabled(AllowDelete); });
  list_layout->addWidget(ListaCheques);
  LabelRegistros = new QLabel(list_page);
  LabelMonto = new QLabel(list_page);
  list_layout->addWidget(LabelRegistros);
  list_layout->addWidget(LabelMonto);
  Paginas->addWidget(list_page);

  // Adds one page of three balance rows and hands back its labels through the pointers. The call
  // order fixes the page numbers: the list is already 0, the first call makes 1 and the second 2,
  // which kPaginas and B_Aceptar001Click count on.
  auto page = [this](QLabel** saldo, QLabel** adelanto, QLabel** neto) {
    auto* widget = new QWidget(Paginas);
    auto* form = new QFormLayout(widget);
    *saldo = new QLabel(widget);
    *adelanto = new QLabel(widget);
    *neto = new QLabel(widget);
    form->addRow("Saldo Pendiente :", *saldo);
    form->addRow("Adelantos y N/C Pendientes :", *adelanto);
    form->addRow("Saldo - Adelantos :", *neto);
    Paginas->addWidget(widget);
  };
  page(&LabelSaldo, &LabelAdelanto, &LabelNeto);
  {
    auto* form = static_cast<QFormLayout*>(Paginas->widget(1)->layout());
    const struct {
      QLabel** label;
      const char* caption;
    } rows[] = {{&LabelMaxVenta, "Máxima Venta :"},
                {&LabelMaxCredito, "Máximo Crédito :"},
                {&LabelVenta, "Ultima Venta "},
                {&LabelPago, "Ultimo Pago"}};
    for (const auto& row : rows) {
      *row.label = new QLabel(Paginas->widget(1));
      form->addRow(QString::fromUtf8(row.caption), *row.label);
    }
  }
  page(&LabelSaldoC, &LabelAdelantoC, &LabelNetoC);

  auto* buttons = new QHBoxLayout();
  const struct {
    QPushButton** button;
    const char* text;
    int tag;
  } keys[] = {{&B_Borrar, "&Borrar", 0}, {&B_Aceptar, "&Aceptar", 10}, {&B_Mas, "&Mas", 1}, {&B_Consolidado, "&Consolidado", 2}};
  for (const auto& key : keys) {
    *key.button = new QPushButton(QString::fromUtf8(key.text), this);
    const int tag = key.tag;
    connect(*key.button, &QPushButton::clicked, this, [this, tag] { B_Aceptar001Click(tag); });
    buttons->addWidget(*key.button);
  }
  B_Borrar->setEnabled(false);
  layout->addLayout(buttons);
  meter_ = new QProgressBar(this);
  meter_->hide();
  layout->addWidget(meter_);
  TimerLoad = new QTimer(this);
  // One shot per request: each step sets the tag property and starts the timer again, and the 100
  // ms give the page time to paint before a reading holds the thread.
  TimerLoad->setSingleShot(true);
  TimerLoad->setInterval(100);
  connect(TimerLoad, &QTimer::timeout, this, &TqzResumenClientesForm::TimerLoadTimer);
  Placeholder();
}

TqzResumenClientesForm::~TqzResumenClientesForm() { detalle_.Close(); }

// Leaves one blank row in a disabled list, the state for no cheques. Seleccion and PutTotales take
// a disabled list as empty, so ReadCheques has to enable it again before it adds rows.
void TqzResumenClientesForm::Placeholder() {
  ListaCheques->clear();
  new QTreeWidgetItem(ListaCheques, QStringList{QString()});
  ListaCheques->setEnabled(false);
}

// Creates cheques_ and answers whether the customer has a summary row or a cheque. Without the
// table's file it returns false and creates nothing, so cheques_ is still null on a new form;
// showEvent and ReadCheques allow for that. A second call reuses the open table but builds a new
// reader.
bool TqzResumenClientesForm::TieneChequesDevueltos(const std::string& code) {
  CodeCliente_ = Q(code);
  const TKelvoSettings& s = Settings();
  const std::string folder = s.DATABASEPATH + s.DATAPATH;
  if (!std::filesystem::exists(ResolvePath(folder + "SClientesDetalle" + s.EXTDATOS))) return false;
  if (!detalle_.Active())
    modules_.SistemaFiles.Openfiles(detalle_, "SClientesDetalle" + s.EXTDATOS, folder, &modules_.SistemaFiles.qzDataBaseI,
                                    true);
  cheques_ = std::make_unique<TReturnedCheques>(detalle_);
  return cheques_->TieneChequesDevueltos(code);
}

void TqzResumenClientesForm::ActivePagina(int page) {
  Paginas->setCurrentIndex(page);
  setWindowTitle(QString::fromUtf8(kPaginas[page]));
}

// Each position stands for one button, and a missing or other character hides it: "0101" leaves
// &Aceptar and &Consolidado.
void TqzResumenClientesForm::InitTeclas(const std::string& keys) {
  QPushButton* const buttons[4] = {B_Borrar, B_Aceptar, B_Mas, B_Consolidado};
  for (int i = 0; i < 4; ++i) buttons[i]->setVisible(i < static_cast<int>(keys.size()) && keys[i] == '1');
}

// FormatNumeros is built in showEvent, so no amount may be formatted before the first show; with
// two decimals it is "%18.2N".
std::string TqzResumenClientesForm::Monto(Currency value) const { return Format(FormatNumeros, {value}); }

void TqzResumenClientesForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  if (shown_) return;
  shown_ = true;
  resize(width(), 350);
  FormatNumeros = "%18." + std::to_string(Settings().DecimalAllowMto) + "N";
  if (!cheques_) TieneChequesDevueltos(CodeCliente_.toStdString());
  ActivePagina(0);
  // With AllowDelete and a summary row the keys are "1110"; with neither, "0100". &Mas appears
  // just for a customer with a summary row, which is what lets the summary's handlers use cheques_
  // without a null test.
  InitTeclas(std::string(AllowDelete ? "1" : "0") + "1" + (cheques_ ? cheques_->OtrasOperaciones() : '0') + "0");
  TimerLoad->setProperty("tag", 0);
  TimerLoad->start();
}

void TqzResumenClientesForm::TimerLoadTimer() {
  switch (TimerLoad->property("tag").toInt()) {
    case 0: ReadCheques(); break;
    case 1:
      ReadSaldos(CodeCliente_.toStdString(), LabelNeto, LabelAdelanto, LabelSaldo, false);
      break;
    case 2:
      if (!InitDoneConsolida) ReadSaldos("", LabelNetoC, LabelAdelantoC, LabelSaldoC, true);
      break;
    default: break;
  }
}

void TqzResumenClientesForm::ReadCheques() {
  if (!cheques_) return;
  items_ = cheques_->ReadCheques();
  if (!items_.empty()) {
    ListaCheques->clear();
    ListaCheques->setEnabled(true);
  }
  TDateTime sistema = 0;
  TryStrToDate(Settings().FechaSistema, sistema);
  for (size_t i = 0; i < items_.size(); ++i) {
    const TNodoCheque& n = items_[i];
    auto* item = new QTreeWidgetItem(ListaCheques);
    item->setText(0, Q(DateToStr(n.FechaEmision)));
    item->setText(1, Q(n.Documento));
    item->setText(2, Q(Trim(Monto(n.Monto))));
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    // Stays empty for a cheque not replaced; Seleccion tells the replaced ones by this text.
    if (n.FechaPago > 0) item->setText(3, Q(DateToStr(n.FechaPago)));
    item->setText(4, QString::number(TReturnedCheques::Dias(n, sistema)));
    item->setTextAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
    item->setText(5, Q(n.Detalle));
    // Ties the item to its table row: BorrarItems deletes by this number and finds the items to
    // remove by it.
    item->setData(0, Qt::UserRole, n.NAuto);
  }
  PutTotales();
}

void TqzResumenClientesForm::PutTotales() {
  LabelRegistros->setText(QString("Registros : %1").arg(ListaCheques->isEnabled() ? items_.size() : 0));
  LabelMonto->setText(Q("Monto     : " + Trim(Monto(TReturnedCheques::Total(items_)))));
}

// Puts the balances in the three labels, with the meter showing meanwhile. After a stop the labels
// get the sums of the rows read so far; after an error they keep their former text, and
// InitDoneConsolida stays false, so the consolidated page reads again.
void TqzResumenClientesForm::ReadSaldos(const std::string& code, QLabel* neto, QLabel* adelanto, QLabel* saldo,
                                        bool consolidado) {
  nuxtor::TNUXTORTable& receivables = modules_.ClientesFiles.FCC_CLIENTE;
  TInterruptProbe probe(this);
  CancelReporte = false;
  meter_->setValue(0);
  meter_->show();
  TReturnedCheques::TSaldos s;
  try {
    s = TReturnedCheques::ReadSaldos(
        receivables, code,
        [&] {
          // The probe is cleared before the question, so after a no the reading goes on until the
          // next interruption.
          if (!probe.Interrupted()) return false;
          probe.Reset();
          CancelReporte = MessageDlg("Cancelar operación. Confirme su selección ?", mtConfirmation, mbYes | mbNo) == mrYes;
          return CancelReporte;
        },
        [this](int percent) { meter_->setValue(percent); });
  } catch (...) {
    meter_->hide();
    AppOnException(std::current_exception());
    return;
  }
  meter_->hide();
  saldo->setText(Q(Monto(s.Saldo)));
  adelanto->setText(Q(Monto(s.Adelanto)));
  neto->setText(Q(Monto(s.Neto())));
  // A stopped reading is read again from zero the next time.
  if (consolidado) InitDoneConsolida = !CancelReporte;
}

// Tags 0 to 2 belong to one action each; 10 is &Aceptar, whose effect depends on the page: it
// closes the dialog from the list, returns to the list from the summary, and to the summary from
// the consolidated page.
void TqzResumenClientesForm::B_Aceptar001Click(int tag) {
  switch (tag) {
    case 0: BorrarItems(); break;
    case 1: ShowDetalleCliente(); break;
    case 2:  // "&Consolidado"
      InitTeclas("0100");
      ActivePagina(2);
      resize(width(), 350);
      TimerLoad->setProperty("tag", 2);
      TimerLoad->start();
      break;
    case 10:
      if (Paginas->currentIndex() == 0) {
        accept();
      } else if (Paginas->currentIndex() == 1) {
        resize(width(), 350);
        ActivePagina(0);
        // Decides whether the next &Mas reads again: after a stopped balance reading InitDone is
        // false, so the partial sums get replaced.
        InitDone = !CancelReporte;
        LabelRegistros->show();
        LabelMonto->show();
        InitTeclas(std::string(AllowDelete ? "1" : "0") + "1" + cheques_->OtrasOperaciones() + "0");
      } else {
        resize(width(), 515);
        ActivePagina(1);
        InitTeclas("0101");
      }
      break;
    default: break;
  }
}

// The stored summary fills its labels at once; the balances follow through the timer, since they
// need a walk over the receivables.
void TqzResumenClientesForm::ShowDetalleCliente() {
  InitTeclas("0101");
  LabelRegistros->hide();
  LabelMonto->hide();
  ActivePagina(1);
  resize(width(), 515);
  if (InitDone) return;
  const TNodoResumen& r = cheques_->Resumen();
  TDateTime sistema = 0;
  TryStrToDate(Settings().FechaSistema, sistema);
  // Fecha, monto, documento and the whole days to the working date.
  auto last = [&](TDateTime fecha, Currency monto, const std::string& documento) {
    std::string text = "Fecha : " + (fecha > 0 ? DateToStr(fecha) : std::string()) + "  Monto : " + Monto(monto) +
                       "  Documento : " + documento;
    // The cast drops the part of a day: 10.0 less 3.25 gives 6. Without a date the days are left
    // out, as the difference would count from day zero.
    if (fecha > 0) text += "  Días : " + std::to_string(static_cast<int>(sistema - fecha));
    return Q(text);
  };
  LabelMaxVenta->setText(Q(Monto(r.MaxVenta)));
  LabelMaxCredito->setText(Q(Monto(r.MaxCredito)));
  LabelVenta->setText(last(r.FechaVta, r.MtoVta, r.DocVta));
  LabelPago->setText(last(r.FechaPago, r.MtoPago, r.DocPago));
  TimerLoad->setProperty("tag", 1);
  TimerLoad->start();
}

void TqzResumenClientesForm::Seleccion(int tag) {
  B_Borrar->setEnabled(false);
  if (!ListaCheques->isEnabled()) return;
  bool any = false;
  for (int i = 0; i < ListaCheques->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = ListaCheques->topLevelItem(i);
    const bool replaced = !item->text(3).isEmpty();
    // Each row is set either way, so tag 3 replaces the former selection instead of adding to it.
    // Tag 2 reads the row's state before changing it: with one of three rows selected, the other
    // two end up selected.
    const bool chosen = tag == 1 || (tag == 2 && !item->isSelected()) || (tag == 3 && replaced);
    item->setSelected(chosen);
    any = any || chosen;
  }
  B_Borrar->setEnabled(AllowDelete && (tag == 1 || (tag != 0 && any)));
}

void TqzResumenClientesForm::BorrarItems() {
  if (!AllowDelete || ListaCheques->selectedItems().isEmpty()) return;
  if (MessageDlg("Eliminar transacción(es). Confirme su selección ?", mtConfirmation, mbYes | mbNo) != mrYes) return;
  std::vector<int> chosen;
  for (QTreeWidgetItem* item : ListaCheques->selectedItems()) chosen.push_back(item->data(0, Qt::UserRole).toInt());
  std::vector<int> gone;
  try {
    // All or none: a failure leaves every row and every item.
    gone = cheques_->BorrarItems(modules_.SistemaFiles.qzDataBaseI, chosen);
  } catch (...) {
    AppOnException(std::current_exception());
    return;
  }
  // From the end, so that taking an item out does not shift the rows still to be visited.
  for (int i = ListaCheques->topLevelItemCount() - 1; i >= 0; --i) {
    const int nauto = ListaCheques->topLevelItem(i)->data(0, Qt::UserRole).toInt();
    if (std::find(gone.begin(), gone.end(), nauto) != gone.end()) delete ListaCheques->takeTopLevelItem(i);
  }
  // The same rows leave items_, otherwise PutTotales would go on counting and adding deleted
  // cheques.
  std::erase_if(items_, [&](const TNodoCheque& n) { return std::find(gone.begin(), gone.end(), n.NAuto) != gone.end(); });
  B_Borrar->setEnabled(false);
  if (items_.empty()) Placeholder();
  PutTotales();
}

// Makes the dialog available under its class name. The lambda keeps a reference to modules, which
// must outlive the registration.
void RegisterResumenClientesForm(TKelvoDataModules& modules) {
  TWindowClass window;
  window.Subsystem = 16;
  window.Create = [&modules](const TWindowRequest& request) -> QDialog* {
    auto* form = new TqzResumenClientesForm(modules, request.Owner);
    form->ActivePagina(0);
    // Asked for a customer with nothing to show: message 9 and no window.
    if (request.Properties.contains("CodeCliente") &&
        !form->TieneChequesDevueltos(request.Properties.value("CodeCliente").toString().toStdString())) {
      delete form;
      UsersMessage(9);  // "Archivo sin información."
      return nullptr;
    }
    // When CodeCliente was given, cheques_ already exists here, so showEvent does not search the
    // table a second time.
    return form;
  };
  RegisterWindowClass("TqzResumenClientesForm", std::move(window));
}
