/*
 * Turns plain snapshots of two launchers' choices into the fields of a report block. Captions lose
 * their menu ampersands, switches become strings of 0 and 1, and the position of each character
 * carries its meaning. Several block fields carry something other than their name says, so a field
 * must be matched with the reader of the block and not by its name. The functions keep no state
 * and do not touch any window.
 */
#include "reports/operaciones_block.h"

#include "core/kelvo_library.h"

namespace {

char Digit(bool on) { return on ? '1' : '0'; }

std::string Plain(const std::string& caption) { return SinAmpersand(caption, false); }

}  // namespace

void FillOperacionesInventarioBlock(TReportBlock& block, const TOperacionesInventarioState& l,
                                    const TOperacionesFilterState& f) {
  using namespace dll_block;
  block.SetText(Dll_TitleCode, Plain(l.TitleCodigo));
  block.SetText(Dll_TitleDescripcion, Plain(l.TitleDescripcion));
  // The loop builds three parallel texts: all captions split by tabs, the ticked captions, and one
  // digit a kind. A blank goes into names before each kind after the first, ticked or not: with
  // only the second of six ticked, names is a blank, its caption and four blanks, and kinds is
  // 010000.
  std::string titles, names, kinds;
  for (std::size_t i = 0; i < l.KindCaptions.size(); ++i) {
    const std::string caption = l.KindCaptions[i].substr(0, 35);
    if (i > 0) {
      titles += '\t';
      names += ' ';
    }
    titles += caption;
    if (l.Kinds[i]) names += caption;
    kinds += Digit(l.Kinds[i]);
  }
  block.SetText(Dll_TitleProveedor, titles);
  block.SetText(Dll_TitleCategoria, f.TitleCategoria);
  block.SetText(Dll_ConfigOferta, f.TitleInventario);
  block.SetText(Dll_TitleCliente, f.TitleCliente);
  block.SetText(Dll_TitleMoneda, "");
  block.SetText(Dll_TitleVendedor, f.TitleVendedor);
  block.SetText(Dll_TitleDeposito, f.TitleDeposito);
  // The supplier's title travels in the expiry date field; the next lines likewise send zones as
  // brand, authorised person as unit and user as active.
  block.SetText(Dll_FechaVencimiento, f.TitleProveedor);
  block.SetText(Dll_TitleMarca, f.TitleZonas);
  block.SetText(Dll_TitleUnidad, f.TitleAutorizado);
  block.SetText(Dll_TitleActivo, f.TitleUsuario);
  // The user's key goes out only together with a user's name, so a key left over from an emptied
  // box does not filter.
  block.SetText(Dll_FilterCodeMarca, f.Usuario.empty() ? std::string() : f.KeyUsuario);
  block.SetText(Dll_FiltroActivo, f.Usuario);
  block.SetText(Dll_FilterCategoria, f.Categoria);
  block.SetText(Dll_FilterCliente, f.Cliente);
  block.SetText(Dll_FilterProveedor, f.Proveedor);
  block.SetText(Dll_FilterMarca, f.Zonas);
  block.SetText(Dll_FilterVendedor, f.Vendedor);
  block.SetText(Dll_FilterUnidad, f.Autorizado);
  block.SetText(Dll_FilterCodeUnidad, f.KeyAutorizado);
  block.SetText(Dll_FilterDepositoCode, f.KeyDeposito);
  block.SetText(Dll_FilterDepositoName, f.Deposito);
  block.SetText(Dll_PreciosIncluidos, f.Inventario);
  block.SetText(Dll_Puesto, f.CentroDeCosto);
  block.SetText(Dll_Field0, f.KeyCentro);
  // A tick counts only when its condition holds: costs need the costs tool, and serials need the
  // items to be detailed, even if their own box is still ticked.
  block.SetFlag(Dll_IncludeCosto, l.CostTool && l.Costos);
  block.SetFlag(Dll_IncludeSeriales, l.DetallarItems && l.Seriales);
  block.SetFlag(Dll_IncludePartes, false);
  block.SetFlag(Dll_IncludeTallas, false);
  block.SetFlag(Dll_IncludeVencimiento, false);
  block.SetFlag(Dll_IncludeLotes, false);
  block.SetText(Dll_FiltroDesde, l.FechaDesde);
  block.SetText(Dll_FiltroHasta, l.FechaHasta);
  block.SetFlag(Dll_IncludeExistencia, l.Existencias);
  if (f.GroupTag) {
    block.SetText(Dll_TitleClasifica, f.GroupCaption);
    // The tag is reduced to one byte's range, so 257 would be sent as 1. With no grouping the
    // field is 0 and the grouping title is not written.
    block.SetText(Dll_FiltroClasifica, std::to_string(*f.GroupTag % 256));
  } else {
    block.SetText(Dll_FiltroClasifica, "0");
  }
  block.SetText(Dll_FilterMoneda, "");
  block.SetInteger(Dll_FilterCodeMoneda, 0);
  block.SetText(Dll_NameOferta, names);
  block.SetText(Dll_Operaciones, kinds);
  // The characters are read by position: a fixed 2, subtotals, freight, detailed items, the
  // criterion, stock and a fixed 0. With subtotals ticked and criterion 3 and the rest off the
  // text is 2100300. A criterion of two digits would shift what follows it.
  std::string status = "2";
  status += Digit(f.Subtotales);
  status += Digit(l.Fletes);
  status += Digit(l.DetallarItems);
  status += std::to_string(f.Criterio);
  status += Digit(l.Existencias && l.ExistenciasEnabled);
  status += '0';
  block.SetText(Dll_StatusOperaciones, status);
  block.SetByte(Dll_IndexName, 20);
  // The order is transit, pending, processed; the snapshot's defaults give 001.
  block.SetText(Dll_FiltroOrden, std::string{Digit(l.Transito), Digit(l.Pendientes), Digit(l.Procesadas)});
  block.SetText(Dll_DocumentoOrigen, l.Documento);
  block.SetText(Dll_Documento, l.KeyDocumento);
  // Without a classification the text is cleared, but the code keeps what the block held.
  block.SetText(Dll_Clasificacion, f.Clasificacion ? f.Clasificacion->first : std::string());
  if (f.Clasificacion) block.SetInteger(Dll_CodeClasificacion, f.Clasificacion->second);
}

// Modes 0, 1 and 2 give the codes 80, 81 and 82.
int EnsambleReportCode(const TEnsambleState& s) { return s.Mode + 80; }

void FillEnsambleBlock(TReportBlock& block, const TEnsambleState& s) {
  using namespace dll_block;
  block.SetText(Dll_TitleDeposito, Plain(s.TitleDeposito));
  // When the order is by reference (3), the reference caption also takes the place of the code
  // caption.
  block.SetText(Dll_TitleCode, Plain(s.Order == 3 ? s.OrdenReferencia : s.OrdenCodigo));
  block.SetText(Dll_TitleField6, Plain(s.OrdenReferencia));
  block.SetText(Dll_TitleDescripcion, Plain(s.OrdenNombre));
  block.SetText(Dll_TitleActivo, Plain(s.TitleActivo));
  block.SetText(Dll_TitleMarca, Plain(s.TitleCategoria));
  block.SetText(Dll_TitleUnidad, Plain(s.TitleUnidad));
  block.SetByte(Dll_IndexName, static_cast<uint8_t>(s.Order));
  block.SetText(Dll_FiltroDesde, s.Categoria);
  block.SetText(Dll_FiltroHasta, s.Producto);
  block.SetText(Dll_FiltroActivo, std::string{Digit(s.Activos[0]), Digit(s.Activos[1]), Digit(s.Activos[2])});
  // Nine switches in fixed positions, then the sort index as a number. The snapshot's defaults
  // give 0000110100: transit, processed and components are on.
  std::string config{Digit(s.SaltoPagina), Digit(s.Referencia), Digit(s.Costos), Digit(s.Movimientos),
                     Digit(s.Transito), Digit(s.Procesadas), Digit(s.Anuladas), Digit(s.Componentes),
                     Digit(s.SerialesAsociados)};
  config += std::to_string(s.Ordenado);
  block.SetText(Dll_ConfigOferta, config);
  block.SetFlag(Dll_IncludePartes, s.Incluir);
  block.SetText(Dll_Field0, s.Desde);
  block.SetText(Dll_Field1, s.Hasta);
  block.SetText(Dll_Documento, s.Documento);
}

// For example 42 with length 6 becomes 000042. An empty number stays empty instead of turning into
// zeros, and a longer one is not cut.
std::string PadOrderNumber(const std::string& typed, int length) {
  if (typed.empty() || static_cast<int>(typed.size()) >= length) return typed;
  return Right(Fill('0', length) + typed, length);
}
