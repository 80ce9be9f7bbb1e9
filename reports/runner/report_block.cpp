/*
 * Gives named, typed access to the fixed-size parameter block that passes from a launcher to a
 * report. One table lists the fields with offset and type, and the compiler checks it against the
 * block's layout; lookup by name and the JSON dump read that table. The block class reads and
 * writes at an offset its caller picks, without consulting the table, so offset and accessor must
 * belong together. FillCommonPart copies the company settings into a block through those setters,
 * and the report reads them back by the same offsets.
 */
#include "reports/runner/report_block.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "core/record_bytes.h"
#include "core/settings.h"
#include "engine/storage/byte_order.h"

namespace {

using namespace dll_block;

// Entries stand in block order, since Contiguous walks them one after another: a new field goes at
// its place in the block and moves the offsets behind it. The name text is what DumpJson prints
// and FindReportBlockField compares; std::to_array counts the entries itself.
constexpr std::array kFields = std::to_array<TBlockField>({
    {"Dll_PREFIJOEMPRESA", Dll_PREFIJOEMPRESA, TBlockFieldType::ShortString},
    {"Dll_DATABASEPATH", Dll_DATABASEPATH, TBlockFieldType::ShortString},
    {"Dll_DATAPATHB", Dll_DATAPATHB, TBlockFieldType::ShortString},
    {"Dll_DATAPATH", Dll_DATAPATH, TBlockFieldType::ShortString},
    {"Dll_HISTORIADATAPATH", Dll_HISTORIADATAPATH, TBlockFieldType::ShortString},
    {"Dll_PREFIXHISTORICO", Dll_PREFIXHISTORICO, TBlockFieldType::ShortString},
    {"Dll_SYSTEMPATH", Dll_SYSTEMPATH, TBlockFieldType::ShortString},
    {"Dll_CONFIGPATH", Dll_CONFIGPATH, TBlockFieldType::ShortString},
    {"Dll_LOCALPATH", Dll_LOCALPATH, TBlockFieldType::ShortString},
    {"Dll_TMPPATH", Dll_TMPPATH, TBlockFieldType::ShortString},
    {"Dll_REPORTPATH", Dll_REPORTPATH, TBlockFieldType::ShortString},
    {"Dll_REPORTCONFIGPATH", Dll_REPORTCONFIGPATH, TBlockFieldType::ShortString},
    {"Dll_ICONOSPATH", Dll_ICONOSPATH, TBlockFieldType::ShortString},
    {"Dll_CONTABILIDADPATH", Dll_CONTABILIDADPATH, TBlockFieldType::ShortString},
    {"Dll_CONTABILIDADEMPRESAPATH", Dll_CONTABILIDADEMPRESAPATH, TBlockFieldType::ShortString},
    {"Dll_CONTABEMPRESAACTIVA", Dll_CONTABEMPRESAACTIVA, TBlockFieldType::ShortString},
    {"Dll_PREFIXINVENTARIO", Dll_PREFIXINVENTARIO, TBlockFieldType::ShortString},
    {"Dll_UsuarioActivo", Dll_UsuarioActivo, TBlockFieldType::Integer},
    {"Dll_ForcePreview", Dll_ForcePreview, TBlockFieldType::Boolean},
    {"Dll_AllowPrinter", Dll_AllowPrinter, TBlockFieldType::Boolean},
    {"Dll_AllowSelectPrinter", Dll_AllowSelectPrinter, TBlockFieldType::Boolean},
    {"Dll_MonedaLocal", Dll_MonedaLocal, TBlockFieldType::ShortString},
    {"Dll_Nombre_Empresa", Dll_Nombre_Empresa, TBlockFieldType::ShortString},
    {"Dll_Direccion", Dll_Direccion, TBlockFieldType::ShortString},
    {"Dll_Direccion2", Dll_Direccion2, TBlockFieldType::ShortString},
    {"Dll_Direccion3", Dll_Direccion3, TBlockFieldType::ShortString},
    {"Dll_Telefonos", Dll_Telefonos, TBlockFieldType::ShortString},
    {"Dll_Representante", Dll_Representante, TBlockFieldType::ShortString},
    {"Dll_IdentFiscal1", Dll_IdentFiscal1, TBlockFieldType::ShortString},
    {"Dll_IdentFiscal2", Dll_IdentFiscal2, TBlockFieldType::ShortString},
    {"Dll_RIF", Dll_RIF, TBlockFieldType::ShortString},
    {"Dll_NIT", Dll_NIT, TBlockFieldType::ShortString},
    {"Dll_FileNameExport", Dll_FileNameExport, TBlockFieldType::ShortString},
    {"Dll_EncabezadoStyle", Dll_EncabezadoStyle, TBlockFieldType::Boolean},
    {"Dll_EsCortesia", Dll_EsCortesia, TBlockFieldType::Boolean},
    {"Dll_DecimalAllowCtd", Dll_DecimalAllowCtd, TBlockFieldType::Integer},
    {"Dll_DecimalAllowMto", Dll_DecimalAllowMto, TBlockFieldType::Integer},
    {"Dll_ActiveUser", Dll_ActiveUser, TBlockFieldType::ShortString},
    {"Dll_ActiveUserName", Dll_ActiveUserName, TBlockFieldType::ShortString},
    {"Dll_TitleReport", Dll_TitleReport, TBlockFieldType::ShortString},
    {"Dll_FiltroOrden", Dll_FiltroOrden, TBlockFieldType::ShortString},
    {"Dll_FiltroDesde", Dll_FiltroDesde, TBlockFieldType::ShortString},
    {"Dll_FiltroHasta", Dll_FiltroHasta, TBlockFieldType::ShortString},
    {"Dll_FiltroActivo", Dll_FiltroActivo, TBlockFieldType::ShortString},
    {"Dll_IndexName", Dll_IndexName, TBlockFieldType::Byte},
    {"Dll_ManageDetallado", Dll_ManageDetallado, TBlockFieldType::Boolean},
    {"Dll_Impuesto1", Dll_Impuesto1, TBlockFieldType::Boolean},
    {"Dll_PorcentImpuesto1", Dll_PorcentImpuesto1, TBlockFieldType::Boolean},
    {"Dll_FleteSCompras1", Dll_FleteSCompras1, TBlockFieldType::Boolean},
    {"Dll_FleteSVentas1", Dll_FleteSVentas1, TBlockFieldType::Boolean},
    {"Dll_TituloImpuesto1", Dll_TituloImpuesto1, TBlockFieldType::ShortString},
    {"Dll_Impuesto2", Dll_Impuesto2, TBlockFieldType::Boolean},
    {"Dll_PorcentImpuesto2", Dll_PorcentImpuesto2, TBlockFieldType::Boolean},
    {"Dll_FleteSCompras2", Dll_FleteSCompras2, TBlockFieldType::Boolean},
    {"Dll_FleteSVentas2", Dll_FleteSVentas2, TBlockFieldType::Boolean},
    {"Dll_TituloImpuesto2", Dll_TituloImpuesto2, TBlockFieldType::ShortString},
    {"Dll_ContribuyenteEspecial", Dll_ContribuyenteEspecial, TBlockFieldType::Boolean},
    {"Dll_Precios1", Dll_Precios1, TBlockFieldType::ShortString},
    {"Dll_Precios2", Dll_Precios2, TBlockFieldType::ShortString},
    {"Dll_Precios3", Dll_Precios3, TBlockFieldType::ShortString},
    {"Dll_Precios4", Dll_Precios4, TBlockFieldType::ShortString},
    {"Dll_Precios5", Dll_Precios5, TBlockFieldType::ShortString},
    {"Dll_Precios6", Dll_Precios6, TBlockFieldType::ShortString},
    {"Dll_FechaSistema", Dll_FechaSistema, TBlockFieldType::ShortString},
    {"Dll_InitPeriodo", Dll_InitPeriodo, TBlockFieldType::ShortString},
    {"Dll_FinPeriodo", Dll_FinPeriodo, TBlockFieldType::ShortString},
    {"Dll_ManageMonedas", Dll_ManageMonedas, TBlockFieldType::Boolean},
    {"Dll_ShowShadow", Dll_ShowShadow, TBlockFieldType::Boolean},
    {"Dll_Show3D", Dll_Show3D, TBlockFieldType::Boolean},
    {"Dll_SerialesXDeposito", Dll_SerialesXDeposito, TBlockFieldType::Boolean},
    {"Dll_FechaInglesActivada", Dll_FechaInglesActivada, TBlockFieldType::Boolean},
    {"Dll_ActualFormatoFecha", Dll_ActualFormatoFecha, TBlockFieldType::ShortString},
    {"Dll_ActualCostoActivo", Dll_ActualCostoActivo, TBlockFieldType::Byte},
    {"Dll_TitleCode", Dll_TitleCode, TBlockFieldType::ShortString},
    {"Dll_TitleDescripcion", Dll_TitleDescripcion, TBlockFieldType::ShortString},
    {"Dll_TitleActivo", Dll_TitleActivo, TBlockFieldType::ShortString},
    {"Dll_TitleClasifica", Dll_TitleClasifica, TBlockFieldType::ShortString},
    {"Dll_TitleProveedor", Dll_TitleProveedor, TBlockFieldType::ShortString},
    {"Dll_TitleMarca", Dll_TitleMarca, TBlockFieldType::ShortString},
    {"Dll_TitleUnidad", Dll_TitleUnidad, TBlockFieldType::ShortString},
    {"Dll_TitleMoneda", Dll_TitleMoneda, TBlockFieldType::ShortString},
    {"Dll_TitleTarjeta", Dll_TitleTarjeta, TBlockFieldType::ShortString},
    {"Dll_TitleVendedor", Dll_TitleVendedor, TBlockFieldType::ShortString},
    {"Dll_TitleCategoria", Dll_TitleCategoria, TBlockFieldType::ShortString},
    {"Dll_TitleDeposito", Dll_TitleDeposito, TBlockFieldType::ShortString},
    {"Dll_FiltroClasifica", Dll_FiltroClasifica, TBlockFieldType::ShortString},
    {"Dll_FilterCategoria", Dll_FilterCategoria, TBlockFieldType::ShortString},
    {"Dll_FilterProveedor", Dll_FilterProveedor, TBlockFieldType::ShortString},
    {"Dll_FilterMarca", Dll_FilterMarca, TBlockFieldType::ShortString},
    {"Dll_FilterCodeMarca", Dll_FilterCodeMarca, TBlockFieldType::ShortString},
    {"Dll_FilterMoneda", Dll_FilterMoneda, TBlockFieldType::ShortString},
    {"Dll_FilterUnidad", Dll_FilterUnidad, TBlockFieldType::ShortString},
    {"Dll_FilterCodeUnidad", Dll_FilterCodeUnidad, TBlockFieldType::ShortString},
    {"Dll_FilterVendedor", Dll_FilterVendedor, TBlockFieldType::ShortString},
    {"Dll_FilterTarjetas", Dll_FilterTarjetas, TBlockFieldType::ShortString},
    {"Dll_FilterCodeTarjetas", Dll_FilterCodeTarjetas, TBlockFieldType::ShortString},
    {"Dll_FilterDepositoCode", Dll_FilterDepositoCode, TBlockFieldType::ShortString},
    {"Dll_FilterDepositoName", Dll_FilterDepositoName, TBlockFieldType::ShortString},
    {"Dll_FechaVencimiento", Dll_FechaVencimiento, TBlockFieldType::ShortString},
    {"Dll_PreciosIncluidos", Dll_PreciosIncluidos, TBlockFieldType::ShortString},
    {"Dll_SinExistencia", Dll_SinExistencia, TBlockFieldType::Boolean},
    {"Dll_IncludeLotes", Dll_IncludeLotes, TBlockFieldType::Boolean},
    {"Dll_IncludeTallas", Dll_IncludeTallas, TBlockFieldType::Boolean},
    {"Dll_IncludeCosto", Dll_IncludeCosto, TBlockFieldType::Boolean},
    {"Dll_IncludeExistencia", Dll_IncludeExistencia, TBlockFieldType::Boolean},
    {"Dll_IncludeSeriales", Dll_IncludeSeriales, TBlockFieldType::Boolean},
    {"Dll_IncludeVencimiento", Dll_IncludeVencimiento, TBlockFieldType::Boolean},
    {"Dll_IncludePartes", Dll_IncludePartes, TBlockFieldType::Boolean},
    {"Dll_FilterCodeMoneda", Dll_FilterCodeMoneda, TBlockFieldType::Integer},
    {"Dll_NameOferta", Dll_NameOferta, TBlockFieldType::ShortString},
    {"Dll_ConfigOferta", Dll_ConfigOferta, TBlockFieldType::ShortString},
    {"Dll_NameCriterio", Dll_NameCriterio, TBlockFieldType::ShortString},
    {"Dll_Operaciones", Dll_Operaciones, TBlockFieldType::ShortString},
    {"Dll_StatusOperaciones", Dll_StatusOperaciones, TBlockFieldType::ShortString},
    {"Dll_DocumentoOrigen", Dll_DocumentoOrigen, TBlockFieldType::ShortString},
    {"Dll_Documento", Dll_Documento, TBlockFieldType::ShortString},
    {"Dll_Clasificacion", Dll_Clasificacion, TBlockFieldType::ShortString},
    {"Dll_TitleCliente", Dll_TitleCliente, TBlockFieldType::ShortString},
    {"Dll_FilterCliente", Dll_FilterCliente, TBlockFieldType::ShortString},
    {"Dll_CodeClasificacion", Dll_CodeClasificacion, TBlockFieldType::Integer},
    {"Dll_TitleField1", Dll_TitleField1, TBlockFieldType::ShortString},
    {"Dll_TitleField2", Dll_TitleField2, TBlockFieldType::ShortString},
    {"Dll_TitleField3", Dll_TitleField3, TBlockFieldType::ShortString},
    {"Dll_TitleField4", Dll_TitleField4, TBlockFieldType::ShortString},
    {"Dll_TitleField5", Dll_TitleField5, TBlockFieldType::ShortString},
    {"Dll_TitleField6", Dll_TitleField6, TBlockFieldType::ShortString},
    {"Dll_Puesto", Dll_Puesto, TBlockFieldType::ShortString},
    {"Dll_Field0", Dll_Field0, TBlockFieldType::ShortString},
    {"Dll_Field1", Dll_Field1, TBlockFieldType::ShortString},
    {"Dll_Field2", Dll_Field2, TBlockFieldType::ShortString},
    {"Dll_Field3", Dll_Field3, TBlockFieldType::ShortString},
    {"Dll_Field4", Dll_Field4, TBlockFieldType::ShortString},
    {"Dll_Field5", Dll_Field5, TBlockFieldType::ShortString},
    {"Dll_Field6", Dll_Field6, TBlockFieldType::ShortString},
    {"Dll_Field7", Dll_Field7, TBlockFieldType::ShortString},
});

// Bytes a field takes up in the block. Boolean and Byte share the default of 1, so a new wider
// type needs its own case or Contiguous would compute the wrong next offset.
constexpr std::size_t FieldSize(TBlockFieldType type) {
  switch (type) {
    case TBlockFieldType::ShortString: return kShortString;
    case TBlockFieldType::Integer: return 4;
    default: return 1;
  }
}

// The table covers the block exactly: each field starts where the one
// before it ends, the first at 0 and the last ends at the block's size.
constexpr bool Contiguous() {
  std::size_t next = 0;
  for (const TBlockField& field : kFields) {
    // A gap, an overlap or two entries swapped ends the walk here. The first field must sit at 0;
    // being a ShortString it sets next to kShortString, which has to be the offset of the second.
    if (field.Offset != next) return false;
    next = field.Offset + FieldSize(field.Type);
  }
  // Catches fields missing at the end, which the loop alone would let through.
  return next == kSize;
}
// Runs at compile time: a table out of step with the offsets stops the build rather than a report.
static_assert(Contiguous());
// Pins the last field to a literal offset. Contiguous compares the constants only with one
// another, so a change that shifted them consistently, such as another string size, would pass it
// and fail here.
static_assert(kFields.front().Offset == 0 && kFields.back().Offset == 25394);

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is -61 and would pass the test for control
    // characters below; as unsigned it is 195.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

// The span points at the static table, so it stays valid for the whole run and its order is that
// of the block.
std::span<const TBlockField> ReportBlockFields() { return kFields; }

// Linear search for an exact, case-sensitive name. The result points into the static table and
// must not be freed; nullptr means no such field, so test it before use.
const TBlockField* FindReportBlockField(std::string_view name) {
  const auto found =
      std::find_if(kFields.begin(), kFields.end(), [name](const TBlockField& f) { return name == f.Name; });
  return found == kFields.end() ? nullptr : &*found;
}

// A larger span is accepted, a smaller one throws before any field is read; past this point an
// offset from kFields lies inside the bytes.
TReportBlock::TReportBlock(std::span<uint8_t> bytes) : bytes_(bytes) {
  if (bytes.size() < kSize) throw std::invalid_argument("bloque de parámetros incompleto");
}

// For a block that arrives as a bare pointer. An address carries no length, so the caller has to
// guarantee kSize writable bytes behind it, alive as long as the view; only null can be detected
// here.
TReportBlock TReportBlock::FromAddress(void* address) {
  if (address == nullptr) throw std::invalid_argument("bloque de parámetros ausente");
  return TReportBlock(std::span<uint8_t>(static_cast<uint8_t*>(address), kSize));
}

// The offset must be that of a ShortString field. The accessors do not look up its type, and
// reading at a Boolean's offset would take the neighbouring bytes as text.
std::string TReportBlock::Text(std::size_t offset) const { return ReadShortText(bytes_, offset, kShortTextCapacity); }

void TReportBlock::SetText(std::size_t offset, std::string_view utf8) {
  WriteShortText(bytes_, offset, kShortTextCapacity, utf8);
}

bool TReportBlock::Flag(std::size_t offset) const { return ReadBoolean(bytes_, offset); }
void TReportBlock::SetFlag(std::size_t offset, bool value) { WriteBoolean(bytes_, offset, value); }
uint8_t TReportBlock::Byte(std::size_t offset) const { return nuxtor::ReadU8(bytes_, offset); }
void TReportBlock::SetByte(std::size_t offset, uint8_t value) { nuxtor::WriteU8(bytes_, offset, value); }
int32_t TReportBlock::Integer(std::size_t offset) const { return nuxtor::ReadI32(bytes_, offset); }
void TReportBlock::SetInteger(std::size_t offset, int32_t value) { nuxtor::WriteI32(bytes_, offset, value); }

// Position counts from 1 and the result is a character, not a number. For the text 0103, position
// 2 gives '1', position 4 gives '3' and position 5 gives '0'.
char TReportBlock::Digit(std::size_t offset, int position) const {
  const std::string text = Text(offset);
  // Past the end reads as '0', so a launcher may leave trailing digits unwritten. The test for
  // below 1 is needed because position 0 would pass the length test and then index before the
  // start.
  if (position < 1 || static_cast<std::size_t>(position) > text.size()) return '0';
  return text[static_cast<std::size_t>(position) - 1];
}

// Writes the whole block as one JSON object, a line per field in block order; the values are those
// held at the time of the call.
std::string TReportBlock::DumpJson() const {
  std::string out = "{";
  bool first = true;
  for (const TBlockField& field : kFields) {
    out += first ? "\n  " : ",\n  ";
    first = false;
    out += JsonString(field.Name) + ": ";
    // No default case: a type added to TBlockFieldType needs one here, or its key would be printed
    // without a value.
    switch (field.Type) {
      case TBlockFieldType::ShortString: out += JsonString(Text(field.Offset)); break;
      case TBlockFieldType::Boolean: out += Flag(field.Offset) ? "true" : "false"; break;
      // to_string promotes the uint8_t to int, so 65 prints as 65 and not as the letter A.
      case TBlockFieldType::Byte: out += std::to_string(Byte(field.Offset)); break;
      case TBlockFieldType::Integer: out += std::to_string(Integer(field.Offset)); break;
    }
  }
  return out + "\n}\n";
}

// Copies settings into the part of the block that reports have in common. It only writes: the
// switches in f choose extra groups, and a group switched off keeps what the block already held,
// so the block should arrive initialised. The filters, date range and field captions are not set
// here and remain the launcher's task.
void FillCommonPart(TReportBlock& b, const TKelvoSettings& s, const TCommonFields& f) {
  b.SetText(Dll_PREFIJOEMPRESA, s.PREFIJOEMPRESA);
  b.SetText(Dll_DATABASEPATH, s.DATABASEPATH);
  b.SetText(Dll_DATAPATHB, s.DATAPATHB);
  b.SetText(Dll_DATAPATH, s.DATAPATH);
  b.SetText(Dll_HISTORIADATAPATH, s.HISTORIADATAPATH);
  b.SetText(Dll_PREFIXHISTORICO, s.PREFIXHISTORICO);
  b.SetText(Dll_SYSTEMPATH, s.SYSTEMPATH);
  b.SetText(Dll_CONFIGPATH, s.CONFIGPATH);
  b.SetText(Dll_LOCALPATH, s.LOCALPATH);
  b.SetText(Dll_TMPPATH, s.TMPPATH);
  b.SetText(Dll_REPORTPATH, s.REPORTPATH);
  b.SetText(Dll_REPORTCONFIGPATH, s.REPORTCONFIGPATH);
  b.SetText(Dll_ICONOSPATH, s.ICONOSPATH);
  if (f.Accounting) {
    b.SetText(Dll_CONTABILIDADPATH, s.CONTABILIDADPATH);
    b.SetText(Dll_CONTABILIDADEMPRESAPATH, s.CONTABILIDADEMPRESAPATH);
    b.SetText(Dll_CONTABEMPRESAACTIVA, s.CONTABEMPRESAACTIVA);
  }
  b.SetText(Dll_PREFIXINVENTARIO, s.PREFIJOINV);
  b.SetFlag(Dll_ForcePreview, s.ForcePreview);
  b.SetFlag(Dll_AllowPrinter, s.AllowPrinter);
  b.SetFlag(Dll_AllowSelectPrinter, s.AllowSelectPrinter);
  // Stored as text; the purchase report of the day turns it back into a number with atoi to
  // compare it with FCP_MONEDA, so the code has to be numeric.
  b.SetText(Dll_MonedaLocal, s.CodigoMonedaLocal);
  b.SetText(Dll_Nombre_Empresa, s.Nombre_Empresa);
  b.SetText(Dll_Direccion, s.Direccion01);
  b.SetText(Dll_Direccion2, s.Direccion02);
  b.SetText(Dll_Telefonos, s.Telefonos);
  b.SetText(Dll_Representante, s.Representante);
  // The company's identity goes whole to every report: its fiscal
  // captions with its numbers.
  b.SetText(Dll_IdentFiscal1, s.IdentFiscal1);
  b.SetText(Dll_IdentFiscal2, s.IdentFiscal2);
  b.SetText(Dll_RIF, s.RIF);
  b.SetText(Dll_NIT, s.NIT);
  b.SetText(Dll_FileNameExport, f.ExportName);
  b.SetFlag(Dll_EncabezadoStyle, s.EncabezadoStyle);
  b.SetFlag(Dll_EsCortesia, s.EsCortesia);
  b.SetInteger(Dll_DecimalAllowCtd, s.DecimalAllowCtd);
  b.SetInteger(Dll_DecimalAllowMto, s.DecimalAllowMto);
  WriteActiveUser(b.Bytes(), s);
  b.SetText(Dll_TitleReport, f.Title);
  b.SetFlag(Dll_ManageDetallado, s.ManageDetallado);
  b.SetFlag(Dll_Impuesto1, s.Impuesto1);
  b.SetText(Dll_TituloImpuesto1, s.TituloImpuesto1);
  b.SetFlag(Dll_Impuesto2, s.Impuesto2);
  b.SetText(Dll_TituloImpuesto2, s.TituloImpuesto2);
  // The switches and captions of both taxes were written above without condition; percentage,
  // sales freight, period and currency handling depend on this switch.
  if (f.TaxesPeriodAndCurrency) {
    b.SetFlag(Dll_PorcentImpuesto1, s.PorcentImpuesto1);
    b.SetFlag(Dll_FleteSVentas1, s.FleteSVentas1);
    b.SetFlag(Dll_PorcentImpuesto2, s.PorcentImpuesto2);
    b.SetFlag(Dll_FleteSVentas2, s.FleteSVentas2);
    b.SetText(Dll_InitPeriodo, s.FechaInitPeriodo);
    b.SetText(Dll_FinPeriodo, s.FechaFinPeriodo);
    b.SetFlag(Dll_ManageMonedas, s.ManageMonedas);
  }
  if (f.FreightOnPurchases) {
    b.SetFlag(Dll_FleteSCompras1, s.FleteScompras1);
    b.SetFlag(Dll_FleteSCompras2, s.FleteSCompras2);
  }
  // With the switch off the flag is left alone, not set to false; the same holds for the serials
  // and cost kind below.
  if (f.SpecialTaxpayer) b.SetFlag(Dll_ContribuyenteEspecial, s.ContribuyenteEsp);
  if (f.PriceNames) {
    // Pairs Dll_Precios1 with PreciosInv[0] up to Dll_Precios6 with PreciosInv[5]; the loop count,
    // the offsets and the settings must all keep six entries.
    const std::size_t offsets[] = {Dll_Precios1, Dll_Precios2, Dll_Precios3, Dll_Precios4, Dll_Precios5, Dll_Precios6};
    for (std::size_t i = 0; i < 6; ++i) b.SetText(offsets[i], s.PreciosInv[i]);
  }
  b.SetText(Dll_FechaSistema, s.FechaSistema);
  b.SetFlag(Dll_ShowShadow, s.ShowShadow);
  b.SetFlag(Dll_Show3D, s.Show3D);
  if (f.SerialsPerWarehouse) b.SetFlag(Dll_SerialesXDeposito, s.AllowSerialesXDeposito);
  b.SetFlag(Dll_FechaInglesActivada, s.FechaInglesActivada);
  b.SetText(Dll_ActualFormatoFecha, s.ActualFormatoFecha);
  // The field is one byte, so the cast keeps only the low eight bits; the cost kinds 0 to 2 that
  // ProductCost knows fit.
  if (f.CostKind) b.SetByte(Dll_ActualCostoActivo, static_cast<uint8_t>(s.ActualCostoActivo));
}
