/*
 * Tests the taxpayer query twice over: with scripted answers, then with the curl client against a
 * server on the loopback address. The station file gives the hosts, the hosts give the URLs, and
 * QueryTaxpayerXml asks up to four times before it returns either the parsed answer or a message
 * for the user. Both halves cover late success, repeated failure and an unknown number, so a
 * change in the retry rule shows in both.
 */
#include "core/tools/taxpayer_query.h"

#include <deque>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/core_tools/loopback_server.h"
#include "tests/support/temp_dir.h"

namespace {

using kelvo_test::Http;
using kelvo_test::LoopbackServer;

const char* kXml =
    "<rif:Rif><rif:Nombre>COMERCIAL EL SOL</rif:Nombre><rif:AgenteRetencionIVA>SI</rif:AgenteRetencionIVA>"
    "<rif:ContribuyenteIVA>NO</rif:ContribuyenteIVA><rif:Tasa>75</rif:Tasa></rif:Rif>";

// Scripted answers, for the attempts without a network.
class FakeHttp : public ITaxpayerHttp {
 public:
  // One answer is used up per request. Taking from an empty deque is undefined behaviour, so a
  // test must script at least as many answers as requests it expects.
  std::deque<TTaxpayerHttpAnswer> answers;
  std::vector<QString> urls;
  TTaxpayerHttpAnswer Get(const QString& url, std::size_t) override {
    urls.push_back(url);
    TTaxpayerHttpAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  TTaxpayerHttpAnswer Post(const QString& url, const std::vector<std::pair<QString, QString>>&,
                           std::size_t limit) override {
    // A post is recorded just like a get; the form fields are not kept.
    return Get(url, limit);
  }
};

// The status stays 0 whatever the error says, so a query run on these answers can recognise "HTTP
// 450" only by its text.
TTaxpayerHttpAnswer Failed(const QString& error) { return {false, 0, {}, {}, error}; }

}  // namespace

TEST(TaxpayerQueryTest, TheStationFileNamesTheHostsAndWithoutItNothingIsAsked) {
  kelvo_test::TempDir folder;
  const QString path = QString::fromStdString(folder.File("ConsultaRIF.cfg"));
  // The file does not exist yet, and reading it must give empty hosts instead of an error.
  EXPECT_TRUE(ReadTaxpayerHosts(path).servicio_xml.isEmpty());
  FakeHttp http;
  const auto query = QueryTaxpayerXml(http, ReadTaxpayerHosts(path), "J123456789", "R.I.F.");
  EXPECT_FALSE(query.done);
  EXPECT_EQ(query.message, QStringLiteral(u"No se puede conectar al servidor. No hay dirección configurada."));
  // No answer was scripted, and the empty list proves that the query stopped before any request.
  EXPECT_TRUE(http.urls.empty());

  // The lines end in CR LF and one has blanks around the equals sign; neither may end up in the
  // address. One host lacks the final slash and the other has it, yet both URLs below hold exactly
  // one there. The temporary stream closes at the end of the statement, so the next read sees the
  // whole file.
  std::ofstream(folder.File("ConsultaRIF.cfg")) << "ServicioXML=http://a.example/s\r\nFormulario = http://b.example/\r\n";
  const auto hosts = ReadTaxpayerHosts(path);
  EXPECT_EQ(TaxpayerXmlUrl(hosts, "J1"), "http://a.example/s/getContribuyente/getrif?rif=J1");
  EXPECT_EQ(TaxpayerFormUrl(hosts), "http://b.example/BuscaRif/BuscaRif.jsp");
}

TEST(TaxpayerQueryTest, FourAttemptsThenTheMessageOfTheLastError) {
  const TTaxpayerHosts hosts{"http://h/", ""};
  const TTaxpayerHttpAnswer good{true, 200, kXml, "text/xml", {}};
  // Only the last error reaches the message: after "a", "b" and "c" the user sees "Timeout". In
  // the last case 452 follows three 450s and still means an unknown number.
  const struct {
    const char* name;
    std::deque<TTaxpayerHttpAnswer> answers;
    bool done;
    const char* message;
    bool unknown;
  } cases[] = {
      {"three failures then an answer", {Failed("x"), Failed("x"), Failed("x"), good}, true, "", false},
      {"four failures", {Failed("a"), Failed("b"), Failed("c"), Failed("Timeout")}, false,
       "No se puede conectar al servidor. Timeout", false},
      {"unknown number", {Failed("HTTP 450"), Failed("HTTP 450"), Failed("HTTP 450"), Failed("HTTP 452")}, false,
       "R.I.F. desconocido. Intente de nuevo.", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHttp http;
    http.answers = c.answers;
    const auto query = QueryTaxpayerXml(http, hosts, "J123456789", "R.I.F.");
    EXPECT_EQ(query.done, c.done);
    EXPECT_EQ(query.message, c.message);
    EXPECT_EQ(query.unknown, c.unknown);
    // An empty queue shows that all four attempts were made, as neither a failure nor an unknown
    // number ends the tries early.
    EXPECT_TRUE(http.answers.empty());
    EXPECT_EQ(http.urls.front(), "http://h/getContribuyente/getrif?rif=J123456789");
  }
}

TEST(TaxpayerQueryTest, TheCurlClientOverLoopback) {
  // Three dropped connections, then the answer.
  {
    LoopbackServer server({"", "", "", Http("200 OK", kXml, "Content-Type: text/xml\r\n")});
    TCurlTaxpayerHttp http;
    const auto query = QueryTaxpayerXml(http, {server.Base(), ""}, "J123456789", "R.I.F.");
    ASSERT_TRUE(query.done) << query.message.toStdString();
    EXPECT_EQ(query.xml.nombre, "COMERCIAL EL SOL");
    EXPECT_TRUE(query.xml.agente_retencion);
    EXPECT_FALSE(query.xml.contribuyente);
    EXPECT_EQ(query.xml.porcentaje, "75%");
  }
  {
    LoopbackServer server({"", "", "", ""});
    TCurlTaxpayerHttp http;
    const auto query = QueryTaxpayerXml(http, {server.Base(), ""}, "J123456789", "R.I.F.");
    EXPECT_FALSE(query.done);
    // The rest of the message is the client's own error text, so just the fixed start is compared.
    EXPECT_TRUE(query.message.startsWith("No se puede conectar al servidor. ")) << query.message.toStdString();
  }
  {
    // Here 450 is a real status line from the server, not scripted text, and it must lead to the
    // same message.
    const std::string unknown = Http("450 Unknown", "");
    LoopbackServer server({unknown, unknown, unknown, unknown});
    TCurlTaxpayerHttp http;
    EXPECT_EQ(QueryTaxpayerXml(http, {server.Base(), ""}, "J1", "R.I.F.").message,
              "R.I.F. desconocido. Intente de nuevo.");
  }
  // Cookies of one client go back on its next request; form fields are
  // URL-encoded; an answer above the cap is refused.
  LoopbackServer server({Http("200 OK", "<form>", "Set-Cookie: sesion=abc; Path=/\r\n"), Http("200 OK", "ok"),
                         Http("200 OK", std::string(2048, 'x'))});
  TCurlTaxpayerHttp http;
  EXPECT_TRUE(http.Get(server.Base() + "BuscaRif/BuscaRif.jsp", kTaxpayerPageLimit).ok);
  // Unencoded, the "&" in "a b&c" would end the field and start another one called c.
  const auto posted = http.Post(server.Base() + "envio", {{"p_rif", "J1"}, {"codigo", "a b&c"}}, kTaxpayerPageLimit);
  EXPECT_EQ(posted.body, "ok");
  // The body has 2048 bytes against a cap of 1024. It must come back empty, not cut to the first
  // 1024.
  const auto big = http.Get(server.Base() + "img", 1024);
  EXPECT_FALSE(big.ok);
  EXPECT_TRUE(big.body.isEmpty());
  // Stops the test here if a request is missing, since the next lines index into the list; entry 1
  // is the post.
  ASSERT_EQ(server.requests.size(), 3u);
  EXPECT_NE(server.requests[1].find("Cookie: sesion=abc"), std::string::npos);
  EXPECT_NE(server.requests[1].find("\r\n\r\np_rif=J1&codigo=a%20b%26c"), std::string::npos);

  // Only web addresses may be fetched: a file URL must fail instead of returning a local file.
  EXPECT_FALSE(http.Get("file:///etc/passwd", kTaxpayerPageLimit).ok);
}
