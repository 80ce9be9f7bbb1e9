/*
 * Lets the user pick a document, confirm and give a reason, then hands the work to a TAnulacionRun
 * and shows its outcome. The run is created on first show, and the side, series and number typed
 * here are passed on to it. Accept is enabled only by a successful lookup and switched off again
 * by typing, clearing or starting an annulment. The filling_ flag marks changes the code makes to
 * the controls itself, so that their handlers do not take them for user input.
 */
#include "closing/anular_form.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "closing/anulacion_run.h"
#include "core/data/data_modules.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/document_browser.h"
#include "core/shell/window_factory.h"
#include "core/startup/user_options.h"
#include "core/widgets/kelvo_radio_group.h"
#include "documents/framework/info_operaciones_ventas_form.h"

// The factory keeps a reference to modules, which must therefore outlive the registration. Each
// request gets a new window parented to the requester.
void RegisterAnularForm(TKelvoDataModules& modules) {
  TWindowClass window_class;
  window_class.Subsystem = 20;
  window_class.Create = [&modules](const TWindowRequest& request) -> QDialog* {
    return new TKelvoUnitAnularForm(modules, request.Owner);
  };
  RegisterWindowClass("TKelvoUnitAnularForm", std::move(window_class));
}

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The first line of the memo, trimmed.
std::string FirstLine(const QString& text) { return text.section('\n', 0, 0).trimmed().toStdString(); }

}  // namespace

// Only builds the controls. No table is opened until the window is shown, so creating it costs no
// file access.
TKelvoUnitAnularForm::TKelvoUnitAnularForm(TKelvoDataModules& modules, QWidget* parent)
    : TEForm(parent), modules_(modules) {
  setObjectName("KelvoUnitAnularForm");
  setWindowTitle("Anular Documentos");
  BuildControls();
}

TKelvoUnitAnularForm::~TKelvoUnitAnularForm() = default;

void TKelvoUnitAnularForm::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  RadioTipo = new TKelvoRadioGroup(this);
  RadioTipo->setObjectName("RadioTipo");
  RadioTipo->setTitle("Tipo de Operación");
  RadioTipo->SetItems({"Ventas", "Devolución de Ventas", "Compras", "Devolución de Compras"});
  RadioTipo->SetItemIndex(0);
  layout->addWidget(RadioTipo);
  // The clicked signal comes from the user's clicks, so the SetItemIndex call above does not reach
  // RadioTipoClick while the other controls do not yet exist.
  for (QRadioButton* button : RadioTipo->findChildren<QRadioButton*>())
    connect(button, &QRadioButton::clicked, this, [this] { RadioTipoClick(); });

  auto* grid = new QGridLayout;
  layout->addLayout(grid);
  int row = 0;
  EditDocumento = new QLineEdit(this);
  EditDocumento->setObjectName("EditDocumento");
  BInfo006 = new QToolButton(this);
  BInfo006->setObjectName("BInfo006");
  BInfo006->setText("...");
  BInfo006->setFocusPolicy(Qt::NoFocus);
  auto* number = new QHBoxLayout;
  number->addWidget(EditDocumento, 1);
  number->addWidget(BInfo006);
  grid->addWidget(new QLabel("No. Documento :", this), row, 0);
  grid->addLayout(number, row++, 1);
  LabelSerie = new QLabel("Serie :", this);
  EditSerie = new QComboBox(this);
  EditSerie->setObjectName("EditSerie");
  grid->addWidget(LabelSerie, row, 0);
  grid->addWidget(EditSerie, row++, 1);
  // Builds one read-only row and advances row, so the calls below must stay in display order.
  // These fields take no focus and are filled by the lookup alone.
  auto display = [&](QLineEdit*& edit, const char* name, const char* caption) {
    edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    grid->addWidget(new QLabel(caption, this), row, 0);
    grid->addWidget(edit, row++, 1);
  };
  display(EditDate, "EditDate", "Fecha Operación :");
  display(EditCliente, "EditCliente", "Cliente :");
  display(EditMonto, "EditMonto", "Monto Neto :");
  Edit_Autorizacion = new QLineEdit(this);
  Edit_Autorizacion->setObjectName("Edit_Autorizacion");
  grid->addWidget(new QLabel("Nro.Autorización :", this), row, 0);
  grid->addWidget(Edit_Autorizacion, row++, 1);
  MemoDetalle = new QPlainTextEdit(this);
  MemoDetalle->setObjectName("MemoDetalle");
  MemoDetalle->setTabChangesFocus(true);
  grid->addWidget(new QLabel("Motivo de la \nAnulación :", this), row, 0, Qt::AlignTop);
  grid->addWidget(MemoDetalle, row++, 1);

  PanelAnular = new QFrame(this);
  PanelAnular->setObjectName("PanelAnular");
  PanelAnular->setFrameShape(QFrame::Panel);
  auto* panel = new QVBoxLayout(PanelAnular);
  panel->addWidget(new QLabel("Espere anulando documento ...", PanelAnular));
  MeterAnular = new QProgressBar(PanelAnular);
  panel->addWidget(MeterAnular);
  PanelAnular->hide();
  layout->addWidget(PanelAnular);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  B_Aceptar001 = new QPushButton("&Aceptar", this);
  B_Aceptar001->setObjectName("B_Aceptar001");
  B_Salir005 = new QPushButton("&Salir", this);
  B_Salir005->setObjectName("B_Salir005");
  buttons->addWidget(B_Aceptar001);
  buttons->addWidget(B_Salir005);
  layout->addLayout(buttons);
  B_Aceptar001->setEnabled(false);

  // The textEdited signal fires for typing but not for setText, so writing the padded number back
  // does not disable Accept.
  connect(EditDocumento, &QLineEdit::textEdited, this, [this] { B_Aceptar001->setEnabled(false); });
  connect(EditDocumento, &QLineEdit::editingFinished, this, [this] { EditDocumentoExit(); });
  // This signal also fires when code changes the index, hence the filling_ test; without it,
  // loading the list would clear the form.
  connect(EditSerie, &QComboBox::currentIndexChanged, this, [this] {
    if (!filling_) EditSerieChange();
  });
  connect(BInfo006, &QToolButton::clicked, this, [this] { BInfo006Click(); });
  // Both buttons share one handler, which tells them apart by the pointer passed.
  connect(B_Aceptar001, &QPushButton::clicked, this, [this] { B_Salir005Click(B_Aceptar001); });
  connect(B_Salir005, &QPushButton::clicked, this, [this] { B_Salir005Click(B_Salir005); });
}

// Creates the run on first use. Its constructor opens the tables and can throw, in which case run_
// stays empty.
TAnulacionRun& TKelvoUnitAnularForm::Run() {
  if (!run_) run_ = std::make_unique<TAnulacionRun>(modules_);
  return *run_;
}

void TKelvoUnitAnularForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  // A window can be shown more than once; later shows keep the run and whatever the user has
  // entered.
  if (run_) return;
  Run();
  ActivarSerie();
  RadioTipoClick();
}

void TKelvoUnitAnularForm::ActivarSerie() {
  // Clearing and refilling the combo moves its index, and EditSerieChange must not react to that.
  filling_ = true;
  EditSerie->clear();
  for (const std::string& name : Run().Series()) EditSerie->addItem(Q(name));
  EditSerie->setCurrentIndex(0);
  filling_ = false;
  LabelSerie->setVisible(Run().UsaSeries());
  EditSerie->setVisible(Run().UsaSeries());
}

// Empties the document fields and makes the run forget its document, so the two stay in step. The
// reason memo is left alone, so its text can serve for the next document.
void TKelvoUnitAnularForm::CleanOperacion() {
  filling_ = true;
  EditDocumento->clear();
  filling_ = false;
  EditDate->clear();
  EditCliente->clear();
  EditMonto->clear();
  Edit_Autorizacion->clear();
  B_Aceptar001->setEnabled(false);
  Run().Limpiar();
  EditDocumento->setFocus();
}

void TKelvoUnitAnularForm::RadioTipoClick() {
  // A group with nothing selected reports a negative index, which is taken as sales.
  const int lado = std::max(0, RadioTipo->ItemIndex());
  Run().SetLado(lado);
  CleanOperacion();
  EditSerie->setEnabled(lado < 2);
}

void TKelvoUnitAnularForm::EditSerieChange() {
  Run().SetSerie(EditSerie->currentText().toStdString());
  CleanOperacion();
}

void TKelvoUnitAnularForm::AsignandoSerieFactura(const std::string& serie) {
  filling_ = true;
  EditSerie->setCurrentIndex(0);
  const int index = EditSerie->findText(Q(serie));
  if (!serie.empty() && index > 0) EditSerie->setCurrentIndex(index);
  filling_ = false;
  Run().SetSerie(EditSerie->currentText().toStdString());
}

// The editingFinished signal comes on Enter and again when focus leaves, so a document that is
// still located with Accept enabled is not looked up twice. On a sales side with a length of 8,
// "42" is shown and searched as "00000042".
void TKelvoUnitAnularForm::EditDocumentoExit() {
  if (filling_ || EditDocumento->text().isEmpty()) return;
  if (Run().Ubicado() && B_Aceptar001->isEnabled()) return;  // already located
  const std::string number =
      TAnulacionRun::FillCeros(Run().Lado(), EditDocumento->text().toStdString(), Settings().LenDocument);
  EditDocumento->setText(Q(number));
  // Key 0 asks for a search by number; the browser passes a real key instead.
  CheckDocumento(number, 0);
}

void TKelvoUnitAnularForm::CheckDocumento(const std::string& number, int key) {
  // Switched off before the search, so an exception cannot leave Accept enabled for the previous
  // document. An error keeps the typed number on screen, while a number not found clears the form.
  B_Aceptar001->setEnabled(false);
  bool found = false;
  try {
    found = Run().CheckDocumento(number, key);
  } catch (const std::exception& error) {
    MessageDlg(error.what(), mtError, mbOK);
    return;
  }
  if (!found) {
    MessageDlg("Documento no encontrado.", mtInformation, mbOK);
    CleanOperacion();
    return;
  }
  const TDocumentoUbicado& d = *Run().Ubicado();
  EditDate->setText(Q(DateToStr(d.Fecha)));
  EditCliente->setText(Q(d.Cliente));
  EditMonto->setText(Q(d.Monto.ToFixedString(2)));
  if (Run().SerieActiva()) AsignandoSerieFactura(d.Serie);
  B_Aceptar001->setEnabled(true);
  MemoDetalle->setFocus();
}

// Offers the sales or the purchase browser according to the side, with the current kind ticked.
// Closing it without a choice leaves the form as it was.
void TKelvoUnitAnularForm::BInfo006Click() {
  const int lado = Run().Lado();
  TDocumentBrowserResult result;
  if (lado < 2) {
    TDocumentBrowserRequest request;
    request.GotoEnd = true;
    request.SourceName = "Información de Ventas";
    request.ActualOperacion = _Ventas;
    request.EnabledAll = false;
    request.EnabledOpt = {static_cast<int>(_Ventas), static_cast<int>(_DevVentas)};
    request.CheckedOpt = {static_cast<int>(lado == 0 ? _Ventas : _DevVentas)};
    request.EnabledStatus = {2};
    request.CheckedStatus = {2};
    request.AllowDelete = false;
    // Another user's documents only when the user may share them.
    request.AllowShareDocument = UserOptions().FacturaItem[15];
    request.PrivateDocument = !request.AllowShareDocument;
    // A registered browser takes precedence; otherwise the sales window is opened here directly.
    if (SalesDocumentBrowser()) {
      result = SalesDocumentBrowser()(this, request);
    } else {
      TKelvoInfoOperacionesVentasForm browser(modules_, this);
      browser.Apply(request);
      browser.HideSeleccion = true;
      browser.ForceActiveTransito = false;
      if (browser.Title_Pedidos != nullptr) browser.Title_Pedidos->setVisible(false);
      browser.ShowModule(nullptr, true, "", "");
      // Chosen points into the browser, which is destroyed at the end of this block, so the record
      // is copied out first.
      if (const RegUnicoOperacion* chosen = browser.Chosen()) result.Chosen = *chosen;
    }
  } else {
    TPurchaseBrowserRequest request;
    request.HideSeleccion = true;
    request.SourceName = "Información de Compras";
    request.ActualOperacion = _Compras;
    request.EnabledAll = false;
    request.EnabledOpt = {static_cast<int>(_Compras), static_cast<int>(_DevCompras)};
    request.CheckedOpt = {static_cast<int>(lado == 2 ? _Compras : _DevCompras)};
    request.EnabledStatus = {2};
    request.CheckedStatus = {2};
    request.AllowDelete = false;
    request.AllowShareDocument = UserOptions().ComprasItem[15];
    request.PrivateDocument = !request.AllowShareDocument;
    result = ChoosePurchaseDocument(this, request);
  }
  if (!result.Chosen) return;
  filling_ = true;
  EditDocumento->setText(Q(result.Chosen->U_Code));
  filling_ = false;
  // The key goes along with the number, so the exact row picked is located even when other
  // documents share its number. A key below 1 would fall back to the search by number.
  CheckDocumento(result.Chosen->U_Code, result.Chosen->NAutoInc);
}

void TKelvoUnitAnularForm::B_Salir005Click(QPushButton* sender) {
  if (sender == B_Salir005) {
    close();
    return;
  }
  if (!Run().Ubicado()) return;
  // The answer starts as "NO", so accepting the prompt without typing annuls nothing. Case does
  // not matter: "si" passes as well as "SI".
  std::string answer = "NO";
  if (!InputQuery("Confirme su selección", "Escriba SI para confirmar la anulación del documento.", answer)) return;
  // In training mode the call ends here without a message, even after a correct answer.
  if (QString::fromStdString(answer).toUpper() != "SI" || Settings().InTraining) return;
  // Only the first line is tested, so a memo that starts with a blank line is refused even if text
  // follows. The whole memo is what gets stored as the reason.
  if (FirstLine(MemoDetalle->toPlainText()).empty()) {
    MessageDlg("Incluya el motivo de la anulación.", mtInformation, mbOK);
    return;
  }
  // Prevents a second start while the run works. After a refusal it stays off until the document
  // is looked up again.
  B_Aceptar001->setEnabled(false);
  AnularTransaccion();
}

void TKelvoUnitAnularForm::AnularTransaccion() {
  TAnulacionResultado result;
  PanelAnular->show();
  MeterAnular->setValue(0);
  // The run blocks the event loop, so the panel has to be painted now or it would not appear until
  // the work is over.
  repaint();
  // repaint draws at once without processing events, so the meter moves while no click can get in
  // during the transaction.
  Run().Progreso = [this](int percent) {
    MeterAnular->setValue(percent);
    MeterAnular->repaint();
  };
  try {
    result = Run().AnularTransaccion(MemoDetalle->toPlainText().toStdString());
  } catch (const EComprobanteIlegible& error) {
    PanelAnular->hide();
    MessageDlg(error.what(), mtWarning, mbOK);
    return;
  } catch (const std::exception& error) {
    PanelAnular->hide();
    MessageDlg(error.what(), mtError, mbOK);
    return;
  }
  PanelAnular->hide();
  switch (result.Fin) {
    case TAnulacionFin::Anulado:
      MessageDlg(result.Mensaje, mtConfirmation, mbOK);
      CleanOperacion();
      return;
    // A refusal leaves the fields filled, so the user can still see which document the message is
    // about.
    default:
      MessageDlg(result.Mensaje, mtWarning, mbOK);
      return;
  }
}
