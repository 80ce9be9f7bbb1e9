// What the taxpayer lookup makes of its input and of the answers of the tax
// authority's service, without a display: the number filter, the key filter
// of the number edits, the XML answer, the scraping of the web form's answer
// page and the line handed back to the calling window. Network answers are
// untrusted input: every cut is bounded and a missing or misplaced marker
// gives an empty text.
#pragma once

#include <utility>
#include <vector>

#include <QByteArray>
#include <QChar>
#include <QString>

// The XML query's answer.
struct TTaxpayerXml {
  QString nombre;
  bool agente_retencion = false;  // "Es Agente de Retención de IVA" shown
  bool contribuyente = false;     // "Es Contribuyente Ordinario de IVA" shown
  QString porcentaje;             // the rate followed by "%"
};

// The web form's answer page.
struct TTaxpayerPage {
  enum class Outcome { NoExiste, Found, NotFound };
  Outcome outcome = Outcome::NotFound;
  QString rif, nombre, act_eco, porct_ret, condicion;
};

// What the web form page offers: its first form and the captcha picture.
struct TTaxpayerFormPage {
  bool has_form = false;
  QString action, method;                             // of form 0, as written
  std::vector<std::pair<QString, QString>> inputs;   // its named fields, in order
  QString captcha_src;                                // the first img without an id
};

class TTaxpayerLookup {
 public:
  // Digits and the letters E, G, J, P, V (a letter only as the input's first
  // character), in order; "J" in front of a result that starts with a digit.
  static QString FiltrarRif(const QString& text);
  // The number edits' key filter: Backspace, a digit, or one of E, G, J, P,
  // V while the edit is still empty. The edits show upper case, so a letter
  // typed in lower case counts as its capital.
  static bool AcceptsKey(QChar key, bool edit_has_text);
  static TTaxpayerXml InterpretarXML(const QString& answer);
  // The page has been answered: it holds the number or the captcha complaint.
  static bool PageAnswered(const QString& page, const QString& rif);
  static TTaxpayerPage GetDatosRif(const QString& page, const QString& rif);
  // A small tokenizer over the page's tags: form 0 (its inputs, selects and
  // text areas; a radio or check box only when checked; no buttons) and
  // the first "img" whose id is empty, compared without case.
  static TTaxpayerFormPage ReadFormPage(const QString& page);
  // The form's fields with "p_rif" and "codigo" set (added when absent).
  static std::vector<std::pair<QString, QString>> FormFields(const TTaxpayerFormPage& form, const QString& rif,
                                                             const QString& codigo);
  // rifInformation: the five fields, each followed by a TAB.
  static QString ResultLine(const TTaxpayerPage& page);
  // A page's bytes as text: by the charset of `content_type` or of the
  // page's own meta tag, else Windows-1252.
  static QString DecodePage(const QByteArray& body, const QByteArray& content_type);
};
