/*
 * Lets the user choose stored documents and print them again. One window serves three modes held
 * in selection_.Mode: 0 for purchases, 1 for sales and 2 for bank transactions. Showing it opens
 * the data areas it needs and fills the boxes for the mode; the lookup buttons then write numbers
 * into the fields and record keys into selection_. Starting copies the fields into selection_ or a
 * bank filter and hands them to a run object, which calls back here for the progress bar, the
 * engine window and the mail address. Closing the window closes the areas it opened.
 */
#include "printing/windows/reimpresion_documentos_form.h"

#include <cstdlib>

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include "core/data/data_modules.h"
#include "core/kelvo_library.h"
#include "core/live_menu.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/document_browser.h"
#include "core/shell/leaf_chooser.h"
#include "core/shell/record_chooser.h"
#include "core/shell/window_factory.h"
#include "core/under_construction.h"
#include "core/startup/user_options.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_date_edit.h"
#include "engine/dataset/nuxtor_table.h"
#include "printing/bank_reprint_run.h"
#include "printing/print_job.h"
#include "printing/reprint_run.h"
#include "printing/windows/bank_transactions_browser.h"
#include "printing/windows/config_email_form.h"
#include "printing/windows/report_designer_form.h"

namespace {

// Keeps the browser installed by SetReprintSalesBrowser. A static inside the function exists from
// its first use, so registration can happen at any point of startup; until then it is empty, which
// LoadOperaciones tests.
TReprintSalesBrowser& SalesBrowser() {
  static TReprintSalesBrowser browser;
  return browser;
}

// The Tag property becomes the number B_Iniciar015Click switches on. Without a focus policy, a
// click leaves the focus in the field being edited, so it does not set off that field's
// editingFinished.
QToolButton* LookupButton(QWidget* parent, const char* name, int tag) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setText(QStringLiteral("..."));
  button->setProperty("Tag", tag);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

QLineEdit* Edit(QWidget* parent, const char* name, int max_length, bool read_only) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setMaxLength(max_length);
  edit->setReadOnly(read_only);
  return edit;
}

// The bank options: the program's own beneficiaries even with the
// accounting data present.
constexpr int kBeneficiariosPropios = 29;

// The destination box: opening its list first adds a valid typed address
// (or empties a text that is not one); Delete on an entry after the first
// removes it while the list is open.
class TEmailCombo : public QComboBox {
 public:
  explicit TEmailCombo(QWidget* parent) : QComboBox(parent) {}
  void AddTyped() {
    const QString text = currentText().trimmed();
    // Entry 0 is a fixed choice and not an address, so it must not go through the address check,
    // which could empty it.
    if (text.isEmpty() || text == itemText(0)) return;
    if (!CheckEmailText(text.toStdString())) {
      setEditText(QString());
      return;
    }
    // MatchFixedString ignores case, so an address typed again in capitals is not added twice.
    if (findText(text, Qt::MatchFixedString) < 0) addItem(text);
  }
  void showPopup() override {
    AddTyped();
    QComboBox::showPopup();
    // The key presses go to the list view, not to the combo, hence the filter. Installing it at
    // each opening does not stack it: Qt keeps one entry per filter object.
    view()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == view() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
      const int row = view()->currentIndex().row();
      // Row 0 is the fixed entry and stays; -1 means that no entry is current.
      if (row > 0) {
        // The list is closed before its row goes and opened again afterwards, so it is laid out
        // for the entries left. The text is emptied last, as removing the current entry can put
        // another one's text in the box. Answering true keeps the view from handling Delete as
        // well.
        hidePopup();
        removeItem(row);
        showPopup();
        setEditText(QString());
        return true;
      }
    }
    return QComboBox::eventFilter(watched, event);
  }
};

// Takes the label from the live menu, so it follows the caption shown there; with no such item the
// caption part starts out empty.
QString MenuLabel(const char* name) {
  const std::optional<TLiveMenuItem> item = LiveMenuItem(name);
  return QString::fromStdString(SinAmpersand(item ? item->Caption : std::string(), false)) + QStringLiteral(":");
}

}  // namespace

// Creates the widgets and connects them, but fills in nothing that depends on the mode: that waits
// for FormShow, because selection_.Mode can still be set between construction and showing.
TKelvoReimpresionDocumentosForm::TKelvoReimpresionDocumentosForm(TKelvoDataModules& data, QWidget* owner)
    : TEForm(owner), data_(data) {
  setObjectName(QStringLiteral("KelvoReimpresionDocumentosForm"));
  setWindowTitle(QStringLiteral("Reimpresión"));
  auto* grid = new QGridLayout(this);
  // row moves on only with the last widget of a line (the row++ calls), so a label and its field
  // must use it before that.
  int row = 0;
  const auto label = [this, grid](const QString& text, int at) {
    auto* l = new QLabel(text, this);
    grid->addWidget(l, at, 0);
    return l;
  };
  label(QStringLiteral("Tipo Transacción :"), row);
  DbTipo = new QComboBox(this);
  DbTipo->setObjectName(QStringLiteral("DbTipo"));
  grid->addWidget(DbTipo, row++, 1, 1, 2);
  label(QStringLiteral("Status :"), row);
  DbStatus = new QComboBox(this);
  DbStatus->setObjectName(QStringLiteral("DbStatus"));
  grid->addWidget(DbStatus, row++, 1, 1, 2);
  LabelCliente = label(QStringLiteral("Cliente :"), row);
  EditCliente = Edit(this, "EditCliente", 30, false);
  B_Cliente = LookupButton(this, "B_Cliente", 2);
  grid->addWidget(EditCliente, row, 1);
  grid->addWidget(B_Cliente, row++, 2);
  // Holds the description of the customer, supplier or bank found. It also serves as the proof
  // that the code was found: the bank steps take an empty Label4 as no bank chosen.
  Label4 = new QLabel(this);
  Label4->setObjectName(QStringLiteral("Label4"));
  grid->addWidget(Label4, row++, 1, 1, 2);
  label(QStringLiteral("Desde :"), row);
  // Read-only, because a typed number would have no record key beside it; the browsers fill in
  // both together.
  EditDesde = Edit(this, "EditDesde", 8, true);
  B_Desde = LookupButton(this, "B_Desde", 0);
  grid->addWidget(EditDesde, row, 1);
  grid->addWidget(B_Desde, row++, 2);
  label(QStringLiteral("Hasta :"), row);
  EditHasta = Edit(this, "EditHasta", 8, true);
  B_Hasta = LookupButton(this, "B_Hasta", 1);
  grid->addWidget(EditHasta, row, 1);
  grid->addWidget(B_Hasta, row++, 2);
  label(QStringLiteral("Usuario :"), row);
  EditUsuario = Edit(this, "EditUsuario", 60, true);
  B_Usuario = LookupButton(this, "B_Usuario", 3);
  grid->addWidget(EditUsuario, row, 1);
  grid->addWidget(B_Usuario, row++, 2);
  label(QStringLiteral("Fecha desde :"), row);
  FechaDesde = new TKelvoDateEdit(this);
  FechaDesde->setObjectName(QStringLiteral("FechaDesde"));
  grid->addWidget(FechaDesde, row++, 1);
  label(QStringLiteral("Fecha Hasta :"), row);
  FechaHasta = new TKelvoDateEdit(this);
  FechaHasta->setObjectName(QStringLiteral("FechaHasta"));
  grid->addWidget(FechaHasta, row++, 1);
  LabelSerie = label(QStringLiteral("Serie :"), row);
  EditSerie = new QComboBox(this);
  EditSerie->setObjectName(QStringLiteral("EditSerie"));
  grid->addWidget(EditSerie, row++, 1, 1, 2);
  LabelBeneficiario = label(QStringLiteral("Beneficiario :"), row);
  EditBeneficiario = Edit(this, "EditBeneficiario", 30, false);
  B_Beneficiario = LookupButton(this, "B_Beneficiario", 5);
  grid->addWidget(EditBeneficiario, row, 1);
  grid->addWidget(B_Beneficiario, row++, 2);
  LabelNameBeneficiario = new QLabel(this);
  LabelNameBeneficiario->setObjectName(QStringLiteral("LabelNameBeneficiario"));
  grid->addWidget(LabelNameBeneficiario, row++, 1, 1, 2);
  LabelEmail = label(QStringLiteral("Email de Destino :"), row);
  ComboEmail = new TEmailCombo(this);
  ComboEmail->setObjectName(QStringLiteral("ComboEmail"));
  ComboEmail->setEditable(true);
  // Must stay the first entry: itemText(0) is what the rest of the code compares with to tell this
  // choice from a typed address.
  ComboEmail->addItem(QString::fromLatin1(kEmailDeLaFicha));
  grid->addWidget(ComboEmail, row++, 1, 1, 2);
  LabelTipoImpresion = label(QStringLiteral("Tipo de Reimpresión:"), row);
  DbTipoImpresion = new QComboBox(this);
  DbTipoImpresion->setObjectName(QStringLiteral("DbTipoImpresion"));
  DbTipoImpresion->addItems({QStringLiteral("Normal"), QStringLiteral("Como Documento Fiscal")});
  // Disabled until ReviewStatusFiscal finds that the current choice allows it.
  DbTipoImpresion->setEnabled(false);
  grid->addWidget(DbTipoImpresion, row++, 1, 1, 2);
  auto* buttons = new QHBoxLayout;
  B_Iniciar015 = new QPushButton(QStringLiteral("&Iniciar"), this);
  B_Iniciar015->setObjectName(QStringLiteral("B_Iniciar015"));
  B_Iniciar015->setProperty("Tag", 4);
  B_Salir005 = new QPushButton(QStringLiteral("&Salir"), this);
  B_Salir005->setObjectName(QStringLiteral("B_Salir005"));
  B_Salir005->setProperty("Tag", 6);
  B_Iniciar015->setAutoDefault(false);
  B_Salir005->setAutoDefault(false);
  buttons->addStretch();
  buttons->addWidget(B_Iniciar015);
  buttons->addWidget(B_Salir005);
  grid->addLayout(buttons, row++, 0, 1, 3);
  qzMeter = new QProgressBar(this);
  qzMeter->setObjectName(QStringLiteral("qzMeter"));
  qzMeter->setVisible(false);
  grid->addWidget(qzMeter, row++, 0, 1, 3);
  grid->setRowStretch(row, 1);  // the rows keep their height; the rest goes below

  // One handler serves the seven buttons. The tag is read here and captured by value, so changing
  // the property later has no effect on the click.
  for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{B_Desde, B_Hasta, B_Cliente, B_Usuario,
                                                                        B_Beneficiario, B_Iniciar015, B_Salir005}) {
    const int tag = button->property("Tag").toInt();
    connect(button, &QAbstractButton::clicked, this, [this, tag] { B_Iniciar015Click(tag); });
  }
  connect(DbTipo, &QComboBox::currentIndexChanged, this, [this] { DbTipoChange(); });
  connect(DbStatus, &QComboBox::currentIndexChanged, this, [this] { ReviewStatusFiscal(); });
  connect(EditDesde, &QLineEdit::textChanged, this, [this] { ReviewStatusFiscal(); });
  connect(EditHasta, &QLineEdit::textChanged, this, [this] { ReviewStatusFiscal(); });
  // textEdited comes only from typing, not from setText, so PutDataDetalle can write the code
  // without wiping the description it is about to show. For a bank the chosen range goes too,
  // since it belongs to the bank that was there before.
  connect(EditCliente, &QLineEdit::textEdited, this, [this] {
    Label4->clear();
    if (selection_.Mode == 2) {
      EditDesde->clear();
      EditHasta->clear();
      selection_.KeyDocumentoInit.clear();
      selection_.KeyDocumentoFinal.clear();
    }
  });
  // Comes on Enter or when the focus leaves the field; a code that is not found is emptied there.
  connect(EditCliente, &QLineEdit::editingFinished, this, [this] {
    PutDataDetalle(EditCliente->text().trimmed().toStdString());
  });
  connect(EditBeneficiario, &QLineEdit::textEdited, this, [this] { LabelNameBeneficiario->clear(); });
  connect(EditBeneficiario, &QLineEdit::editingFinished, this,
          [this] { PutBeneficiario(EditBeneficiario->text().trimmed().toStdString()); });
  // These three are read-only, so Backspace does nothing in them by itself; the filter gives the
  // user a way to empty them.
  for (QLineEdit* edit : {EditDesde, EditHasta, EditUsuario}) edit->installEventFilter(this);
  FormCreate();
}

// Covers a window destroyed without an accepted close; after a normal close the call finds nothing
// to do.
TKelvoReimpresionDocumentosForm::~TKelvoReimpresionDocumentosForm() { CloseAreas(); }

bool TKelvoReimpresionDocumentosForm::FormEventFilter(QObject* watched, QEvent* event) {
  // Backspace empties the whole field; the chosen keys stay, but the key
  // range needs both numbers, so it is no longer used.
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace) {
    if (watched == EditDesde || watched == EditHasta || watched == EditUsuario) {
      static_cast<QLineEdit*>(watched)->clear();
      // The user's key has to go with the name: FiltrosBanco looks at the key alone and would go
      // on filtering by a user no longer shown.
      if (watched == EditUsuario) selection_.ActualKeyUsuario.clear();
      return true;
    }
  }
  return TEForm::FormEventFilter(watched, event);
}

// Qt sends this at every showing, also after a minimised window is restored. The flag keeps the
// fields from being reset then; after a close it is false again and the next showing starts
// afresh.
void TKelvoReimpresionDocumentosForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  if (!areas_open_) FormShow();
}

void TKelvoReimpresionDocumentosForm::FormShow() {
  TKelvoSettings& s = Settings();
  // The areas not open yet are opened here and closed again on leaving.
  TKelvoDataModules& d = data_;
  // Each entry pairs a table that tells whether its area is open with the calls that open and
  // close that area.
  const std::vector<TArea> areas = {
      {&d.SistemaFiles.FX_FIXED, [&d] { d.SistemaFiles.SistemaOpenFiles(); }, [&d] { d.SistemaFiles.SistemaCloseFiles(); }},
      {&d.InventarioFiles.FI_INVENTARIOS, [&d] { d.InventarioFiles.InventarioOpenFiles(); },
       [&d] { d.InventarioFiles.InventarioCloseFiles(); }},
      {&d.ClientesFiles.FC_CLIENTE, [&d] { d.ClientesFiles.ClientesOpenFiles(false); },
       [&d] { d.ClientesFiles.ClientesCloseFiles(); }},
      {&d.BancosFiles.FM_MONEDAS, [&d] { d.BancosFiles.BancosOpenFiles(); }, [&d] { d.BancosFiles.BancosCloseFiles(); }},
      {&d.ProveedoresFiles.FP_PROVEEDOR, [&d] { d.ProveedoresFiles.ProveedoresOpenFiles(false); },
       [&d] { d.ProveedoresFiles.ProveedoresCloseFiles(); }},
      {&d.DataModuleTrans.FTI_OPERACIONINV,
       [&d] { d.DataModuleTrans.TransaccionesDeInventarioOpenFiles(&d.SistemaFiles.qzDataBaseI, false); },
       [&d] { d.DataModuleTrans.TransaccionesDeInventarioCloseFiles(); }}};
  for (const TArea& area : areas) {
    // An area already open belongs to someone else, so it is not recorded and CloseAreas leaves it
    // open.
    if (area.Probe->Active()) continue;
    area.Open();
    opened_.push_back(area);
  }
  areas_open_ = true;
  // The accounting data counts as present when its accounts table exists on disk. This decides
  // which payee table BeneficiariosPropios picks and is passed on to both runs.
  ContabInstall = QFileInfo::exists(QString::fromStdString(ResolvePath(
      s.CONTABILIDADPATH + s.CONTABILIDADEMPRESAPATH + "DATA\\" + std::string(FC_CUENTASCONTABLES) + s.EXTDATOS)));
  Label4->clear();
  LabelNameBeneficiario->clear();
  const int mode = selection_.Mode;
  std::vector<std::string> series;
  if (mode == 0) {
    LabelCliente->setText(MenuLabel("Menu_Proveedores"));
  } else if (mode == 1) {
    LabelCliente->setText(MenuLabel("Menu_Clientes"));
    series = ReprintSelection::LoadSeriesActivas(data_.SistemaFiles.F_CONFIGINIT);
  } else {
    LabelCliente->setText(QStringLiteral("Banco : "));
  }
  // Kept as a member because DbTipoChange adjusts this list when another document kind is chosen.
  status_entries_ = ReprintSelection::StatusEntries(mode);
  DbStatus->clear();
  for (const std::string& entry : status_entries_) DbStatus->addItem(QString::fromStdString(entry));
  // Index 2 is the entry FiltrosBanco reads as Todas, so a bank reprint starts with no limit on
  // status.
  if (mode == 2) DbStatus->setCurrentIndex(2);
  EditSerie->clear();
  for (const std::string& entry : series) EditSerie->addItem(QString::fromStdString(entry));
  // With one series or none there is nothing to choose. Selection passes this visibility on as
  // SerieVisible.
  const bool serie_visible = mode == 1 && EditSerie->count() > 1;
  EditSerie->setVisible(serie_visible);
  LabelSerie->setVisible(serie_visible);
  // Adding the first item to an empty combo makes it current and would run DbTipoChange on a
  // half-filled list. With the signals blocked index 0 is already current, so setCurrentIndex(0)
  // below reports no change and DbTipoChange has to be called directly.
  DbTipo->blockSignals(true);
  DbTipo->clear();
  for (const std::string& entry : ReprintSelection::KindEntries(mode))
    DbTipo->addItem(QString::fromStdString(ReprintSelection::EntryText(entry)), QString::fromStdString(entry));
  DbTipo->blockSignals(false);
  if (DbTipo->count() > 0) DbTipo->setCurrentIndex(0);
  DbTipoChange();
  for (QWidget* w : std::initializer_list<QWidget*>{LabelBeneficiario, EditBeneficiario, B_Beneficiario,
                                                    LabelNameBeneficiario})
    w->setVisible(mode == 2);
  FechaDesde->setText(QString::fromStdString(s.FechaSistema));
  FechaHasta->setText(QString::fromStdString(s.FechaSistema));
  // The e-mail box only for sales, when the user may mail documents; the
  // fiscal reprint only on a station with a fiscal printer.
  const bool email = mode == 1 && s.AllowEnvioEmail;
  LabelEmail->setVisible(email);
  ComboEmail->setVisible(email);
  // A null result means no fiscal reprint here; the choice is then hidden and ElaborarReimpresion
  // skips the fiscal path.
  fiscal_ = NuevaReimpresionFiscal(data_, mode == 1);
  LabelTipoImpresion->setVisible(fiscal_ != nullptr);
  DbTipoImpresion->setVisible(fiscal_ != nullptr);
  ReviewStatusFiscal();
}

// Decides whether the fiscal choice is open. It depends on the kind, on the first status being
// selected and on both numbers, so it is called again whenever one of these changes.
void TKelvoReimpresionDocumentosForm::ReviewStatusFiscal() {
  const bool enabled =
      selection_.Mode != 2 &&
      ReimpresionFiscalHabilitada(fiscal_ != nullptr,
                                  ReprintSelection::EntryKind(DbTipo->currentData().toString().toStdString()),
                                  DbStatus->currentIndex() == 0, EditDesde->text().toStdString(),
                                  EditHasta->text().toStdString());
  DbTipoImpresion->setEnabled(enabled);
  // Back to "Normal", so that a fiscal choice made for one document does not remain selected,
  // greyed out, for a selection that does not allow it.
  if (!enabled) DbTipoImpresion->setCurrentIndex(0);
}

// Can be called repeatedly: the flag is lowered first, so a second call returns at once. The areas
// close in the reverse of the order they were opened in.
void TKelvoReimpresionDocumentosForm::CloseAreas() {
  if (!areas_open_) return;
  areas_open_ = false;
  for (auto area = opened_.rbegin(); area != opened_.rend(); ++area) area->Close();
  opened_.clear();
  fiscal_.reset();
}

void TKelvoReimpresionDocumentosForm::closeEvent(QCloseEvent* event) {
  TEForm::closeEvent(event);
  // A refused close leaves the window in use, and it still needs its tables.
  if (event->isAccepted()) CloseAreas();
}

void TKelvoReimpresionDocumentosForm::DbTipoChange() {
  // The item's data holds the whole entry, while its text is only the part shown; the kind is read
  // from the data.
  const int kind = ReprintSelection::EntryKind(DbTipo->currentData().toString().toStdString());
  if (selection_.Mode == 2) {
    // The range and the payee belong to the previous transaction kind, so they do not carry over.
    EditDesde->clear();
    EditHasta->clear();
    selection_.KeyDocumentoInit.clear();
    selection_.KeyDocumentoFinal.clear();
    EditBeneficiario->clear();
    LabelNameBeneficiario->clear();
    // The first bank kind is the only one with a payee filter.
    const bool cheques = DbTipo->currentIndex() == 0;
    EditBeneficiario->setEnabled(cheques);
    B_Beneficiario->setEnabled(cheques);
    return;
  }
  // Held in a local because clearing the combo below loses its position; AdjustStatus may change
  // both the position and the list.
  int position = DbStatus->currentIndex();
  const std::size_t before = status_entries_.size();
  ReprintSelection::AdjustStatus(kind, status_entries_, position);
  // The list is rebuilt only when its length changed, so AdjustStatus is expected to add or remove
  // entries, not to swap them.
  if (status_entries_.size() != before) {
    DbStatus->clear();
    for (const std::string& entry : status_entries_) DbStatus->addItem(QString::fromStdString(entry));
  }
  // An empty box reports -1, which is raised to the first entry.
  DbStatus->setCurrentIndex(std::max(0, position));
  ReviewStatusFiscal();
}

// Copies the fields into selection_ and answers a reference to it, not a snapshot. Mode, the
// document keys and ActualKeyUsuario are left alone: the lookups maintain those.
const ReprintSelection& TKelvoReimpresionDocumentosForm::Selection() {
  ReprintSelection& s = selection_;
  const std::string entry = DbTipo->currentData().toString().toStdString();
  // A bank kind is simply its position in the list, while the other modes take the kind from the
  // entry.
  s.Kind = s.Mode == 2 ? DbTipo->currentIndex() : ReprintSelection::EntryKind(entry);
  s.StatusPosition = std::max(0, DbStatus->currentIndex());
  s.Desde = EditDesde->text().toStdString();
  s.Hasta = EditHasta->text().toStdString();
  s.Cliente = EditCliente->text().trimmed().toStdString();
  s.Usuario = EditUsuario->text().toStdString();
  TDateTime date = 0;
  // A box that yields no date counts as 0, whatever value the call left in date.
  s.FechaDesde = FechaDesde->Date(date) ? date : 0;
  s.FechaHasta = FechaHasta->Date(date) ? date : 0;
  // isHidden tells whether the box itself was hidden. isVisible would also be false while the
  // window is not on screen.
  s.SerieVisible = !EditSerie->isHidden();
  s.Serie = EditSerie->currentText().toStdString();
  return s;
}

// The one entry point of all buttons, by their Tag. The bank check for tag 4 comes before the
// window is disabled, so its message appears over a window still in use.
void TKelvoReimpresionDocumentosForm::B_Iniciar015Click(int tag) {
  const int mode = selection_.Mode;
  switch (tag) {
    case 0:
    case 1:
      if (mode == 2) LoadOperacionesBanco(tag);
      else LoadOperaciones(tag);
      break;
    case 2: LoadMaestro(); break;
    case 3: LoadUsuarios(); break;
    case 4: {
      if (mode == 2 && !OkBancoSeleccionado()) break;
      // Keeps the user from changing the fields or starting a second run. It also makes
      // isEnabled() false for the children, which is why ElaborarReimpresion asks
      // isEnabledTo(this) about the fiscal choice.
      setEnabled(false);
      // The destructor enables the window again on every way out of the block, an exception from
      // the run included.
      struct TEnable {
        QWidget* window;
        ~TEnable() { window->setEnabled(true); }
      } enable{this};
      if (mode == 2) ElaborarReimpresionBancos();
      else ElaborarReimpresion();
      break;
    }
    case 5: LoadBeneficiarios(); break;
    case 6: close(); break;
    default: break;
  }
}

// Opens the browser that suits the mode, limited to the kind and status on screen, and stores the
// chosen document as the start (0) or the end (1) of the range.
void TKelvoReimpresionDocumentosForm::LoadOperaciones(int which) {
  const ReprintSelection& s = Selection();
  const bool sales = s.Mode == 1;
  TDocumentBrowserRequest request;
  request.GotoEnd = true;
  request.AllowShareDocument = true;
  request.AllowDelete = false;
  request.EnabledAll = false;
  request.ActualOperacion = static_cast<TOpInventario>(s.Kind);
  request.EnabledOpt = CheckedType{s.Kind};
  request.CheckedOpt = request.EnabledOpt;
  // The browser's status options: 2 processed, 1 pending, 4 in transit.
  const int status = s.StatusPosition == 1 ? 1 : s.StatusPosition == 2 ? 4 : 2;
  // Position 1 gives 1, position 2 gives 4 and the others give 2. The same single value is enabled
  // and checked, as with the kind, so the browser opens on what will be reprinted.
  request.EnabledStatus = CheckedType{status};
  request.CheckedStatus = request.EnabledStatus;
  request.SourceName = sales ? "Información de Ventas"
                             : "Información de " + SinAmpersand(LiveMenuItem("Principal_Compras")
                                                                    ? LiveMenuItem("Principal_Compras")->Caption
                                                                    : std::string("Compras"),
                                                                false);
  if (sales) {
    request.PrivateDocument = false;
    // The field being chosen starts empty: a cancel leaves it so.
    (which == 0 ? EditDesde : EditHasta)->clear();
    (which == 0 ? selection_.KeyDocumentoInit : selection_.KeyDocumentoFinal).clear();
  }
  TDocumentBrowserResult result;
  // For sales a browser set in SalesDocumentBrowser comes first, then the one registered for
  // reprints, which is also told whether the third status is selected. With neither, sales use the
  // stored-document list at the end.
  if (sales && SalesDocumentBrowser()) {
    result = SalesDocumentBrowser()(this, request);
  } else if (sales && SalesBrowser()) {
    result = SalesBrowser()(this, request, s.StatusPosition == 2);
  } else if (s.Mode == 0) {
    // The purchases: their own browser, its in-transit kinds limited to the
    // one reprinted.
    TPurchaseBrowserRequest purchase;
    // Copies only the base part of the request; the fields the purchase request adds keep their
    // defaults, apart from InsideReprint.
    static_cast<TDocumentBrowserRequest&>(purchase) = request;
    purchase.InsideReprint = true;
    result = ChoosePurchaseDocument(this, purchase);
  } else {
    result = ChooseStoredDocument(this, request);
  }
  // After a cancel a purchase keeps its earlier number, as only the sales branch emptied the
  // field.
  if (!result.Chosen) return;
  const RegUnicoOperacion& chosen = *result.Chosen;
  const QString number = QString::fromStdString(chosen.U_Code);
  // The number is what the user sees; the record's NAutoInc is what identifies the document as a
  // key.
  const std::string key = std::to_string(chosen.NAutoInc);
  // Choosing the start sets the end as well, since the lines below run for both: picking 120 as
  // Desde gives 120 to 120, and picking 135 as Hasta then widens it to 120 to 135. The sales dates
  // move the same way.
  if (which == 0) {
    EditDesde->setText(number);
    selection_.KeyDocumentoInit = key;
    if (sales) FechaDesde->SetDate(chosen.FEmision);
  }
  EditHasta->setText(number);
  selection_.KeyDocumentoFinal = key;
  if (sales) {
    FechaHasta->SetDate(chosen.FEmision);
    if (!EditSerie->isHidden() && !chosen.SerieFactura.empty()) {
      // A series missing from the list gives -1 and leaves the current one selected.
      const int at = EditSerie->findText(QString::fromStdString(chosen.SerieFactura));
      if (at >= 0) EditSerie->setCurrentIndex(at);
    }
  }
}

// Lets the user pick a supplier, customer or bank. Each branch ends in PutDataDetalle, so a picked
// code is checked and shown just like a typed one; a cancel gives an empty code and changes
// nothing.
void TKelvoReimpresionDocumentosForm::LoadMaestro() {
  TRecordChoice choice;
  if (selection_.Mode == 0) {
    choice.Table = &data_.ProveedoresFiles.FP_PROVEEDOR;
    choice.SourceName = QStringLiteral("INFORMACION DE PROVEEDORES");
  } else if (selection_.Mode == 2) {
    // The bank accounts in their browser.
    const std::string code = ChooseFromLeaf(this, "TKelvoInfoBancosForm").RecFile.toStdString();
    if (!code.empty()) PutDataDetalle(code);
    return;
  } else {
    choice.Table = &data_.ClientesFiles.FC_CLIENTE;
    choice.SourceName = QStringLiteral("INFORMACION DE CLIENTES");
  }
  const std::string code = ChooseRecord(this, choice);
  if (!code.empty()) PutDataDetalle(code);
}

// Looks the code up in the mode's table and shows it with its description, or empties both when it
// is blank or not found. If the table is not open, the fields stay as they are.
void TKelvoReimpresionDocumentosForm::PutDataDetalle(const std::string& code) {
  const int mode = selection_.Mode;
  nuxtor::TNUXTORTable& table = mode == 0   ? data_.ProveedoresFiles.FP_PROVEEDOR
                                : mode == 2 ? data_.BancosFiles.FB_BANCO
                                            : data_.ClientesFiles.FC_CLIENTE;
  const char* field = mode == 0 ? "FP_DESCRIPCION" : mode == 2 ? "FB_DESCRIPCION" : "FC_DESCRIPCION";
  if (!table.Active()) return;
  // This catches a bank picked from the browser, where the field still holds the old code. For a
  // typed bank the two are equal by now, and the textEdited handler has already cleared the range.
  if (mode == 2 && code != EditCliente->text().trimmed().toStdString()) {
    // Another bank: its documents are not this one's.
    EditDesde->clear();
    EditHasta->clear();
    selection_.KeyDocumentoInit.clear();
    selection_.KeyDocumentoFinal.clear();
  }
  // Refreshed before the search, so the lookup works on the table's current records.
  table.Refresh();
  if (!code.empty() && table.FindKey({nuxtor::Variant(code)})) {
    EditCliente->setText(QString::fromStdString(code));
    Label4->setText(QString::fromStdString(table.FieldByName(field)->AsString()));
  } else {
    EditCliente->clear();
    Label4->clear();
  }
}

void TKelvoReimpresionDocumentosForm::LoadUsuarios() {
  // Emptied before the list opens, so a cancel removes the user filter.
  EditUsuario->clear();
  selection_.ActualKeyUsuario.clear();
  nuxtor::TNUXTORTable& users = data_.SistemaFiles.F_USUARIOS;
  if (!users.Active()) return;
  TRecordChoice choice;
  choice.Table = &users;
  choice.SourceName = QStringLiteral("INFORMACION DE USUARIOS");
  choice.KeyField = "Code";
  const std::string code = ChooseRecord(this, choice);
  if (code.empty()) return;
  // The table is shared, so its index is remembered and put back after the search by CODIGO.
  const std::string index = users.IndexName();
  users.SetIndexName("CODIGO");
  // std::stol throws on a code that is not a number or is too large. Catching it here leaves the
  // user filter empty and lets the index be restored below.
  try {
    if (users.FindKey({nuxtor::Variant(static_cast<int32_t>(std::stol(code)))})) {
      EditUsuario->setText(QString::fromStdString(users.FieldByName("Nombre")->AsString()));
      selection_.ActualKeyUsuario = users.FieldByName("Code")->AsString();
    }
  } catch (const std::exception&) {
  }
  users.SetIndexName(index);
}

// Prints one document through the engine window. fill must come first, because OkCondicionales
// judges the job it has filled; if that answers false the window is not shown. The results are
// copied out because the job ends with the local engine.
ReprintRun::TOutcome TKelvoReimpresionDocumentosForm::ShowEngine(RegLoadFormatos& format,
                                                                 const ReprintRun::TFill& fill) {
  ReprintRun::TOutcome outcome;
  TReportDesignerForm engine(PrintJobOptions{&format, true, 0}, this, &data_);
  TPrintJob& job = engine.Job();
  fill(job);
  job.Warn = [](const QString& text) { MessageDlg(text.toStdString(), mtWarning, mbOK); };
  outcome.Shown = job.OkCondicionales();
  if (outcome.Shown) {
    engine.Edit_Titulo->setEnabled(false);
    // The shared pointer names the engine only while exec runs; it is cleared before the object is
    // destroyed.
    TReportDesignerForm::ReportDesignerForm = &engine;
    engine.exec();
    TReportDesignerForm::ReportDesignerForm = nullptr;
  }
  outcome.OkImpresion = job.OkImpresion;
  outcome.ErrorPrintMsg = job.ErrorPrintMsg;
  outcome.ContinuarImpresion = job.ContinuarImpresion;
  outcome.OkSendingEmail = job.OkSendingEmail;
  outcome.ErrorEmailMsg = job.ErrorEmailMsg;
  return outcome;
}

std::string TKelvoReimpresionDocumentosForm::GetEmailDisponibles(const std::string& customer) {
  // The box is hidden unless FormShow allowed mailing, and an empty answer then means no mail.
  if (ComboEmail->isHidden()) return {};
  // A valid typed address joins the list; any other text is kept, so the
  // run lists that document's mail as failed instead of printing it.
  const QString text = ComboEmail->currentText().trimmed();
  if (!text.isEmpty() && text != ComboEmail->itemText(0) && CheckEmailText(text.toStdString()) &&
      ComboEmail->findText(text, Qt::MatchFixedString) < 0)
    ComboEmail->addItem(text);
  const bool first_entry = text == ComboEmail->itemText(0);
  // Stays unset when the customer was not looked up or not found, which differs from a customer
  // whose stored address is blank.
  std::optional<std::string> customer_email;
  nuxtor::TNUXTORTable& customers = data_.ClientesFiles.FC_CLIENTE;
  if (first_entry && !customer.empty() && customers.Active()) {
    // The run may be working with this table too, so its index is put back after the lookup.
    const std::string index = customers.IndexName();
    customers.SetIndexName("");
    if (customers.FindKey({nuxtor::Variant(customer)}))
      customer_email = customers.FieldByName("FC_EMAIL")->AsString();
    customers.SetIndexName(index);
  }
  return ReprintSelection::GetEmailDisponibles(text.toStdString(), first_entry, customer, customer_email);
}

void TKelvoReimpresionDocumentosForm::ElaborarReimpresion() {
  ReprintSelection& selection = selection_;
  // Brings selection_ up to date with the fields before the run reads it; the result is not
  // needed, as it is the same object.
  Selection();
  ReprintRun run(data_, selection);
  run.ContabInstalada = ContabInstall;
  // A negative percentage is the signal to hide the bar; from 0 up it is shown and moved.
  run.Meter = [this](int percent) {
    qzMeter->setVisible(percent >= 0);
    if (percent >= 0) qzMeter->setValue(percent);
  };
  // The run knows no windows: through this hook and the next one it asks the form to show the
  // engine and to find the address.
  run.ShowEngine = [this](RegLoadFormatos& format, const ReprintRun::TFill& fill) { return ShowEngine(format, fill); };
  run.Email = [this](const std::string& customer) { return GetEmailDisponibles(customer); };
  // "Como Documento Fiscal": the one document goes to the fiscal printer
  // instead of the layouts, and the run ends after it.
  if (fiscal_ && DbTipoImpresion->isEnabledTo(this) && DbTipoImpresion->currentIndex() == 1) {
    // Replaces the run's usual printing. CancelarReporte is set before the attempt, so the run
    // stops even if the printer fails, while HasPrinted is set only on success. The handler
    // captures run by reference and is held by run itself, so it does not outlive it.
    run.NormalPrint = [this, &run](nuxtor::TNUXTORTable& headers, const TReprintedDocument& document) {
      run.CancelarReporte = true;
      if (fiscal_->Reimprimir(headers, document)) run.HasPrinted = true;
      return false;
    };
  }
  run.ElaborarReimpresion();
}

// Turns the fields into the filter used by both the bank browser and the bank run, so both follow
// the same choices. Calling Selection first brings the range and the dates up to date.
TFiltrosBanco TKelvoReimpresionDocumentosForm::FiltrosBanco() {
  const ReprintSelection& s = Selection();
  TFiltrosBanco f;
  // A code without a description was not found, so it is passed as no bank.
  f.Banco = Label4->text().isEmpty() ? std::string() : EditCliente->text().trimmed().toStdString();
  f.Tipo = std::max(0, DbTipo->currentIndex());
  const int status = DbStatus->currentIndex();
  // 0 is Transito and 1 is Conciliadas; everything else, an empty box (-1) included, means Todas.
  f.Status = status == 0 ? TStatusBanco::Transito : status == 1 ? TStatusBanco::Conciliadas : TStatusBanco::Todas;
  f.Desde = s.Desde;
  f.Hasta = s.Hasta;
  f.KeyDesde = s.KeyDocumentoInit;
  f.KeyHasta = s.KeyDocumentoFinal;
  f.Beneficiario = EditBeneficiario->text().trimmed().toStdString();
  f.FechaDesde = s.FechaDesde;
  f.FechaHasta = s.FechaHasta;
  f.PorUsuario = !s.ActualKeyUsuario.empty();
  // The key is kept as text; without one the number stays 0 and PorUsuario tells the reader to
  // ignore it.
  f.Usuario = f.PorUsuario ? std::atoi(s.ActualKeyUsuario.c_str()) : 0;
  return f;
}

// Both the bank browser and the bank run need a bank, so each asks here first; the user is told
// when none is chosen.
bool TKelvoReimpresionDocumentosForm::OkBancoSeleccionado() {
  if (!Label4->text().isEmpty()) return true;
  MessageDlg(kSeleccioneBanco, mtInformation, mbOK);
  return false;
}

void TKelvoReimpresionDocumentosForm::LoadOperacionesBanco(int which) {
  if (!OkBancoSeleccionado()) return;
  TFiltrosBanco f = FiltrosBanco();
  // The leading :: is needed: inside the class the plain name would find this method instead of
  // the free function. f goes in as the filter and comes back with the range chosen; on false
  // nothing is taken from it.
  if (!::LoadOperacionesBanco(this, data_.BancosFiles.FTB_TRANBANCOS, f,
                              which == 0 ? kBancoDesde : kBancoHasta))
    return;
  EditDesde->setText(QString::fromStdString(f.Desde));
  EditHasta->setText(QString::fromStdString(f.Hasta));
  selection_.KeyDocumentoInit = f.KeyDesde;
  selection_.KeyDocumentoFinal = f.KeyHasta;
}

// True when the payees come from FBB_BENEFICIA instead of the accounting table: either there is no
// accounting data, or the user's option asks for it. LoadBeneficiarios and PutBeneficiario both
// ask here, so that a code is looked up in the table it was picked from.
bool TKelvoReimpresionDocumentosForm::BeneficiariosPropios() const {
  return !ContabInstall || UserOptions().CuentasBancoItem[kBeneficiariosPropios];
}

void TKelvoReimpresionDocumentosForm::LoadBeneficiarios() {
  nuxtor::TNUXTORTable& table =
      BeneficiariosPropios() ? data_.BancosFiles.FBB_BENEFICIA : data_.BancosFiles.DbAuxiliarContab;
  // With the table closed or without records there is nothing to pick, so the user gets a message
  // instead of an empty list.
  if (!table.Active() || table.RecordCount() == 0) {
    UsersMessage(9);
    return;
  }
  std::string code;
  if (BeneficiariosPropios()) {
    // The company's own payees in their browser.
    code = ChooseFromLeaf(this, "TKelvoInfoBeneficiariosForm").RecFile.toStdString();
  } else {
    TRecordChoice choice;
    choice.Table = &table;
    choice.SourceName = QStringLiteral("Información de Terceros");
    code = ChooseRecord(this, choice);
  }
  if (!code.empty()) PutBeneficiario(code);
}

// Accepts a code only if it leads to a description; a payee whose description is blank is
// therefore treated like an unknown one, and both fields are emptied.
void TKelvoReimpresionDocumentosForm::PutBeneficiario(const std::string& code) {
  const bool propios = BeneficiariosPropios();
  nuxtor::TNUXTORTable& table = propios ? data_.BancosFiles.FBB_BENEFICIA : data_.BancosFiles.DbAuxiliarContab;
  const std::string name = FindDescr(table, code, propios ? "FBB_DESCRIPCION" : "DESCRIPCION");
  if (name.empty()) {
    EditBeneficiario->clear();
    LabelNameBeneficiario->clear();
    return;
  }
  EditBeneficiario->setText(QString::fromStdString(code));
  LabelNameBeneficiario->setText(QString::fromStdString(name));
}

void TKelvoReimpresionDocumentosForm::ElaborarReimpresionBancos() {
  // Built before the run, because FiltrosBanco also refreshes selection_, which the run receives
  // as well.
  const TFiltrosBanco filtros = FiltrosBanco();
  BankReprintRun run(data_, selection_, filtros);
  run.ContabInstalada = ContabInstall;
  // Handed over only when open; otherwise Cuentas keeps the value the run gave it.
  if (data_.BancosFiles.DbCuentasContab.Active()) run.Cuentas = &data_.BancosFiles.DbCuentasContab;
  run.Meter = [this](int percent) {
    qzMeter->setVisible(percent >= 0);
    if (percent >= 0) qzMeter->setValue(percent);
  };
  run.ShowEngine = [this](RegLoadFormatos& format, const ReprintRun::TFill& fill) { return ShowEngine(format, fill); };
  run.ElaborarReimpresionBancos();
}

void TKelvoReimpresionDocumentosForm::LoadConfigInfo() {
  const TKelvoSettings& s = Settings();
  // The mail settings command is offered only where the metrics folder exists under the program's
  // path.
  if (DirectoryExists(s.EXECPATH + s.METRICSPATH)) AddCommand(QStringLiteral("Configurar Correos"), kCmdEmail);
}

void TKelvoReimpresionDocumentosForm::ConfigurarEmail() {
  TqzConfigEmailForm form(data_, this);
  form.setWindowTitle(QStringLiteral("Panel de Configuración"));
  form.exec();
}

// Replaces the browser set before; passing an empty one makes LoadOperaciones fall back to the
// stored-document list.
void SetReprintSalesBrowser(TReprintSalesBrowser browser) { SalesBrowser() = std::move(browser); }

void RegisterReimpresionDocumentosForm(TKelvoDataModules& data) {
  TWindowClass window_class;
  window_class.Subsystem = 9;
  // Captures data by reference, so the data modules must live as long as the window class can
  // still be created. The new form gets the request's owner as its parent.
  window_class.Create = [&data](const TWindowRequest& request) -> QDialog* {
    return new TKelvoReimpresionDocumentosForm(data, request.Owner);
  };
  RegisterWindowClass("TKelvoReimpresionDocumentosForm", std::move(window_class));
}
