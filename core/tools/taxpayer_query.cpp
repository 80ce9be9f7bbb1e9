/*
 * Turns a station file's settings into service addresses and runs the XML query with its retries.
 * ReadTaxpayerHosts gives the base addresses, the URL functions append the fixed paths, and
 * QueryTaxpayerXml fetches, decodes and interprets the answer. A missing setting travels through
 * as an empty URL, which the query answers with a message instead of a request. No state is kept
 * between calls.
 */
#include "core/tools/taxpayer_query.h"

#include <QFile>

namespace {

// An empty base stays empty, so a missing setting never turns into the path "/".
QString WithSlash(QString base) {
  if (!base.isEmpty() && !base.endsWith(u'/')) base += u'/';
  return base;
}

}  // namespace

TTaxpayerHosts ReadTaxpayerHosts(const QString& file_path) {
  TTaxpayerHosts hosts;
  QFile file(file_path);
  if (!file.open(QIODevice::ReadOnly)) return hosts;
  const QByteArray bytes = file.read(64 * 1024);
  for (const QByteArray& raw : bytes.split('\n')) {
    const QString line = QString::fromLatin1(raw).trimmed();
    // Only the first '=' separates, so a value may itself hold '='. If a name is repeated, the
    // last line wins.
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0) continue;
    const QString name = line.left(equals).trimmed();
    const QString value = line.mid(equals + 1).trimmed();
    if (name.compare("ServicioXML", Qt::CaseInsensitive) == 0) hosts.servicio_xml = value;
    if (name.compare("Formulario", Qt::CaseInsensitive) == 0) hosts.formulario = value;
  }
  return hosts;
}

QString TaxpayerXmlUrl(const TTaxpayerHosts& hosts, const QString& rif) {
  if (hosts.servicio_xml.isEmpty()) return {};
  return WithSlash(hosts.servicio_xml) + "getContribuyente/getrif?rif=" + rif;
}

QString TaxpayerFormUrl(const TTaxpayerHosts& hosts) {
  if (hosts.formulario.isEmpty()) return {};
  return WithSlash(hosts.formulario) + "BuscaRif/BuscaRif.jsp";
}

TTaxpayerXmlQuery QueryTaxpayerXml(ITaxpayerHttp& http, const TTaxpayerHosts& hosts, const QString& rif,
                                   const QString& fiscal_title) {
  TTaxpayerXmlQuery query;
  const QString url = TaxpayerXmlUrl(hosts, rif);
  if (url.isEmpty()) {
    // Without a configured host no request is made at all.
    query.error = kTaxpayerNoHost;
    query.message = "No se puede conectar al servidor." + kTaxpayerNoHost;
    return query;
  }
  // Any answer with ok set ends the loop, whatever its XML says; only failed requests are
  // repeated, at once. After a failure followed by a success, error still holds the old text, so
  // callers must test done.
  for (int attempt = 0; attempt < 4 && !query.done; ++attempt) {
    const TTaxpayerHttpAnswer answer = http.Get(url, kTaxpayerPageLimit);
    if (answer.ok) {
      query.xml = TTaxpayerLookup::InterpretarXML(TTaxpayerLookup::DecodePage(answer.body, answer.content_type));
      query.done = true;
    } else {
      query.error = answer.error;
    }
  }
  if (!query.done) {
    query.unknown = query.error.contains("450") || query.error.contains("452");
    query.message = query.unknown ? fiscal_title + " desconocido. Intente de nuevo."
                                  : "No se puede conectar al servidor." +
                                        (query.error.startsWith(u' ') ? query.error : " " + query.error);
  }
  return query;
}
