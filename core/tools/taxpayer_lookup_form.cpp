/*
 * Runs the lookup window, whose three stacked pages show the XML answer, ask for a number, or fill
 * in the service's web form. ConsultarRif builds it and calls DisplayInfoRIF before exec; showing
 * the window then fetches the web form, while LoadTimer starts the XML query if a number was
 * given. Requests block their caller but pump events, so busy_ keeps the two paths from
 * overlapping. The form path goes from LoadFormPage through SubmitDatos to ShowDatosRif, whose
 * values become rifInformation only when the user presses the button that passes them on.
 */
#include "core/tools/taxpayer_lookup_form.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/widgets/kelvo_prop.h"

namespace {

// Positions in MainPages; they must match the order of the addWidget calls in the constructor.
constexpr int kPageResult = 0;
constexpr int kPageConsulta = 1;
constexpr int kPageForm = 2;

const QString kDots = QStringLiteral("...");

void Say(const QString& text, TMsgDlgType type) { MessageDlg(text.toStdString(), type, mbOK); }

QString FiscalTitle() { return QString::fromStdString(Settings().IdentFiscal2); }

QString HostsFile() {
  // A path that cannot be resolved becomes an empty name instead of an exception leaving the
  // window's constructor.
  try {
    return QString::fromStdString(ResolvePath(Settings().EXECPATH + "ConsultaRIF.cfg"));
  } catch (const EPathError&) {
    return {};
  }
}

// The window keeps painting while a request waits; clicks and keys wait
// until it is over.
void Pump() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

// One request at a time: timers still fire while a request pumps events.
struct TBusy {
  // The destructor clears the flag on every way out, early returns included. It does not nest: an
  // inner instance would clear the flag while the outer request still runs, so timer-driven
  // callers test busy_ first.
  explicit TBusy(bool& flag) : flag_(flag) { flag_ = true; }
  ~TBusy() { flag_ = false; }
  bool& flag_;
};

// Starts with "J", the letter FiltrarRif also puts before a bare number.
QLineEdit* NumberEdit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(QStringLiteral("J"), parent);
  edit->setObjectName(QLatin1String(name));
  edit->setMaxLength(15);
  return edit;
}

}  // namespace

TqzGetXMLRIFSeniat::TqzGetXMLRIFSeniat(QWidget* owner, const QString& text, std::unique_ptr<ITaxpayerHttp> http)
    : QDialog(owner), http_(std::move(http)) {
  // A caller may hand in its own client; otherwise the real one is built with Pump, so the window
  // repaints during a request.
  if (!http_) http_ = std::make_unique<TCurlTaxpayerHttp>(Pump);
  setObjectName(QStringLiteral("qzGetXMLRIFSeniat"));
  Hosts = ReadTaxpayerHosts(HostsFile());
  // Held as a replaceable function; the buttons that use it check it for being empty before the
  // call.
  OpenUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  fRIF = TTaxpayerLookup::FiltrarRif(text);
  const QString title = FiscalTitle();
  setWindowTitle("Consulta de " + title);
  resize(520, 291);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  MainPages = new QStackedWidget(this);
  MainPages->setObjectName(QStringLiteral("MainPages"));
  outer->addWidget(MainPages, 1);
  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName(QStringLiteral("StatusBar"));
  outer->addWidget(StatusBar);

  // The tag is the action code that btAceptar001Click switches on, so the numbers passed below
  // must agree with its cases. Two buttons share tag 2, as both cancel.
  auto button = [this](const QString& caption, const char* name, int tag, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter in an edit would
    // then press one.
    b->setAutoDefault(false);
    SetComponentTag(b, tag);
    connect(b, &QPushButton::clicked, this, [this, tag] { btAceptar001Click(tag); });
    return b;
  };
  auto image_button = [this](const char* name, QWidget* parent) {
    auto* b = new QPushButton(QStringLiteral("Página de consulta"), parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [this] {
      const QString url = TaxpayerFormUrl(Hosts);
      if (!url.isEmpty() && OpenUrl) OpenUrl(QUrl(url));
    });
    return b;
  };

  // Page 0: the XML answer.
  auto* basico = new QWidget;
  basico->setObjectName(QStringLiteral("TabBasico"));
  auto* basico_layout = new QVBoxLayout(basico);
  auto* grid = new QFormLayout;
  LabelTitulo = new QLabel(title + " :", basico);
  lbRIF = new QLabel(basico);
  lbRIF->setObjectName(QStringLiteral("lbRIF"));
  grid->addRow(LabelTitulo, lbRIF);
  lbNOMBRE = new QLabel(basico);
  lbNOMBRE->setObjectName(QStringLiteral("lbNOMBRE"));
  grid->addRow(new QLabel(QStringLiteral("NOMBRE :"), basico), lbNOMBRE);
  basico_layout->addLayout(grid);
  lbAgente = new QLabel(QStringLiteral("Es Agente de Retención de IVA"), basico);
  lbAgente->setObjectName(QStringLiteral("lbAgente"));
  lbContrib = new QLabel(QStringLiteral("Es Contribuyente Ordinario de IVA"), basico);
  lbContrib->setObjectName(QStringLiteral("lbContrib"));
  basico_layout->addWidget(lbAgente);
  basico_layout->addWidget(lbContrib);
  auto* rate = new QHBoxLayout;
  rate->addWidget(new QLabel(QStringLiteral("Requiere la rentención del"), basico));
  lbPorcent = new QLabel(basico);
  lbPorcent->setObjectName(QStringLiteral("lbPorcent"));
  rate->addWidget(lbPorcent);
  rate->addWidget(new QLabel(QStringLiteral("del impuesto causado."), basico));
  rate->addStretch();
  basico_layout->addLayout(rate);
  basico_layout->addStretch();
  B_Aceptar000 = button(QStringLiteral("&Aceptar"), "B_Aceptar000", 0, basico);
  basico_layout->addWidget(B_Aceptar000, 0, Qt::AlignRight);
  MainPages->addWidget(basico);

  // Page 1: the number typed for the XML query.
  auto* consulta = new QWidget;
  consulta->setObjectName(QStringLiteral("TabConsulta"));
  auto* consulta_layout = new QVBoxLayout(consulta);
  LabelRif = new QLabel("Indique " + title, consulta);
  LabelRif->setObjectName(QStringLiteral("LabelRif"));
  EditCedula = NumberEdit(consulta, "EditCedula");
  consulta_layout->addWidget(LabelRif);
  consulta_layout->addWidget(EditCedula);
  consulta_layout->addStretch();
  auto* consulta_buttons = new QHBoxLayout;
  B_Imagen1 = image_button("B_Imagen1", consulta);
  consulta_buttons->addWidget(B_Imagen1);
  consulta_buttons->addStretch();
  B_Aceptar001 = button(QStringLiteral("A&ceptar"), "B_Aceptar001", 1, consulta);
  B_Cancelar002 = button(QStringLiteral("Ca&ncelar"), "B_Cancelar002", 2, consulta);
  consulta_buttons->addWidget(B_Aceptar001);
  consulta_buttons->addWidget(B_Cancelar002);
  consulta_layout->addLayout(consulta_buttons);
  MainPages->addWidget(consulta);

  // Page 2: the web form.
  TabConsulta2 = new QWidget;
  TabConsulta2->setObjectName(QStringLiteral("TabConsulta2"));
  auto* form_layout = new QVBoxLayout(TabConsulta2);
  form_layout->addWidget(new QLabel(QStringLiteral("Indique R.I.F."), TabConsulta2));
  EditCedula2 = NumberEdit(TabConsulta2, "EditCedula2");
  form_layout->addWidget(EditCedula2);
  ImgCaptcha = new QLabel(TabConsulta2);
  ImgCaptcha->setObjectName(QStringLiteral("ImgCaptcha"));
  ImgCaptcha->setMinimumHeight(60);
  form_layout->addWidget(ImgCaptcha);
  EditCaptcha = new QLineEdit(TabConsulta2);
  EditCaptcha->setObjectName(QStringLiteral("EditCaptcha"));
  EditCaptcha->setMaxLength(15);
  form_layout->addWidget(EditCaptcha);
  auto* results = new QFormLayout;
  auto result = [&](const QString& caption, const char* name) {
    auto* label = new QLabel(kDots, TabConsulta2);
    label->setObjectName(QLatin1String(name));
    // These labels show text scraped from a network page. Plain format displays any markup in it
    // literally, where the default would detect and render rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    results->addRow(new QLabel(caption, TabConsulta2), label);
    return label;
  };
  lblNombre2 = result(QStringLiteral("Nombre :"), "lblNombre2");
  lblActEco2 = result(QStringLiteral("Act. Ecónomica :"), "lblActEco2");
  lblCondicion2 = result(QStringLiteral("Condición :"), "lblCondicion2");
  lblPorcent2 = result(QStringLiteral("% Retención :"), "lblPorcent2");
  form_layout->addLayout(results);
  PanelCargando = new QLabel(QStringLiteral("Cargando..."), TabConsulta2);
  PanelCargando->setObjectName(QStringLiteral("PanelCargando"));
  PanelCargando->setAlignment(Qt::AlignCenter);
  PanelCargando->hide();
  form_layout->addWidget(PanelCargando);
  form_layout->addStretch();
  auto* form_buttons = new QHBoxLayout;
  B_Imagen2 = image_button("B_Imagen2", TabConsulta2);
  form_buttons->addWidget(B_Imagen2);
  form_buttons->addStretch();
  B_Submit001 = button(QStringLiteral("A&ceptar"), "B_Submit001", 3, TabConsulta2);
  // Stays off until EditCaptcha holds something other than blanks; see the textChanged connection
  // below.
  B_Submit001->setEnabled(false);
  B_Cancelar012 = button(QStringLiteral("Ca&ncelar"), "B_Cancelar012", 2, TabConsulta2);
  B_Refrescar = button(QStringLiteral("&Refrescar"), "B_Refrescar", 4, TabConsulta2);
  B_Cargar011 = button(QStringLiteral("&Pasar"), "B_Cargar011", 5, TabConsulta2);
  // Only ShowDatosRif turns this on, once a taxpayer has been found and the caller allows passing
  // it on.
  B_Cargar011->setEnabled(false);
  for (QPushButton* b : {B_Submit001, B_Cancelar012, B_Refrescar, B_Cargar011}) form_buttons->addWidget(b);
  form_layout->addLayout(form_buttons);
  MainPages->addWidget(TabConsulta2);

  // EditCaptcha gets no filter: its code may hold any character.
  for (QLineEdit* edit : {EditCedula, EditCedula2}) edit->installEventFilter(this);
  // Also runs when code clears the edit, so clearing a filled captcha switches the submit button
  // off by itself.
  connect(EditCaptcha, &QLineEdit::textChanged, this,
          [this](const QString& text) { B_Submit001->setEnabled(!text.trimmed().isEmpty()); });

  LoadTimer = new QTimer(this);
  // Single shot, because LoadTimerTimer restarts it by hand for as long as another request is
  // busy.
  LoadTimer->setSingleShot(true);
  LoadTimer->setInterval(250);
  connect(LoadTimer, &QTimer::timeout, this, &TqzGetXMLRIFSeniat::LoadTimerTimer);

  MainPages->setCurrentIndex(kPageResult);
  // The height for this page is set later, when showEvent passes the current index to SetPage.
  MainPages->setCurrentIndex(kPageForm);
}

TqzGetXMLRIFSeniat::~TqzGetXMLRIFSeniat() = default;

// Page changes after construction go through here so that the height fits: 492 for the web form,
// 291 for the other two. The width stays as the user left it.
void TqzGetXMLRIFSeniat::SetPage(int index) {
  MainPages->setCurrentIndex(index);
  resize(width(), index == kPageForm ? 492 : 291);
}

// Call it before exec: the timer it starts can fire only once an event loop runs. A number given
// at opening replaces the "J" in the query page's edit.
void TqzGetXMLRIFSeniat::DisplayInfoRIF() {
  MainPages->setCurrentIndex(kPageForm);
  if (!fRIF.isEmpty()) EditCedula->setText(fRIF);
  LoadTimer->start();
}

// The web form is fetched on each show that finds its page in front, not just on the first.
void TqzGetXMLRIFSeniat::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  SetPage(MainPages->currentIndex());
  if (MainPages->currentIndex() == kPageForm) {
    SetLoading(true);
    // The page is fetched once the window has painted.
    QTimer::singleShot(0, this, &TqzGetXMLRIFSeniat::LoadFormPage);
  }
}

// Starts the XML query for the number given at opening. On success the result page replaces the
// web form; on failure the web form stays in front for the user to go on with.
void TqzGetXMLRIFSeniat::LoadTimerTimer() {
  if (busy_) {
    LoadTimer->start();  // the page is still being fetched
    return;
  }
  if (fRIF.isEmpty()) {
    // Without a number there is nothing to query yet, so the edit of the page in front gets the
    // focus. The flag makes the result page's button lead back to the number page later instead of
    // closing the window.
    FromConsulta = true;
    (MainPages->currentIndex() == kPageForm ? EditCedula2 : EditCedula)->setFocus();
    return;
  }
  // The missing host was already said by the web form.
  if (OkLoadingRif(!(no_host_said_ && Hosts.servicio_xml.isEmpty())) && !FromConsulta) SetPage(kPageResult);
}

// True means the query was answered, or that there was no number and the number page is now in
// front. False leaves the reason in ErrorMessage, even when show_messages keeps it quiet.
bool TqzGetXMLRIFSeniat::OkLoadingRif(bool show_messages) {
  ErrorMessage.clear();
  if (fRIF.isEmpty()) {
    FromConsulta = true;
    SetPage(kPageConsulta);
    EditCedula->setFocus();
    return true;
  }
  // Held for the whole query, so a LoadFormPage fired by a timer meanwhile puts itself off.
  TBusy busy(busy_);
  StatusBar->showMessage(QStringLiteral("Espere conectando ..."));
  const TTaxpayerXmlQuery query = QueryTaxpayerXml(*http_, Hosts, fRIF, FiscalTitle());
  StatusBar->clearMessage();
  if (query.done) {
    InterpretarXML(query.xml);
    return true;
  }
  ErrorMessage = query.error;
  if (show_messages) {
    // An unknown number is an ordinary answer and is shown as information, not as an error.
    Say(query.message, query.unknown ? mtInformation : mtError);
    // Shared with LoadFormPage, which then does not report its own missing host as well.
    if (query.error == kTaxpayerNoHost) no_host_said_ = true;
  }
  return false;
}

void TqzGetXMLRIFSeniat::InterpretarXML(const TTaxpayerXml& xml) {
  lbRIF->setText(fRIF);
  lbNOMBRE->setText(xml.nombre);
  // Visibility is set both ways, so a second query also hides what the first one showed.
  lbAgente->setVisible(xml.agente_retencion);
  lbContrib->setVisible(xml.contribuyente);
  lbPorcent->setText(xml.porcentaje);
}

void TqzGetXMLRIFSeniat::btAceptar001Click(int tag) {
  switch (tag) {
    case 0:
      // After a typed query the button goes back for another number; after the query made at
      // opening it closes the window, with nothing handed back.
      if (FromConsulta) {
        SetPage(kPageConsulta);
      } else {
        reject();
      }
      break;
    case 1:
      if (!EditCedula->text().isEmpty()) {
        fRIF = EditCedula->text();
        // A failed query leaves the number page in front, with the text still there to correct.
        if (OkLoadingRif(true)) SetPage(kPageResult);
      }
      break;
    case 2: reject(); break;
    case 3: SubmitDatos(); break;
    case 4: LoadFormPage(); break;
    case 5:
      // The values follow the member order of TTaxpayerPage: activity before rate. All are
      // QString, so a swapped pair would compile and silently end up in the wrong column. The line
      // must be stored before accept, as ConsultarRif reads it once exec returns.
      rifInformation = TTaxpayerLookup::ResultLine({TTaxpayerPage::Outcome::Found, fRIF, fNombre, fActEco,
                                                    fPorctRet, fCodicion});
      accept();
      break;
    default: break;
  }
}

// Resets the labels only; the stored values change when ShowDatosRif next fills them.
void TqzGetXMLRIFSeniat::ResetResults() {
  for (QLabel* label : {lblNombre2, lblActEco2, lblCondicion2, lblPorcent2}) label->setText(kDots);
}

// Disabling the page blocks its edits and buttons at once. The loading label sits on the same page
// but remains visible, since disabling does not hide it.
void TqzGetXMLRIFSeniat::SetLoading(bool loading) {
  PanelCargando->setVisible(loading);
  TabConsulta2->setEnabled(!loading);
}

void TqzGetXMLRIFSeniat::LoadFormPage() {
  if (busy_) {
    // Not dropped but tried again every 50 ms until the running request has ended.
    QTimer::singleShot(50, this, &TqzGetXMLRIFSeniat::LoadFormPage);
    return;
  }
  TBusy busy(busy_);
  SetLoading(true);
  B_Submit001->setEnabled(false);
  B_Cargar011->setEnabled(false);
  ResetResults();
  EditCaptcha->clear();
  ImgCaptcha->clear();
  // With has_form false again, SubmitDatos refuses to send until a new form has been read, also
  // when this fetch fails.
  form_ = {};
  const QString url = TaxpayerFormUrl(Hosts);
  if (url.isEmpty()) {
    SetLoading(false);
    B_Submit001->setEnabled(false);
    if (!no_host_said_) {
      no_host_said_ = true;
      Say("No se puede conectar al servidor." + kTaxpayerNoHost, mtError);
    }
    return;
  }
  // Kept as the base for the relative addresses of the picture and of the form's action.
  form_url_ = QUrl(url);
  StatusBar->showMessage(QStringLiteral("Espere conectando ..."));
  const TTaxpayerHttpAnswer page = http_->Get(url, kTaxpayerPageLimit);
  StatusBar->clearMessage();
  SetLoading(false);
  B_Submit001->setEnabled(false);
  if (!page.ok) {
    ErrorMessage = page.error;
    Say(QStringLiteral("Se ha presentado un error de conexión, refresque la conexión"), mtError);
    return;
  }
  form_ = TTaxpayerLookup::ReadFormPage(TTaxpayerLookup::DecodePage(page.body, page.content_type));
  B_Submit001->setEnabled(!EditCaptcha->text().trimmed().isEmpty());
  // An empty address would resolve to the page itself and fetch it again as a picture.
  if (form_.captcha_src.isEmpty()) return;
  // Goes through the same client as the page, so cookies set with the page are sent along. A
  // relative src replaces the last path part: "pic.png" on a page at /a/form becomes /a/pic.png.
  const TTaxpayerHttpAnswer image = http_->Get(form_url_.resolved(QUrl(form_.captcha_src)).toString(),
                                               kTaxpayerImageLimit);
  QPixmap picture;
  if (image.ok && picture.loadFromData(image.body)) {
    ImgCaptcha->setPixmap(picture);
    return;
  }
  // Separates an answer that arrived but is no readable picture from a request that failed. The
  // form itself stays loaded in both cases.
  const QString error = image.ok ? QStringLiteral("Imagen no válida") : image.error;
  const auto answer = MessageDlg(("Se ha presentado un error durante la ejecución del programa : " +
                                  QApplication::applicationFilePath() + "\rError : " + error)
                                     .toStdString(),
                                 mtError, mbYes | mbNo);
  // busy_ is still set here; queuing the reload lets this call return and release the flag first.
  if (answer == mrYes) QTimer::singleShot(0, this, &TqzGetXMLRIFSeniat::LoadFormPage);
}

void TqzGetXMLRIFSeniat::SubmitDatos() {
  if (!form_.has_form || busy_) return;
  TBusy busy(busy_);
  // Read once: the number sent must be the one that is then looked for in the reply.
  const QString rif = EditCedula2->text();
  const auto fields = TTaxpayerLookup::FormFields(form_, rif, EditCaptcha->text());
  // An empty action resolves to the address of the form page, so the form is sent back to where it
  // came from.
  const QUrl action = form_url_.resolved(QUrl(form_.action));
  SetLoading(true);
  StatusBar->showMessage(QStringLiteral("Espere conectando ..."));
  TTaxpayerHttpAnswer answer;
  // Anything but "get", a missing method included, is sent as a POST.
  if (form_.method.compare(QLatin1String("get"), Qt::CaseInsensitive) == 0) {
    QUrl url = action;
    QUrlQuery query;
    for (const auto& [name, value] : fields) query.addQueryItem(name, value);
    // Replaces a query string the action may already carry, as a browser does for a GET form.
    url.setQuery(query);
    answer = http_->Get(url.toString(), kTaxpayerPageLimit);
  } else {
    answer = http_->Post(action.toString(), fields, kTaxpayerPageLimit);
  }
  StatusBar->clearMessage();
  // The code belongs to the submission just made; the fields already hold their own copy of it.
  EditCaptcha->clear();
  SetLoading(false);
  B_Submit001->setEnabled(false);
  if (!answer.ok) ErrorMessage = answer.error;
  const QString page = answer.ok ? TTaxpayerLookup::DecodePage(answer.body, answer.content_type) : QString();
  // A complete reply is not enough: a page with neither the number nor the captcha complaint
  // counts as a failed connection.
  if (!answer.ok || !TTaxpayerLookup::PageAnswered(page, rif)) {
    Say("No se puede conectar al servidor, intente de nuevo." + ErrorMessage, mtError);
    return;
  }
  ShowDatosRif(TTaxpayerLookup::GetDatosRif(page, rif));
}

void TqzGetXMLRIFSeniat::ShowDatosRif(const TTaxpayerPage& page) {
  if (page.outcome == TTaxpayerPage::Outcome::NoExiste) {
    B_Submit001->setEnabled(false);
    Say(QStringLiteral("No existe el contribuyente solicitado."), mtInformation);
    return;
  }
  ResetResults();
  fRIF = page.rif;
  auto show = [](QLabel* label, const QString& text) {
    // An empty value leaves the dots on screen, while the stored field stays empty, so the dots
    // never get into the result line.
    if (!text.isEmpty()) label->setText(text);
  };
  fNombre = page.nombre;
  fActEco = page.act_eco;
  fPorctRet = page.porct_ret;
  fCodicion = page.condicion;
  show(lblNombre2, fNombre);
  show(lblActEco2, fActEco);
  show(lblPorcent2, fPorctRet);
  show(lblCondicion2, fCodicion);
  if (page.outcome == TTaxpayerPage::Outcome::Found) {
    // AllowPasar is the caller's choice; without it the data can be viewed but not handed back.
    B_Cargar011->setEnabled(AllowPasar);
    B_Submit001->setEnabled(false);
  } else {
    Say(QStringLiteral("No existe el contribuyente solicitado."), mtInformation);
  }
}

// Returning true swallows the key, false lets the edit handle it. Only key presses in the two
// number edits are examined.
bool TqzGetXMLRIFSeniat::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && (watched == EditCedula || watched == EditCedula2)) {
    auto* key = static_cast<QKeyEvent*>(event);
    auto* edit = static_cast<QLineEdit*>(watched);
    const QString text = key->text();
    // Backspace, arrows, Tab and shortcuts yield no single printable character to judge and go on
    // to the edit.
    if (key->key() == Qt::Key_Backspace || text.size() != 1 || !text[0].isPrint()) return false;
    // Since the edits start with "J", typing "v" there is refused; once the "J" is deleted, "v" is
    // accepted and entered as "V".
    if (!TTaxpayerLookup::AcceptsKey(text[0], !edit->text().isEmpty())) return true;
    if (text[0].isLower()) {
      // Inserts the capital itself and swallows the key, or the edit would add the lower-case
      // letter too. insert() still respects the maximum length and replaces a selection.
      edit->insert(text.toUpper());
      return true;
    }
    return false;
  }
  return QDialog::eventFilter(watched, event);
}

// Blocks until the window closes. The result is empty unless the user passed the data on, so the
// return value of exec need not be checked. Pending timers are bound to the window and end with it
// when this function returns.
QString ConsultarRif(QWidget* owner, const QString& initial_text, bool allow_pasar) {
  TqzGetXMLRIFSeniat window(owner, initial_text);
  window.AllowPasar = allow_pasar;
  window.DisplayInfoRIF();
  window.exec();
  return window.rifInformation;
}
