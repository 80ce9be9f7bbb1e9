// "Consulta de R.I.F." against a loopback HTTP server: the XML answer
// shown, the web form with a cookie-bound captcha posted back and its
// answer handed to the caller, and the ways out that hand back nothing.
#include "core/tools/taxpayer_lookup_form.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

#include "tests/core_widgets/widget_fixture.h"
#include "tests/core_tools/loopback_server.h"

namespace {

using kelvo_test::Http;
using kelvo_test::LoopbackServer;

// A PNG that Qt can decode, as OpenForm waits until the captcha label has a non-null pixmap. The
// format is named because a buffer has no file suffix to take it from.
std::string Captcha() {
  QImage image(40, 12, QImage::Format_RGB32);
  image.fill(Qt::white);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// The logo comes before the captcha, and the captcha's tag is in capitals, so neither the first
// image nor a lower-case match will do. Both the action and the image source are relative; the
// requests checked below show them resolved under /BuscaRif/.
const std::string kFormPage =
    "<html><body><img id=\"logo\" src=\"logo.gif\"><form action=\"BuscaRif.jsp\" method=\"post\">"
    "<input type=\"hidden\" name=\"busca\" value=\"1\"><input name=\"p_rif\"><input name=\"codigo\"></form>"
    "<IMG SRC=\"Captcha.jpg\"></body></html>";

// Markup sits inside the values on purpose: &nbsp; ends the name and <br> splits ORDINARIO, yet
// the record expected below has NOMBRE and ORDINARIO whole. A hex escape takes in every hex digit
// after it, so a letter from a to f right behind \xb3 would need the literal split.
const std::string kAnswer =
    "<font><b>J123456789 NOMBRE&nbsp;</b></font><br>Actividad Econ\xc3\xb3mica: ACTIVIDAD <br><br>"
    "Condici\xc3\xb3n: ORDI<br>NARIO La condici\xc3\xb3n de este contribuyente requiere la retenci\xc3\xb3n del 75 "
    "del impuesto causado";

const std::string kHtml = "Content-Type: text/html; charset=utf-8\r\n";

class TaxpayerLookupFormTest : public WidgetTest {
 protected:
  // The window on the web form, its page and captcha fetched.
  static void OpenForm(TqzGetXMLRIFSeniat& window) {
    window.DisplayInfoRIF();
    window.show();
    // A fatal check needs a function returning void, and it leaves only this helper: the calling
    // test goes on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.ImgCaptcha->pixmap().isNull(); }, 10000));
    EXPECT_TRUE(window.PanelCargando->isHidden());
    EXPECT_EQ(window.height(), 492);
  }
  static void TypeInto(QLineEdit* edit, const char* keys) {
    edit->setFocus();
    QTest::keyClicks(edit, keys);
  }
};

TEST_F(TaxpayerLookupFormTest, TheXmlAnswerIsShownWithItsStatusLines) {
  // The empty first reply drops the connection, so the name can only come from a second request:
  // the lookup has to ask again.
  LoopbackServer server({"", Http("200 OK",
                                  "<rif:Nombre>COMERCIAL EL SOL</rif:Nombre><rif:AgenteRetencionIVA>SI"
                                  "</rif:AgenteRetencionIVA><rif:ContribuyenteIVA>NO</rif:ContribuyenteIVA>"
                                  "<rif:Tasa>75</rif:Tasa>",
                                  "Content-Type: text/xml\r\n")});
  TqzGetXMLRIFSeniat window(nullptr, "V-12345678-9", std::make_unique<TCurlTaxpayerHttp>());
  // The first address serves the XML query, the second the web form.
  window.Hosts = {server.Base(), ""};
  EXPECT_EQ(window.windowTitle(), "Consulta de R.I.F.");
  EXPECT_EQ(window.fRIF, "V123456789");
  ASSERT_TRUE(window.OkLoadingRif(true));
  EXPECT_EQ(window.lbRIF->text(), "V123456789");
  EXPECT_EQ(window.lbNOMBRE->text(), "COMERCIAL EL SOL");
  EXPECT_FALSE(window.lbAgente->isHidden());
  EXPECT_TRUE(window.lbContrib->isHidden());
  EXPECT_EQ(window.lbPorcent->text(), "75%");
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(window.rifInformation.isEmpty());  // the XML result is only shown
}

TEST_F(TaxpayerLookupFormTest, WithoutAnAddressNothingIsAskedAndTheClerkIsTold) {
  TqzGetXMLRIFSeniat window(nullptr, "J123456789", std::make_unique<TCurlTaxpayerHttp>());
  window.Hosts = {};
  window.DisplayInfoRIF();
  window.show();
  // Waiting for the timer to stop as well lets the second asker have its turn before the messages
  // are counted; a duplicate would otherwise be missed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.LoadTimer->isActive() && !shown.empty(); }, 5000));
  ASSERT_EQ(shown.size(), 1u);  // said once, by whichever asked first
  EXPECT_EQ(shown[0].text, "No se puede conectar al servidor. No hay dirección configurada.");
  EXPECT_EQ(shown[0].type, mtError);
}

TEST_F(TaxpayerLookupFormTest, TheWebFormsAnswerIsPassedBack) {
  // Replies go out in connection order: page, captcha, answer. One request more or less would
  // shift them all.
  LoopbackServer server({Http("200 OK", kFormPage, kHtml + "Set-Cookie: JSESSIONID=abc; Path=/\r\n"),
                         Http("200 OK", Captcha(), "Content-Type: image/png\r\n"), Http("200 OK", kAnswer, kHtml)});
  TqzGetXMLRIFSeniat window(nullptr, "", std::make_unique<TCurlTaxpayerHttp>());
  window.Hosts = {"", server.Base()};
  window.AllowPasar = true;
  OpenForm(window);
  EXPECT_FALSE(window.B_Submit001->isEnabled());
  EXPECT_FALSE(window.B_Cargar011->isEnabled());
  // The field may open with a letter in it (the last test finds "J"), which would precede the
  // typed keys.
  window.EditCedula2->clear();
  TypeInto(window.EditCedula2, "j1-2345x6789");  // a small letter counts as capital; "-" and "x" are dropped
  EXPECT_EQ(window.EditCedula2->text(), "J123456789");
  TypeInto(window.EditCaptcha, "ab12");
  ASSERT_TRUE(window.B_Submit001->isEnabled());
  window.B_Submit001->click();
  // The text after << is evaluated only on failure, so shown[0] is not read while the list is
  // empty.
  EXPECT_TRUE(shown.empty()) << shown[0].text;
  EXPECT_EQ(window.lblNombre2->text(), "NOMBRE");
  EXPECT_EQ(window.lblPorcent2->text(), "75");
  EXPECT_TRUE(window.EditCaptcha->text().isEmpty());
  ASSERT_TRUE(window.B_Cargar011->isEnabled());
  window.B_Cargar011->click();
  EXPECT_EQ(window.rifInformation, "J123456789\tNOMBRE\t75\tACTIVIDAD\tORDINARIO\t");
  EXPECT_EQ(window.result(), QDialog::Accepted);

  // The server stores a request before replying to it, so all three are there once the answer is
  // on screen.
  ASSERT_EQ(server.requests.size(), 3u);
  EXPECT_NE(server.requests[1].find("GET /BuscaRif/Captcha.jpg"), std::string::npos) << server.requests[1];
  EXPECT_NE(server.requests[1].find("Cookie: JSESSIONID=abc"), std::string::npos);
  EXPECT_NE(server.requests[2].find("POST /BuscaRif/BuscaRif.jsp"), std::string::npos) << server.requests[2];
  EXPECT_NE(server.requests[2].find("busca=1&p_rif=J123456789&codigo=ab12"), std::string::npos);
}

TEST_F(TaxpayerLookupFormTest, ACallerWithoutPasarAndCancelGetNothing) {
  // Here the closing tags precede the number and "Condición:" follows "del impuesto causado", the
  // reverse of kAnswer.
  const std::string disordered = "<b>antes</b></font> J123456789 del impuesto causado Condici\xc3\xb3n: x";
  // Two rounds of page, captcha and answer; the refresh takes the fourth and fifth replies.
  LoopbackServer server({Http("200 OK", kFormPage, kHtml), Http("200 OK", Captcha()), Http("200 OK", kAnswer, kHtml),
                         Http("200 OK", kFormPage, kHtml), Http("200 OK", Captcha()),
                         Http("200 OK", disordered, kHtml)});
  TqzGetXMLRIFSeniat window(nullptr, "J123456789", std::make_unique<TCurlTaxpayerHttp>());
  window.Hosts = {"", server.Base()};
  // Set before OpenForm, whose waiting runs the event loop and could let the timer fire.
  window.LoadTimer->setInterval(60 * 60 * 1000);  // no XML query in this test
  OpenForm(window);
  EXPECT_EQ(window.EditCedula2->text(), "J");
  window.EditCedula2->setText("J123456789");
  TypeInto(window.EditCaptcha, "x");
  window.B_Submit001->click();
  EXPECT_EQ(window.lblNombre2->text(), "NOMBRE");
  EXPECT_FALSE(window.B_Cargar011->isEnabled());  // found, but the caller does not allow it

  // "&Refrescar" fetches a new captcha; an answer with its markers out of
  // order gives empty fields, not a crash.
  window.B_Refrescar->click();
  EXPECT_EQ(window.lblNombre2->text(), "...");
  // Checked without waiting: the click itself has to bring the new captcha.
  ASSERT_FALSE(window.ImgCaptcha->pixmap().isNull());
  TypeInto(window.EditCaptcha, "y");
  window.B_Submit001->click();
  EXPECT_EQ(window.lblNombre2->text(), "...");
  EXPECT_TRUE(window.fNombre.isEmpty());
  EXPECT_TRUE(window.fPorctRet.isEmpty());

  // The first round did find a taxpayer, yet after Cancel the caller must receive nothing.
  window.B_Cancelar012->click();
  EXPECT_EQ(window.result(), QDialog::Rejected);
  EXPECT_TRUE(window.rifInformation.isEmpty());
}

}  // namespace
