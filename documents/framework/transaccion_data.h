// TTransaccionData: the state and option flags every document window has,
// as plain data (the root document window inherits it). Names are the
// document framework's own.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/cost_record.h"
#include "core/document_records.h"
#include "core/money.h"
#include "core/print_formats.h"

// The header's source and target warehouse codes of the document window in
// use; every document window keeps them current.
extern int32_t DepSource;
extern int32_t DepTarget;

struct TTransaccionData {
  std::string OldIndex;             // index saved while a routine switches a table's
  int32_t RealDeposito = 0;         // warehouse of the pickers; -1 no stock per warehouse
  int32_t NoAutoXTransformacion = 0;  // transformation row of the last posting
  std::string DocumentoxTransformacion;
  bool OkUsandoFiscal = false;      // the document goes to a fiscal printer
  int32_t PaginasDocumento = 0;     // pages of the main format
  int32_t CodeOfertaUnico = 0;
  std::string CodeLoteTallaUnico;
  bool NullDepositosOrigen = false;
  std::string NoReciboCajaOriginal;  // cash receipt of the last posting
  std::array<std::string, 7> ArrayTitulos{};  // captions of the entry row's pickers
  std::string MainFormatoImpresion;  // the chosen main format; empty: any
  std::array<int32_t, 25> IConosPos{};
  bool InsideModuleSeriales = false, FromCodeSelected = false;
  bool ExcentoImpuestos = false;
  bool DisplayIVAGrid = false, RebuildDepositos = false;
  int32_t DepParticularOrigen = 0, DepParticularDestino = 0;
  std::string VendedorParticular;
  std::set<uint8_t> SetProductosAllow{0, 3};
  int32_t MonedaOperacion = 0;
  Currency FactorMonedaCurso;
  bool UtilizaCostosImportados = false, InsideComboLotes = false;
  bool InsideCombo = false;
  double MaxPorcentCode = 0.2;
  RegItemsProducto NodoOriginal;     // copy of the line being edited
  std::string PrxDocumento;          // the kind's counter field
  TOpInventario SourceOperacion = _None;
  TListaFormatos ListaImpresion;     // the kind's active print formats
  std::vector<TNodosApartados> ItemsApartados;
  std::vector<TNodosSeriales> ItemsSeriales, ItemsSerialesCompuesto;
  std::vector<TNodosCompuestos> ItemsCompuesto;
  RegCostos CostosProducto;
  RegItemCombo NodosCombo;
  int32_t AntIndex = 0;
  std::string SubFilter, FilterString, AntCode;
  std::string InternalCode, InternalName;
  Currency PesoProducto;
  bool PesoAfectaCosto = false;
  Currency InternalExist, DummyExist, InternalExistDet;
  Currency CostoPromedio, CostoActualNacional, CostoActualDolares;
  Currency MtoImpuesto1Prd, MtoImpuesto2Prd;
  bool MtoImpuesto1Exento = false, MtoImpuesto1Porcent = false, MtoImpuestoPercibido = false;
  bool MtoImpuesto2Exento = false, MtoImpuesto2Porcent = false;
  bool LoadingCombo = false;
  bool NoActivePanel = true;         // the entry row stays closed
  bool ActiveHelpI = false;          // the product information window is prepared
  int32_t TitElementos = 3;          // grid columns (ElementosGrid)
  std::string ChainOrdenCompra;
  std::vector<std::string> HeaderTitle;  // "nnnnn" + caption per column
  bool LookUpFill = false;
  int32_t MaxNumeroItems = 0;
  std::string PrimaryKey = "FI_CODIGO";
  bool StandarDialogPrint = false;
  int32_t MaxCopias = 1, NumeroCopias = 1;
  Currency CantidadPorDefecto;
  bool StatusD = true, StatusP = true;
  // Option flags, set by descendants from the user's settings of the window.
  bool ShowEmpty = false, ManageSeriales = false, ForceSeriales = false, NewSeriales = false;
  bool AllowNegative = false, ShowExistencia = false, MaxExistencias = false, WarmingExist = false;
  bool AllLotes = false, AllTallas = false, ActiveVencimientos = false, WarmingVencimientos = false;
  bool Reimpresion = false, FirstPrint = false, ActiveTransacctionSave = true, UpdateItems = true;
  bool ProductosSinDeposito = false, LoadTransaccion = false, SaveTransaccion = false;
  bool AllowPassWord = false, UsuarioMasterActivado = false, ShareDocument = false;
  bool DeleteAfterLoad = false, DeleteAfterLoadPartial = false, PrintDocument = true, DialogPrinter = false;
  bool PutMessageOnLoad = false, AllowNegativeNumber = false, NoBlockItem = false, AllowModCantidad = false;
  bool AllowNewCode = false, DeleteGuardadas = false, ChangeDepositos = false, AllowCentrosCosto = false;
  bool ObligarCentrosCosto = false, AllowPreliminarDoc = false, AllowEntradaAcelerada = false;
  bool AllowDetallados = false, NoActualizarCompuestos = false;
  int32_t InitConfig = 0, InitConfig2 = 0, InitConfigReadOnly = 0, InitConfigReadOnly2 = 0;
  Currency CostoOperacion, CostoOperacionMonedaLocal, Impuesto1Operacion, Impuesto2Operacion;
  Currency BaseImponibleOperacion, BaseImponibleOperacion2;
  // The percentage every taxed line shares, 0 when the lines differ (the
  // rate stored in the header is then the tax over its base).
  Currency TasaImpuesto1, TasaImpuesto2;
  RegEncOperacion PrintEncabezado;   // the header posted and printed
  std::string CtoCostoOrigen;
  bool AllowReimpresionParcial = false;
  std::vector<std::string> LocalListaRetenciones;  // vouchers returned by the posting
};
