// "Consulta de R.I.F.": looks a taxpayer number up at the tax authority,
// by its XML service (name, withholding agent, VAT taxpayer, rate; shown
// only) or by its public web form with the captcha the clerk types (name,
// activity, condition, rate; "&Pasar" hands them back to the calling
// window). The web form is read without a browser: its first form and the
// captcha picture are fetched with the same cookies and posted back.
#pragma once

#include <functional>
#include <memory>

#include <QDialog>
#include <QString>
#include <QUrl>

#include "core/tools/taxpayer_http.h"
#include "core/tools/taxpayer_lookup.h"
#include "core/tools/taxpayer_query.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QStatusBar;
class QTimer;

class TqzGetXMLRIFSeniat : public QDialog {
  Q_OBJECT

 public:
  // `text`: the calling field's text; `http`: the HTTP client (libcurl when
  // none). The hosts come from "ConsultaRIF.cfg" in the program folder.
  TqzGetXMLRIFSeniat(QWidget* owner, const QString& text, std::unique_ptr<ITaxpayerHttp> http = nullptr);
  ~TqzGetXMLRIFSeniat() override;

  // Page 2 active, the number into EditCedula, the first look-up started.
  void DisplayInfoRIF();
  // The XML query with up to four attempts; answers whether it was done.
  bool OkLoadingRif(bool show_messages);
  // The seven buttons by their tag.
  void btAceptar001Click(int tag);

  bool FromConsulta = false;
  bool AllowPasar = false;
  QString fRIF, fNombre, fActEco, fPorctRet, fCodicion;
  QString ErrorMessage;
  QString rifInformation;  // handed back; empty unless "&Pasar"
  TTaxpayerHosts Hosts;
  // Opens the authority's page in the system's browser (a seam for tests).
  std::function<void(const QUrl&)> OpenUrl;

  QStackedWidget* MainPages;
  // Page 0: the XML result.
  QLabel* LabelTitulo;
  QLabel* lbRIF;
  QLabel* lbNOMBRE;
  QLabel* lbAgente;
  QLabel* lbContrib;
  QLabel* lbPorcent;
  QPushButton* B_Aceptar000;
  // Page 1: the number for the XML query.
  QLabel* LabelRif;
  QLineEdit* EditCedula;
  QPushButton* B_Aceptar001;
  QPushButton* B_Cancelar002;
  QPushButton* B_Imagen1;
  // Page 2: the web form.
  QWidget* TabConsulta2;
  QLineEdit* EditCedula2;
  QLabel* ImgCaptcha;
  QLineEdit* EditCaptcha;
  QLabel* lblNombre2;
  QLabel* lblActEco2;
  QLabel* lblCondicion2;
  QLabel* lblPorcent2;
  QPushButton* B_Submit001;
  QPushButton* B_Cancelar012;
  QPushButton* B_Refrescar;
  QPushButton* B_Cargar011;
  QPushButton* B_Imagen2;
  QLabel* PanelCargando;
  QStatusBar* StatusBar;
  QTimer* LoadTimer;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetPage(int index);
  void InterpretarXML(const TTaxpayerXml& xml);
  void LoadTimerTimer();
  // Fetches the web form and its captcha ("&Refrescar" as well).
  void LoadFormPage();
  void SubmitDatos();
  void ShowDatosRif(const TTaxpayerPage& page);
  void ResetResults();
  void SetLoading(bool loading);

  std::unique_ptr<ITaxpayerHttp> http_;
  TTaxpayerFormPage form_;
  QUrl form_url_;
  bool no_host_said_ = false;
  bool busy_ = false;
};

// Ctrl+R of a window: the look-up shown modally; the text it hands back.
QString ConsultarRif(QWidget* owner, const QString& initial_text, bool allow_pasar);
