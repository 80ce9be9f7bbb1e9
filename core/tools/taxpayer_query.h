// The taxpayer lookup's XML query, without a display: where the service is
// (the station file "ConsultaRIF.cfg" of the program folder) and the four
// attempts with the message the clerk sees after the last one.
#pragma once

#include <QString>

#include "core/tools/taxpayer_http.h"
#include "core/tools/taxpayer_lookup.h"

// Base URLs of the tax authority's service; empty when not configured.
struct TTaxpayerHosts {
  QString servicio_xml;  // "ServicioXML=": before "getContribuyente/getrif?rif="
  QString formulario;    // "Formulario=": before "BuscaRif/BuscaRif.jsp"
};

// Reads "ServicioXML=" and "Formulario=" lines; a missing file gives none.
TTaxpayerHosts ReadTaxpayerHosts(const QString& file_path);

QString TaxpayerXmlUrl(const TTaxpayerHosts& hosts, const QString& rif);
QString TaxpayerFormUrl(const TTaxpayerHosts& hosts);

inline const QString kTaxpayerNoHost = QStringLiteral(u" No hay dirección configurada.");

struct TTaxpayerXmlQuery {
  bool done = false;
  TTaxpayerXml xml;
  QString error;        // ErrorMessage: the last communication error
  QString message;      // what to show when not done
  bool unknown = false; // the message is an information ("desconocido")
};

// Up to four attempts of the XML query for `rif`; `fiscal_title` is the
// fiscal-id title ("R.I.F.").
TTaxpayerXmlQuery QueryTaxpayerXml(ITaxpayerHttp& http, const TTaxpayerHosts& hosts, const QString& rif,
                                   const QString& fiscal_title);
