/*
 * Converts the workstation record between the global RegEstacion and a fixed-layout file of 52,080
 * bytes. One field list, VisitarCampos, is walked by three visitors that write a buffer, read one,
 * or describe the layout, so encoding, decoding and the field table share the same offsets.
 * Loading, saving and counter updates clear RegEstacion before they touch the file and fill it
 * again only after the file work has succeeded, so an exception leaves it zeroed. Saving overlays
 * chosen fields on the stored bytes and swaps the file by rename, while counter updates patch four
 * bytes in place.
 */
#include "fiscal/station_record.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/record_bytes.h"
#include "engine/storage/byte_order.h"

// Shared state of the functions below: the load, save and increment functions replace it as a
// whole, and RutinaFiscalUpdate reads it without loading anything, so a load has to come first for
// its answer to reflect the file.
RegNodoEstacion RegEstacion;
std::string ActualMachineName;

namespace {

// Lists every stored field with its offset; the visitor decides whether the
// field is read, written or only described. Kept as one list so that the
// three uses cannot drift apart.
template <class V, class R>
void VisitarShortCut(V& v, const char* nombre, int base, R& s) {
  // Inside an enclosing Begin this only deepens the nesting, so the descriptor records the whole
  // menu as one field and not each shortcut.
  v.Begin(nombre, base, 274);
  // Offsets are relative to base, and a text takes one length byte more than its width. With base
  // 4026 the name fills 4026 to 4041, the key word 4042 to 4043 and the code 4044 to 4299, so the
  // next shortcut starts at 4300, which is 274 further on.
  v.Text(base + 0, 15, s.NameTecla);
  v.Word(base + 16, s.ShortCutTecla);
  v.Text(base + 18, 255, s.CodigoAsociado);
  v.End();
}

// Each offset equals the previous offset plus the previous stored size: 1 for Boolean, Byte and
// Char, 2 for SmallInt, 4 for Integer, 8 for Double, width + 1 for Text. ClienteDefecto at 2 with
// width 255 takes 256 bytes, so ModifyCliente sits at 258. Changing a width or inserting a field
// would shift what follows and break existing files. R is const when encoding or describing and
// mutable when decoding, so this body must not assign to r itself.
template <class V, class R>
void VisitarCampos(V& v, R& r) {
  v.Boolean("ActivacionLocal", 0, r.ActivacionLocal);
  v.Byte("EntradaPor", 1, r.EntradaPor);
  v.Text("ClienteDefecto", 2, 255, r.ClienteDefecto);
  v.Boolean("ModifyCliente", 258, r.ModifyCliente);
  v.Text("DepositoDefecto", 259, 255, r.DepositoDefecto);
  v.Text("VendedorDefecto", 515, 255, r.VendedorDefecto);
  v.Boolean("ModifyClienteName", 771, r.ModifyClienteName);
  v.Boolean("ModifyRifName", 772, r.ModifyRifName);
  v.Boolean("ModifyNitName", 773, r.ModifyNitName);
  v.Boolean("ModifyDireccion", 774, r.ModifyDireccion);
  v.Boolean("ModifyTelefono", 775, r.ModifyTelefono);
  v.Boolean("ActivarFletePto", 776, r.ActivarFletePto);
  v.Boolean("AllowChangeTurno", 777, r.AllowChangeTurno);
  v.Boolean("AllowCerrarCaja", 778, r.AllowCerrarCaja);
  v.Boolean("AllowCreditos", 779, r.AllowCreditos);
  v.Boolean("ActivarFotoCliente", 780, r.ActivarFotoCliente);
  v.Boolean("ActivarFotoProducto", 781, r.ActivarFotoProducto);
  v.Boolean("AllowMultimoneda", 782, r.AllowMultimoneda);
  v.Integer("MaximoItemsXFactura", 783, r.MaximoItemsXFactura);
  v.Integer("SerieActivaContado", 787, r.SerieActivaContado);
  v.Boolean("AllowSavePendiente", 791, r.AllowSavePendiente);
  v.Boolean("AllowLoadPresupuesto", 792, r.AllowLoadPresupuesto);
  v.Boolean("AllowLoadPedidos", 793, r.AllowLoadPedidos);
  v.Boolean("AllowLoadApartados", 794, r.AllowLoadApartados);
  v.Boolean("AllowLoadNotasEntrega", 795, r.AllowLoadNotasEntrega);
  v.Byte("PrecioPorDefecto", 796, r.PrecioPorDefecto);
  v.Byte("TipoDeRedondeo", 797, r.TipoDeRedondeo);
  v.Integer("CantidadporDefecto", 798, r.CantidadporDefecto);
  v.Text("PassWordUsuario1", 802, 3, r.PassWordUsuario1);
  v.Boolean("ActivarOfertas", 806, r.ActivarOfertas);
  v.Boolean("AutorizarDctoTotal", 807, r.AutorizarDctoTotal);
  v.Boolean("AutorizarDctoParcial", 808, r.AutorizarDctoParcial);
  // Doubles fall on unaligned offsets such as 809, one reason why fields go through the byte
  // helpers and the struct is not copied to the file as it is.
  v.Double("MaxPorcentDctoParcial", 809, r.MaxPorcentDctoParcial);
  v.Double("MaxPorcentDctoTotal", 817, r.MaxPorcentDctoTotal);
  v.Boolean("AllowEmitirVales", 825, r.AllowEmitirVales);
  v.Boolean("ActivarTopeVentas", 826, r.ActivarTopeVentas);
  v.Double("MontoMaximoVales", 827, r.MontoMaximoVales);
  v.Double("MontoMaximoDeposito", 835, r.MontoMaximoDeposito);
  v.Integer("PoliticasPtoVenta", 843, r.PoliticasPtoVenta);
  v.Byte("GavetaDinero", 847, r.GavetaDinero);
  v.Byte("VisorVenta", 848, r.VisorVenta);
  v.Text("MensajeDeEntrada", 849, 255, r.MensajeDeEntrada);
  v.Text("MensajeDeSalida", 1105, 255, r.MensajeDeSalida);
  v.Byte("Balanza", 1361, r.Balanza);
  v.Text("BitsInicializacion", 1362, 50, r.BitsInicializacion);
  v.Text("InqueryBalanza", 1413, 50, r.InqueryBalanza);
  v.Text("StringCheques", 1464, 15, r.StringCheques);
  v.Text("StringCiudad", 1480, 25, r.StringCiudad);
  v.Text("StringFont", 1506, 40, r.StringFont);
  v.Boolean("GuardarFiscal", 1547, r.GuardarFiscal);
  v.Boolean("PreliminarFiscal", 1548, r.PreliminarFiscal);
  // Carried as raw bytes with no length byte: 1549 + 69 gives 1618, where the next field starts.
  // The count comes from the array's type, so resizing Dummy1 in the struct would overlap the next
  // field or leave a gap.
  v.Bytes("Dummy1", 1549, r.Dummy1);
  v.Text("PassWordUsuario2", 1618, 3, r.PassWordUsuario2);
  v.Byte("Balanza_Baudios", 1622, r.Balanza_Baudios);
  v.Byte("Balanza_Paridad", 1623, r.Balanza_Paridad);
  v.Byte("Balanza_BitsDatos", 1624, r.Balanza_BitsDatos);
  v.Byte("Balanza_BitsParada", 1625, r.Balanza_BitsParada);
  v.Boolean("AllowEfectivoVar", 1626, r.AllowEfectivoVar);
  v.Boolean("AllowChequesVar", 1627, r.AllowChequesVar);
  v.Boolean("AllowTarjetaDebitoVar", 1628, r.AllowTarjetaDebitoVar);
  v.Boolean("AllowTarjetaCreditoVar", 1629, r.AllowTarjetaCreditoVar);
  // Element 0 is skipped because the stored array starts at 1. Element 4 lies at 1630 + 3 * 256 =
  // 2398 and ends just before 2654, the offset of AllowVuelto.
  v.Begin("No_Monetaria", 1630, 4 * 256);
  for (int i = 1; i <= 4; ++i) v.Text(1630 + (i - 1) * 256, 255, r.No_Monetaria[i]);
  v.End();
  v.Boolean("AllowVuelto", 2654, r.AllowVuelto);
  v.Boolean("AllowDesgloseVuelto", 2655, r.AllowDesgloseVuelto);
  // Slots of 16 bytes hold 15 characters and their length byte. The 25th starts at 2656 + 24 * 16
  // = 3040 and ends where Desglose_Factor begins, at 3056.
  v.Begin("Desglose_Monedas", 2656, 25 * 16);
  for (int i = 1; i <= 25; ++i) v.Text(2656 + (i - 1) * 16, 15, r.Desglose_Monedas[i]);
  v.End();
  v.Begin("Desglose_Factor", 3056, 25 * 8);
  for (int i = 1; i <= 25; ++i) v.Double(3056 + (i - 1) * 8, r.Desglose_Factor[i]);
  v.End();
  v.Byte("ModeloImpresoraFiscal", 3256, r.ModeloImpresoraFiscal);
  v.Boolean("ActivarReporte80", 3257, r.ActivarReporte80);
  v.Text("DirectorioPuntoVenta", 3258, 255, r.DirectorioPuntoVenta);
  v.Text("DirectorioDatos", 3514, 255, r.DirectorioDatos);
  v.Text("DirectoriosFormatosImp", 3770, 255, r.DirectoriosFormatosImp);
  v.Begin("MenuPrincipal", 4026, 15 * 274);
  for (int i = 1; i <= 15; ++i) VisitarShortCut(v, "", 4026 + (i - 1) * 274, r.MenuPrincipal[i]);
  v.End();
  v.Begin("MenuSecundarios", 8136, 10 * 12 * 274);
  // The stored matrix is row by row, with rows counted from 0 and columns from 1, hence j - 1 but
  // plain i. The last entry, i = 9 and j = 12, has index 9 * 12 + 11 = 119 and starts at 8136 +
  // 119 * 274 = 40742; adding 274 gives 41016, the start of MenuSpecial.
  for (int i = 0; i <= 9; ++i)
    for (int j = 1; j <= 12; ++j)
      VisitarShortCut(v, "", 8136 + (i * 12 + (j - 1)) * 274, r.MenuSecundarios[i][j]);
  v.End();
  v.Begin("MenuSpecial", 41016, 15 * 274);
  for (int i = 1; i <= 15; ++i) VisitarShortCut(v, "", 41016 + (i - 1) * 274, r.MenuSpecial[i]);
  v.End();
  v.Double("RandomPassword", 45126, r.RandomPassword);
  v.Text("PassWordUsuario3", 45134, 4, r.PassWordUsuario3);
  v.Byte("EntradaDeDatos", 45139, r.EntradaDeDatos);
  v.Boolean("AllowDctoGlobalesPorc", 45140, r.AllowDctoGlobalesPorc);
  v.Boolean("AllowDctoParcialPorc", 45141, r.AllowDctoParcialPorc);
  v.Boolean("ActivarEdadCliente", 45142, r.ActivarEdadCliente);
  v.Text("FormatoPreliminar", 45143, 255, r.FormatoPreliminar);
  v.Text("FormatoFactura", 45399, 255, r.FormatoFactura);
  v.Boolean("AskCancelForPreliminar", 45655, r.AskCancelForPreliminar);
  v.Boolean("AskCancelForSave", 45656, r.AskCancelForSave);
  v.Double("MaximoVueltoAllow", 45657, r.MaximoVueltoAllow);
  v.Double("MinimoMontoCheque", 45665, r.MinimoMontoCheque);
  v.Double("MinimoMontoTDebito", 45673, r.MinimoMontoTDebito);
  v.Double("MinimoMontoTCredito", 45681, r.MinimoMontoTCredito);
  v.Begin("RegEncabezadoFiscal", 45689, 10 * 256);
  for (int i = 0; i <= 9; ++i) v.Text(45689 + i * 256, 255, r.RegEncabezadoFiscal[i]);
  v.End();
  v.Begin("RegTotalizarFiscal", 48249, 10 * 256);
  for (int i = 0; i <= 9; ++i) v.Text(48249 + i * 256, 255, r.RegTotalizarFiscal[i]);
  v.End();
  v.Byte("PortFiscal", 50809, r.PortFiscal);
  v.Boolean("Check_Papel", 50810, r.Check_Papel);
  v.Boolean("GavetaFiscal", 50811, r.GavetaFiscal);
  v.Boolean("IncluirDetalleItem", 50812, r.IncluirDetalleItem);
  // This offset and the one of ProximoReporteZ are repeated as constants further down for the
  // in-place counter update; both places have to agree.
  v.Integer("ProximoNumeroFiscal", 50813, r.ProximoNumeroFiscal);
  v.Integer("ProximoReporteZ", 50817, r.ProximoReporteZ);
  v.Boolean("FirstLoad", 50821, r.FirstLoad);
  // Stored in the order 3, 1, 2, five bytes apart. Sorting these lines by name while leaving the
  // offsets in sequence would exchange the three values in existing files.
  v.Text("PassWordConfig3", 50822, 4, r.PassWordConfig3);
  v.Text("PassWordConfig1", 50827, 4, r.PassWordConfig1);
  v.Text("PassWordConfig2", 50832, 4, r.PassWordConfig2);
  v.Boolean("AllowRepitEnter", 50837, r.AllowRepitEnter);
  v.Boolean("Allow_NoMonetario", 50838, r.Allow_NoMonetario);
  v.Text("FormatoGuardar", 50839, 40, r.FormatoGuardar);
  v.Byte("ToleranciaCentimos", 50880, r.ToleranciaCentimos);
  v.Boolean("AllowChangePrinter", 50881, r.AllowChangePrinter);
  v.Boolean("AllowFilesLocales", 50882, r.AllowFilesLocales);
  v.Boolean("AllowCambioVendedor", 50883, r.AllowCambioVendedor);
  v.Boolean("DebugPrinterFiscal", 50884, r.DebugPrinterFiscal);
  v.Text("SerialPrinterFiscal", 50885, 15, r.SerialPrinterFiscal);
  v.Text("FormatoDevolucion", 50901, 40, r.FormatoDevolucion);
  v.Integer("PoliticasAvanzadas", 50942, r.PoliticasAvanzadas);
  v.Byte("EtiqIdetificador", 50946, r.EtiqIdetificador);
  v.Byte("EtiqLongitudPLU", 50947, r.EtiqLongitudPLU);
  v.Byte("EtiqTipoPeso", 50948, r.EtiqTipoPeso);
  v.Byte("EtiqLongMedidaPeso", 50949, r.EtiqLongMedidaPeso);
  v.Byte("EtiqLongDecimalesPeso", 50950, r.EtiqLongDecimalesPeso);
  v.Boolean("EtiqActivar", 50951, r.EtiqActivar);
  v.Byte("Balanza_LongMedida", 50952, r.Balanza_LongMedida);
  v.Byte("Balanza_LongDecimal", 50953, r.Balanza_LongDecimal);
  v.Byte("TipoCodeBalanza", 50954, r.TipoCodeBalanza);
  v.Byte("EtiqTipoPrecio", 50955, r.EtiqTipoPrecio);
  v.Byte("EtiqLongMedidaPrecio", 50956, r.EtiqLongMedidaPrecio);
  v.Byte("EtiqLongDecimalesPrecio", 50957, r.EtiqLongDecimalesPrecio);
  v.Boolean("EtiqPesoRedondeo", 50958, r.EtiqPesoRedondeo);
  v.Boolean("PrecioConImpuestoEtq", 50959, r.PrecioConImpuestoEtq);
  v.Char("BitsFinalizacion", 50960, r.BitsFinalizacion);
  v.Byte("SizeFuentesX", 50961, r.SizeFuentesX);
  v.Boolean("ActivarClasificacion", 50962, r.ActivarClasificacion);
  v.Boolean("ActivarDocumentoOrigen", 50963, r.ActivarDocumentoOrigen);
  v.Byte("ScanerSerial", 50964, r.ScanerSerial);
  v.Integer("PrxFacturaPto", 50965, r.PrxFacturaPto);
  v.Integer("PrxDevolucionPto", 50969, r.PrxDevolucionPto);
  v.Byte("TipoActualizacion", 50973, r.TipoActualizacion);
  v.Boolean("ActivarCorrelativosLocal", 50974, r.ActivarCorrelativosLocal);
  v.Integer("TimeChequeoLocal", 50975, r.TimeChequeoLocal);
  v.Text("DirectorioDiferido", 50979, 255, r.DirectorioDiferido);
  v.Byte("CopiarOperaciones", 51235, r.CopiarOperaciones);
  v.Boolean("ActivarSincronizar", 51236, r.ActivarSincronizar);
  v.Byte("TipoDeVisor", 51237, r.TipoDeVisor);
  v.Integer("NColumnas", 51238, r.NColumnas);
  v.Text("CadenaInitVisor", 51242, 50, r.CadenaInitVisor);
  v.Text("CadenaPrefixVisor", 51293, 50, r.CadenaPrefixVisor);
  v.Boolean("ActivarFallaMano", 51344, r.ActivarFallaMano);
  v.Text("DirectorioGuardar", 51345, 255, r.DirectorioGuardar);
  v.Boolean("ActivarMonitoreo", 51601, r.ActivarMonitoreo);
  v.Boolean("ActivarMensajeria", 51602, r.ActivarMensajeria);
  v.Integer("TimerSlot", 51603, r.TimerSlot);
  v.Text("NameServidor", 51607, 40, r.NameServidor);
  v.Byte("FormaPuntos", 51648, r.FormaPuntos);
  v.Byte("CharScanner", 51649, r.CharScanner);
  v.Boolean("ActivarMultimoneda", 51650, r.ActivarMultimoneda);
  v.Integer("CodeClasificacion", 51651, r.CodeClasificacion);
  v.Boolean("AllowModificarClasif", 51655, r.AllowModificarClasif);
  v.Text("FormatoVales", 51656, 40, r.FormatoVales);
  v.Double("MinimoMontoApartados", 51697, r.MinimoMontoApartados);
  v.Text("FormatoApartados", 51705, 40, r.FormatoApartados);
  v.Boolean("ActivarCredicard", 51746, r.ActivarCredicard);
  v.Boolean("ScannerDTR", 51747, r.ScannerDTR);
  v.SmallInt("CharPrefijos", 51748, r.CharPrefijos);
  v.Byte("ScannerBaudios", 51750, r.ScannerBaudios);
  v.Byte("ScannerParidad", 51751, r.ScannerParidad);
  v.Byte("ScannerBitDatos", 51752, r.ScannerBitDatos);
  v.Byte("ScannerBitParada", 51753, r.ScannerBitParada);
  v.SmallInt("BalanzaMedida", 51754, r.BalanzaMedida);
  v.Boolean("ActivarCierreCredicard", 51756, r.ActivarCierreCredicard);
  v.Text("CentroCosto", 51757, 30, r.CentroCosto);
  v.Byte("DisplayGrid", 51788, r.DisplayGrid);
  v.Boolean("ActivarRecibosStandard", 51789, r.ActivarRecibosStandard);
  v.Boolean("ActivePasswordDescuento", 51790, r.ActivePasswordDescuento);
  v.Boolean("ActivePrecioReturn", 51791, r.ActivePrecioReturn);
  v.Boolean("AllowSistemaLocal", 51792, r.AllowSistemaLocal);
  v.Integer("NoConsecutivo", 51793, r.NoConsecutivo);
  v.Integer("NoCorteX", 51797, r.NoCorteX);
  v.Integer("NoCorteZ", 51801, r.NoCorteZ);
  v.Double("GranTotalVentas", 51805, r.GranTotalVentas);
  v.Boolean("ImpresionDirectaBMC", 51813, r.ImpresionDirectaBMC);
  v.Boolean("IncludeCode", 51814, r.IncludeCode);
  v.Integer("AnchoPrinter", 51815, r.AnchoPrinter);
  v.Boolean("FirstImprimir", 51819, r.FirstImprimir);
  v.Integer("ItemsXFactura", 51820, r.ItemsXFactura);
  v.Boolean("ActivarSMS", 51824, r.ActivarSMS);
  v.Boolean("EsPrinter80Col", 51825, r.EsPrinter80Col);
  v.Boolean("IncludeCodeProducto", 51826, r.IncludeCodeProducto);
  v.Integer("SerieActivaCredito", 51827, r.SerieActivaCredito);
  v.Boolean("ActivarNoDctoFiscal", 51831, r.ActivarNoDctoFiscal);
  // Part of the stored layout although the running program keeps its own value of it in memory,
  // which is why IncrementarContador can put the in-memory text back after decoding.
  v.Text("ActualDocumentoFiscal", 51832, 10, r.ActualDocumentoFiscal);
  v.Byte("AnchoDescripcion", 51843, r.AnchoDescripcion);
  v.Integer("NoSucursal", 51844, r.NoSucursal);
  v.Integer("NoTerminal", 51848, r.NoTerminal);
  v.Boolean("HasarLaser", 51852, r.HasarLaser);
  v.Boolean("ActivarRestxDia", 51853, r.ActivarRestxDia);
  v.Boolean("InvertirLectura", 51854, r.InvertirLectura);
  v.Boolean("ActivarSipre", 51855, r.ActivarSipre);
  v.Byte("CajaSipre", 51856, r.CajaSipre);
  v.Text("DirectorioSiPre", 51857, 80, r.DirectorioSiPre);
  v.Boolean("ActivarPorteria", 51938, r.ActivarPorteria);
  v.Integer("TiempoDeCompras", 51939, r.TiempoDeCompras);
  v.Integer("DocumentosNotify", 51943, r.DocumentosNotify);
  v.Integer("DocumentoPosVirtual", 51947, r.DocumentoPosVirtual);
  v.Integer("TracePosVirtual", 51951, r.TracePosVirtual);
  v.Integer("MonedaDisplay", 51955, r.MonedaDisplay);
  v.Byte("IndexDctoIVA", 51959, r.IndexDctoIVA);
  v.Boolean("MessageDctoIVA", 51960, r.MessageDctoIVA);
  v.Byte("TipoFlag21", 51961, r.TipoFlag21);
  v.Boolean("AllowComandoGeneral", 51962, r.AllowComandoGeneral);
  v.Boolean("ActivarNewFirware", 51963, r.ActivarNewFirware);
  v.Boolean("IncluirDescuentoItem", 51964, r.IncluirDescuentoItem);
  v.Boolean("AllowCryptoEmail", 51965, r.AllowCryptoEmail);
  v.Boolean("AllowCryptoDiferido", 51966, r.AllowCryptoDiferido);
  v.Integer("MinCryptoPago", 51967, r.MinCryptoPago);
  v.Integer("MaxCryptoPago", 51971, r.MaxCryptoPago);
  v.Boolean("AllowCryptoAuditoria", 51975, r.AllowCryptoAuditoria);
  v.Integer("MonedaSecondDisplay", 51976, r.MonedaSecondDisplay);
  v.Boolean("ConvertirCarga", 51980, r.ConvertirCarga);
  v.Boolean("AllowMultipleView", 51981, r.AllowMultipleView);
  v.Boolean("ActivarPagoAlterno", 51982, r.ActivarPagoAlterno);
  v.Boolean("GuardarSaldoDolares", 51983, r.GuardarSaldoDolares);
  v.Boolean("AllowGestionCambio", 51984, r.AllowGestionCambio);
  v.Boolean("DisplayReconversion", 51985, r.DisplayReconversion);
  v.Double("FReconversion", 51986, r.FReconversion);
  v.Double("FechaReconversion", 51994, r.FechaReconversion);
  // The filler closes the record: 52002 + 78 = 52080, which is kTamanoRegistroEstacion. A new
  // field carved out of it must shrink the array by the same number of bytes.
  v.Bytes("Dummy", 52002, r.Dummy);
}

// Writes fields into a zero-filled buffer.
class TEscritor {
 public:
  // Holds a view and not a copy, so the buffer must outlive the visitor and span the full record;
  // the raw copy in Bytes makes no bounds check of its own.
  explicit TEscritor(std::span<std::uint8_t> buffer) : b_(buffer) {}
  // Grouping matters only to the descriptor; arrays and nested records add no bytes of their own
  // to the file.
  void Begin(const char*, int, int) {}
  void End() {}
  void Boolean(const char*, int at, bool value) { WriteBoolean(b_, At(at), value); }
  void Byte(const char*, int at, std::uint8_t value) { nuxtor::WriteU8(b_, At(at), value); }
  void Char(const char*, int at, char value) { nuxtor::WriteU8(b_, At(at), static_cast<std::uint8_t>(value)); }
  void SmallInt(const char*, int at, std::int16_t value) { nuxtor::WriteI16(b_, At(at), value); }
  void Word(int at, std::uint16_t value) { nuxtor::WriteU16(b_, At(at), value); }
  void Integer(const char*, int at, std::int32_t value) { nuxtor::WriteI32(b_, At(at), value); }
  void Double(const char*, int at, double value) { Double(at, value); }
  // The overloads without a name serve array elements and shortcut members, whose enclosing Begin
  // already carries the field's name.
  void Double(int at, double value) { nuxtor::WriteDouble(b_, At(at), value); }
  void Text(const char*, int at, int width, const std::string& value) { Text(at, width, value); }
  void Text(int at, int width, const std::string& value) {
    WriteShortText(b_, At(at), static_cast<std::size_t>(width), value);
  }
  template <std::size_t N>
  void Bytes(const char*, int at, const std::array<std::uint8_t, N>& value) {
    std::copy(value.begin(), value.end(), b_.begin() + at);
  }

 private:
  static std::size_t At(int at) { return static_cast<std::size_t>(at); }
  std::span<std::uint8_t> b_;
};

// Mirror image of TEscritor: the same calls with references to fill. Both must offer the same set
// of methods, because VisitarCampos is compiled against each of them.
class TLector {
 public:
  explicit TLector(std::span<const std::uint8_t> buffer) : b_(buffer) {}
  void Begin(const char*, int, int) {}
  void End() {}
  void Boolean(const char*, int at, bool& value) { value = ReadBoolean(b_, At(at)); }
  void Byte(const char*, int at, std::uint8_t& value) { value = nuxtor::ReadU8(b_, At(at)); }
  void Char(const char*, int at, char& value) { value = static_cast<char>(nuxtor::ReadU8(b_, At(at))); }
  void SmallInt(const char*, int at, std::int16_t& value) { value = nuxtor::ReadI16(b_, At(at)); }
  void Word(int at, std::uint16_t& value) { value = nuxtor::ReadU16(b_, At(at)); }
  void Integer(const char*, int at, std::int32_t& value) { value = nuxtor::ReadI32(b_, At(at)); }
  void Double(const char*, int at, double& value) { Double(at, value); }
  void Double(int at, double& value) { value = nuxtor::ReadDouble(b_, At(at)); }
  void Text(const char*, int at, int width, std::string& value) { Text(at, width, value); }
  // A length byte beyond the field (a damaged record) reads as the field's
  // width, never pulling in the bytes of the next fields.
  void Text(int at, int width, std::string& value) {
    value = ReadShortText(b_, At(at), static_cast<std::size_t>(width));
  }
  template <std::size_t N>
  void Bytes(const char*, int at, std::array<std::uint8_t, N>& value) {
    // Copies exactly N bytes and relies on the size check in DecodificarRegistroEstacion, made
    // before the visitor is built, to keep the range inside the buffer.
    std::copy(b_.begin() + at, b_.begin() + at + static_cast<int>(N), value.begin());
  }

 private:
  static std::size_t At(int at) { return static_cast<std::size_t>(at); }
  std::span<const std::uint8_t> b_;
};

// Collects the top-level fields (an array or a nested record is one field).
class TDescriptor {
 public:
  std::vector<TCampoEstacion> campos;
  void Begin(const char* name, int at, int width) {
    // Only a Begin at depth 0 adds an entry, but the depth rises in either case so that End stays
    // balanced. MenuPrincipal thus yields one entry at 4026 with width 15 * 274 = 4110, and its
    // shortcuts yield none.
    if (depth_++ == 0) campos.push_back({name, at, width});
  }
  void End() { --depth_; }
  void Boolean(const char* name, int at, const bool&) { Add(name, at, 1); }
  void Byte(const char* name, int at, const std::uint8_t&) { Add(name, at, 1); }
  void Char(const char* name, int at, const char&) { Add(name, at, 1); }
  void SmallInt(const char* name, int at, const std::int16_t&) { Add(name, at, 2); }
  // Empty because a Word occurs only inside a shortcut, which is always nested in a menu already
  // recorded by Begin. The nameless Double and Text below are empty for the same reason.
  void Word(int, const std::uint16_t&) {}
  void Integer(const char* name, int at, const std::int32_t&) { Add(name, at, 4); }
  void Double(const char* name, int at, const double&) { Add(name, at, 8); }
  void Double(int, const double&) {}
  // The recorded width includes the length byte, so a save that copies Ancho bytes moves length
  // and characters together: StringCheques with width 15 is listed as 16 bytes.
  void Text(const char* name, int at, int width, const std::string&) { Add(name, at, width + 1); }
  void Text(int, int, const std::string&) {}
  template <std::size_t N>
  void Bytes(const char* name, int at, const std::array<std::uint8_t, N>&) { Add(name, at, static_cast<int>(N)); }

 private:
  void Add(const char* name, int at, int width) {
    // Inside a group the field is already covered by the group's own entry; adding it again would
    // produce overlapping ranges.
    if (depth_ == 0) campos.push_back({name, at, width});
  }
  int depth_ = 0;
};

// The message is built from errno, so the failing system call must be the last one to have changed
// it; a caller that cleans up first has to save and restore it.
[[noreturn]] void FallaArchivo(const std::string& accion, const std::string& archivo) {
  throw EFiscalFileError("Error de archivo (" + accion + ") en " + archivo + ": " + std::strerror(errno));
}

// System calls work on this resolved path, while error messages show the path as the caller passed
// it.
std::string RutaLocal(const std::string& archivo) { return ResolvePath(archivo); }

// A failed stat counts as absence whatever its cause, and callers then take their path for a
// missing file.
bool Existe(const std::string& ruta) {
  struct stat st {};
  return ::stat(ruta.c_str(), &st) == 0;
}

// Reads the whole record of an open file; a short file is an error.
std::vector<std::uint8_t> LeerRegistro(int fd, const std::string& archivo) {
  // The size is fixed beforehand, so bytes after the first 52,080 of a longer file are not read.
  std::vector<std::uint8_t> bytes(kTamanoRegistroEstacion);
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A read may return fewer bytes than asked, so each round continues at offset done. The offset
    // is passed explicitly, so the position of the descriptor plays no part and the same
    // descriptor can be written afterwards.
    ssize_t got = ::pread(fd, &bytes[done], bytes.size() - done, static_cast<off_t>(done));
    // Interrupted by a signal before any byte arrived: the same range is asked for again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) FallaArchivo("lectura", archivo);
    // End of file before the record is complete. A file of 40,000 bytes arrives here with done at
    // 40000, and the message gives both sizes; errno is not used, since reaching the end is not a
    // system error.
    if (got == 0) {
      throw EFiscalFileError("Error de archivo (lectura) en " + archivo + ": el archivo tiene " +
                             std::to_string(done) + " bytes y su registro " +
                             std::to_string(kTamanoRegistroEstacion));
    }
    done += static_cast<std::size_t>(got);
  }
  return bytes;
}

// Position and progress are added separately, so a partial write resumes in the right place: with
// 4 bytes due at 50813 and 3 written, the next round writes 1 byte at 50816.
void EscribirTodo(int fd, const std::uint8_t* data, std::size_t size, off_t offset, const std::string& archivo) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t put = ::pwrite(fd, data + done, size - done, offset + static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) FallaArchivo("escritura", archivo);
    done += static_cast<std::size_t>(put);
  }
}

// Owns one descriptor for the length of a scope. The destructor closes it silently when an
// exception unwinds; the normal path calls Cerrar, so that an error reported only at close time is
// not lost. Copying is disabled because two owners would close the same descriptor twice.
class TArchivo {
 public:
  TArchivo(const std::string& ruta, int flags, const std::string& archivo) : archivo_(archivo) {
    // O_CLOEXEC keeps the descriptor out of programs this process starts. The mode 0644 counts
    // only when flags include O_CREAT, and the process's umask still applies to it.
    fd_ = ::open(ruta.c_str(), flags | O_CLOEXEC, 0644);
    if (fd_ < 0) FallaArchivo("apertura", archivo);
  }
  ~TArchivo() {
    if (fd_ >= 0) ::close(fd_);
  }
  TArchivo(const TArchivo&) = delete;
  TArchivo& operator=(const TArchivo&) = delete;
  int fd() const { return fd_; }
  void Cerrar() {
    int fd = fd_;
    // Marked as closed before the call, so that the destructor does not close the number a second
    // time if the failure below throws. Cerrar is meant to be called once per object, since a
    // second call would pass -1 to close and throw.
    fd_ = -1;
    if (::close(fd) != 0) FallaArchivo("cierre", archivo_);
  }

 private:
  int fd_ = -1;
  std::string archivo_;
};

// Reads the record afresh, adds one to the chosen member and writes back its four bytes. The
// offset and the member pointer must name the same field, since nothing here compares them; the
// two callers at the end pair them up.
void IncrementarContador(const std::string& archivo, int offset, std::int32_t RegNodoEstacion::*contador,
                         bool conservar_documento_actual) {
  // Saved first because RegEstacion is cleared below. A missing file returns before that clearing,
  // so RegEstacion then stays as it was.
  std::string documento_actual = RegEstacion.ActualDocumentoFiscal;
  std::string ruta = RutaLocal(archivo);
  if (!Existe(ruta)) return;
  RegEstacion = RegNodoEstacion();
  TArchivo file(ruta, O_RDWR, archivo);
  std::vector<std::uint8_t> bytes = LeerRegistro(file.fd(), archivo);
  RegNodoEstacion leido = DecodificarRegistroEstacion(bytes);
  // Added as unsigned because signed overflow is undefined: 2147483647 wraps to -2147483648
  // instead.
  leido.*contador = static_cast<std::int32_t>(static_cast<std::uint32_t>(leido.*contador) + 1u);
  // Only the counter's bytes go back, so that whatever the point-of-sale
  // program keeps in the rest of the record stays byte for byte.
  std::vector<std::uint8_t> nuevo = CodificarRegistroEstacion(leido);
  // The four bytes go back even when only one digit changes, as a carry can reach any of them: 255
  // is stored as FF 00 00 00 and 256 as 00 01 00 00.
  EscribirTodo(file.fd(), nuevo.data() + offset, 4, offset, archivo);
  file.Cerrar();
  // Published only after write and close have succeeded, so memory does not show a number that
  // failed to reach the file.
  RegEstacion = leido;
  // Affects memory only; the text stored at offset 51832 is not rewritten.
  if (conservar_documento_actual) RegEstacion.ActualDocumentoFiscal = documento_actual;
}

// Must equal the offsets given to VisitarCampos for these two fields, since the counter's new
// bytes are both taken from and written to this position.
constexpr int kOffsetProximoNumeroFiscal = 50813;
constexpr int kOffsetProximoReporteZ = 50817;

}  // namespace

// Walks an empty record, because the descriptor uses names, offsets and widths but never the
// values. GrabarRegistroEstacion uses the resulting table to find the byte ranges it replaces.
std::vector<TCampoEstacion> CamposRegistroEstacion() {
  TDescriptor d;
  const RegNodoEstacion r;
  VisitarCampos(d, r);
  return d.campos;
}

std::vector<std::uint8_t> CodificarRegistroEstacion(const RegNodoEstacion& registro) {
  // The vector starts out as zeros. Element 0 of the arrays counted from 1 is never visited, so
  // text placed there is not stored.
  std::vector<std::uint8_t> bytes(kTamanoRegistroEstacion);
  TEscritor w(bytes);
  VisitarCampos(w, registro);
  return bytes;
}

RegNodoEstacion DecodificarRegistroEstacion(std::span<const std::uint8_t> bytes) {
  RegNodoEstacion r;
  // Checked before any field is read, since the visitor uses fixed offsets up to the end of the
  // record. A buffer one byte longer is refused as well.
  if (bytes.size() != static_cast<std::size_t>(kTamanoRegistroEstacion))
    throw EFiscalFileError("Registro de estación de tamaño inválido");
  TLector reader(bytes);
  VisitarCampos(reader, r);
  return r;
}

std::string NombreEstacion() { return StationName(); }

// Changes only the setting: RegEstacion keeps the record already loaded, so a caller switching
// stations has to load the new path from ArchivoEstacion itself.
void SetNombreEstacion(const std::string& nombre) { Settings().NombreEstacion = nombre; }

std::string ArchivoEstacion() {
  const TKelvoSettings& s = Settings();
  // The parts are joined with nothing between them, so each folder setting has to bring its own
  // trailing separator.
  return s.DATABASEPATH + s.DATAPATH + s.PATHFISCAL + s.PREFIXFISCAL + NombreEstacion() + s.EXTCONFIG;
}

void LeerRegistroEstacion(const std::string& archivo) {
  // Cleared first, so that a missing file or an exception leaves no values of an earlier station
  // behind; the assignment at the end happens only after a full read and decode.
  RegEstacion = RegNodoEstacion();
  std::string ruta = RutaLocal(archivo);
  if (!Existe(ruta)) return;
  TArchivo file(ruta, O_RDONLY, archivo);
  std::vector<std::uint8_t> bytes = LeerRegistro(file.fd(), archivo);
  file.Cerrar();
  RegEstacion = DecodificarRegistroEstacion(bytes);
}

namespace {

// The fields the set-up window owns, by their names in the layout.
constexpr const char* kCamposDeLaVentana[] = {
    "ModifyClienteName",   "ModifyRifName",        "ModifyNitName",     "ModifyDireccion",       "StringCheques",
    "StringCiudad",        "PreliminarFiscal",     "ModeloImpresoraFiscal", "PortFiscal",        "GavetaFiscal",
    "IncluirDetalleItem",  "ProximoNumeroFiscal",  "ProximoReporteZ",   "SerialPrinterFiscal",   "ActivarRecibosStandard",
    "ImpresionDirectaBMC", "IncludeCode",          "AnchoPrinter",      "ItemsXFactura",         "EsPrinter80Col",
    "ActivarNoDctoFiscal", "AnchoDescripcion",     "NoSucursal",        "NoTerminal",            "HasarLaser",
    "TipoFlag21",          "AllowComandoGeneral",  "ActivarNewFirware", "IncluirDescuentoItem"};

// Compares by content with the names given in VisitarCampos, so the spelling must match exactly,
// ActivarNewFirware included. A name that matches no layout field would simply never be found, and
// its field would keep the old bytes.
bool CampoDeLaVentana(const std::string& nombre) {
  for (const char* campo : kCamposDeLaVentana) {
    if (nombre == campo) return true;
  }
  return false;
}

// The bytes a save starts from: the existing record when the file holds one
// whole, else zeros.
std::vector<std::uint8_t> RegistroExistente(const std::string& ruta, const std::string& archivo) {
  struct stat st {};
  // Only an exact size counts as a whole record: a file of 52,079 or 52,081 bytes is not used as a
  // base. If the size fits but reading fails, the exception goes on to the caller and the save
  // stops before anything is written.
  if (::stat(ruta.c_str(), &st) != 0 || st.st_size != kTamanoRegistroEstacion) {
    return std::vector<std::uint8_t>(kTamanoRegistroEstacion, 0);
  }
  TArchivo file(ruta, O_RDONLY, archivo);
  std::vector<std::uint8_t> bytes = LeerRegistro(file.fd(), archivo);
  file.Cerrar();
  return bytes;
}

}  // namespace

void GrabarRegistroEstacion(const std::string& archivo, const RegNodoEstacion& o) {
  // RegEstacion is emptied before the fields are taken from o, so o has to be a separate object
  // and not RegEstacion itself.
  RegEstacion = RegNodoEstacion();
  // The assignments below and kCamposDeLaVentana must cover the same fields. A name listed there
  // without an assignment here would overwrite the stored value with zeros, and an assignment
  // without its name would never reach the file.
  RegNodoEstacion r;
  // The fields the set-up window owns; every other byte of an existing
  // record (the point-of-sale program's passwords, menus, payment names)
  // is kept as it is, and a new file holds zeros there.
  r.ModifyClienteName = o.ModifyClienteName;
  r.ModifyRifName = o.ModifyRifName;
  r.ModifyNitName = o.ModifyNitName;
  r.ModifyDireccion = o.ModifyDireccion;
  r.StringCheques = o.StringCheques;
  r.StringCiudad = o.StringCiudad;
  r.PreliminarFiscal = o.PreliminarFiscal;
  r.ModeloImpresoraFiscal = o.ModeloImpresoraFiscal;
  r.PortFiscal = o.PortFiscal;
  r.GavetaFiscal = o.GavetaFiscal;
  r.IncluirDetalleItem = o.IncluirDetalleItem;
  r.ProximoNumeroFiscal = o.ProximoNumeroFiscal;
  r.ProximoReporteZ = o.ProximoReporteZ;
  r.SerialPrinterFiscal = o.SerialPrinterFiscal;
  r.ActivarRecibosStandard = o.ActivarRecibosStandard;
  r.ImpresionDirectaBMC = o.ImpresionDirectaBMC;
  r.IncludeCode = o.IncludeCode;
  r.AnchoPrinter = o.AnchoPrinter;
  r.ItemsXFactura = o.ItemsXFactura;
  r.EsPrinter80Col = o.EsPrinter80Col;
  r.ActivarNoDctoFiscal = o.ActivarNoDctoFiscal;
  r.AnchoDescripcion = o.AnchoDescripcion;
  r.NoSucursal = o.NoSucursal;
  r.NoTerminal = o.NoTerminal;
  r.HasarLaser = o.HasarLaser;
  r.TipoFlag21 = o.TipoFlag21;
  r.AllowComandoGeneral = o.AllowComandoGeneral;
  r.ActivarNewFirware = o.ActivarNewFirware;
  r.IncluirDescuentoItem = o.IncluirDescuentoItem;
  // Encoding a scratch record puts the new values at their final offsets, with texts already cut
  // and padded, so merging is a plain copy of byte ranges.
  const std::vector<std::uint8_t> nuevos = CodificarRegistroEstacion(r);

  // Written beside the file and renamed over it, so that a failed write
  // never leaves a truncated station file behind.
  std::string ruta = RutaLocal(archivo);
  std::vector<std::uint8_t> bytes = RegistroExistente(ruta, archivo);
  for (const TCampoEstacion& campo : CamposRegistroEstacion()) {
    if (!CampoDeLaVentana(campo.Nombre)) continue;
    // Source and target use the same offset: ProximoNumeroFiscal replaces bytes 50813 to 50816.
    // For a text the whole slot is copied, so no tail of a longer old value remains.
    std::copy(nuevos.begin() + campo.Offset, nuevos.begin() + campo.Offset + campo.Ancho, bytes.begin() + campo.Offset);
  }
  // Renaming needs write permission on the folder and not on the file it replaces, so without this
  // test a read-only station file would be replaced. access sets the errno that the message shows.
  if (Existe(ruta) && ::access(ruta.c_str(), W_OK) != 0) FallaArchivo("escritura", archivo);
  // Placed in the same folder as the target, because rename cannot move a file from one file
  // system to another.
  std::string temporal = ruta + ".tmp";
  // A company installed before its FISCAL folder was part of the tree has
  // none yet: made here, as the header lines' writer does.
  std::error_code sin_carpeta;
  // The error code is not examined: if the folder could not be made, opening the temporary file
  // fails next and reports the cause.
  std::filesystem::create_directories(std::filesystem::path(ruta).parent_path(), sin_carpeta);
  {
    TArchivo file(temporal, O_WRONLY | O_CREAT | O_TRUNC, archivo);
    EscribirTodo(file.fd(), bytes.data(), bytes.size(), 0, archivo);
    // Forces the data to disk before the rename, so that after a crash the station's name does not
    // point to a file whose contents were never stored.
    if (::fsync(file.fd()) != 0) FallaArchivo("escritura", archivo);
    file.Cerrar();
  }
  if (::rename(temporal.c_str(), ruta.c_str()) != 0) {
    // unlink may change errno, so the cause of the failed rename is kept and put back for the
    // message.
    int error = errno;
    ::unlink(temporal.c_str());
    errno = error;
    FallaArchivo("escritura", archivo);
  }
  // Decoded from the merged bytes and not copied from o, so memory also holds the kept fields, and
  // the texts appear as cut for storage.
  RegEstacion = DecodificarRegistroEstacion(bytes);
}

void IncrementarNumeroFiscalEstacion(const std::string& archivo) {
  // true keeps the last printed document's number in memory, where the copy read from the file
  // would otherwise replace it.
  IncrementarContador(archivo, kOffsetProximoNumeroFiscal, &RegNodoEstacion::ProximoNumeroFiscal, true);
}

void IncrementarReporteZEstacion(const std::string& archivo) {
  // false lets ActualDocumentoFiscal take the value stored in the file, unlike the receipt counter
  // above.
  IncrementarContador(archivo, kOffsetProximoReporteZ, &RegNodoEstacion::ProximoReporteZ, false);
}

// Both limits are included: with the switch on, models 2 and 13 give true, while 1 and 14 give
// false. A zeroed RegEstacion gives false.
bool RutinaFiscalUpdate() {
  return RegEstacion.ActivarNoDctoFiscal && RegEstacion.ModeloImpresoraFiscal >= 2 &&
         RegEstacion.ModeloImpresoraFiscal <= 13;
}

bool UsaBandejaCheques(int modelo) {
  switch (modelo) {
    case 0: case 3: case 4: case 5: case 6: case 9: case 10: case 12:
      return false;
    // Any number not listed counts as having a tray, so 7 gives true and so does a model added
    // later; a new model without one must be added to the cases above.
    default:
      return true;
  }
}
