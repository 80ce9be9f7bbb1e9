/*
 * Converts the add-on tables row by row. ConvertirComplemento hands each table to
 * TReconversionUnits with a callback that walks its rows; OkFiltro decides whether a row's amounts
 * convert, and ConvertField then applies the coded entries for that table. Table positions tie the
 * lists together, so a change in the order of one needs the same change in the other. The context
 * supplies the amounts, the new factors and the progress callbacks.
 */
#include "closing/reconversion_addons.h"

#include <cstdlib>

#include "closing/reconversion_addon_blobs.h"
#include "closing/reconversion_steps.h"
#include "closing/reconversion_units.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

// "0302RMA_FORMAPAGO" reads as table 03 (qzRecepcion), kind 02, field RMA_FORMAPAGO. The two-digit
// pairs must keep their width, since they are cut out by position.
const char* const kCamposRMA[] = {
    "0000FDI_PRECIOPIEZA",   "0000FDI_MTOSERVICIO",   "0000FDI_MTOMANO_OBRA",  "0000FDI_MTOCOSTO",
    "0000FDI_IVA",           "0100RMD_PRECIOADELANTO", "0100RMD_PRECIOOTRO",   "0100RMD_TOTALREV",
    "0201RP_ITEMS",          "0300RMA_MONTOBRUTOREV", "0300RMA_MONTOTOTALREV", "0300RMA_MONTOIVAREV",
    "0302RMA_FORMAPAGO",     "0300RMA_ADELANTO",      "0400FIR_PRECIO",        "0500FRI_TOTALBRUTO",
    "0500FRI_TOTALNETO",     "0500FRI_TOTALCOSTO",    "0500FRI_IMPUESTOMONTO", "0502FRI_FORMADEPAGO",
    "0500FRI_MONTOPAGADO"};

// Here "0403EXP_MONEDAMONTOS" is table 04 (qzExpImport) with BLOB kind 03. Only entries of table
// 05 end in the special step for kind 04 in ConvertField.
const char* const kCamposImportacion[] = {
    "0000DIM_COSTO",           "0000DIM_COSTOOPERACION",     "0000DIM_MONTOIMPUESTO1",  "0000DIM_MONTOIMPUESTO2",
    "0000DIM_DESCUENTOPARCIAL", "0000DIM_COSTOSINDESCUENTO", "0000DIM_COSTOCONDESCUENTO", "0000DIM_PRECIODEVENTA",
    "0100FIR_COSTO",           "0200ICF_COSTOFALTANTETOTAL", "0200ICF_COSTOPRORRATEADO", "0300IMP_TOTALCOSTO",
    "0300IMP_TOTALNETO",       "0300IMP_BASEIMP1",           "0300IMP_TOTALIMP1",       "0300IMP_BASEIMP2",
    "0300IMP_TOTALIMP2",       "0300IMP_DESCUENTO1MONTO",    "0300IMP_DESCUENTOPARCIAL", "0400EXP_COSTOTOTAL",
    "0400EXP_IMPUESTO",        "0400EXP_COSTOMONACIONAL",    "0400EXP_IMPUESTOMONACIONAL", "0403EXP_MONEDAMONTOS",
    "0500ICP_MOTOIMPUESTO",    "0500ICP_MONTOCOSTO",         "0500ICP_COSTOCIF",        "0500ICP_COSTONEGATIVO",
    "0500ICP_COSTOFALTANTE",   "0500ICP_MBASE2",             "0504ICP_IMPUESTOS"};

// Shared by the row filter, the record's own factors and the BLOB callback, so they all follow one
// rule for a currency's factor.
double NewFactor(TReconversionContext& context, const std::string& moneda, double own) {
  return context.Options.NewFactorOf(moneda, own);
}

}  // namespace

// The index in these lists is the position used by the coded fields and by the unit numbers in
// ConvertirComplemento, so inserting a table in the middle shifts both. The lists are built on the
// first call and the returned references stay valid.
const std::vector<TTablaComplemento>& TablasComplemento(TComplemento addon) {
  static const std::vector<TTablaComplemento> rma = {{"qzDetalleOperaciones", "", ""}, {"qzDetalleRecepcion", "", ""},
                                                     {"qzPlantillasOpe", "", ""},      {"qzRecepcion", "", ""},
                                                     {"qzRMAInventario", "", ""},      {"qzRMAOperaciones", "", ""}};
  static const std::vector<TTablaComplemento> importacion = {
      {"qzDetalleOpeImport", "DIM_MONEDA", "DIM_FACTORCAMBIO"}, {"qzInventarioImport", "", ""},
      {"qzItemsFaltantes", "", ""},                             {"qzOpeImport", "IMP_MONEDA", "IMP_FACTOR"},
      {"qzExpImport", "", ""},                                  {"qzItemsImpuesto", "", ""}};
  return addon == TComplemento::RMA ? rma : importacion;
}

const std::vector<TCampoComplemento>& CamposComplemento(TComplemento addon) {
  const auto decode = [](const auto& list) {
    std::vector<TCampoComplemento> fields;
    for (const char* coded : list) {
      const std::string text = coded;
      // atoi reads base 10, so "03" gives 3; the name starts after the four digits.
      fields.push_back({std::atoi(text.substr(0, 2).c_str()), std::atoi(text.substr(2, 2).c_str()), text.substr(4)});
    }
    return fields;
  };
  static const std::vector<TCampoComplemento> rma = decode(kCamposRMA);
  static const std::vector<TCampoComplemento> importacion = decode(kCamposImportacion);
  return addon == TComplemento::RMA ? rma : importacion;
}

bool OkFiltro(TReconversionContext& context, TComplemento addon, int position, nuxtor::TNUXTORTable& record) {
  // `position` is not range-checked here; it must be an index of the add-on's list, 0 to 5.
  const TTablaComplemento& table = TablasComplemento(addon)[static_cast<std::size_t>(position)];
  if (table.CampoMoneda.empty()) return true;
  nuxtor::TField* moneda = record.FindField(table.CampoMoneda);
  // A missing currency field gives an empty code, which differs from "1", so the row's amounts are
  // not converted.
  const std::string code = moneda != nullptr ? moneda->AsString() : std::string();
  if (code == "1") return true;
  if (nuxtor::TField* factor = record.FindField(table.CampoFactor)) {
    // The amounts stay in their own currency; only the rate to the base currency changes. The
    // present factor is passed along as the fallback for a currency without a new one.
    factor->SetAsFloat(NewFactor(context, code, factor->AsFloat()));
  }
  return false;
}

// Scans the add-on's whole list and applies the entries of this position, so the order of the list
// is the order of conversion. `table` serves only for error texts.
void ConvertField(TReconversionContext& context, TComplemento addon, int position, nuxtor::TNUXTORTable& record,
                  const std::string& table) {
  for (const TCampoComplemento& entry : CamposComplemento(addon)) {
    if (entry.Tabla != position) continue;
    nuxtor::TField* field = record.FindField(entry.Campo);
    // A field the table lacks is passed over without an error.
    if (field == nullptr) continue;
    if (entry.Tipo == 0) {
      context.Amounts.Convert(*field, table);
      continue;
    }
    // This stands before the null test below, so the record's factors are renewed even when the
    // BLOB itself is null or empty. The lists hold a single kind 4 entry; a second one for the
    // same table would renew the factors twice.
    if (entry.Tipo == 4) {
      // The record's own factors follow its base currency. ICP_MBASE2 is a
      // plain entry of this table too: it is divided there, once.
      nuxtor::TField* base = record.FindField("ICP_FACTORBASE");
      const std::string code = base != nullptr ? base->AsString() : std::string();
      if (base != nullptr && code != "1") {
        for (const char* name : {"ICP_NEWFACTOR", "ICP_FACTORORIGINAL"}) {
          if (nuxtor::TField* factor = record.FindField(name)) factor->SetAsFloat(NewFactor(context, code, factor->AsFloat()));
        }
      }
    }
    if (field->IsNull()) continue;
    // The conversion works on this copy, so an exception leaves the field with its old bytes.
    std::vector<uint8_t> bytes = field->AsBytes();
    if (bytes.empty()) continue;
    // Gives error texts such as "qzRecepcion, registro 12, RMA_FORMAPAGO".
    const std::string where = table + ", registro " + std::to_string(record.RecNo()) + ", " + entry.Campo;
    if (ConvertirBlobComplemento(entry.Tipo, bytes, context.Amounts,
                                 [&context](const std::string& code, double own) { return NewFactor(context, code, own); },
                                 where))
      field->SetAsBytes(bytes);
  }
}

void ConvertirComplemento(TReconversionContext& context, TReconversionUnits& units, TComplemento addon,
                          const std::string& folder) {
  if (folder.empty()) return;
  if (context.LineOne)
    context.LineOne(addon == TComplemento::RMA ? "Reconversion RMA" : "Reconversión de Copras de Importación");
  if (context.OverallMeter) context.OverallMeter(0);
  const std::vector<TTablaComplemento>& tables = TablasComplemento(addon);
  for (std::size_t position = 0; position < tables.size(); ++position) {
    // Shows the share of tables already finished: the third of six gives 2 * 100 / 6 = 33.
    if (context.OverallMeter) context.OverallMeter(static_cast<int>(position * 100 / tables.size()));
    const std::string& name = tables[position].Tabla;
    if (context.LineTwo) context.LineTwo(name);
    // Repair tables get 100 to 105 and import tables 110 to 115; the step of 10 keeps the ranges
    // apart while a list has no more than ten tables.
    const std::string unit = TableUnitName(folder, name, 100 + static_cast<int>(addon) * 10 + static_cast<int>(position));
    // A table the add-on does not have is skipped, as the company's are.
    units.TableWith(folder, name, unit, [&](nuxtor::TNUXTORTable& copy) {
      const int total = copy.RecordCount();
      int done = 0;
      for (copy.First(); !copy.Eof(); copy.Next()) {
        // Edit comes before the filter because OkFiltro may itself write the factor field; Post
        // then closes the edit for converted and filtered rows alike.
        copy.Edit();
        if (OkFiltro(context, addon, static_cast<int>(position), copy))
          ConvertField(context, addon, static_cast<int>(position), copy, name);
        copy.Post();
        // Row 50 of 200 shows 25.
        if (context.TableMeter && total > 0) context.TableMeter(++done * 100 / total);
        if (context.Yield && done % 256 == 0) context.Yield();
      }
      // These units report default figures, with no totals taken from the rows.
      return TUnitFigures{};
    });
  }
}
