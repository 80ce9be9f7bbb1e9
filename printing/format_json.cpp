/*
 * Converts a print-settings record to JSON and back by running one field list, ForEachField, with
 * two kinds of visitor. Writing passes a lambda that inserts each field under its name; reading
 * first uses the list to collect the accepted names, then runs it again with Reader, which checks
 * and stores the values. The reserved bytes in Dummy are outside that list, so both directions
 * treat them separately as hex text. Reading fills a local record and returns it at the end, so a
 * failure throws EFormatJsonError and hands back nothing half filled.
 */
#include "printing/format_json.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

#include "core/text_codec.h"

namespace {

// Calls visit(name, field) for every field, in record order.
template <typename Config, typename Visit>
void ForEachField(Config& c, Visit&& visit) {
  // The strings are the JSON keys for both directions. A field added here is written and read with
  // no other change; renaming a key makes existing JSON that uses the old name fail as an unknown
  // field.
  visit("NameReport", c.NameReport);
  visit("NCopias", c.NCopias);
  visit("EstaActivo", c.EstaActivo);
  visit("UsePredeterminada", c.UsePredeterminada);
  visit("ConfirmPrint", c.ConfirmPrint);
  visit("MakePausa", c.MakePausa);
  visit("PrinterName", c.PrinterName);
  visit("ReimprimirDocumento", c.ReimprimirDocumento);
  visit("AlwaysMonedaNacional", c.AlwaysMonedaNacional);
  visit("SupportMultiplesCopias", c.SupportMultiplesCopias);
  visit("OperarImpresoraInventario", c.OperarImpresoraInventario);
  visit("NEtiquetasLinea", c.NEtiquetasLinea);
  visit("EsUnFormatoPrincipal", c.EsUnFormatoPrincipal);
  visit("SalidaADisco", c.SalidaADisco);
  visit("MascaraNumerica", c.MascaraNumerica);
  visit("IncluirDescripcion", c.IncluirDescripcion);
  visit("ModuleClientes", c.ModuleClientes);
  visit("ModuleAutorizados", c.ModuleAutorizados);
  visit("NewRegistros", c.NewRegistros);
  visit("ActivarPreliminar", c.ActivarPreliminar);
  visit("OrdenImpresion", c.OrdenImpresion);
  visit("UtilizaPrinterFiscal", c.UtilizaPrinterFiscal);
  visit("DecimalesMonto", c.DecimalesMonto);
  visit("DecimalesCantidad", c.DecimalesCantidad);
  visit("VerificarImpresora", c.VerificarImpresora);
  visit("TipoCodigoBarra", c.TipoCodigoBarra);
  visit("ActivarRide", c.ActivarRide);
  visit("DefaultRetencion", c.DefaultRetencion);
}

// Never returns, so the checks in Reader can call it without an else: the assignment after them
// runs only for a good value.
[[noreturn]] void Fail(const char* name, const char* reason) {
  throw EFormatJsonError(std::string("Campo ") + name + ": " + reason);
}

// Overload resolution picks the check by field type. The bool overload must stay a non-template,
// since it then wins over the Integer template for bool fields.
struct Reader {
  const QJsonObject& object;

  // N is the field's capacity. A missing key returns early and leaves the field as it was.
  template <std::size_t N>
  void operator()(const char* name, ShortString<N>& field) const {
    const QJsonValue value = object.value(QLatin1String(name));
    if (value.isUndefined()) return;
    if (!value.isString()) Fail(name, "se esperaba un texto");
    // Length is counted in UTF-16 units. A Windows-1252 character takes one unit and one byte, so
    // for text that also passes the round trip below this equals the byte count.
    if (static_cast<std::size_t>(value.toString().size()) > N) Fail(name, "texto demasiado largo");
    const std::string text = value.toString().toStdString();
    // The record keeps Windows-1252: a character it has no byte for would be
    // written as '?'.
    if (Win1252ToUtf8(Utf8ToWin1252(text)) != text) Fail(name, "carácter que Windows-1252 no tiene");
    field = text;
  }
  void operator()(const char* name, bool& field) const {
    const QJsonValue value = object.value(QLatin1String(name));
    if (value.isUndefined()) return;
    if (!value.isBool()) Fail(name, "se esperaba true o false");
    field = value.toBool();
  }
  template <typename Integer>
  void operator()(const char* name, Integer& field) const {
    const QJsonValue value = object.value(QLatin1String(name));
    if (value.isUndefined()) return;
    // The comparisons are negated as a whole so that a NaN would fail too. For an 8-bit unsigned
    // field, 256 and -1 fail the range and 12.5 fails because its truncation is 12.
    const double number = value.toDouble(0.5);
    // The range first: a number out of range has no integer to compare with.
    if (!value.isDouble() || !(number >= static_cast<double>(std::numeric_limits<Integer>::min()) &&
                               number <= static_cast<double>(std::numeric_limits<Integer>::max())) ||
        number != std::trunc(number))
      Fail(name, "se esperaba un número entero dentro del rango");
    field = static_cast<Integer>(number);
  }
};

}  // namespace

QByteArray ConfigPrintToJson(const RegConfigPrint& config) {
  QJsonObject object;
  ForEachField(config, [&object](const char* name, const auto& field) {
    using Field = std::decay_t<decltype(field)>;
    // bool has to be tested first because it also counts as an integral type; otherwise true would
    // be written as 1, which Reader refuses for a bool field.
    if constexpr (std::is_same_v<Field, bool>) {
      object.insert(QLatin1String(name), field);
    } else if constexpr (std::is_integral_v<Field>) {
      object.insert(QLatin1String(name), static_cast<qint64>(field));
    } else {
      object.insert(QLatin1String(name), QString::fromStdString(field.str()));
    }
  });
  bool reserved = false;
  for (uint8_t byte : config.Dummy) reserved = reserved || byte != 0;
  if (reserved) {
    object.insert(QStringLiteral("Dummy"),
                  QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(config.Dummy.data()),
                                                 static_cast<qsizetype>(config.Dummy.size()))
                                          .toHex()));
  }
  // QJsonObject keeps its keys sorted, so the text comes out in key order, not in record order.
  return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

RegConfigPrint ConfigPrintFromJson(const QByteArray& json) {
  QJsonParseError error{};
  const QJsonDocument parsed = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError || !parsed.isObject())
    throw EFormatJsonError("JSON no válido: " + error.errorString().toStdString());
  const QJsonObject object = parsed.object();
  RegConfigPrint config;
  // Dummy is added by hand because ForEachField does not visit it.
  QStringList known{QStringLiteral("Dummy")};
  ForEachField(config, [&known](const char* name, auto&) { known << QLatin1String(name); });
  // Checked before any value is read, so a misspelt key such as "NCopia" is reported instead of
  // leaving NCopias silently at its default.
  for (const QString& key : object.keys())
    if (!known.contains(key)) throw EFormatJsonError("Campo desconocido: " + key.toStdString());
  ForEachField(config, Reader{object});
  if (object.contains(QStringLiteral("Dummy"))) {
    // A value that is not a string decodes to no bytes and is stopped by the size test, as is hex
    // text that is too short or too long. The copy into the fixed array relies on that test.
    const QByteArray bytes = QByteArray::fromHex(object.value(QStringLiteral("Dummy")).toString().toLatin1());
    if (bytes.size() != static_cast<qsizetype>(config.Dummy.size())) Fail("Dummy", "se esperaban 263 bytes en hex");
    std::copy(bytes.begin(), bytes.end(), config.Dummy.begin());
  }
  return config;
}
