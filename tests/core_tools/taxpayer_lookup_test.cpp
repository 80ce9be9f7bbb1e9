/*
 * Feeds literal strings to the static functions of TTaxpayerLookup, so no page is fetched and the
 * tests share no state. Together they follow one lookup: the typed number is filtered, the form
 * page is read and its fields are filled in, and the answer is decoded and cut into fields. The
 * answer comes in two shapes, a small XML text or an HTML page, each with its own reader. Much of
 * the input is damaged on purpose, because the readers must give empty fields rather than fail.
 */
#include "core/tools/taxpayer_lookup.h"

#include <gtest/gtest.h>

// The first character stays only if it is an accepted capital; otherwise J is put in front of the
// digits. So "v-12345678" loses its small v and becomes "J12345678", and "X1" becomes "J1". A
// later letter is dropped, as in "G-2000-J1". Empty input stays empty and gets no J.
TEST(TaxpayerLookupTest, TheNumberFilterKeepsDigitsAndALeadingCapital) {
  const struct {
    const char* input;
    const char* rif;
  } cases[] = {
      {"V-12345678-9", "V123456789"}, {"12345678", "J12345678"}, {"v-12345678", "J12345678"},
      {"G-2000-J1", "G20001"},        {"X1", "J1"},              {"", ""},
      {"J", "J"},
  };
  for (const auto& c : cases) EXPECT_EQ(TTaxpayerLookup::FiltrarRif(c.input), c.rif) << c.input;
}

// The second argument tells whether something already stands before the key: V passes with false
// and is refused with true, while a digit passes even then. The dash is refused here, although the
// filter copes with one in pasted text.
TEST(TaxpayerLookupTest, TheEditsTakeALetterOnlyFirst) {
  EXPECT_TRUE(TTaxpayerLookup::AcceptsKey(u'V', false));
  EXPECT_TRUE(TTaxpayerLookup::AcceptsKey(u'j', false));
  EXPECT_FALSE(TTaxpayerLookup::AcceptsKey(u'V', true));
  EXPECT_FALSE(TTaxpayerLookup::AcceptsKey(u'A', false));
  EXPECT_FALSE(TTaxpayerLookup::AcceptsKey(u'-', false));
  EXPECT_TRUE(TTaxpayerLookup::AcceptsKey(u'7', true));
  // Backspace arrives as a character too, and must pass or the user could not correct the number.
  EXPECT_TRUE(TTaxpayerLookup::AcceptsKey(u'\b', true));
}

TEST(TaxpayerLookupTest, TheXmlAnswerShowsOnlyTheFlagsThatSaySi) {
  const auto xml = TTaxpayerLookup::InterpretarXML(
      "<rif:Rif><rif:Nombre>COMERCIAL EL SOL C.A.</rif:Nombre><rif:AgenteRetencionIVA>SI"
      "</rif:AgenteRetencionIVA><rif:ContribuyenteIVA>NO</rif:ContribuyenteIVA><rif:Tasa>75</rif:Tasa></rif:Rif>");
  EXPECT_EQ(xml.nombre, "COMERCIAL EL SOL C.A.");
  EXPECT_TRUE(xml.agente_retencion);
  EXPECT_FALSE(xml.contribuyente);
  EXPECT_EQ(xml.porcentaje, "75%");
  // The flag is in small letters and its element is never closed, and the other two elements are
  // absent. Both flags come out false, and the percent sign is added even to an empty rate, which
  // gives a bare "%".
  const auto none = TTaxpayerLookup::InterpretarXML("<rif:Nombre>X</rif:Nombre><rif:AgenteRetencionIVA>si");
  EXPECT_FALSE(none.agente_retencion);
  EXPECT_FALSE(none.contribuyente);
  EXPECT_EQ(none.porcentaje, "%");
}

TEST(TaxpayerLookupTest, TheAnswerPageGivesTheFieldsCutFromThePageAsReceived) {
  // The condition is split by a line break inside the word: "ORDI<br>NARIO" must come out as
  // "ORDINARIO". The percentage is the text between "retención del" and "del impuesto causado".
  const QString page = QStringLiteral(
      u"<font><b>J123456789 NOMBRE&nbsp;</b></font><br>Actividad Económica: ACTIVIDAD <br><br>"
      u"Condición: ORDI<br>NARIO La condición de este contribuyente requiere la retención del 75 "
      u"del impuesto causado");
  ASSERT_TRUE(TTaxpayerLookup::PageAnswered(page, "J123456789"));
  const auto data = TTaxpayerLookup::GetDatosRif(page, "J123456789");
  EXPECT_EQ(data.outcome, TTaxpayerPage::Outcome::Found);
  // The fields are joined by tabs in a fixed order, and the line ends in a tab because the last
  // field is empty here.
  EXPECT_EQ(TTaxpayerLookup::ResultLine(data), "J123456789\tNOMBRE\t75\tACTIVIDAD\tORDINARIO\t");
}

TEST(TaxpayerLookupTest, MisplacedOrMissingMarkersGiveEmptyFields) {
  const struct {
    const char* name;
    QString page;
    TTaxpayerPage::Outcome outcome;
    const char* nombre;
  } cases[] = {
      // A bold text before the number must not end the name before it starts.
      {"bold before the number", QStringLiteral(u"<b>x</b></font> J123456789 PEDRO</b></font>"),
       TTaxpayerPage::Outcome::Found, "PEDRO"},
      {"markers out of order",
       QStringLiteral(u"<br><br>del impuesto causado J123456789 La condición de este contribuyente "
                      u"requiere la retención del Condición: Actividad Económica:"),
       TTaxpayerPage::Outcome::Found, ""},
      {"no number", QStringLiteral(u"EL CÓDIGO NO COINCIDE CON LA IMAGEN"), TTaxpayerPage::Outcome::NotFound, ""},
      {"unknown", QStringLiteral(u"No existe el contribuyente solicitado"), TTaxpayerPage::Outcome::NoExiste, ""},
      {"number at the very end", QStringLiteral(u"J123456789"), TTaxpayerPage::Outcome::Found, ""},
  };
  // The outcome hangs on the number being in the page, not on the fields: a page holding just
  // "J123456789" is Found with every field empty.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto data = TTaxpayerLookup::GetDatosRif(c.page, "J123456789");
    EXPECT_EQ(data.outcome, c.outcome);
    EXPECT_TRUE(data.act_eco.isEmpty());
    EXPECT_TRUE(data.porct_ret.isEmpty());
    EXPECT_TRUE(data.condicion.isEmpty());
    EXPECT_EQ(data.nombre, c.nombre);
  }
  // Entry 2 of the table is the page that rejects the image code. It counts as an answer although
  // it lacks the number, so inserting a case above it would break this line.
  EXPECT_TRUE(TTaxpayerLookup::PageAnswered(cases[2].page, "J1"));
}

TEST(TaxpayerLookupTest, PagesAreDecodedByTheirCharsetElseAsWindows1252) {
  EXPECT_EQ(TTaxpayerLookup::DecodePage("Econ\xc3\xb3mica", "text/html; charset=UTF-8"), QStringLiteral(u"Económica"));
  EXPECT_EQ(TTaxpayerLookup::DecodePage("<meta charset=\"utf-8\">\xc3\xb3", ""),
            QStringLiteral(u"<meta charset=\"utf-8\">ó"));
  // With no charset named, byte 0x80 must become the euro sign, which tells Windows-1252 from
  // Latin-1, where it is a control character.
  EXPECT_EQ(TTaxpayerLookup::DecodePage("Econ\xf3mica \x80", "text/html"), QStringLiteral(u"Económica €"));
}

TEST(TaxpayerLookupTest, TheFormPageGivesFormZeroAndTheImageWithoutId) {
  // The forms in the comment and in the script are decoys, so form zero is the first real one. The
  // logo is passed over for having an id, while an empty id counts as none. The unchecked box and
  // the submit button give no field, and nothing after the closing form tag is taken.
  const auto form = TTaxpayerLookup::ReadFormPage(QStringLiteral(
      u"<!-- <form action=x> --><IMG ID=logo src=logo.png><script>var s='<form action=y>';</script>"
      u"<FORM Method=post action=\"BuscaRif.jsp?a=1\"><input type=text name=p_rif value='V1'>"
      u"<input name=oculto type=hidden value=\"a b\"><input type=checkbox name=c1><input type=radio name=r "
      u"value=2 checked><input type=submit name=enviar value=Buscar><img id=\"\" src=\" Captcha.jpg \">"
      u"<input name=codigo></form><form action=otro><input name=z></form><img src=tarde.png"));
  ASSERT_TRUE(form.has_form);
  EXPECT_EQ(form.action, "BuscaRif.jsp?a=1");
  EXPECT_EQ(form.method, "post");
  EXPECT_EQ(form.captcha_src, "Captcha.jpg");
  const std::vector<std::pair<QString, QString>> inputs{{"p_rif", "V1"}, {"oculto", "a b"}, {"r", "2"}, {"codigo", ""}};
  EXPECT_EQ(form.inputs, inputs);
  const std::vector<std::pair<QString, QString>> fields{
      {"p_rif", "J123"}, {"oculto", "a b"}, {"r", "2"}, {"codigo", "x7"}};
  // The number and the image code replace the values of p_rif and codigo; the other fields go back
  // as the page gave them, in page order.
  EXPECT_EQ(TTaxpayerLookup::FormFields(form, "J123", "x7"), fields);
  // Cut pages end the reading quietly.
  for (const char* cut : {"<form action=\"", "<img src='", "<!--", "<form><input name=a value", "<"}) {
    EXPECT_NO_THROW(TTaxpayerLookup::ReadFormPage(cut));
  }
}
