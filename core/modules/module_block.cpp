/*
 * Fills and reads back the parameter block that is shared with a module library. FillModuleBlock
 * copies settings, captions and the digit string to fixed offsets in the caller's block, and hands
 * the user fields to WriteActiveUser, which can also refresh them alone. The digit string makes a
 * round trip: ReportTagDigits builds it, FillModuleBlock stores it, and ReadReportTags parses what
 * the block holds after the library has run. Nothing is kept between calls, so the block itself
 * carries all the state.
 */
#include "core/modules/module_block.h"

#include <stdexcept>

#include "core/record_bytes.h"
#include "core/settings.h"
#include "engine/storage/byte_order.h"

namespace {

using namespace dll_block;

void Text(std::span<uint8_t> block, std::size_t offset, std::string_view text) {
  WriteShortText(block, offset, kShortTextCapacity, text);
}

}  // namespace

void FillModuleBlock(std::span<uint8_t> block, const TKelvoSettings& s, const TModuleBlockTitles& titles,
                     std::string_view field0, std::string_view digits) {
  // Checked before the first write, so a block that is too short is left untouched; a longer one
  // is accepted.
  if (block.size() < kSize) throw std::invalid_argument("bloque de parámetros incompleto");
  Text(block, Dll_PREFIJOEMPRESA, s.PREFIJOEMPRESA);
  Text(block, Dll_DATABASEPATH, s.DATABASEPATH);
  Text(block, Dll_DATAPATHB, s.DATAPATHB);
  Text(block, Dll_DATAPATH, s.DATAPATH);
  Text(block, Dll_HISTORIADATAPATH, s.HISTORIADATAPATH);
  Text(block, Dll_PREFIXHISTORICO, s.PREFIXHISTORICO);
  Text(block, Dll_SYSTEMPATH, s.SYSTEMPATH);
  Text(block, Dll_CONFIGPATH, s.CONFIGPATH);
  Text(block, Dll_LOCALPATH, s.LOCALPATH);
  Text(block, Dll_TMPPATH, s.TMPPATH);
  Text(block, Dll_REPORTPATH, s.REPORTPATH);
  Text(block, Dll_REPORTCONFIGPATH, s.REPORTCONFIGPATH);
  Text(block, Dll_ICONOSPATH, s.ICONOSPATH);
  Text(block, Dll_PREFIXINVENTARIO, s.PREFIJOINV);
  WriteBoolean(block, Dll_ForcePreview, s.ForcePreview);
  WriteBoolean(block, Dll_AllowPrinter, s.AllowPrinter);
  WriteBoolean(block, Dll_AllowSelectPrinter, s.AllowSelectPrinter);
  Text(block, Dll_MonedaLocal, s.CodigoMonedaLocal);
  Text(block, Dll_Nombre_Empresa, s.Nombre_Empresa);
  Text(block, Dll_Direccion, s.Direccion01);
  Text(block, Dll_Direccion2, s.Direccion02);
  Text(block, Dll_Direccion3, s.Direccion03);
  Text(block, Dll_Telefonos, s.Telefonos);
  Text(block, Dll_Representante, s.Representante);
  Text(block, Dll_RIF, s.RIF);
  Text(block, Dll_NIT, s.NIT);
  WriteBoolean(block, Dll_EncabezadoStyle, s.EncabezadoStyle);
  // The record is packed, so these integers start at odd offsets (7433 and 7437) and can't be
  // stored through an int32_t pointer.
  nuxtor::WriteI32(block, Dll_DecimalAllowCtd, s.DecimalAllowCtd);
  nuxtor::WriteI32(block, Dll_DecimalAllowMto, s.DecimalAllowMto);
  WriteActiveUser(block, s);
  WriteBoolean(block, Dll_ManageDetallado, s.ManageDetallado);
  WriteBoolean(block, Dll_Impuesto1, s.Impuesto1);
  Text(block, Dll_TituloImpuesto1, s.TituloImpuesto1);
  WriteBoolean(block, Dll_Impuesto2, s.Impuesto2);
  Text(block, Dll_TituloImpuesto2, s.TituloImpuesto2);
  Text(block, Dll_FechaSistema, s.FechaSistema);
  WriteBoolean(block, Dll_ManageMonedas, s.ManageMonedas);
  WriteBoolean(block, Dll_ShowShadow, s.ShowShadow);
  WriteBoolean(block, Dll_Show3D, s.Show3D);
  WriteBoolean(block, Dll_FechaInglesActivada, s.FechaInglesActivada);
  Text(block, Dll_ActualFormatoFecha, s.ActualFormatoFecha);
  // The captions don't follow the field names, so take the pairing from these lines; Proveedores
  // fills two fields.
  Text(block, Dll_TitleCode, titles.Clientes);
  Text(block, Dll_TitleDescripcion, titles.Proveedores);
  Text(block, Dll_TitleProveedor, titles.Proveedores);
  Text(block, Dll_TitleMarca, titles.Bancos);
  Text(block, Dll_TitleTarjeta, titles.Conceptos);
  Text(block, Dll_TitleVendedor, titles.Beneficiarios);
  Text(block, Dll_Field0, field0);
  Text(block, Dll_Field1, digits);
  Text(block, Dll_Field2, digits);
}

// Makes no size check of its own: the block must reach the end of Dll_ActiveUserName, 7697 + 256 =
// 7953 bytes.
void WriteActiveUser(std::span<uint8_t> block, const TKelvoSettings& s) {
  // Emptied first so that no earlier user's code remains; readers should test the code before
  // using the name.
  Text(block, Dll_ActiveUser, "");
  if (!s.ActiveUser.empty()) {
    Text(block, Dll_ActiveUser, s.ActiveUser);
    Text(block, Dll_ActiveUserName, s.ActiveUserName);
  }
}

std::string ReportTagDigits(std::span<const int32_t> tags) {
  std::string digits;
  // Only tags 0 to 9 keep one character per menu, as ReadReportTags expects: {1, 0, 2} gives
  // "102", but {12, 3} gives "123".
  for (int32_t tag : tags) digits += std::to_string(tag);
  return digits;
}

std::optional<std::array<int32_t, kReportMenuCount>> ReadReportTags(std::span<const uint8_t> block) {
  const std::string text = ReadBlockText(block, dll_block::Dll_Field1);
  if (text.size() < kReportMenuCount) return std::nullopt;
  std::array<int32_t, kReportMenuCount> tags{};
  for (std::size_t i = 0; i < kReportMenuCount; ++i) {
    // One bad character discards the tags already parsed, so the caller gets all ten or none.
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    // Position i matches kReportMenus[i]; '7' becomes 7.
    tags[i] = text[i] - '0';
  }
  return tags;
}

std::string ReadBlockText(std::span<const uint8_t> block, std::size_t offset) {
  return ReadShortText(block, offset, dll_block::kShortTextCapacity);
}
