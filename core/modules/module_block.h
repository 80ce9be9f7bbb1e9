// The parameter block that the program hands to a module or report library
// (`TGlobalInventarioDllData`): one packed, little-endian record of 25,650
// bytes owned by the library. Its first 12,322 bytes are the shared part
// (`PublicGlobalDllData`, the field `DataComun`) that the module libraries
// of the main menu receive as well.
//
// Texts are short strings of 256 bytes: a length byte and up to 255
// Windows-1252 characters (longer texts are cut). Booleans are one byte (0 or
// 1), Bytes one byte, Integers four bytes signed.
//
// The offsets below are the record's layout; every reader and writer of the
// block goes through them, so a library built from them sees the fields where
// it expects them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct TKelvoSettings;

namespace dll_block {

inline constexpr std::size_t kShortString = 256;  // length byte + 255 characters
inline constexpr std::size_t kShortTextCapacity = 255;
inline constexpr std::size_t kPublicSize = 12322;  // PublicGlobalDllData
inline constexpr std::size_t kSize = 25650;        // TGlobalInventarioDllData

// --- PublicGlobalDllData (DataComun) ---
inline constexpr std::size_t Dll_PREFIJOEMPRESA = 0;
inline constexpr std::size_t Dll_DATABASEPATH = 256;
inline constexpr std::size_t Dll_DATAPATHB = 512;
inline constexpr std::size_t Dll_DATAPATH = 768;
inline constexpr std::size_t Dll_HISTORIADATAPATH = 1024;
inline constexpr std::size_t Dll_PREFIXHISTORICO = 1280;
inline constexpr std::size_t Dll_SYSTEMPATH = 1536;
inline constexpr std::size_t Dll_CONFIGPATH = 1792;
inline constexpr std::size_t Dll_LOCALPATH = 2048;
inline constexpr std::size_t Dll_TMPPATH = 2304;
inline constexpr std::size_t Dll_REPORTPATH = 2560;
inline constexpr std::size_t Dll_REPORTCONFIGPATH = 2816;
inline constexpr std::size_t Dll_ICONOSPATH = 3072;
inline constexpr std::size_t Dll_CONTABILIDADPATH = 3328;
inline constexpr std::size_t Dll_CONTABILIDADEMPRESAPATH = 3584;
inline constexpr std::size_t Dll_CONTABEMPRESAACTIVA = 3840;
inline constexpr std::size_t Dll_PREFIXINVENTARIO = 4096;
inline constexpr std::size_t Dll_UsuarioActivo = 4352;  // Integer
inline constexpr std::size_t Dll_ForcePreview = 4356;
inline constexpr std::size_t Dll_AllowPrinter = 4357;
inline constexpr std::size_t Dll_AllowSelectPrinter = 4358;
inline constexpr std::size_t Dll_MonedaLocal = 4359;
inline constexpr std::size_t Dll_Nombre_Empresa = 4615;
inline constexpr std::size_t Dll_Direccion = 4871;
inline constexpr std::size_t Dll_Direccion2 = 5127;
inline constexpr std::size_t Dll_Direccion3 = 5383;
inline constexpr std::size_t Dll_Telefonos = 5639;
inline constexpr std::size_t Dll_Representante = 5895;
inline constexpr std::size_t Dll_IdentFiscal1 = 6151;
inline constexpr std::size_t Dll_IdentFiscal2 = 6407;
inline constexpr std::size_t Dll_RIF = 6663;
inline constexpr std::size_t Dll_NIT = 6919;
inline constexpr std::size_t Dll_FileNameExport = 7175;
inline constexpr std::size_t Dll_EncabezadoStyle = 7431;
inline constexpr std::size_t Dll_EsCortesia = 7432;
inline constexpr std::size_t Dll_DecimalAllowCtd = 7433;  // Integer
inline constexpr std::size_t Dll_DecimalAllowMto = 7437;  // Integer
inline constexpr std::size_t Dll_ActiveUser = 7441;
inline constexpr std::size_t Dll_ActiveUserName = 7697;
inline constexpr std::size_t Dll_TitleReport = 7953;
inline constexpr std::size_t Dll_FiltroOrden = 8209;
inline constexpr std::size_t Dll_FiltroDesde = 8465;
inline constexpr std::size_t Dll_FiltroHasta = 8721;
inline constexpr std::size_t Dll_FiltroActivo = 8977;
inline constexpr std::size_t Dll_IndexName = 9233;  // Byte
inline constexpr std::size_t Dll_ManageDetallado = 9234;
inline constexpr std::size_t Dll_Impuesto1 = 9235;
inline constexpr std::size_t Dll_PorcentImpuesto1 = 9236;
inline constexpr std::size_t Dll_FleteSCompras1 = 9237;
inline constexpr std::size_t Dll_FleteSVentas1 = 9238;
inline constexpr std::size_t Dll_TituloImpuesto1 = 9239;
inline constexpr std::size_t Dll_Impuesto2 = 9495;
inline constexpr std::size_t Dll_PorcentImpuesto2 = 9496;
inline constexpr std::size_t Dll_FleteSCompras2 = 9497;
inline constexpr std::size_t Dll_FleteSVentas2 = 9498;
inline constexpr std::size_t Dll_TituloImpuesto2 = 9499;
inline constexpr std::size_t Dll_ContribuyenteEspecial = 9755;
inline constexpr std::size_t Dll_Precios1 = 9756;
inline constexpr std::size_t Dll_Precios2 = 10012;
inline constexpr std::size_t Dll_Precios3 = 10268;
inline constexpr std::size_t Dll_Precios4 = 10524;
inline constexpr std::size_t Dll_Precios5 = 10780;
inline constexpr std::size_t Dll_Precios6 = 11036;
inline constexpr std::size_t Dll_FechaSistema = 11292;
inline constexpr std::size_t Dll_InitPeriodo = 11548;
inline constexpr std::size_t Dll_FinPeriodo = 11804;
inline constexpr std::size_t Dll_ManageMonedas = 12060;
inline constexpr std::size_t Dll_ShowShadow = 12061;
inline constexpr std::size_t Dll_Show3D = 12062;
inline constexpr std::size_t Dll_SerialesXDeposito = 12063;
inline constexpr std::size_t Dll_FechaInglesActivada = 12064;
inline constexpr std::size_t Dll_ActualFormatoFecha = 12065;
inline constexpr std::size_t Dll_ActualCostoActivo = 12321;  // Byte, the last of DataComun

// --- TGlobalInventarioDllData after DataComun ---
inline constexpr std::size_t Dll_TitleCode = 12322;
inline constexpr std::size_t Dll_TitleDescripcion = 12578;
inline constexpr std::size_t Dll_TitleActivo = 12834;
inline constexpr std::size_t Dll_TitleClasifica = 13090;
inline constexpr std::size_t Dll_TitleProveedor = 13346;
inline constexpr std::size_t Dll_TitleMarca = 13602;
inline constexpr std::size_t Dll_TitleUnidad = 13858;
inline constexpr std::size_t Dll_TitleMoneda = 14114;
inline constexpr std::size_t Dll_TitleTarjeta = 14370;
inline constexpr std::size_t Dll_TitleVendedor = 14626;
inline constexpr std::size_t Dll_TitleCategoria = 14882;
inline constexpr std::size_t Dll_TitleDeposito = 15138;
inline constexpr std::size_t Dll_FiltroClasifica = 15394;
inline constexpr std::size_t Dll_FilterCategoria = 15650;
inline constexpr std::size_t Dll_FilterProveedor = 15906;
inline constexpr std::size_t Dll_FilterMarca = 16162;
inline constexpr std::size_t Dll_FilterCodeMarca = 16418;
inline constexpr std::size_t Dll_FilterMoneda = 16674;
inline constexpr std::size_t Dll_FilterUnidad = 16930;
inline constexpr std::size_t Dll_FilterCodeUnidad = 17186;
inline constexpr std::size_t Dll_FilterVendedor = 17442;
inline constexpr std::size_t Dll_FilterTarjetas = 17698;
inline constexpr std::size_t Dll_FilterCodeTarjetas = 17954;
inline constexpr std::size_t Dll_FilterDepositoCode = 18210;
inline constexpr std::size_t Dll_FilterDepositoName = 18466;
inline constexpr std::size_t Dll_FechaVencimiento = 18722;
inline constexpr std::size_t Dll_PreciosIncluidos = 18978;
inline constexpr std::size_t Dll_SinExistencia = 19234;
inline constexpr std::size_t Dll_IncludeLotes = 19235;
inline constexpr std::size_t Dll_IncludeTallas = 19236;
inline constexpr std::size_t Dll_IncludeCosto = 19237;
inline constexpr std::size_t Dll_IncludeExistencia = 19238;
inline constexpr std::size_t Dll_IncludeSeriales = 19239;
inline constexpr std::size_t Dll_IncludeVencimiento = 19240;
inline constexpr std::size_t Dll_IncludePartes = 19241;
inline constexpr std::size_t Dll_FilterCodeMoneda = 19242;  // Integer
inline constexpr std::size_t Dll_NameOferta = 19246;
inline constexpr std::size_t Dll_ConfigOferta = 19502;
inline constexpr std::size_t Dll_NameCriterio = 19758;
inline constexpr std::size_t Dll_Operaciones = 20014;
inline constexpr std::size_t Dll_StatusOperaciones = 20270;
inline constexpr std::size_t Dll_DocumentoOrigen = 20526;
inline constexpr std::size_t Dll_Documento = 20782;
inline constexpr std::size_t Dll_Clasificacion = 21038;
inline constexpr std::size_t Dll_TitleCliente = 21294;
inline constexpr std::size_t Dll_FilterCliente = 21550;
inline constexpr std::size_t Dll_CodeClasificacion = 21806;  // Integer
inline constexpr std::size_t Dll_TitleField1 = 21810;
inline constexpr std::size_t Dll_TitleField2 = 22066;
inline constexpr std::size_t Dll_TitleField3 = 22322;
inline constexpr std::size_t Dll_TitleField4 = 22578;
inline constexpr std::size_t Dll_TitleField5 = 22834;
inline constexpr std::size_t Dll_TitleField6 = 23090;
inline constexpr std::size_t Dll_Puesto = 23346;
inline constexpr std::size_t Dll_Field0 = 23602;
inline constexpr std::size_t Dll_Field1 = 23858;
inline constexpr std::size_t Dll_Field2 = 24114;
inline constexpr std::size_t Dll_Field3 = 24370;
inline constexpr std::size_t Dll_Field4 = 24626;
inline constexpr std::size_t Dll_Field5 = 24882;
inline constexpr std::size_t Dll_Field6 = 25138;
inline constexpr std::size_t Dll_Field7 = 25394;

static_assert(Dll_ActualCostoActivo + 1 == kPublicSize);
static_assert(Dll_Field7 + kShortString == kSize);
static_assert(Dll_Precios6 + kShortString == Dll_FechaSistema);
static_assert(Dll_TitleField6 + kShortString == Dll_Puesto);
static_assert(Dll_Field6 + kShortString == Dll_Field7);

}  // namespace dll_block

// The captions the module bridge passes as report titles: those of the
// master-file items of the main menu.
struct TModuleBlockTitles {
  std::string Clientes;      // "C&lientes" of "&Mantenimiento" → Dll_TitleCode
  std::string Proveedores;   // "&Proveedores" → Dll_TitleDescripcion, Dll_TitleProveedor
  std::string Bancos;        // "&Bancos" → Dll_TitleMarca
  std::string Conceptos;     // "C&onceptos" → Dll_TitleTarjeta
  std::string Beneficiarios; // "B&eneficiarios" → Dll_TitleVendedor
};

// Number of report menus whose tags travel in the custom-report digit string.
inline constexpr std::size_t kReportMenuCount = 10;

// Writes the fields the module bridge fills before calling a module library:
// paths, company identity, the active user, settings, taxes, the working date,
// the titles, `field0` into Dll_Field0 and `digits` into Dll_Field1 and
// Dll_Field2. Every other byte keeps what the library holds. Dll_ActiveUser is
// emptied and, when a user is logged in, set with Dll_ActiveUserName; with no
// user, Dll_ActiveUserName is left alone.
void FillModuleBlock(std::span<uint8_t> block, const TKelvoSettings& settings, const TModuleBlockTitles& titles,
                     std::string_view field0, std::string_view digits);

// The custom-report digit string: the decimal texts of the tags, joined.
std::string ReportTagDigits(std::span<const int32_t> tags);

// The ten report-menu tags a library left in Dll_Field1: its first ten
// characters when each is a digit; nothing when the text is shorter or holds
// anything else (the tags then stay as they were).
std::optional<std::array<int32_t, kReportMenuCount>> ReadReportTags(std::span<const uint8_t> block);

// Dll_ActiveUser and Dll_ActiveUserName as every caller writes them: the
// code is emptied and, when a user is logged in, set with the name; with no
// user the name is left alone.
void WriteActiveUser(std::span<uint8_t> block, const TKelvoSettings& settings);

// A short-string field of the block as UTF-8.
std::string ReadBlockText(std::span<const uint8_t> block, std::size_t offset);
