/*
 * Copies two plain snapshots, the launcher's choices and its filter's, into the fields of the
 * report block. It touches no widget or table, so the result rests on the two structs and on what
 * the block already held. Groups of ticks travel as strings of '1' and '0' whose positions carry
 * the meaning, so their order must stay as it is. A few fields are written only when there is a
 * value.
 */
#include "reports/vendedores_block.h"

#include "core/kelvo_library.h"

namespace {

char Digit(bool on) { return on ? '1' : '0'; }

// Strips spaces at both ends, but not tabs. A text of spaces alone comes back empty before npos
// could reach substr.
std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

void FillVendedoresBlock(TReportBlock& block, const TVendedoresChoices& l, const TVendedoresFilterChoices& f) {
  using namespace dll_block;
  block.SetText(Dll_TitleCode, SinAmpersand(l.OrdenCodigo, false));
  block.SetText(Dll_TitleDescripcion, SinAmpersand(l.OrdenNombre, false));
  block.SetText(Dll_TitleClasifica, l.TitleActivos);
  block.SetText(Dll_FiltroClasifica, std::string{Digit(l.Activos[0]), Digit(l.Activos[1]), Digit(l.Activos[2])});
  block.SetText(Dll_TitleVendedor, Trim(l.TitleDireccion));
  block.SetText(Dll_TitleUnidad, Trim(l.TitleTelefonos));
  block.SetText(Dll_FilterProveedor, Trim(l.TitleEmail));
  block.SetText(Dll_FilterCodeUnidad, "");

  // Titles in the block's order, tab-ended; names of the ticked ones in
  // the order Facturas, Devoluciones, Apartados, Presupuestos, Facturas en
  // lote, Notas de entrega, Pedidos.
  std::string titles, digits;
  // A tab follows each caption, the last one too, and the digits run in the same order: the
  // default ticks give "1110000". The cut at 35 counts bytes, so an accented UTF-8 letter takes
  // two.
  for (std::size_t i = 0; i < f.KindCaptions.size(); ++i) {
    titles += f.KindCaptions[i].substr(0, 35) + '\t';
    digits += Digit(f.Kinds[i]);
  }
  std::string names;
  // The separator is added for an unticked kind as well, so there are six of them whatever is
  // ticked. The default ticks give the first three names followed by four spaces.
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 4u}) {
    if (i != 0) names += ' ';
    if (f.Kinds[i]) names += f.KindCaptions[i].substr(0, 35);
  }
  block.SetText(Dll_TitleProveedor, titles);
  block.SetText(Dll_NameOferta, names);
  block.SetText(Dll_Operaciones, digits);

  block.SetText(Dll_TitleCategoria, f.TitleCategoria);
  block.SetText(Dll_ConfigOferta, f.TitleInventario);
  block.SetText(Dll_TitleCliente, f.TitleCliente);
  block.SetText(Dll_TitleDeposito, f.TitleDeposito);
  block.SetText(Dll_TitleMarca, f.TitleZonas);
  block.SetText(Dll_TitleActivo, f.TitleUsuario);
  block.SetText(Dll_TitleMoneda, l.TitleMoneda);
  block.SetText(Dll_FiltroActivo, f.Usuario);
  block.SetText(Dll_FilterCategoria, f.Categoria);
  block.SetText(Dll_FilterCliente, f.Cliente);
  block.SetText(Dll_FilterMarca, f.Zonas);
  block.SetText(Dll_FilterDepositoCode, f.KeyDeposito);
  block.SetText(Dll_FilterDepositoName, f.Deposito);
  block.SetText(Dll_FilterTarjetas, f.Tarjetas);
  // The key goes out only with its visible text, so one left over from a cleared choice is not
  // sent. Usuario follows the same rule below.
  block.SetText(Dll_FilterCodeTarjetas, f.Tarjetas.empty() ? std::string() : f.KeyTarjetas);
  block.SetText(Dll_PreciosIncluidos, f.Inventario);
  block.SetText(Dll_FileNameExport, l.ExportName);
  block.SetText(Dll_FilterCodeMarca, f.Usuario.empty() ? std::string() : f.KeyUsuario);
  block.SetFlag(Dll_IncludeCosto, l.CostTool && l.Costos);
  // Serials and parts count only while items are detailed, even if their own boxes still hold a
  // tick.
  block.SetFlag(Dll_IncludeSeriales, l.DetallarItems && l.Seriales);
  block.SetFlag(Dll_IncludePartes, l.DetallarItems && l.Compuestos);
  block.SetText(Dll_FiltroDesde, l.Desde);
  block.SetText(Dll_FiltroHasta, l.Hasta);
  block.SetFlag(Dll_IncludeExistencia, l.Existencias);
  block.SetFlag(Dll_IncludeLotes, false);
  block.SetFlag(Dll_IncludeTallas, false);
  block.SetFlag(Dll_IncludeVencimiento, false);
  block.SetText(Dll_Field0, f.CentroDeCosto);
  block.SetText(Dll_Field1, f.KeyCentro);
  if (l.Moneda) {
    block.SetInteger(Dll_FilterCodeMoneda, l.Moneda->Code);
    block.SetText(Dll_FilterMoneda, l.Moneda->Name);
    block.SetFlag(Dll_SinExistencia, l.Moneda->Expresar);
  } else {
    block.SetInteger(Dll_FilterCodeMoneda, 0);
    block.SetText(Dll_FilterMoneda, "");
  }
  static constexpr std::size_t kPrecios[] = {Dll_Precios1, Dll_Precios2, Dll_Precios3,
                                             Dll_Precios4, Dll_Precios5, Dll_Precios6};
  for (std::size_t i = 0; i < 6; ++i) block.SetText(kPrecios[i], l.Precios[i]);
  // Five characters: the condition index, then customers, items, stock and freight; the defaults
  // give "20000". A stock tick counts here only while its box is enabled, whereas
  // Dll_IncludeExistencia above takes the tick alone.
  block.SetText(Dll_StatusOperaciones, std::to_string(l.Condicion) + Digit(l.Clientes) + Digit(l.DetallarItems) +
                                           Digit(l.Existencias && l.ExistenciasEnabled) + Digit(l.Flete));
  block.SetText(Dll_FechaVencimiento,
                std::string{Digit(f.Status[0]), Digit(f.Status[1]), Digit(f.Status[2]), Digit(f.Status[3])});
  block.SetByte(Dll_IndexName, static_cast<uint8_t>(l.IndexSort));
  block.SetText(Dll_FiltroOrden, l.IndexSort == 1 ? "FV_KEYDESCRIPCION" : "");
  block.SetText(Dll_DocumentoOrigen, l.Documento);
  block.SetText(Dll_Documento, l.KeyDocumento);
  block.SetText(Dll_Clasificacion, f.Clasificacion ? f.Clasificacion->first : std::string());
  if (f.Clasificacion) block.SetInteger(Dll_CodeClasificacion, f.Clasificacion->second);
  // An empty date leaves the period that the block already holds.
  if (!l.FechaDesde.empty()) block.SetText(Dll_InitPeriodo, l.FechaDesde);
  if (!l.FechaHasta.empty()) block.SetText(Dll_FinPeriodo, l.FechaHasta);
  static constexpr std::size_t kTitles[] = {Dll_TitleField1, Dll_TitleField2, Dll_TitleField3, Dll_TitleField4};
  for (std::size_t i = 0; i < 4; ++i) block.SetText(kTitles[i], l.CustomerTitles[i]);
  block.SetText(Dll_TitleField5, l.ProductTitles[0]);
  block.SetText(Dll_TitleField6, l.ProductTitles[1]);
  block.SetText(Dll_Field6, std::to_string(l.TipoCalculoUtilidad));
}
