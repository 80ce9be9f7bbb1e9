/*
 * Builds the withholding dialog on top of the discount dialog and keeps its widgets in step with
 * Vouchers, which holds the voucher pages and the panel being edited. Most commands follow one
 * path: PullPanel copies the widgets into Vouchers.Panel, an operation on Vouchers runs, and
 * PushPanel shows the result. While pushing_ is set, tab and list signals caused by the code
 * itself are ignored. The candidate panel lists the proposals held by candidates_ and hands the
 * marked ones to Vouchers. A copy taken at each showing lets done() put Vouchers back unless the
 * vouchers were saved.
 */
#include "documents/payments/form_retencion.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/data/data_modules.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "core/widgets/kelvo_shape.h"
#include "core/widgets/memo_kelvo.h"
#include "core/qt_text.h"

namespace {

// Also the number of pixels the window grows or shrinks when the tabs appear or go.
constexpr int kTabHeight = 18;
constexpr int kColumnWidths[4] = {250, 80, 100, 125};

QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  return button;
}

TKelvoNumberEdit* AmountEdit(QWidget* parent, const char* name) {
  auto* edit = new TKelvoNumberEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->KelvoNumberObject().SetDecimales(2);
  return edit;
}

std::string Amount20(Currency value) { return TrimI(Format("%20.2N", {value}), false, '\0'); }

// Upper case as typed, at most 15 characters.
class TUpperLineEdit : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

 protected:
  // The replacement event keeps the key and modifiers and changes only the text, so the line edit
  // handles it as ordinary typing. Keys without text, such as the arrows, and text already in
  // upper case go through untouched.
  void keyPressEvent(QKeyEvent* event) override {
    const QString text = event->text();
    if (!text.isEmpty() && text.toUpper() != text) {
      QKeyEvent upper(event->type(), event->key(), event->modifiers(), text.toUpper());
      QLineEdit::keyPressEvent(&upper);
      return;
    }
    QLineEdit::keyPressEvent(event);
  }
};

}  // namespace

TFormRetencion::TFormRetencion(TKelvoDataModules& modules, QWidget* parent)
    : TFormDescuentos(modules, parent), candidates_(std::make_unique<WithholdingCandidates>(modules)) {
  setWindowTitle(QStringLiteral("Retenciones"));
  // Both callbacks capture this, and copies of Vouchers carry them along, so no copy may be used
  // after the dialog is gone.
  Vouchers.BuscarNumeroRetencion = [this] { return candidates_->NumeroRetencionProveedor(); };
  Vouchers.NombreClasificacion = [this](int32_t code) { return NombreClasificacion(code); };

  // The entry panel: base, amount, subtrahend, total and number.
  auto* base_label = new QLabel(QStringLiteral("Base de Retención"), entry_panel_);
  EditBase = AmountEdit(entry_panel_, "EditBase");
  // The base class declares this label as a plain QWidget but creates a QLabel, which is what
  // makes the cast valid.
  static_cast<QLabel*>(LabelMontoDcto)->setText(QStringLiteral("Monto de Retención"));
  auto* sustraendo_label = new QLabel(QStringLiteral("Sustraendo :"), entry_panel_);
  EditSustraendo = AmountEdit(entry_panel_, "EditSustraendo");
  auto* total_label = new QLabel(QStringLiteral("Total Retención :"), entry_panel_);
  EditTotal = new QLineEdit(entry_panel_);
  EditTotal->setObjectName(QStringLiteral("EditTotal"));
  EditTotal->setReadOnly(true);
  EditTotal->setFocusPolicy(Qt::NoFocus);
  EditTotal->setAlignment(Qt::AlignRight);
  auto* numero_label = new QLabel(QStringLiteral("No. Documento"), entry_panel_);
  Edit_DocRetencion = new TUpperLineEdit(entry_panel_);
  Edit_DocRetencion->setObjectName(QStringLiteral("Edit_DocRetencion"));
  Edit_DocRetencion->setMaxLength(15);
  // The number starts locked; B_NumeroDoc toggles it. The enabled state is data as well: PullPanel
  // stores it in Panel.NumeroEnabled and PushPanel restores it.
  Edit_DocRetencion->setEnabled(false);
  B_NumeroDoc = Button(entry_panel_, "B_NumeroDoc", "...");
  B_NumeroDoc->setToolTip(QStringLiteral("Modificar número de documento"));
  B_NumeroDoc->setFocusPolicy(Qt::NoFocus);
  B_NumeroDoc->setFixedWidth(24);
  entry_grid_->addWidget(base_label, 0, 0);
  entry_grid_->addWidget(EditBase, 0, 1);
  entry_grid_->addWidget(numero_label, 0, 2);
  auto* numero = new QHBoxLayout;
  numero->addWidget(Edit_DocRetencion);
  numero->addWidget(B_NumeroDoc);
  entry_grid_->addLayout(numero, 0, 3);
  entry_grid_->addWidget(sustraendo_label, 1, 2);
  entry_grid_->addWidget(EditSustraendo, 1, 3);
  entry_grid_->addWidget(total_label, 2, 0);
  entry_grid_->addWidget(EditTotal, 2, 1);

  // The page tabs under the entry panel.
  PageRetenciones = new QTabBar(this);
  PageRetenciones->setObjectName(QStringLiteral("PageRetenciones"));
  PageRetenciones->setShape(QTabBar::RoundedSouth);
  PageRetenciones->setFixedHeight(kTabHeight + 4);
  PageRetenciones->setFocusPolicy(Qt::NoFocus);
  PageRetenciones->addTab(QStringLiteral("Retención 1"));
  PageRetenciones->hide();
  // Placed by the position of the entry panel, so the tabs stay right below it whatever else the
  // layout holds.
  main_layout_->insertWidget(main_layout_->indexOf(entry_panel_) + 1, PageRetenciones);
  // Connected only after the first tab exists. Adding a tab to an empty bar makes it current and
  // emits this signal, and PageChanged would then use widgets that have not been created yet.
  connect(PageRetenciones, &QTabBar::currentChanged, this, [this](int page) { PageChanged(page); });

  // The total of the vouchers in the document panel.
  auto* total_ret_label = new QLabel(QStringLiteral("Total Retenciones :"), this);
  EditTotalRet = new QLineEdit(this);
  EditTotalRet->setObjectName(QStringLiteral("EditTotalRet"));
  EditTotalRet->setReadOnly(true);
  EditTotalRet->setFocusPolicy(Qt::NoFocus);
  EditTotalRet->setAlignment(Qt::AlignRight);
  document_grid_->addWidget(total_ret_label, 4, 2);
  document_grid_->addWidget(EditTotalRet, 4, 3);

  // The commands, before "Aceptar" and "Cancelar".
  B_Nueva = Button(this, "B_Nueva", "&Nueva");
  B_Nueva->setEnabled(false);
  B_Borrar = Button(this, "B_Borrar", "&Borrar");
  B_Borrar->setEnabled(false);
  B_Borrar->hide();
  B_Generar = Button(this, "B_Generar", "&Generar");
  B_Anular = Button(this, "B_Anular", "&Anular");
  B_Anular->setEnabled(false);
  // The buttons take positions 0 to 3 and the stretch position 4, ahead of what the base class put
  // in the row, so "Aceptar" and "Cancelar" stay at the right.
  int at = 0;
  for (QPushButton* b : {B_Nueva, B_Borrar, B_Generar, B_Anular}) buttons_->insertWidget(at++, b);
  buttons_->insertStretch(at, 1);

  // The candidate panel, over the window while open.
  PanelRetenciones = new QFrame(this);
  PanelRetenciones->setObjectName(QStringLiteral("PanelRetenciones"));
  PanelRetenciones->setFrameShape(QFrame::Panel);
  PanelRetenciones->setFrameShadow(QFrame::Raised);
  PanelRetenciones->setAutoFillBackground(true);
  auto* panel = new QVBoxLayout(PanelRetenciones);
  ListaRetenciones = new QTreeWidget(PanelRetenciones);
  ListaRetenciones->setObjectName(QStringLiteral("ListaRetenciones"));
  ListaRetenciones->setRootIsDecorated(false);
  ListaRetenciones->setColumnCount(4);
  ListaRetenciones->setHeaderLabels(
      {QStringLiteral("Descripción"), QStringLiteral("%Retención"), QStringLiteral("Base"), QStringLiteral("Monto")});
  for (int c = 0; c < 4; ++c) ListaRetenciones->setColumnWidth(c, kColumnWidths[c]);
  // The four columns plus 24 pixels: 250 + 80 + 100 + 125 + 24 = 579. The window minimum set
  // further down adds 40, giving 619.
  ListaRetenciones->setMinimumWidth(kColumnWidths[0] + kColumnWidths[1] + kColumnWidths[2] + kColumnWidths[3] + 24);
  ListaRetenciones->setEnabled(false);
  // The signal also fires when code fills the rows, hence the pushing_ test. A row's position is
  // used as its index into candidates_->Items, so the list must keep the order in which
  // FillCandidateList adds the rows; sorting it would tick the wrong candidate.
  connect(ListaRetenciones, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
    if (pushing_) return;
    const int row = ListaRetenciones->indexOfTopLevelItem(item);
    if (row < 0 || row >= static_cast<int>(candidates_->Items.size())) return;
    candidates_->Items[static_cast<std::size_t>(row)].Checked = item->checkState(0) == Qt::Checked;
    ShowCheckTotal();
  });
  panel->addWidget(ListaRetenciones);
  auto* bottom = new QHBoxLayout;
  CheckCancel = new QCheckBox(QStringLiteral("Aplicar las retenciones a todos los documentos a cancelar"),
                              PanelRetenciones);
  CheckCancel->setObjectName(QStringLiteral("CheckCancel"));
  CheckCancel->setChecked(true);
  bottom->addWidget(CheckCancel);
  bottom->addStretch();
  LTotal = new QLabel(PanelRetenciones);
  LTotal->setObjectName(QStringLiteral("LTotal"));
  bottom->addWidget(LTotal);
  B_OkRet001 = Button(PanelRetenciones, "B_OkRet001", "&Aceptar");
  // The tag is the mode B_OkRet001Click passes on: 0 applies the marked candidates, 1 just closes
  // the panel.
  SetComponentTag(B_OkRet001, 0);
  B_Cancel002 = Button(PanelRetenciones, "B_Cancel002", "&Cancelar");
  SetComponentTag(B_Cancel002, 1);
  bottom->addWidget(B_OkRet001);
  bottom->addWidget(B_Cancel002);
  panel->addLayout(bottom);
  // No layout holds this panel. Its size comes from its contents here and its position from the
  // move in GenerarRetencionesAutomaticas.
  PanelRetenciones->adjustSize();
  PanelRetenciones->hide();

  connect(B_OkRet001, &QPushButton::clicked, this, [this] { B_OkRet001Click(B_OkRet001); });
  connect(B_Cancel002, &QPushButton::clicked, this, [this] { B_OkRet001Click(B_Cancel002); });
  connect(B_Generar, &QPushButton::clicked, this,
          [this] { GenerarRetencionesAutomaticas(2, LocalCodeRetencion, true); });
  // What is typed has to reach Vouchers before a new page is asked for. The focus moves only when
  // a page was added.
  connect(B_Nueva, &QPushButton::clicked, this, [this] {
    PullPanel();
    const bool added = Vouchers.Nueva();
    PushPanel(added);
  });
  // There is no PullPanel here or in the handler of B_Anular: PushPanel overwrites whatever was
  // typed but not yet taken over.
  connect(B_Borrar, &QPushButton::clicked, this, [this] {
    Vouchers.Borrar();
    PushPanel(true);
  });
  connect(B_Anular, &QPushButton::clicked, this, [this] {
    Vouchers.AnularRetenciones();
    PushPanel(false);
  });
  connect(B_NumeroDoc, &QPushButton::clicked, this, [this] {
    Edit_DocRetencion->setEnabled(!Edit_DocRetencion->isEnabled());
    if (Edit_DocRetencion->isEnabled()) Edit_DocRetencion->setFocus();
  });
  // OkIncRetencion must be set before done(), which otherwise restores the earlier vouchers. A
  // refused save leaves the dialog open.
  connect(B_Aceptar, &QPushButton::clicked, this, [this] {
    if (!SaveRetencion()) return;
    OkIncRetencion = true;
    done(mrOk);
  });
  connect(B_Cancelar, &QPushButton::clicked, this, [this] { done(mrCancel); });
  setMinimumWidth(ListaRetenciones->minimumWidth() + 40);
  // Enter walks the entry panel in reading order.
  QWidget* order[] = {EditBase, EditMontoDcto, EditSustraendo, Edit_DocRetencion, LCBClasificacion,
                      CheckAllClasificacion, MemoDetalle, B_Nueva, B_Generar, B_Anular, B_Aceptar, B_Cancelar};
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

TFormRetencion::~TFormRetencion() = default;

// The base showEvent calls the virtual InitForma, so it runs twice on the first showing. The
// second run finds FormaShowed set and only clears OkIncRetencion and sets the maximum. The copy
// for done() is taken last, so it includes the prepared first page.
void TFormRetencion::showEvent(QShowEvent* event) {
  if (!shown_once_) {
    shown_once_ = true;
    TFormDescuentos::showEvent(event);  // runs InitForma
  } else {
    TKelvoPreformaForm::showEvent(event);
  }
  InitForma();
  kept_ = Vouchers;
}

// Closing without a successful save puts back the vouchers as they were when the dialog was shown
// and closes the candidate panel if it is open. Dropping the copy afterwards means a done()
// without a new showing restores nothing.
void TFormRetencion::done(int result) {
  if (!OkIncRetencion && kept_) {
    Vouchers = *kept_;
    PanelRetenciones->hide();
    PageRetenciones->setEnabled(true);
    PushPanel(false);
  }
  kept_.reset();
  TFormDescuentos::done(result);
}

// The full set-up runs only while FormaShowed is false, so pages already entered survive later
// showings. OkIncRetencion is cleared on each call.
void TFormRetencion::InitForma() {
  OkIncRetencion = false;
  if (!FormaShowed) {
    TFormDescuentos::InitForma();
    FormaShowed = true;
    LCBClasificacion->setText(Q(DescripcionClasif));
    Vouchers.ActivePage = 0;
    // Taken from the widget first because PushPanel below writes this flag back to it.
    Vouchers.Panel.NumeroEnabled = Edit_DocRetencion->isEnabled();
    B_Generar->setVisible(NoExistenRetencionesGeneradas());
    Vouchers.InicializarPaginaRetencion();
    PushPanel(true);
  }
  // Replaces the discount ceiling set by the base InitForma: a withholding is limited by the paid
  // amount. It stands outside the block because MontoCancelado may differ at the next showing.
  EditMontoDcto->KelvoNumberObject().SetMaxValor(MontoCancelado);
}

bool TFormRetencion::NoExistenRetencionesGeneradas() { return candidates_->NoExistenRetencionesGeneradas(); }

// Can run before the dialog is shown: InitForma prepares the first page, and the later showing
// does not repeat that work. Candidates already enabled are not loaded again, so their marks are
// kept. If nothing can be loaded, no message appears.
void TFormRetencion::CalcularRetencionesAutomaticas(const std::string& code) {
  if (code.empty()) return;
  InitForma();
  if (!candidates_->Enabled) GenerarRetencionesAutomaticas(2, code, false);
}

// Mode 2 loads the candidates, marks them by the code and opens the panel; mode 0 applies the
// marked ones to Vouchers; any other mode only closes the panel. The result is false only when
// loading fails in mode 2.
bool TFormRetencion::GenerarRetencionesAutomaticas(int mode, const std::string& code, bool show_message) {
  PanelRetenciones->move(5, 155);
  bool failed = false;
  if (mode == 0) {
    // The current fields go in first, so that applying the candidates works on what the user sees
    // and PushPanel does not bring back older values.
    PullPanel();
    candidates_->AplicarRetencionesMarcadas(Vouchers, Edit_DocRetencion->isEnabled());
    PushPanel(true);
  } else if (mode == 2) {
    if (candidates_->LoadRetencionesFromFile(Vouchers)) {
      candidates_->MarcarRetenciones(code);
      FillCandidateList();
      ShowCheckTotal();
    } else {
      if (show_message) UsersMessage(kArchivoSinInformacion);
      failed = true;
      // The list is refilled after a failure too, so that it follows the state of candidates_ and
      // shows no rows from an earlier load when that is disabled.
      FillCandidateList();
    }
  }
  const bool open = mode == 2 && !failed;
  // The pages stay usable unless the panel lies over them.
  PageRetenciones->setEnabled(!open);
  PanelRetenciones->setVisible(open);
  if (open) {
    // The panel is a sibling of the other widgets and overlaps them, so it has to be raised to be
    // on top.
    PanelRetenciones->raise();
    ListaRetenciones->setFocus();
    if (ListaRetenciones->topLevelItemCount() > 0 && ListaRetenciones->currentItem() == nullptr)
      ListaRetenciones->setCurrentItem(ListaRetenciones->topLevelItem(0));
  }
  return !failed;
}

// The code is left empty because only mode 2 reads it, and the two buttons carry 0 and 1.
void TFormRetencion::B_OkRet001Click(QObject* sender) {
  GenerarRetencionesAutomaticas(ComponentTag(sender), "", true);
}

// The casts give the list a single element type. Widgets hidden explicitly stay hidden when the
// window is shown, so this may be called beforehand.
void TFormRetencion::HideMontosAdministrativo() {
  for (QWidget* w : {LabelSaldo, static_cast<QWidget*>(EditSaldo), LabelCancelado,
                     static_cast<QWidget*>(EditCancelado), static_cast<QWidget*>(LCBCliente),
                     static_cast<QWidget*>(ShapeCliente)})
    w->hide();
}

// Besides returning the total, this refreshes its field and B_Anular. The text and the flag are
// read after Vouchers has computed the total; keep that order.
Currency TFormRetencion::TotalEnRetenciones() {
  const Currency total = Vouchers.TotalEnRetenciones();
  EditTotalRet->setText(Q(Vouchers.TotalRetText).trimmed());
  B_Anular->setEnabled(Vouchers.AnularEnabled);
  return total;
}

// The panel is pushed back even when saving is refused, so the widgets show whatever Vouchers
// changed meanwhile. The focus is left alone.
bool TFormRetencion::SaveRetencion() {
  PullPanel();
  const bool saved = Vouchers.SaveRetencion();
  PushPanel(false);
  return saved;
}

std::string TFormRetencion::UpdateCorrelativoRetencion(bool active, std::string_view default_text,
                                                       const RegistroRetencion& entry, std::string_view suffix) {
  return WithholdingNumbering(modules_).UpdateCorrelativoRetencion(active, default_text, entry, suffix);
}

// Base and subtrahend go into the panel first because MontoExit works on Vouchers.Panel, not on
// the widgets. Unlike the base class version, the amount is shown again on each exit, converted or
// not, and the total and B_Nueva follow.
void TFormRetencion::EditMontoDctoExit() {
  Vouchers.Panel.Base = EditBase->Value();
  Vouchers.Panel.Sustraendo = EditSustraendo->Value();
  const bool keep = Vouchers.MontoExit(MontoText());
  EsPorcentaje = Vouchers.Panel.EsPorcentaje;
  MontoPorcentaje = Vouchers.Panel.MontoPorcentaje;
  ShowMonto(Vouchers.Panel.Monto);
  EditTotal->setText(Q(Amount20(Vouchers.Panel.Total())));
  B_Nueva->setEnabled(Vouchers.NuevaEnabled);
  if (keep) KeepMontoFocus();
}

// Leaving the subtrahend only refreshes the total. Events of the amount field are handled by the
// base filter, which calls the override of EditMontoDctoExit above.
bool TFormRetencion::FormEventFilter(QObject* watched, QEvent* event) {
  if (watched == EditSustraendo && event->type() == QEvent::FocusOut) {
    Vouchers.Panel.Sustraendo = EditSustraendo->Value();
    Vouchers.Panel.Monto = EditMontoDcto->Value();
    EditTotal->setText(Q(Amount20(Vouchers.Panel.Total())));
  }
  return TFormDescuentos::FormEventFilter(watched, event);
}

void TFormRetencion::PullPanel() {
  TPanelRetencion& p = Vouchers.Panel;
  p.Base = EditBase->Value();
  p.Sustraendo = EditSustraendo->Value();
  // A percentage still in the field (an accelerator key leaves no field).
  if (MontoText().find('%') != std::string::npos) {
    // MontoExit stores the converted amount and the percentage in the panel, so base and
    // subtrahend must already be there. Its answer about keeping the focus does not matter here.
    Vouchers.MontoExit(MontoText());
  } else {
    p.Monto = EditMontoDcto->Value();
  }
  p.Numero = Edit_DocRetencion->text().toStdString();
  p.NumeroEnabled = Edit_DocRetencion->isEnabled();
  p.ClasificacionTexto = LCBClasificacion->Value();
  CodigoClasif = CodigoDeClasificacion(p.ClasificacionTexto);
  p.CodigoClasif = CodigoClasif;
  p.Memo.clear();
  // Blank lines at the end are dropped and inner ones kept: "a", "", "b", "" becomes "a", "", "b".
  // An empty memo splits into one empty line and so ends as no lines.
  const QStringList lines = MemoDetalle->toPlainText().split(QLatin1Char('\n'));
  for (const QString& line : lines) p.Memo.push_back(line.toStdString());
  while (!p.Memo.empty() && p.Memo.back().empty()) p.Memo.pop_back();
  p.CheckAll = CheckAllClasificacion->isChecked();
}

// Shows Vouchers.Panel in the widgets, replacing what they held, so typed values have to be pulled
// first if they matter. The guard covers the tab changes made on the way.
void TFormRetencion::PushPanel(bool focus) {
  pushing_ = true;
  const TPanelRetencion& p = Vouchers.Panel;
  EditBase->SetInitText(p.Base);
  ShowMonto(p.Monto);
  EsPorcentaje = p.EsPorcentaje;
  MontoPorcentaje = p.MontoPorcentaje;
  EditSustraendo->SetInitText(p.Sustraendo);
  EditTotal->setText(Q(Amount20(p.Total())));
  Edit_DocRetencion->setEnabled(p.NumeroEnabled);
  Edit_DocRetencion->setText(Q(p.Numero));
  CodigoClasif = p.CodigoClasif;
  // A description the lookup does not find is still shown as plain text, so it is not lost at the
  // next PullPanel for lack of a match.
  if (p.ClasificacionTexto.empty() || !LCBClasificacion->SetValue(p.ClasificacionTexto))
    LCBClasificacion->setText(Q(p.ClasificacionTexto));
  QStringList memo;
  for (const std::string& line : p.Memo) memo << Q(line);
  MemoDetalle->setPlainText(memo.join(QLatin1Char('\n')));
  CheckAllClasificacion->setChecked(p.CheckAll);
  SyncTabs();
  B_Nueva->setEnabled(Vouchers.NuevaEnabled);
  B_Borrar->setEnabled(Vouchers.BorrarEnabled);
  TotalEnRetenciones();
  // Released before the focus moves: the focus change can run the exit handlers, and by then the
  // widgets already match the panel.
  pushing_ = false;
  if (focus && isVisible()) (Vouchers.FocusNumero && Edit_DocRetencion->isEnabled() ? Edit_DocRetencion
                                                                                  : static_cast<QWidget*>(EditBase))
                                ->setFocus();
}

void TFormRetencion::SyncTabs() {
  // PushPanel calls this with the guard already set, so the earlier value is restored at the end;
  // clearing it would leave the rest of the push unguarded.
  const bool was_pushing = pushing_;
  pushing_ = true;
  while (PageRetenciones->count() > Vouchers.PageCount()) PageRetenciones->removeTab(PageRetenciones->count() - 1);
  // Existing tabs are renamed and missing ones added. With one tab and three pages, the first is
  // renamed and two are added; surplus tabs were removed above.
  for (int i = 0; i < Vouchers.PageCount(); ++i) {
    if (i < PageRetenciones->count()) {
      PageRetenciones->setTabText(i, Q(Vouchers.Pages[static_cast<std::size_t>(i)]));
    } else {
      PageRetenciones->addTab(Q(Vouchers.Pages[static_cast<std::size_t>(i)]));
    }
  }
  PageRetenciones->setCurrentIndex(Vouchers.ActivePage);
  const bool visible = Vouchers.TabsVisible && Vouchers.PageCount() > 1;
  // isVisibleTo tells whether the bar would show with its window, so the comparison also works
  // while the dialog is hidden, when isVisible would be false.
  if (visible != PageRetenciones->isVisibleTo(this)) {
    PageRetenciones->setVisible(visible);
    // The window grows or shrinks by the tabs' height.
    if (isVisible()) resize(width(), height() + (visible ? kTabHeight : -kTabHeight));
  }
  pushing_ = was_pushing;
}

void TFormRetencion::PageChanged(int page) {
  if (pushing_) return;
  // Moving the focus first makes an amount field being edited run its exit handler while the old
  // page is still active. PullPanel then stores the fields, and only after that does Vouchers
  // change page; in another order the old values would land on the new page.
  EditBase->setFocus();
  PullPanel();
  Vouchers.CambiarPagina(page);
  PushPanel(true);
}

void TFormRetencion::FillCandidateList() {
  // Setting texts and check states emits itemChanged, which would otherwise write back into Items
  // and recompute the total for half-filled rows.
  pushing_ = true;
  ListaRetenciones->clear();
  ListaRetenciones->setEnabled(candidates_->Enabled);
  if (candidates_->Enabled) {
    for (const WithholdingCandidates::TItem& item : candidates_->Items) {
      auto* row = new QTreeWidgetItem(ListaRetenciones);
      row->setText(0, Q(item.Node.Descripcion));
      row->setText(1, Q(Amount20(item.Node.PorcRetencion)));
      row->setText(2, Q(Amount20(item.Node.BaseRetencion)));
      row->setText(3, Q(Amount20(item.Node.MontoRetenido)));
      for (int c = 1; c < 4; ++c) row->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
      row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
      // Qt draws a check box only for an item that has a check state, so unmarked candidates need
      // Unchecked set explicitly.
      row->setCheckState(0, item.Checked ? Qt::Checked : Qt::Unchecked);
    }
  }
  pushing_ = false;
}

// Runs after a load and after each tick. The candidates' total also goes into the document panel,
// in the field where TotalEnRetenciones shows the total of the vouchers.
void TFormRetencion::ShowCheckTotal() {
  const Currency total = candidates_->CheckTotal();
  LTotal->setText(Q(Amount20(total)));
  EditTotalRet->setText(Q(Amount20(total)));
}
