/*
 * Turns the raw answers of the taxpayer service into plain values and prepares the fields of the
 * next form submission, keeping no state between calls. For the web form, DecodePage gives the
 * text, ReadFormPage takes the form and picture out of it, FormFields fills in the user's two
 * entries, and PageAnswered then GetDatosRif read the reply. ResultLine packs the outcome for the
 * caller. The page searches run on a lower-case copy while the cuts come from the original, so
 * both must keep identical positions.
 */
#include "core/tools/taxpayer_lookup.h"

#include <cctype>
#include <string>

#include "core/text_codec.h"

namespace {

// Knows capitals only; AcceptsKey raises the typed letter before asking.
bool IsRifLetter(QChar c) {
  return c == u'E' || c == u'G' || c == u'J' || c == u'P' || c == u'V';
}

// Lower case code unit by code unit, so that every position of the copy is
// the same position in the page as received.
QString LowerSameLength(const QString& text) {
  QString lower = text;
  for (QChar& c : lower) c = c.toLower();
  return lower;
}

// page[start, end): empty when a marker was missing or the end lies before
// the start.
QString Cut(const QString& page, qsizetype start, qsizetype end) {
  // A marker at the very end of the page puts the start one past the size, because callers skip a
  // character; the last test catches that.
  if (start < 0 || end < start || start > page.size()) return {};
  return page.mid(start, end - start);
}

// The text after `marker` up to the next `end_marker`, skipping the one
// character that follows the marker, as the answer page lays its fields out.
QString Between(const QString& page, const QString& lower, const QString& marker, const QString& end_marker,
                qsizetype end_trim = 0) {
  // With marker "abc:" and the page "abc: value.<br><br>", the start is 0 + 4 + 1 = 5 and the end
  // marker is at 11; an end_trim of 1 cuts [5, 10), which is "value". The marker must be in lower
  // case, since it is looked up in the lower-case copy.
  const qsizetype at = lower.indexOf(marker);
  if (at < 0) return {};
  const qsizetype start = at + marker.size() + 1;
  const qsizetype end = lower.indexOf(end_marker, start);
  if (end < 0) return {};
  return Cut(page, start, end - end_trim);
}

// Takes the first element whose tag is written exactly so, prefix and case included and without
// attributes. Entities in the text are not decoded.
QString XmlText(const QString& answer, const QString& tag) {
  const QString open = "<rif:" + tag + ">";
  const qsizetype at = answer.indexOf(open);
  if (at < 0) return {};
  const qsizetype start = at + open.size();
  const qsizetype end = answer.indexOf("</rif:" + tag + ">", start);
  if (end < 0) return {};
  return answer.mid(start, end - start);
}

struct Tag {
  QString name;  // lower case, "/form" for an end tag
  std::vector<std::pair<QString, QString>> attributes;  // names in lower case
  // The first of duplicate attributes wins. A missing attribute and an empty one both give an
  // empty text; Has tells them apart.
  QString Attribute(const QString& name) const {
    for (const auto& [key, value] : attributes) {
      if (key == name) return value;
    }
    return {};
  }
  bool Has(const QString& name) const {
    for (const auto& attribute : attributes) {
      if (attribute.first == name) return true;
    }
    return false;
  }
};

bool IsSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f'; }

// The tags of the page in order; text, comments and scripts' insides are
// skipped. Never reads past the end, whatever the page holds.
std::vector<Tag> Tags(const QString& page) {
  std::vector<Tag> tags;
  const qsizetype size = page.size();
  qsizetype i = 0;
  while (i < size) {
    if (page[i] != u'<') {
      ++i;
      continue;
    }
    if (page.mid(i, 4) == "<!--") {
      // An unclosed comment swallows the rest of the page.
      const qsizetype end = page.indexOf("-->", i + 4);
      i = end < 0 ? size : end + 3;
      continue;
    }
    ++i;
    Tag tag;
    if (i < size && page[i] == u'/') {
      tag.name = "/";
      ++i;
    }
    while (i < size && (page[i].isLetterOrNumber())) tag.name += page[i++].toLower();
    // Each round moves i forward, even for a stray "=": it gives an empty name, is stepped over as
    // a value separator, and the nameless pair is dropped below.
    while (i < size && page[i] != u'>') {
      if (IsSpace(page[i]) || page[i] == u'/') {
        ++i;
        continue;
      }
      QString name;
      while (i < size && !IsSpace(page[i]) && page[i] != u'=' && page[i] != u'>') name += page[i++].toLower();
      while (i < size && IsSpace(page[i])) ++i;
      QString value;
      if (i < size && page[i] == u'=') {
        ++i;
        while (i < size && IsSpace(page[i])) ++i;
        if (i < size && (page[i] == u'"' || page[i] == u'\'')) {
          const QChar quote = page[i++];
          const qsizetype end = page.indexOf(quote, i);
          // Without a closing quote the value runs to the end of the page, which also ends the
          // outer loop.
          const qsizetype stop = end < 0 ? size : end;
          value = page.mid(i, stop - i);
          i = end < 0 ? size : end + 1;
        } else {
          while (i < size && !IsSpace(page[i]) && page[i] != u'>') value += page[i++];
        }
      }
      if (!name.isEmpty()) tag.attributes.emplace_back(name, value);
    }
    if (i < size) ++i;  // the '>'
    if (tag.name == "script" || tag.name == "style") {
      // Stops on the end tag, not after it, so "/script" is still read as a tag of its own. The
      // position is found in the lowered copy but used on the page itself.
      const qsizetype end = LowerSameLength(page).indexOf("</" + tag.name, i);
      i = end < 0 ? size : end;
    }
    // Drops nameless pieces such as a doctype or a lone "<", after their ">" has been passed.
    if (!tag.name.isEmpty() && tag.name != "/") tags.push_back(std::move(tag));
  }
  return tags;
}

// Serves twice: the rate follows this phrase and the condition ends at it. It is in lower case to
// match the lowered page.
const QString kRetencion = QStringLiteral(u"la condición de este contribuyente requiere la retención del");

}  // namespace

// "J-12345678-9" gives "J123456789" and "12345678" gives "J12345678". Input without a usable
// character stays empty, which the window takes as no number given.
QString TTaxpayerLookup::FiltrarRif(const QString& text) {
  QString rif;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if ((c >= u'0' && c <= u'9') || (i == 0 && IsRifLetter(c))) rif += c;
  }
  if (!rif.isEmpty() && rif[0].isDigit()) rif.prepend(u'J');
  return rif;
}

bool TTaxpayerLookup::AcceptsKey(QChar key, bool edit_has_text) {
  if (key == u'\b' || (key >= u'0' && key <= u'9')) return true;
  return !edit_has_text && IsRifLetter(key.toUpper());
}

// The flags need exactly "SI"; a missing tag counts as false. Without a rate the percentage text
// is just "%".
TTaxpayerXml TTaxpayerLookup::InterpretarXML(const QString& answer) {
  TTaxpayerXml xml;
  xml.nombre = XmlText(answer, "Nombre");
  xml.agente_retencion = XmlText(answer, "AgenteRetencionIVA") == "SI";
  xml.contribuyente = XmlText(answer, "ContribuyenteIVA") == "SI";
  xml.porcentaje = XmlText(answer, "Tasa") + "%";
  return xml;
}

bool TTaxpayerLookup::PageAnswered(const QString& page, const QString& rif) {
  const QString lower = LowerSameLength(page);
  // Every text contains the empty string, so an empty number has to be ruled out first or any page
  // would pass as answered.
  return (!rif.isEmpty() && lower.contains(rif.toLower())) ||
         lower.contains(QStringLiteral(u"el código no coincide con la imagen"));
}

TTaxpayerPage TTaxpayerLookup::GetDatosRif(const QString& page, const QString& rif) {
  TTaxpayerPage result;
  const QString lower = LowerSameLength(page);
  // Tested before the number: this outcome returns with all its texts empty, the number included.
  if (lower.contains("no existe el contribuyente solicitado")) {
    result.outcome = TTaxpayerPage::Outcome::NoExiste;
    return result;
  }
  result.rif = rif;
  bool found = false;
  // Searching for an empty number would match at position 0, hence the -1.
  const qsizetype number = rif.isEmpty() ? -1 : lower.indexOf(rif.toLower());
  if (number >= 0) {
    // The name's end is searched after the number: an earlier bold text
    // would otherwise give an end before the start.
    const qsizetype start = number + rif.size() + 1;
    const qsizetype end = lower.indexOf("</b></font>", start);
    QString name = end < 0 ? QString() : Cut(page, start, end);
    // The whole entity goes first; removing "nbsp;" alone would leave its "&" in the name.
    name.remove("&nbsp;", Qt::CaseInsensitive);
    name.remove("nbsp;", Qt::CaseInsensitive);
    result.nombre = name.trimmed();
    found = true;
  }
  // The character just before "<br><br>" is left out of the activity.
  result.act_eco = Between(page, lower, QStringLiteral(u"actividad económica:"), "<br><br>", 1).trimmed();
  // "... retención del 75% del impuesto causado" gives "75%": the blank after the phrase is
  // skipped and the one before the end marker trimmed.
  result.porct_ret = Between(page, lower, kRetencion, "del impuesto causado").trimmed();
  QString condition = Between(page, lower, QStringLiteral(u"condición:"), kRetencion);
  condition.remove("<br>", Qt::CaseInsensitive);
  result.condicion = condition.trimmed();
  result.outcome = found ? TTaxpayerPage::Outcome::Found : TTaxpayerPage::Outcome::NotFound;
  return result;
}

TTaxpayerFormPage TTaxpayerLookup::ReadFormPage(const QString& page) {
  TTaxpayerFormPage form;
  bool in_form = false, form_done = false, image_found = false;
  QString select_name;
  for (const Tag& tag : Tags(page)) {
    // Looked for across the whole page, so the loop runs on after the form has ended. The first
    // match settles it, even when its src is empty.
    if (tag.name == "img" && !image_found && tag.Attribute("id").isEmpty()) {
      form.captcha_src = tag.Attribute("src").trimmed();
      image_found = true;
    }
    if (form_done) continue;
    if (tag.name == "form") {
      in_form = form.has_form = true;
      form.action = tag.Attribute("action").trimmed();
      form.method = tag.Attribute("method").trimmed();
    } else if (tag.name == "/form" && in_form) {
      in_form = false;
      form_done = true;
    } else if (in_form && tag.Has("name")) {
      const QString name = tag.Attribute("name");
      const QString type = tag.Attribute("type").toLower();
      if (tag.name == "input") {
        if (type == "submit" || type == "button" || type == "image" || type == "reset" || type == "file") continue;
        if ((type == "radio" || type == "checkbox") && !tag.Has("checked")) continue;
        // A ticked check box without a value attribute sends "on", as browsers do; an explicit
        // empty value stays empty.
        form.inputs.emplace_back(name, tag.Has("value") || type != "checkbox" ? tag.Attribute("value") : "on");
      } else if (tag.name == "select" || tag.name == "textarea") {
        form.inputs.emplace_back(name, QString());
      }
    }
  }
  return form;
}

std::vector<std::pair<QString, QString>> TTaxpayerLookup::FormFields(const TTaxpayerFormPage& form,
                                                                     const QString& rif, const QString& codigo) {
  // Works on a copy, so the form as read can be submitted again. Fields keep the page's order, all
  // fields of a matching name are overwritten, and an absent one goes at the end.
  auto fields = form.inputs;
  for (const auto& [name, value] : {std::pair<QString, QString>{"p_rif", rif}, {"codigo", codigo}}) {
    bool set = false;
    for (auto& field : fields) {
      if (field.first == name) {
        field.second = value;
        set = true;
      }
    }
    if (!set) fields.emplace_back(name, value);
  }
  return fields;
}

QString TTaxpayerLookup::ResultLine(const TTaxpayerPage& page) {
  // The rate comes before the activity here, unlike in the struct. Empty fields keep their TAB, so
  // positions hold: J1, ACME, 75% and two empties give "J1", TAB, "ACME", TAB, "75%", TAB, TAB,
  // TAB.
  return page.rif + u'\t' + page.nombre + u'\t' + page.porct_ret + u'\t' + page.act_eco + u'\t' + page.condicion +
         u'\t';
}

QString TTaxpayerLookup::DecodePage(const QByteArray& body, const QByteArray& content_type) {
  auto charset_of = [](const QByteArray& text) {
    // Only the first 4,096 bytes are searched. "text/html; charset=UTF-8" gives "utf-8"; the 8
    // below is the length of "charset=".
    const QByteArray lower = text.left(4096).toLower();
    const qsizetype at = lower.indexOf("charset=");
    if (at < 0) return QByteArray();
    qsizetype start = at + 8;
    while (start < lower.size() && (lower[start] == '"' || lower[start] == '\'')) ++start;
    qsizetype end = start;
    while (end < lower.size() && (std::isalnum(static_cast<unsigned char>(lower[end])) || lower[end] == '-' ||
                                  lower[end] == '_')) {
      ++end;
    }
    return lower.mid(start, end - start);
  };
  QByteArray charset = charset_of(content_type);
  // The header's charset wins over the page's own. A name not listed below falls through to
  // Windows-1252, like no name at all.
  if (charset.isEmpty()) charset = charset_of(body);
  if (charset == "utf-8" || charset == "utf8") return QString::fromUtf8(body);
  if (charset == "iso-8859-1" || charset == "latin1") return QString::fromLatin1(body);
  return QString::fromStdString(Win1252ToUtf8(std::string_view(body.constData(), body.size())));
}
