// The records that carry a document from the entry windows to the totals,
// payment, posting and printing code: the header RegEncOperacion with its ten
// payment lines RegFormadePago, the item line RegItemsProducto, the payment
// line of the classic payment window TRegMontoCancelado, and the e-mail
// account RegMail. They are plain data. Amounts, quantities, weights and
// rates are Currency so that no business arithmetic runs in binary floating
// point; dates and times are TDateTime; only exchange factors, which may need
// more than four decimals, stay double.
//
// The payment lines have a stored image: 168 bytes each, ten of them (1,680
// bytes, unused ones zero) forming the payment BLOB of a header row. Two of
// its amounts are stored as doubles; they are read as the decimal they were
// written from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/document_kinds.h"
#include "core/money.h"
#include "core/short_string.h"

struct RegCostos;               // a product's cost and price record
struct RegPlanillaImportacion;  // a product's line of an import cost sheet

// 21 lines (0..20) of at most 100 characters: addresses, comments, memos.
using ArrayDetalle = std::array<ShortString<100>, 21>;

struct RegFormadePago {
  int32_t TipoPago = 0;  // index into C_TipoPago
  ShortString<40> BancoTarjeta;
  ShortString<70> Detalle;
  ShortString<4> CodeMoneda;  // empty for the local currency
  uint8_t OrigenPago = 0;     // 0 built-in kind, 1 user payment form
  ShortString<5> CodeAutoRetencion;
  Currency BaseRetencion;
  bool RetencionIVA = false;
  Currency MontoBsViejos;  // amount in the payment's own currency
  Currency MontoPago;      // amount in the document's currency
  bool NoEsEfectivo = false;

  bool operator==(const RegFormadePago&) const = default;
};

using AFormadePago = std::array<RegFormadePago, 10>;

inline constexpr std::size_t kRegFormadePagoSize = 168;
inline constexpr std::size_t kFormasDePagoSize = 10 * kRegFormadePagoSize;

// The stored image of one payment line. REQUIRES: bytes.size() >= 168
// (raises std::invalid_argument otherwise). Decoding also raises
// std::invalid_argument when a stored double amount is not a number or
// cannot be held as a Currency.
void EncodeFormadePago(const RegFormadePago& pago, std::span<uint8_t> bytes);
RegFormadePago DecodeFormadePago(std::span<const uint8_t> bytes);
// The payment BLOB of a header: ten images, 1,680 bytes.
std::vector<uint8_t> EncodeFormasdePago(const AFormadePago& pagos);
// Reads a payment BLOB; bytes missing at its end (an empty or short BLOB)
// read as zero, so the lines they would hold come back empty.
AFormadePago DecodeFormasdePago(std::span<const uint8_t> bytes);

struct RegEncOperacion {
  TOpInventario Tipo_Documento = _None;
  std::string NameDocumento;
  ShortString<30> NumeroDocumento;
  int32_t StatusOp = 0;
  int32_t Dep_Source = 0;
  std::string Dep_SourceName;
  int32_t Dep_Target = 0;
  std::string Dep_TargetName;
  int32_t TotalItems = 0;
  Currency TotalCosto;
  Currency TotalCostoReal;
  int32_t Clasificacion = 0;
  std::string DescripClasify;
  std::string Responsable;
  std::string ZonaVenta;
  std::string AutorizadoPor;
  std::string Proposito;
  int32_t AutoCode = 0;
  bool TieneLotes = false;
  int32_t MonedaOp = 0;
  TOpInventario SourceOpeSerial = _None;
  Currency Total_FactorCambio;
  ShortString<40> Total_NumeroDocumento;
  ShortString<40> Total_NumeroControl;
  ShortString<40> Total_OrdenCompra;
  Currency Total_Bruto;
  Currency Total_Dcto1Porcent;
  Currency Total_Dcto1Moneda;
  int8_t Total_Dcto1Origen = 0;
  Currency Total_Dcto2Porcent;
  Currency Total_Dcto2Moneda;
  int8_t Total_Dcto2Origen = 0;
  Currency Total_FletePorcent;
  Currency Total_FleteMoneda;
  int8_t Total_FleteOrigen = 0;
  Currency Total_FreeFlete;
  Currency Total_BaseImponible;
  Currency Total_BaseImponibleImp2;
  Currency Total_Imp1Porcent;
  Currency Total_Imp1Moneda;
  Currency Total_Imp2Porcent;
  Currency Total_Imp2Moneda;
  Currency Total_DescuentoCuadre;
  Currency Total_Neto;
  Currency Total_SaldoOperacion;
  TDateTime TotalF_Emision = 0;
  TDateTime TotalF_Libro = 0;
  TDateTime TotalF_Vencimiento = 0;
  std::string Total_HoraEmision;
  int32_t Total_DiasVcto = 0;
  std::string Total_PersonaContacto;
  std::string Total_ReciboCaja;
  std::string Total_TelefonoContacto;
  ArrayDetalle Total_DireccionDespacho;
  ArrayDetalle Total_DetalleComentario;
  Currency Total_OtrosCostos;
  int32_t Total_MonedaPago = 0;
  AFormadePago Total_RegistroCancelado;
  std::string Total_VueltoST;
  Currency Total_Vuelto;
  Currency Total_VentaBruta;
  std::string Total_Autorizado;
  int32_t Total_IndexPrice = 0;
  Currency Total_PrecioVenta;
  bool Total_Excento = false;
  Currency Total_CostoDeVenta;
  Currency Total_CostoActualBs;
  Currency Total_CostoActualDolar;
  bool Total_ConsumidorFinal = false;
  bool Total_ValorDctoIVA = false;
  ShortString<50> Total_RifCliente;
  ShortString<50> Total_NitCliente;
  ShortString<50> Total_VendedorActivo;
  ShortString<50> Total_CobradorActivo;
  ShortString<50> Total_ZonaActiva;
  bool Total_RecordContado = false;
  std::string Total_FechaFactOrigen;
  std::string Total_NumeroFactLote;
  std::string Total_Serie;
  std::string Total_CentroCosto;
  bool Total_ActivarHistorico = false;
  Currency Total_CostoAjustado;
  Currency Total_Inicial;
  Currency Total_Intereses;
  Currency Total_InteresPorcent;
  Currency Total_Manejo;
  Currency Total_ManejoPorcent;
  Currency Total_CuotasExtras;
  Currency Total_InteresesExtas;
  int32_t Total_NumeroCuotasExtra = 0;
  Currency Total_MontoCuota;
  int32_t Total_NumeroCuotas = 0;
  Currency Total_MontoCobranza;
  Currency Total_Financiamiento;
  Currency Total_SaldoAFinanciar;
  Currency Total_PrimeraCuota;
  Currency Total_CapitalExtra;
  Currency Total_IvaIntereses;
  Currency Total_PesoDocumento;
  ShortString<255> Total_MachineName;
  ShortString<255> Total_User;
  TDateTime Total_Hora = 0;
  TDateTime Total_FechaFactura = 0;
  std::string Total_Establecimiento;
  std::string Total_TipoDocumento;
  Currency Total_Excluido;
  Currency Total_IvaExonerado;
  Currency Total_IVAFlete;
  double Total_FactorCuracao = 0;
  uint8_t Total_TipoContribuyente = 0;
  int32_t Total_CorteZ = 0;
  Currency Total_DctoIVA_Alicuota;
  std::string Total_RSTransportista;
  std::string Total_TIDtransportista;
  std::string Total_IDtransportista;
  std::string Total_Placa;
  std::string Total_Sustento;
  std::string Total_Autorizacion;
  std::string Total_NoEstablecimiento;
  std::string Total_PtoEmision;
  std::string Total_SriSerie;
  std::string Total_TipoPago;
  std::string Total_SriFormaPago;
  Currency Total_RetencionBienes;
  Currency Total_RetencionServicios;
  Currency Total_RetencionISLR;
  std::string Total_TipoComprobante;
  std::string Total_DocumentoOrigen;
  TDateTime TotalF_Autorizacion = 0;
  std::string Total_XmlAutoriza;
  std::string Total_ClaveSRI;
  std::string Total_MotivoMota;
  std::string Total_CambioCodeMoneda;
  uint8_t Total_CambioOrigen = 0;
  Currency Total_CambioMonto;
  std::string Total_CambioCodeVuelto;
  double Total_CambioFactor = 0;
  int16_t Total_TipoFactorCambio = 0;
  std::string Total_MonedaSaldo;
  double Total_FactorSaldo = 0;
  uint8_t Total_FactorTipo = 0;
  uint8_t Total_VtanaPago = 0;
};

// One item line of a document. A document keeps its lines in a list that
// owns them; the cost record and cost-sheet line hang from the line (shared
// ownership only because their types belong to other units).
struct RegItemsProducto {
  ShortString<255> Code;
  ShortString<255> RealCode;
  ShortString<255> Descripcion;
  ShortString<255> DetalleDescr;
  Currency CostoReal;
  Currency Cantidad;
  int32_t DetalleItem = 0;
  ShortString<255> NloteMatriz;
  int32_t RandomLote = 0;
  int32_t AutoIncLote = 0;
  bool IsInsert = false;
  bool IsModify = false;
  bool SameNodo = false;
  bool _Decimal = false;
  uint8_t _SourceItem = 0;
  bool UsaSeriales = false;
  bool UsaDepositos = false;
  int32_t RandomPosTran = 0;
  int32_t DepositoUpdateS = 0;
  int32_t DepositoUpdateD = 0;
  int32_t TipoProducto = 0;
  int32_t OrigenStatus = 0;
  int32_t OrigenTrans = 0;
  int32_t OrigenLinea = 0;
  Currency CantOrigen;
  ShortString<20> DocumentoOrigen;
  int32_t AutoIncOrigen = 0;
  Currency IVA1;
  Currency IVA2;
  bool IVA1PORCENT = false;
  bool IVA2PORCENT = false;
  bool IVA1EXENTO = false;
  bool IVA2EXENTO = false;
  bool IVAPERCIBIDO = false;
  bool EsImportado = false;
  Currency CostoImportado;
  Currency CostoPrecio;
  int32_t MonedaOriginalProd = 0;
  int32_t MonedaTransaccion = 0;
  int32_t CostoIndex = 0;
  ArrayDetalle DetalleMemo;
  bool HasEditPrices = false;
  std::array<Currency, 6> OriginalPrices{};
  std::shared_ptr<RegCostos> NewCostos;
  std::shared_ptr<RegPlanillaImportacion> NewPlanill;
  bool HasCreate = false;
  bool NewLoteCompras = false;
  Currency PorcentFleteItem;
  int32_t OrigenPrice = 0;
  Currency DescuentoParcial;
  Currency DescuentoParcialMonto;
  Currency DescuentoParcial2;
  Currency DescuentoParcialMonto2;
  Currency PrecioSinDescuento;
  Currency PrecioConDescuento;
  Currency MontoImpuesto1;
  Currency TotalImpuesto1;
  Currency MontoImpuesto2;
  Currency PrecioDeVenta;
  Currency PrecioDeVentaCuracao;
  Currency Capacity;
  int32_t RoundDesctParcial = 0;
  Currency CantDescarga;
  bool VentaDetallada = false;
  int32_t PosIndexPrices = 0;
  bool PartesUsanSeriales = false;
  Currency RealCostoEnVentas;
  Currency RealUpdateCantidad;
  ShortString<100> NombreOferta;
  Currency MontoApartados;
  Currency MontoApartadosExt;
  // The open deposits of the source layaway as its load read them, in the
  // transaction currency when AbonosOrigenExt: what an invoice's payment
  // counts on (a delivery note loads only a layaway without deposits).
  // Unchanged by a change of the sale's currency.
  bool AbonosCargados = false;
  bool AbonosOrigenExt = false;
  Currency AbonosOrigen;
  Currency MaxCantidadOferta;
  ShortString<255> OfertaCodeAutoInc;
  Currency PesoUnitario;
  uint8_t TipoComision = 0;
  Currency Comision_Fija;
  bool Comision_FijaP = false;
  ShortString<255> VendedorAsignado;
  Currency MontoComision;
  int32_t PriceForComision = 0;
  ShortString<255> CategoriaProducto;
  bool EsCuota = false;
  int32_t KeyAutorizado = 0;
  bool RecordYaProcesado = false;
  Currency CantOriginal;
  ShortString<255> CentroDeCosto;
  uint8_t TipoNodoItem = 0;
  bool ItemBorrado = false;
  int32_t FilePosItem = 0;
  Currency CostoActualMonedaBs;
  Currency CostoActualMonedaUS;
  Currency CostoActualAjustado;
  TDateTime UltimaFechaCorte = 0;
  std::string OrigenPathHistoria;
  int32_t ActivePosVenta = 0;
  // A line taken back from a parked document: the source its item row was
  // parked with (FDI_DOCUMENTOORIGEN, FDI_TIPODOCUMENTOORIGEN,
  // FDI_STATUSDOCUMENTOORIGEN), while its own origin is the parked document
  // (so that posting consumes it). Empty for every other line.
  ShortString<20> DocumentoOrigenGuardado;
  int32_t OrigenTransGuardado = 0;
  int32_t OrigenStatusGuardado = 0;
  TDateTime FechaLoteVence = 0;
  std::string FamiliaSipre;
  std::string CodeRetencion;
};

// One payment line of the classic payment window.
struct TRegMontoCancelado {
  uint8_t OrigenPago = 0;
  int32_t IndexComboPago = 0;
  std::string NamePago;
  bool PorcentMonto = false;
  Currency Monto;
  Currency MontoComision;
  Currency MontoImpuesto;
  Currency MontoPorcent;
  int32_t Tipo = 0;
  ShortString<30> CodeBanco;
  ShortString<50> DescripBanco;
  ShortString<50> CodeDetalle;
  bool IsModify = false;
  int32_t RandomPosTran = 0;
  bool NoBorrar = false;
  bool NoAlterar = false;
  bool No_EsEfectivo = false;
  TDateTime Liberacion = 0;
  bool EsNodoIVA = false;
  Currency MontoBsViejos;
  Currency MontoBaseRet;
  std::string RefeRetencion;
  ArrayDetalle DetalleRetencion;
  uint8_t RetenXServicio = 0;
  std::string CodeMonedaItem;
};

// One payment kind offered by a payment window: a built-in kind (origin 0)
// or a form of payment of the company's table (origin 1).
struct TNodoTipoPago {
  uint8_t OrigenPago = 0;
  uint8_t TipoValida = 0;  // behaviour: built-in code, or the table's origin
  int32_t Code = 0;
  std::string Nombre;
  Currency MtoMinimo;  // 0: no limit
  Currency MtoMaximo;  // 0: no limit
  bool SeVerifica = false;  // a reference is required and used once
  bool NeedClave = false;   // a supervisor key is required
  std::string CodeMoneda;   // currency kinds: their currency and factor
  uint8_t OperadorMoneda = 0;
  Currency MonedaFactor;  // as stored: four decimals
  int16_t MonedaModo = 0;
};

// The e-mail account settings of a user.
struct RegMail {
  ShortString<255> NameCorreo;
  ShortString<255> Password;
  ShortString<255> NameUsuario;
  uint8_t TipoServidor = 0;
  ShortString<255> IndyHost;
  int32_t IndyPuerto = 0;
  uint8_t IndyConexion = 0;
};

struct TNodoGuiaDespacho;

// One entry of a document's line list: its text and, for an item line, the
// line; the empty entry row at the end of the list (and any other entry
// that is not a line) has none.
struct TDocumentEntry {
  std::string Text;
  std::shared_ptr<RegItemsProducto> Item;
  // A check list's mark (the invoices a dispatch guide prints).
  bool Checked = false;
  // The invoice an entry of a dispatch guide's check list names.
  std::shared_ptr<TNodoGuiaDespacho> Guia = nullptr;
};
using TDocumentEntries = std::vector<TDocumentEntry>;

// The source a line names when its origin is stored or chained: a line
// taken back from a parked document of `kind` names the source it was
// parked with (none for a line typed before parking); any other line its
// own origin.
struct TOrigenLinea {
  std::string Documento;
  int32_t Trans = 0;
  int32_t Status = 0;
};
TOrigenLinea OrigenDeLinea(const RegItemsProducto& line, int32_t kind);

// The entries with each line (and its cost record and sheet line) copied, so that work on the copy (a posting)
// leaves the original lines as they were.
TDocumentEntries CopyDocumentEntries(const TDocumentEntries& entries);

// ---- Nodes a document window keeps beside its lines; posting and printing
// read them too.

// One layaway applied to a document.
struct TNodosApartados {
  std::string Documento;
  Currency Monto;
};

// One entry of a lot or size/colour picker.
struct RegItemCombo {
  uint8_t _Source = 0;  // 1 lot, 2 warehouse stock row or size/colour
  std::string NLote;
  std::string Descripcion;
  int32_t NRandomLote = 0;  // the lot's random id
  Currency Costo, CostoActual, CostoDolares, Iva1, Iva2, Precio, Oferta;
  Currency Existencia;
  bool _ShowDecimal = false;
  TDateTime Vencimiento = 0;
  bool WarmVencido = false;  // expired
  bool NewLote = false;      // the "*NUEVO*" entry
};

// A serial number as a serial dialog lists it.
struct TRegBaseSerial {
  int32_t Origen = 0;
  std::string Code;  // the serial number
  bool NoDelete = false;  // came with the stored document
  int32_t Deposito = 0;
  bool EstaBorrado = false;
};

// One serial of a document line (or of a part of a composite line); a
// line's serials are the nodes whose RandomTrans is its RandomPosTran.
struct TNodosSeriales {
  std::string ProductoOrigen;  // the product that carries the serial
  std::string SubProducto;     // the composite line's product, for a part's serial
  int32_t AutoIncOrigen = 0;   // source document
  int32_t RandomTrans = 0;     // the line's serial key
  bool NoIncluirNuevo = false;  // exists already and is only taken over
  bool YaExiste = false;        // in stock or sold: cannot be added
  TRegBaseSerial Data;
};

// One part of a composite line.
struct TNodosCompuestos {
  std::string ProductoOrigen;  // the composite's code
  std::string SubProducto;     // the part's code
  int32_t RandomTrans = 0;     // the line's serial key
  Currency ParteXcantidad;     // total part quantity of the line
  int32_t DepOrigenComp = 0;   // the line's source warehouse
  Currency PCantidad;          // part quantity per unit of the composite
  Currency PCostoPromedioBs;
  bool PUsaDecimal = false;
  bool PUsaSeriales = false;
  int32_t PClasificacion = 0;
  std::string PDescripcion;
  Currency PSinImpuesto;    // the part's level-1 price without taxes
  Currency PCostoActualBs;  // the part's current cost
  bool PUsaTallas = false;
  bool PUsaLotes = false;
};

// One document of a dispatch guide.
struct TNodoGuiaDespacho {
  int32_t AutoOperacion = 0;  // the document's key
  std::string Documento;
  std::string SerieDocumento;
  int32_t NoItems = 0;  // written by the print engine
  // What the guide's check list keeps beside the document: its customer,
  // the address it goes to (0-2: the customer's first, third or second
  // address) and its weight.
  std::string Cliente;
  int32_t Direccion = 0;
  Currency Peso;
};

// One line of a dispatch guide.
struct TNodoDetalleGuiaDespacho {
  std::string NoFactura;
  std::string NoSerie;
  std::string CodeProducto;
  std::string DescrProducto;
  std::string DetallePresenta;
  int32_t NAutoOperacion = 0;
  double CantidadOrden = 0;
  double CantidadGuia = 0;
  double CantidadEntrega = 0;
  double PesoItem = 0;
  bool Marcado = false;
};

// One accounting line of a bank or payable document.
// One line of a value-added-tax withholding voucher: a document whose
// tax was withheld (TDocumento: 1 and 6 invoices, 5 debit notes, 2, 7 and
// 8 credit notes).
struct NodoRetencion {
  std::string CodeProveedor;
  std::string RifLocalProv;
  std::string NoDocumento;
  std::string NoCorrelativo;
  std::string NoControl;
  std::string DocOrigen;
  std::string DocAfectado;
  std::string DocumentoIn;
  TDateTime Fecha = 0;
  TDateTime FechaFactura = 0;
  Currency BaseRetencion;
  Currency IvaRetenido;
  Currency IvaRetenido1;
  Currency IvaRetenido2;
  Currency PorcentRetenc;
  Currency TotalConIva;
  Currency MontoExento;
  Currency BaseImponible;
  Currency BaseImponible1;
  Currency BaseImponible2;
  Currency AlicuotaIVA;
  Currency AlicuotaIVA2;
  Currency MontoIVA;
  Currency MontoIVA1;
  Currency MontoIVA2;
  int32_t CodigoUnico = 0;
  int32_t TNumeroOrigen = 0;
  uint8_t TDocumento = 0;
};

struct TNodoRetencion {
  bool NewNodo = false;
  NodoRetencion DataFile;
};

struct TKelvoRegCuentas {
  std::string Code;
  std::string CtoCosto;
  std::string Tercero;
  ShortString<200> Descr;
  Currency Monto;
  Currency MtoBaseCta;
  Currency MtoEfectivo;
  int8_t SigNo = 1;  // 1 debit, -1 credit
  ArrayDetalle DescrContab;
};

// One entry of a totals window's lists (suppliers, prices, outputs of a
// transformation).
struct TNodoTotales {
  std::string Code;
  std::string Name;
  Currency Costo;
  TDateTime UltFecha = 0;
  std::string Detalle;
  uint8_t TipoUnd = 0;
  Currency Cantidad;
  Currency Porcent;
  std::string DetalleTallaLote;
  int32_t AutoIncLote = 0;
  bool UsaDecimales = false;
  Currency CapacidadItem;
};
