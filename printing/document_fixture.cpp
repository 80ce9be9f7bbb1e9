/*
 * Reads a printable document from JSON into a TDocumentFixture, throwing EDocumentFixtureError at
 * the first unknown name or wrong value it checks. Each record type has a table from JSON key to
 * Setter, and Fill drives an object's members through its table. ReadDocumentFixture first takes
 * the header, lines, payments, accounts, vouchers and worksheet records from the root, then the
 * serials and parts, which refer to lines by number and so need them all loaded and keyed. An
 * entry without an item closes the lines.
 */
#include "printing/document_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <map>
#include <type_traits>

#include "core/date_time.h"
#include "core/pascal_format.h"

namespace {

// Writes one checked JSON value into a record; the text is the value's path, such as
// Lineas[2].Cantidad, and serves only the error message.
template <typename Record>
using Setter = std::function<void(Record&, const QJsonValue&, const std::string&)>;

[[noreturn]] void Refuse(const std::string& name, const char* expected) {
  throw EDocumentFixtureError("El campo " + name + " debe ser " + expected);
}

template <typename T>
struct IsShortString : std::false_type {};
template <std::size_t N>
struct IsShortString<ShortString<N>> : std::true_type {};

// A member by its type: texts, amounts (decimal text), integers, flags.
template <typename Record, typename T>
Setter<Record> Field(T Record::*member) {
  // The branch is picked at compile time from the member's type; at run time the setter holds just
  // the member pointer. The member is assigned only after the check, so a refused value leaves it
  // as it was.
  return [member](Record& record, const QJsonValue& value, const std::string& name) {
    if constexpr (std::is_same_v<T, std::string> || IsShortString<T>::value) {
      if (!value.isString()) Refuse(name, "un texto");
      record.*member = value.toString().toStdString();
    } else if constexpr (std::is_same_v<T, Currency>) {
      Currency amount;
      // Amounts have to come as JSON strings: "12.50" is read, the bare number 12.5 is refused, so
      // no amount reaches TryParse by way of a double.
      if (!value.isString() || !Currency::TryParse(value.toString().toStdString(), amount))
        Refuse(name, "un monto en texto decimal");
      record.*member = amount;
    } else if constexpr (std::is_same_v<T, bool>) {
      if (!value.isBool()) Refuse(name, "verdadero o falso");
      record.*member = value.toBool();
    } else {
      // A member that is not a text, amount, flag or integer stops the build here; dates have
      // their own setter.
      static_assert(std::is_integral_v<T>);
      // JSON numbers are doubles, so a whole number is one that survives the trip through
      // toInteger: 3.0 passes as 3, while 2.5 does not compare equal and is refused.
      if (!value.isDouble() || value.toDouble() != static_cast<double>(value.toInteger()))
        Refuse(name, "un número entero");
      record.*member = static_cast<T>(value.toInteger());
    }
  };
}

// Separate from Field because a date is written as text in the JSON although the member is not a
// text. TryStrToDate fills a local first, so the member changes only when the date parses.
template <typename Record>
Setter<Record> Date(TDateTime Record::*member) {
  return [member](Record& record, const QJsonValue& value, const std::string& name) {
    TDateTime date = 0;
    if (!value.isString() || !TryStrToDate(value.toString().toStdString(), date)) Refuse(name, "una fecha dd/mm/aaaa");
    record.*member = date;
  };
}

// The table is built at the first call and kept, as are the other tables below. Keys are spelled
// like the members; a header member without an entry cannot be set under Encabezado, because Fill
// refuses its name.
const std::map<std::string, Setter<RegEncOperacion>>& HeaderFields() {
  using R = RegEncOperacion;
  static const std::map<std::string, Setter<R>> fields = {
      {"NameDocumento", Field(&R::NameDocumento)},
      {"NumeroDocumento", Field(&R::NumeroDocumento)},
      {"StatusOp", Field(&R::StatusOp)},
      {"Dep_Source", Field(&R::Dep_Source)},
      {"Dep_SourceName", Field(&R::Dep_SourceName)},
      {"Dep_Target", Field(&R::Dep_Target)},
      {"Dep_TargetName", Field(&R::Dep_TargetName)},
      {"Responsable", Field(&R::Responsable)},
      {"ZonaVenta", Field(&R::ZonaVenta)},
      {"AutorizadoPor", Field(&R::AutorizadoPor)},
      {"Proposito", Field(&R::Proposito)},
      {"MonedaOp", Field(&R::MonedaOp)},
      {"Total_FactorCambio", Field(&R::Total_FactorCambio)},
      {"Total_NumeroControl", Field(&R::Total_NumeroControl)},
      {"Total_OrdenCompra", Field(&R::Total_OrdenCompra)},
      {"Total_Bruto", Field(&R::Total_Bruto)},
      {"Total_Dcto1Porcent", Field(&R::Total_Dcto1Porcent)},
      {"Total_Dcto1Moneda", Field(&R::Total_Dcto1Moneda)},
      {"Total_Dcto2Porcent", Field(&R::Total_Dcto2Porcent)},
      {"Total_Dcto2Moneda", Field(&R::Total_Dcto2Moneda)},
      {"Total_FletePorcent", Field(&R::Total_FletePorcent)},
      {"Total_FleteMoneda", Field(&R::Total_FleteMoneda)},
      {"Total_BaseImponible", Field(&R::Total_BaseImponible)},
      {"Total_BaseImponibleImp2", Field(&R::Total_BaseImponibleImp2)},
      {"Total_Imp1Porcent", Field(&R::Total_Imp1Porcent)},
      {"Total_Imp1Moneda", Field(&R::Total_Imp1Moneda)},
      {"Total_Imp2Porcent", Field(&R::Total_Imp2Porcent)},
      {"Total_Imp2Moneda", Field(&R::Total_Imp2Moneda)},
      {"Total_Neto", Field(&R::Total_Neto)},
      {"Total_SaldoOperacion", Field(&R::Total_SaldoOperacion)},
      {"TotalF_Emision", Date(&R::TotalF_Emision)},
      {"TotalF_Vencimiento", Date(&R::TotalF_Vencimiento)},
      {"Total_HoraEmision", Field(&R::Total_HoraEmision)},
      {"Total_DiasVcto", Field(&R::Total_DiasVcto)},
      {"Total_PersonaContacto", Field(&R::Total_PersonaContacto)},
      {"Total_TelefonoContacto", Field(&R::Total_TelefonoContacto)},
      {"Total_Autorizado", Field(&R::Total_Autorizado)},
      {"Total_Excento", Field(&R::Total_Excento)},
      {"Total_RifCliente", Field(&R::Total_RifCliente)},
      {"Total_NitCliente", Field(&R::Total_NitCliente)},
      {"Total_VendedorActivo", Field(&R::Total_VendedorActivo)},
      {"Total_ZonaActiva", Field(&R::Total_ZonaActiva)},
      {"Total_Serie", Field(&R::Total_Serie)},
      {"Total_DctoIVA_Alicuota", Field(&R::Total_DctoIVA_Alicuota)},
      {"Total_PesoDocumento", Field(&R::Total_PesoDocumento)},
      {"Total_MonedaPago", Field(&R::Total_MonedaPago)},
      {"Total_Vuelto", Field(&R::Total_Vuelto)},
      {"Total_VueltoST", Field(&R::Total_VueltoST)},
      {"Total_VtanaPago", Field(&R::Total_VtanaPago)},
      {"Total_CambioMonto", Field(&R::Total_CambioMonto)},
      {"Total_IndexPrice", Field(&R::Total_IndexPrice)},
      {"Total_ReciboCaja", Field(&R::Total_ReciboCaja)},
      {"TotalItems", Field(&R::TotalItems)},
      {"TotalCosto", Field(&R::TotalCosto)},
      {"TotalCostoReal", Field(&R::TotalCostoReal)},
      {"Total_OtrosCostos", Field(&R::Total_OtrosCostos)},
      {"Total_Inicial", Field(&R::Total_Inicial)},
      {"Total_CentroCosto", Field(&R::Total_CentroCosto)},
      {"Total_NumeroFactLote", Field(&R::Total_NumeroFactLote)},
      {"Total_VentaBruta", Field(&R::Total_VentaBruta)},
      {"Total_CostoDeVenta", Field(&R::Total_CostoDeVenta)},
      {"Total_DescuentoCuadre", Field(&R::Total_DescuentoCuadre)},
      {"Total_PrecioVenta", Field(&R::Total_PrecioVenta)},
      {"DescripClasify", Field(&R::DescripClasify)},
  };
  return fields;
}

// RandomPosTran and UsaSeriales have no entry: ReadDocumentFixture sets them itself, and an input
// naming them is refused as unknown.
const std::map<std::string, Setter<RegItemsProducto>>& LineFields() {
  using R = RegItemsProducto;
  static const std::map<std::string, Setter<R>> fields = {
      {"Code", Field(&R::Code)},
      {"RealCode", Field(&R::RealCode)},
      {"Descripcion", Field(&R::Descripcion)},
      {"Cantidad", Field(&R::Cantidad)},
      {"CostoReal", Field(&R::CostoReal)},
      {"CostoPrecio", Field(&R::CostoPrecio)},
      {"IVA1", Field(&R::IVA1)},
      {"IVA2", Field(&R::IVA2)},
      {"PrecioSinDescuento", Field(&R::PrecioSinDescuento)},
      {"PrecioConDescuento", Field(&R::PrecioConDescuento)},
      {"PrecioDeVenta", Field(&R::PrecioDeVenta)},
      {"MontoImpuesto1", Field(&R::MontoImpuesto1)},
      {"MontoImpuesto2", Field(&R::MontoImpuesto2)},
      {"DescuentoParcial", Field(&R::DescuentoParcial)},
      {"DescuentoParcialMonto", Field(&R::DescuentoParcialMonto)},
      {"NloteMatriz", Field(&R::NloteMatriz)},
      {"VendedorAsignado", Field(&R::VendedorAsignado)},
      {"PesoUnitario", Field(&R::PesoUnitario)},
      {"TipoProducto", Field(&R::TipoProducto)},
      {"DepositoUpdateS", Field(&R::DepositoUpdateS)},
      {"DetalleDescr", Field(&R::DetalleDescr)},
      {"IVA1EXENTO", Field(&R::IVA1EXENTO)},
      {"IVA2EXENTO", Field(&R::IVA2EXENTO)},
      {"_Decimal", Field(&R::_Decimal)},
      {"KeyAutorizado", Field(&R::KeyAutorizado)},
      {"CantOrigen", Field(&R::CantOrigen)},
      {"DescuentoParcialMonto2", Field(&R::DescuentoParcialMonto2)},
      {"DepositoUpdateD", Field(&R::DepositoUpdateD)},
      {"CostoActualMonedaBs", Field(&R::CostoActualMonedaBs)},
      {"CostoActualMonedaUS", Field(&R::CostoActualMonedaUS)},
      {"CentroDeCosto", Field(&R::CentroDeCosto)},
      {"NombreOferta", Field(&R::NombreOferta)},
  };
  return fields;
}

const std::map<std::string, Setter<RegFormadePago>>& PaymentFields() {
  using R = RegFormadePago;
  static const std::map<std::string, Setter<R>> fields = {
      {"TipoPago", Field(&R::TipoPago)},         {"BancoTarjeta", Field(&R::BancoTarjeta)},
      {"Detalle", Field(&R::Detalle)},           {"OrigenPago", Field(&R::OrigenPago)},
      {"RetencionIVA", Field(&R::RetencionIVA)}, {"MontoBsViejos", Field(&R::MontoBsViejos)},
      {"MontoPago", Field(&R::MontoPago)},
  };
  return fields;
}

// Serial is the one key in these tables that differs from its member, Code.
const std::map<std::string, Setter<TRegBaseSerial>>& SerialFields() {
  static const std::map<std::string, Setter<TRegBaseSerial>> fields = {{"Serial", Field(&TRegBaseSerial::Code)}};
  return fields;
}

// The owning product and its line key are not accepted here; they are copied from the line the
// part names.
const std::map<std::string, Setter<TNodosCompuestos>>& PartFields() {
  using R = TNodosCompuestos;
  static const std::map<std::string, Setter<R>> fields = {
      {"SubProducto", Field(&R::SubProducto)},
      {"PDescripcion", Field(&R::PDescripcion)},
      {"PCantidad", Field(&R::PCantidad)},
  };
  return fields;
}

const std::map<std::string, Setter<TKelvoRegCuentas>>& AccountFields() {
  using R = TKelvoRegCuentas;
  static const std::map<std::string, Setter<R>> fields = {
      {"Code", Field(&R::Code)},           {"Descr", Field(&R::Descr)},           {"Monto", Field(&R::Monto)},
      {"SigNo", Field(&R::SigNo)},         {"Tercero", Field(&R::Tercero)},       {"CtoCosto", Field(&R::CtoCosto)},
      {"MtoBaseCta", Field(&R::MtoBaseCta)}, {"MtoEfectivo", Field(&R::MtoEfectivo)},
  };
  return fields;
}

// These belong to the DataFile inside each Retenciones node, not to the node itself; FechaFactura
// is the one entry that needs Date.
const std::map<std::string, Setter<NodoRetencion>>& VoucherFields() {
  using R = NodoRetencion;
  static const std::map<std::string, Setter<R>> fields = {
      {"TDocumento", Field(&R::TDocumento)},     {"FechaFactura", Date(&R::FechaFactura)},
      {"NoDocumento", Field(&R::NoDocumento)},   {"NoControl", Field(&R::NoControl)},
      {"DocOrigen", Field(&R::DocOrigen)},       {"DocAfectado", Field(&R::DocAfectado)},
      {"DocumentoIn", Field(&R::DocumentoIn)},   {"TotalConIva", Field(&R::TotalConIva)},
      {"MontoExento", Field(&R::MontoExento)},   {"BaseImponible", Field(&R::BaseImponible)},
      {"AlicuotaIVA", Field(&R::AlicuotaIVA)},   {"AlicuotaIVA2", Field(&R::AlicuotaIVA2)},
      {"MontoIVA", Field(&R::MontoIVA)},         {"IvaRetenido", Field(&R::IvaRetenido)},
      {"PorcentRetenc", Field(&R::PorcentRetenc)},
  };
  return fields;
}

// Walks the input, not the table, so fields absent from the JSON keep the record's defaults and a
// misspelt one is reported. Each setter gets the full path: where Lineas[2] and name Cantidad make
// Lineas[2].Cantidad. A refusal stops halfway with the record partly filled.
template <typename Record>
void Fill(Record& record, const QJsonObject& object, const std::map<std::string, Setter<Record>>& fields,
          const std::string& where) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    const std::string name = it.key().toStdString();
    const auto field = fields.find(name);
    if (field == fields.end()) throw EDocumentFixtureError("Campo desconocido en " + where + ": " + name);
    field->second(record, it.value(), where + "." + name);
  }
}

}  // namespace

// Returns a complete fixture or throws; the fixture is local until the end, so no half-read
// document gets out. An empty JSON object is accepted and gives a default header and just the
// closing entry.
TDocumentFixture ReadDocumentFixture(const QByteArray& json) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject())
    throw EDocumentFixtureError("El documento no es un objeto JSON: " + error.errorString().toStdString());
  const QJsonObject root = document.object();
  TDocumentFixture fixture;
  // No branch uses what another one read, so the order of the names does not matter; an unknown
  // name ends the read.
  for (auto it = root.begin(); it != root.end(); ++it) {
    if (it.key() == QLatin1String("Encabezado")) {
      if (!it.value().isObject()) throw EDocumentFixtureError("Encabezado debe ser un objeto");
      Fill(fixture.Header, it.value().toObject(), HeaderFields(), "Encabezado");
    } else if (it.key() == QLatin1String("Lineas")) {
      if (!it.value().isArray()) throw EDocumentFixtureError("Lineas debe ser una lista");
      int n = 0;
      for (const QJsonValue& entry : it.value().toArray()) {
        ++n;
        if (!entry.isObject()) throw EDocumentFixtureError("Cada línea debe ser un objeto");
        auto line = std::make_shared<RegItemsProducto>();
        Fill(*line, entry.toObject(), LineFields(), "Lineas[" + std::to_string(n) + "]");
        // Code stands in when RealCode is absent or empty, and this has to be settled here because
        // serials and parts later copy RealCode as their ProductoOrigen.
        if (line->RealCode.str().empty()) line->RealCode = line->Code;
        // The list shares the line object, so the serial and part steps below still change it
        // through Item.
        fixture.Lines.push_back({line->Descripcion.str(), line});
      }
    } else if (it.key() == QLatin1String("Pagos")) {
      // toArray answers an empty list for a value that is not one, so the size can be taken before
      // the type is judged. Payments go by index into a fixed set of slots in the header, so a
      // longer list has to be refused before the first is written.
      const QJsonArray payments = it.value().toArray();
      if (!it.value().isArray() || payments.size() > static_cast<qsizetype>(fixture.Header.Total_RegistroCancelado.size()))
        throw EDocumentFixtureError("Pagos debe ser una lista de a lo sumo 10 pagos");
      std::size_t n = 0;
      for (const QJsonValue& entry : payments) {
        if (!entry.isObject()) throw EDocumentFixtureError("Cada pago debe ser un objeto");
        Fill(fixture.Header.Total_RegistroCancelado[n], entry.toObject(), PaymentFields(),
             "Pagos[" + std::to_string(n + 1) + "]");
        ++n;
      }
    } else if (it.key() == QLatin1String("Cuentas") || it.key() == QLatin1String("Retenciones")) {
      // Both lists are read alike and differ only in the field table and in where the fields go,
      // hence one branch.
      const bool accounts = it.key() == QLatin1String("Cuentas");
      const std::string list = it.key().toStdString();
      if (!it.value().isArray()) throw EDocumentFixtureError(list + " debe ser una lista");
      int n = 0;
      for (const QJsonValue& entry : it.value().toArray()) {
        const std::string where = list + "[" + std::to_string(++n) + "]";
        if (!entry.isObject()) throw EDocumentFixtureError("Cada elemento de " + list + " debe ser un objeto");
        if (accounts) {
          Fill(fixture.Cuentas.emplace_back(), entry.toObject(), AccountFields(), where);
        } else {
          Fill(fixture.Retenciones.emplace_back().DataFile, entry.toObject(), VoucherFields(), where);
        }
      }
    } else if (it.key() == QLatin1String("Hoja")) {
      // Worksheet records: field name to text, checked against the
      // worksheet's fields where the table is made.
      if (!it.value().isArray()) throw EDocumentFixtureError("Hoja debe ser una lista");
      for (const QJsonValue& entry : it.value().toArray()) {
        if (!entry.isObject()) throw EDocumentFixtureError("Cada registro de Hoja debe ser un objeto");
        std::map<std::string, QJsonValue> record;
        const QJsonObject object = entry.toObject();
        for (auto field = object.begin(); field != object.end(); ++field)
          record[field.key().toStdString()] = field.value();
        fixture.Hoja.push_back(std::move(record));
      }
    } else if (it.key() != QLatin1String("Seriales") && it.key() != QLatin1String("Partes")) {
      // Seriales and Partes are let through without being read, since they wait for the lines.
      throw EDocumentFixtureError("Campo desconocido: " + it.key().toStdString());
    }
  }
  // Each line is its own serial key; serials and parts follow their line.
  for (std::size_t n = 0; n < fixture.Lines.size(); ++n)
    if (fixture.Lines[n].Item->RandomPosTran == 0) fixture.Lines[n].Item->RandomPosTran = static_cast<int32_t>(n + 1);
  // Reads one list whose elements belong to a line: it finds the owner by Linea and hands the
  // line, the remaining fields and the path to each. Serials and parts share it, so both follow
  // the same rules for Linea.
  const auto nodes = [&root, &fixture](const char* list, const auto& each) {
    const QJsonValue value = root.value(QLatin1String(list));
    if (value.isUndefined()) return;
    if (!value.isArray()) throw EDocumentFixtureError(std::string(list) + " debe ser una lista");
    int n = 0;
    for (const QJsonValue& entry : value.toArray()) {
      const std::string where = std::string(list) + "[" + std::to_string(++n) + "]";
      if (!entry.isObject()) throw EDocumentFixtureError("Cada elemento de " + std::string(list) + " debe ser un objeto");
      QJsonObject object = entry.toObject();
      // Taken out of the object, because Fill would refuse Linea as an unknown field; if it is
      // missing, the value is undefined and fails the number test.
      const QJsonValue line = object.take(QLatin1String("Linea"));
      // Linea counts from 1: with three lines, 3 is taken, while 0, 4 and 2.5 are refused. The
      // closing entry is not in the list yet, so a number cannot reach an entry without an item.
      if (!line.isDouble() || line.toInteger() < 1 || line.toInteger() > static_cast<qint64>(fixture.Lines.size()) ||
          line.toDouble() != static_cast<double>(line.toInteger()))
        throw EDocumentFixtureError("El campo " + where + ".Linea debe ser el número de una línea");
      each(*fixture.Lines[static_cast<std::size_t>(line.toInteger() - 1)].Item, object, where);
    }
  };
  nodes("Seriales", [&fixture](RegItemsProducto& line, const QJsonObject& object, const std::string& where) {
    TNodosSeriales serial;
    // The product code and the line's RandomPosTran tie the serial to its line; the loop above has
    // given each line a nonzero key by now.
    serial.ProductoOrigen = line.RealCode.str();
    serial.RandomTrans = line.RandomPosTran;
    Fill(serial.Data, object, SerialFields(), where);
    line.UsaSeriales = true;
    fixture.Seriales.push_back(serial);
  });
  nodes("Partes", [&fixture](RegItemsProducto& line, const QJsonObject& object, const std::string& where) {
    TNodosCompuestos part;
    part.ProductoOrigen = line.RealCode.str();
    part.RandomTrans = line.RandomPosTran;
    Fill(part, object, PartFields(), where);
    // A line with parts becomes type 2 whatever TipoProducto it was given in Lineas.
    line.TipoProducto = 2;
    fixture.Partes.push_back(part);
  });
  // Added last, after Linea has been checked against the real lines. Code that walks the entries
  // has to allow for its empty Item, as GetSubTotal and MakeEncabezadoTotal do.
  fixture.Lines.push_back({"A", nullptr});
  return fixture;
}
