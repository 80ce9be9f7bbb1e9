// The program-wide settings: the company's folder tree and file names, the
// database-server names and engine lock settings, the company's identity, the
// active user, the working date and period, currencies, taxes, decimals,
// display switches and titles, and this computer's station name and serial
// devices. One object holds them all; every member starts at the program's
// default, start-up, company loading and login overwrite many of them, and
// tests put them back with ResetSettings.
//
// Paths are relative texts ending in "\" as they are stored; a full path is
// DATABASEPATH + path, and the path mapper turns it into a file-system path.
// Texts are UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "core/money.h"

struct TKelvoSettings {
  // --- Folders of the company ---
  std::string PREFIJOEMPRESA = "Empre";
  std::string EXECPATH;
  std::string PREFIJOINV;  // suffix of the inventory tables' names
  std::string DATABASEPATH;
  std::string DATAPATHB = "Empre001\\Data\\";
  std::string DATAPATH = "Empre001\\Data\\";
  std::string ANULARPATH = "Anulaciones\\";
  std::string HELPPATH = "QZHELP\\";
  std::string HISTORICOPATH = "Empre001\\Historia\\";
  std::string PREFIXHISTORICO;  // not empty while a closed period is viewed
  std::string HISTORIADATAPATH = "Empre001\\Data\\";
  std::string SYSTEMPATH = "Empre001\\UsersConfig\\";
  std::string CONFIGPATH = "Empre001\\FileConfig\\";
  std::string LOCALPATH;
  std::string TMPPATH = "Empre001\\Tmp\\";
  std::string REPORTPATH = "Empre001\\Reports\\";
  std::string REPORTCONFIGORG = "EMPRE001\\ConfigR\\";
  std::string REPORTCONFIGPATH = "EMPRE001\\ConfigR\\";
  std::string ICONOSPATH = "EMPRE001\\Iconos\\";
  std::string METRICSPATH = "Metrics\\";
  std::string FOTOSPATH = "IMAGENES\\";
  std::string PATHMANAGER;
  std::string CAJACHICAPATH = "CAJACHICA\\";
  std::string SUCURSALCONFIGPATH = "REGISTRO\\";
  // Designed defaults of the paths above, kept for resets.
  std::string FIXDATAPATH = "Empre001\\Data\\";
  std::string FIXHISTORICOPATH = "Empre001\\Historia\\";
  std::string FIXSYSTEMPATH = "Empre001\\UsersConfig\\";
  std::string FIXCONFIGPATH = "Empre001\\FileConfig\\";
  std::string FIXTMPPATH = "Empre001\\Tmp\\";
  std::string FIXREPORTPATH = "EMPRE001\\Reports\\";
  std::string FIXREPORTCONFIGPATH = "EMPRE001\\ConfigR\\";
  std::string FIXCONTABPATH;
  std::string FIXCONTABEMPRESAPATH;
  std::string FIXMANAGERPATH;
  std::string SUCURSALPATH = "Sucursales\\";
  std::string PREFIXSUCURSAL = "OFICINA";
  std::string SUCURSALLOCALPATH = "DATALOCAL\\";
  std::string PATHFISCAL = "FISCAL\\";
  std::string PREFIXFISCAL = "CFGFISCAL";
  std::string CONTABILIDADPATH;
  std::string CONTABILIDADEMPRESAPATH;
  std::string CONTABEMPRESAACTIVA;
  std::string CONTABFORMATO;  // account mask, e.g. "99.999"
  std::string CONSOLIDARPATH = "CONSOLIDAR\\";
  std::string LOCALPATHTMP = "TMP\\";

  // --- Extensions ---
  std::string EXTDATOS = ".DAT";
  std::string EXTINDEX = ".IDX";
  std::string EXTCONFIG = ".CFG";
  std::string EXTBLOB = ".BLB";
  std::string EXTSYSTEM = ".SYS";
  std::string EXTBACKUP = ".BAK";
  std::string EXTHELP = ".HLP";
  std::string EXTTEXT = ".TXT";
  std::string EXTPRINT = ".SPR";
  std::string PRINTCFG = ".PFG";
  std::string EXTREPORT = ".RPR";
  std::string EXTCONTAB = ".CON";
  std::string EXTCONFGEN = ".MFR";
  std::string EXTSAVEREPORT = ".MTF";
  std::string ORIGINALEXT = ".ORG";
  std::string SQLEXTENSION = ".SQL";
  std::string ZIPEXTENSION = ".ZIP";
  std::string ASCIIEXTENSION = ".TXT";

  // --- Database server and engine ---
  bool DB_TIPOSERVIDOR = false;
  std::string DATABASEDATOS = "qzDataBase";
  std::string DATABASECONFIG = "qzFileConfig";
  std::string DATABASEHISTORIA = "qzHistoria";
  std::string DATABASEANULAR = "qzAnulaciones";
  std::string DATABASECONTABILIDAD = "qzContabilidad";
  std::string DATABASEHISTOSERIAL = "qzHistSerial";
  std::string DATABASEHISTOCAJA = "qzHistCaja";
  std::string ACTUALDATABASE = "qzDataBase";
  std::string PassWordDataBase;
  std::string ENCRIPTPASSWORD = "KWQT58470392";
  bool _USESEMAFORO = true;
  bool _USEESTADISTICAS = true;
  bool _FORCEBUFFERFLUSH = false;
  int32_t _MAXRETRYCOUNT = 15;
  int32_t _MAXWAITTIME = 100;  // milliseconds
  bool _MASTERTIMEACTIVE = true;
  int32_t _MASTERTIMEDELAY = 300000;  // milliseconds
  int32_t _MASTERTIMEREMAIN = 15;     // seconds
  bool _ENDAPPLICATION = false;
  bool _MONOUSUARIOS = false;
  uint8_t _FACTORSIZE = 128;
  int32_t _NOISAMCLOSE = 99999;
  uint8_t KLOTE = 15;
  uint8_t KSERIAL = 40;
  bool MultiEmpresas = false;

  // --- Program and company identity ---
  std::string ProgramName = "RODEDIZ";
  std::string ModuloName = "Módulo Administrativo";
  double ProgramHigVersion = 2.2;
  int32_t ProgramLowVersion = 0;
  std::string ProgramRevision;
  std::string Nombre_Empresa = "EMPRESA DEMOSTRACION, C.A.";
  std::string Nombre_EmpresaClone = "EMPRESA DEMOSTRACION, C.A.";
  std::string Siglas_Empresa = "DEMO";
  std::string Direccion01 = "Direccion";
  std::string Direccion02 = "Direccion";
  std::string Direccion03 = "Direccion";
  std::string Telefonos = "Telefonos";
  std::string NumeroFax = "Fax No. ";
  std::string Representante = "Representante";
  std::string RIF = "J-8465454564-7";
  std::string NIT = "0-8465454564-7";
  std::string E_MailEmpresa = "empresa@demostracion.com";
  std::string WebSiteEmpresa = "www.demostracion.com";
  std::array<std::string, 21> Detalles{};  // the company's address memo, one line each
  std::string IdentFiscal1 = "N.I.T.";
  std::string IdentFiscal2 = "R.I.F.";

  // --- Active user and working date ---
  std::string ActiveUser;
  std::string ActiveUserName;
  std::string ActiveUserGroup;
  std::string ActiveInfoString;
  std::string ActiveSerieVentas;
  std::string ActiveTrasladoDoc = "NO_TRANSFERENCIAS";
  std::string ActiveCodeCaja;
  bool InTraining = false;
  bool LockinPrinter = false;
  bool ActiveFilterHelp = false;
  bool ActiveCodigoUnico = false;
  bool ShowSystemModule = false;
  bool EditandoCombo = false;
  std::string FechaSistema;      // "dd/mm/yyyy"
  std::string FechaInitPeriodo;  // "dd/mm/yyyy"
  std::string FechaFinPeriodo;   // "dd/mm/yyyy"
  std::string NamePeriodo;
  std::string DatePersonaliza;
  std::array<std::string, 36> PeriodosDescription{};

  // --- Currencies and conversion ---
  std::string CodigoMonedaLocal;
  double FactorMonedaLocal = 1;
  std::string SimboloMonedaLocal = "Bs";
  std::string MonedaLocal = "Bolívares.";
  double FactorAplicar = 0;
  std::string NameFactorAplicar;
  std::string SimboloMonAplicar;
  bool ManageMonedas = false;
  bool AllowModifFactor = false;
  double FactorReconversion = 0;  // 0 = no redenomination
  std::string NameOldMoneda = "Bs.F";
  int32_t DiasReconversion = 90;
  bool SimulandoBsF = false;

  // --- Taxes ---
  bool Impuesto1 = true;
  std::string TituloImpuesto1 = "I.V.A.";
  Currency MtoIva1 = Currency::FromInteger(9);
  bool PorcentImpuesto1 = true;
  bool FleteSVentas1 = true;
  bool FleteScompras1 = true;
  bool Impuesto2 = false;
  std::string TituloImpuesto2 = "I.V.A.";
  Currency MtoIva2;
  bool PorcentImpuesto2 = true;
  bool FleteSCompras2 = false;
  bool FleteSVentas2 = false;
  int32_t ModoAjusteIVAVTA = 0;
  int32_t ModoAjusteIVACompra = 0;
  bool FacturaElectronica = false;
  bool ContribuyenteEsp = false;
  bool UnaSolaRetencion = false;
  std::string TipoPersonaJuridica;
  std::string NameExento = "Exento";
  std::string TitleReporteExento = "Exentas";

  // --- Decimals and calculation ---
  int32_t DecimalAllowMto = 2;
  int32_t DecimalAllowCtd = 2;
  int32_t UtilidadDecimal = 4;
  bool ManageCentimos = true;
  int32_t MasterRedondeoVta = 0;
  int32_t TipoCalculoUtilidad = 0;  // 0 margin on the price, 1 on the cost
  bool AlwaysPorcUtilidad = true;
  int32_t ActualCostoActivo = 0;
  int32_t LenDocument = 8;
  int32_t LenLotes = 3;
  int32_t MaxRecordBuffer = 25;
  int32_t MinDropCountItem = 12;
  Currency MontoFleteDefecto;

  // --- Behaviour switches ---
  bool AllowDetallePartes = true;
  bool AllowChargeAllTransaction = true;
  bool AllowImagenesExternas = false;
  bool ComisionesVentaAfterCancel = true;
  bool AllowSerialesXDeposito = false;
  bool AllowAutoDropSel = false;
  bool AllwBusquedaxAsterisco = false;
  bool AllowLoadAsociar = true;
  bool AllowAsociar = true;
  bool InProcesandoLotes = false;
  bool ForceModify = false;
  bool AllowModifyMonedaDefecto = false;
  bool AllowModifyDepartamento = false;
  bool ActiveEMail = true;
  bool AllowEnvioEmail = false;
  bool AllowMensajes = false;
  bool NoAllowEstad = true;
  bool ManageDetallado = false;
  bool ForcePreview = false;
  bool AllowPrinter = true;
  bool AllowSelectPrinter = true;
  bool EncabezadoStyle = true;
  bool EsCortesia = false;  // reports end each page with "Impreso el ... por ..."
  int32_t TipoSucursal = 0;  // 0 none, 1 head office, 2 branch office
  bool FechaInglesActivada = false;
  std::string ActualFormatoFecha = "dd/mm/yyyy";
  std::string StdEnabled = "000011110";

  // --- Display ---
  int32_t ColorPanel = 16777215;
  int32_t ColorFranjaC = 10987948;
  int32_t ColorTitleMaster = -16777214;
  int32_t ColorShape = -16777211;
  bool Show3D = false;
  bool ShowShadow = true;
  int32_t TagShape = 5000;
  int32_t PixelSeparator = 1;
  int32_t TopLabel = 15;
  int32_t MoveShadow = 3;
  std::string TituloEjeX = "Tallas";
  std::string TituloEjeY = "Colores";

  // --- Names and titles ---
  std::string FixPrefijoClientes = "CLIENTES";
  std::string FixPrefijoAutorizados = "AUTORIZADOS";
  std::string FixPrefijoInventario = "INVENTARIO";
  std::string NameAutorizados = "Autorizados";
  std::string NameMatrices = "Matrices";
  std::string NameGiros = "Giros";
  std::string NameComision = "Comisiones";
  std::string NameFleteVenta = "Flete";
  std::string NameFleteCompra = "Flete";
  std::string NameExistencia = "Existencia";
  std::string NameClasificacion = "Clasificación";
  std::string NameNDClientes = "Notas de Débito";
  std::string NameNDProveedores = "Notas de Débito";
  std::string NameNCClientes = "Notas de Crédito";
  std::string NameNCProveedores = "Notas de Crédito";
  std::string AbreNDClientes = "N/D";
  std::string AbreNDProveedores = "N/D";
  std::string AbreNCClientes = "N/C";
  std::string AbreNCProveedores = "N/C";
  std::string StdAno2000 = "Año 2000";
  std::string StdAno1999 = "Año 1999";
  std::string StdAno1998 = "Año 1998";
  std::array<std::string, 2> SiNo = {"No", "Si"};
  std::array<std::string, 7> DiaSemana = {"Domingo", "Lunes", "Martes", "Miercoles", "Jueves", "Viernes", "Sábado"};
  std::array<std::string, 12> MesesTitulos = {"Enero", "Febrero", "Marzo",     "Abril",   "Mayo",      "Junio",
                                              "Julio", "Agosto",  "Septiembre", "Octubre", "Noviembre", "Diciembre"};
  std::array<std::string, 6> PreciosInv = {"Precio 1 :", "Precio 2 :", "Precio 3 :",
                                           "Precio 4 :", "Precio 5 :", "Precio 6 :"};

  // --- Statistics column titles ---
  std::array<std::string, 13> TitCategoria = StatisticsInventoryTitles();
  std::array<std::string, 13> TitInventario = StatisticsInventoryTitles();
  std::array<std::string, 15> TitDepositos = {
      "Inventario Inicial $", "Compras Unidades #",  "Compras $",    "Ventas Unidades #",     "Ventas $",
      "Costo Ventas $",       "Descuentos $ ",       "Utilidad $",   "Total Comisiones $",    "Cargos Unidades #",
      "Cargos $",             "Descargo Unidades #", "Descargos $",  "Transferencias Und. #", "Transferecias $"};
  std::array<std::string, 18> TitClientes = {
      "No. Ventas",        "Ventas Contado $", "Ventas Crédito $",     "Total Ventas $",    "Impuestos $ ",
      "Descuentos Venta $", "Fletes $ ",       "Desc.Pronto Pago $",   "No. Devoluciones",  "Monto Devoluciones $",
      "Utilidad $",        "No. Pagos",        "Monto Pagos $",        "No. Notas débito",  "Monto Notas débito $",
      "No. Notas Crédito", "Monto Notas crédito $", "Retención Impuesto $"};
  std::array<std::string, 17> TitProveedores = {
      "No. Compras",       "Compras Contado $",     "Compras Crédito $",   "Total Compras $",
      "Impuestos $ ",      "Descuentos Compras $",  "Fletes $ ",           "Desc.Pronto Pago $",
      "No. Devoluciones",  "Monto Devoluciones $",  "No. Pagos",           "Monto Pagos $",
      "No. Notas débito",  "Monto Notas débito $",  "No. Notas Crédito",   "Monto Notas crédito $",
      "Retención Impuesto $"};
  std::array<std::string, 6> TitVendedores = {"No. Operaciones",       "Total Ventas $",        "Total Cobros $",
                                              "Comisiones Ventas $",   "Comisiones Cobranza $", "Total Comisiones $"};
  std::array<std::string, 6> TitZonas = {"Ventas Contado $",    "Ventas Crédito $", "Total Ventas $",
                                         "Descuentos Ventas $", "Costos $",         "Utilidad $"};
  std::array<std::string, 6> TitTarjetas = {"No. Operaciones", "Total Ventas $",    "Retención tarjeta $",
                                            "Impuestos $",     "Total retención $", "Ingreso $"};
  std::array<std::string, 10> TitBancos = {"Saldo Inicial ",      "Saldo Final",         "No. Cheques ?",
                                           "Monto Cheques",       "No. Depositos ?",     "Monto Depósitos",
                                           "No. Notas Débito ?",  "Monto Notas Débito",  "No. Notas crédito ?",
                                           "Monto Notas crédito"};
  std::array<std::string, 4> TitConceptos = {"No. Operaciones ", "Total Débitos $", "Total Créditos $ ", "Saldo Mes $"};
  std::array<std::string, 4> TitBeneficiarios = {"No. Operaciones ", "Total Débitos $", "Total Créditos $ ",
                                                 "Saldo Mes $"};
  std::array<std::string, 21> TitMonedas = {
      "Tasa de cambio",      "Compras Unidades ?", "Compras ",           "Ventas Unidades ?",  "Ventas ",
      "Costo Ventas",        "Descuentos",         "Utilidad ",          "Total Comisiones",   "Cargos Unidades ?",
      "Cargos ",             "Descargo Unidades ?", "Descargos ",        "Cheques Emitidos ?", "Monto Cheques ",
      "Notas Débito ?",      "Monto Notas débito ", "Depósitos Recibidos ?", "Monto Depósitos ", "Notas Crédito ?",
      "Monto Notas crédito "};

  // --- Master-file code generation (numbered automatically / zero-filled) ---
  bool AutoCodeCategoria = false, FillCodeCategoria = false;
  bool AutoCodeInventario = false, FillCodeInventario = false;
  bool AutoCodeZonas = false, FillCodeZonas = false;
  bool AutoCodeClientes = false, FillCodeClientes = false;
  bool AutoCodeVendedor = false, FillCodeVendedor = false;
  bool AutoCodeProveedor = false, FillCodeProveedor = false;
  bool AutoCodeConcepto = false, FillCodeConcepto = false;
  bool AutoCodeBeneficiario = false, FillCodeBeneficiario = false;
  std::array<int32_t, 11> ArrayMetrics{};

  // --- Text messages ---
  std::string SiteOutNumber = "321515";
  std::string StringHeader = "application/x-www-form-urlencoded";
  std::string FileIni = "qzSms.cfg";
  std::string UserPassword;
  std::string DireccionServicioSms;  // HTTP endpoint of the service (configured per installation)
  std::string HostRegistroSms;       // its registration host

  // --- Single-variable units ---
  std::string ModuleName;
  std::string MainClassName;
  std::string PreviewFileName;

  // --- This computer as a point-of-sale station ---
  // Computer name in the station file's name; empty: StationName()'s default.
  std::string NombreEstacion;
  // Device of each serial port number (1 = COM1) that is not the default
  // of ComDevicePath().
  std::map<int, std::string> ComDevicePaths;

  // Member by member: a reload is checked against a fresh login this way.
  bool operator==(const TKelvoSettings&) const = default;

  static std::array<std::string, 13> StatisticsInventoryTitles() {
    return {"Inventario Inicial $", "Compras Unidades #", "Compras $",          "Ventas Unidades #",
            "Ventas $",             "Costo Ventas $",     "Descuentos $ ",      "Utilidad $",
            "Total Comisiones $",   "Cargos Unidades #",  "Cargos $",           "Descargo Unidades #",
            "Descargos $"};
  }
};

// File names of the system (without extension).
inline constexpr std::string_view FC_CUENTASCONTABLES = "qzCCuentas";
inline constexpr std::string_view FC_TERCEROS = "qzCAuxiliares";
inline constexpr std::string_view FC_EMPRESAS = "DataSistema\\qzCEmpresas";
inline constexpr std::string_view FC_CENTROS = "qzCCostos";
inline constexpr std::string_view FC_FILECOMPDIARIO = "qzContabDiario";
inline constexpr std::string_view FC_FILECOMPDIARIOMODELO = "qzContabDiarioMov";
inline constexpr std::string_view FC_FILECOMPADMINISTRACION = "qzContabAdmin";
inline constexpr std::string_view FC_FILEDOCUMENTOS = "qzCDocumentos";
inline constexpr std::string_view FM_FILEUPDATE = "SUpdate";
inline constexpr std::string_view FILEDOCUMENTOSCONFIG = "qzDocumentos";
inline constexpr std::string_view FILERECIBOFISCAL = "qzReciboCaja";
inline constexpr std::string_view EMAILFILE = "EmailList";
inline constexpr std::string_view FELECTRONICA = "SFETablas";
inline constexpr std::string_view FSUC_CONFIG = "qzMatConfig";
inline constexpr std::string_view FSUC_MAINFILE = "qzSucursales";
inline constexpr std::string_view FSUC_EXISTFILE = "qzExistencias";

// Print-format folders under REPORTCONFIGPATH, one per document kind.
inline constexpr std::string_view DIRQRCODE = "CODEQR\\";
inline constexpr std::string_view DIRCARGOS = "CARGOS\\";
inline constexpr std::string_view DIRDESCARGOS = "DESCARGOS\\";
inline constexpr std::string_view DIRTRASLADOS = "TRANSFERENCIAS\\";
inline constexpr std::string_view DIRAJUSTESINV = "AJUSTESINV\\";
inline constexpr std::string_view DIRAJUSTESMAX = "AJUSTESMAX\\";
inline constexpr std::string_view DIRFACTURAS = "FACTURAS\\";
inline constexpr std::string_view DIRAPARTADOS = "APARTADOS\\";
inline constexpr std::string_view DIRFACTURASLOTE = "FACTURALOTE\\";
inline constexpr std::string_view DIRDEVOLUCIONVTA = "DEVOLUCION\\";
inline constexpr std::string_view DIRPRESUPUESTO = "PRESUPUESTO\\";
inline constexpr std::string_view DIRNOTASENTREGA = "NOTASCLIENTES\\";
inline constexpr std::string_view DIRPEDIDOS = "PEDIDOS\\";
inline constexpr std::string_view DIRGUIADESPACHO = "GUIADESPACHO\\";
inline constexpr std::string_view DIRCOMPRAS = "COMPRAS\\";
inline constexpr std::string_view DIRDEVCOMPRAS = "DEVCOMPRAS\\";
inline constexpr std::string_view DIRORDENCOMPRA = "ORDENCOMPRA\\";
inline constexpr std::string_view DIRORDENSERVICIO = "ORDENSERVICIO\\";
inline constexpr std::string_view DIRNOTAPROVEEDOR = "NOTAPROVEEDOR\\";
inline constexpr std::string_view DIRSERIALIZACION = "SERIALIZACION\\";
inline constexpr std::string_view DIRCUENTASXPAGAR = "CUENTASXPAGAR\\";
inline constexpr std::string_view DIRCXCFACTURAS = "FACTURAS\\";
inline constexpr std::string_view DIRCXCPAGOS = "PAGOS\\";
inline constexpr std::string_view DIRCXCNOTASDEBITO = "NOTASDEBITO\\";
inline constexpr std::string_view DIRCXCNOTASCREDITO = "NOTASCREDITO\\";
inline constexpr std::string_view DIRCXCADELANTOS = "ADELANTOS\\";
inline constexpr std::string_view DIRCXCGIROS = "GIROS\\";
inline constexpr std::string_view DIRCXCRETENCIONES = "RETENCIONES\\";
inline constexpr std::string_view DIRCXCRETENCIONESIVA = "RETENCIONESIVA\\";
inline constexpr std::string_view DIRCXCCERTIFICADOIVA = "CERTIFICADOIVA\\";
inline constexpr std::string_view DIRCXCAPARTADOS = "APARTADOS\\";
inline constexpr std::string_view DIRCUENTASXCOBRAR = "CUENTASXCOBRAR\\";
inline constexpr std::string_view DIRBANCOS = "BANCOS\\";
inline constexpr std::string_view DIRBANCOSCHEQUES = "CHEQUES\\";
inline constexpr std::string_view DIRBANCOSNOTASDEBITO = "NOTADEBITO\\";
inline constexpr std::string_view DIRBANCOSDEPOSITOS = "DEPOSITOS\\";
inline constexpr std::string_view DIRBANCOSNOTASCREDITO = "NOTACREDITO\\";
inline constexpr std::string_view DIRBANCOSORDENESPAGO = "ORDENESPAGO\\";
inline constexpr std::string_view DIRETIQUETASINVENTARIO = "ETIQUETASINV\\";
inline constexpr std::string_view DIRETIQUETASCLIENTES = "ETIQUETASCLIE\\";
inline constexpr std::string_view DIRPUNTODEVENTA = "PTOVENTA\\";
inline constexpr std::string_view DIRVALES = "VALES\\";
inline constexpr std::string_view DIRCREDICARD = "CREDICARD\\";
inline constexpr std::string_view DIRLIBROCOMPRAS = "LIBRODECOMPRAS\\";
inline constexpr std::string_view DIRLIBROVENTAS = "LIBRODEVENTAS\\";
inline constexpr std::string_view DIRENSAMBLE = "ENSAMBLE\\";
inline constexpr std::string_view DIRENSAMBLEORDEN = "ORDENES\\";
inline constexpr std::string_view DIRENSAMBLECIERRE = "ORDENESCIERRE\\";
inline constexpr std::string_view DIRENSAMBLEANULADAS = "ORDENANULADAS\\";
inline constexpr std::string_view DIRRMA = "RMA\\";
inline constexpr std::string_view DIRRMAPRESUPUESTO = "PRESUPUESTO\\";
inline constexpr std::string_view DIRRMARECEPCION = "RECEPCION\\";
inline constexpr std::string_view DIRRMASERVICIO = "SERVICIO\\";
inline constexpr std::string_view DIRREQUISICION = "REQUISICIONES\\";
inline constexpr std::string_view DIRREQUISICIONEMITE = "EMISION\\";
inline constexpr std::string_view DIRREQUISICIONSOLICITA = "SOLICITUD\\";
inline constexpr std::string_view DIRIMPORTACIONES = "IMPORTACION\\";
inline constexpr std::string_view DIRIMPCOMPRAS = "COMPRAS\\";
inline constexpr std::string_view DIRIMPCARGOS = "CARGOS\\";
inline constexpr std::string_view DIRENTREGAMERCANCIA = "ENTREGADEMERCANCIA\\";
inline constexpr std::string_view DIRHISTORIASERIALES = "SERIALES\\";
inline constexpr std::string_view DIRHISTORIACONCILIACION = "CONCILIACIONES\\";

// The program's settings (one per process). Inline: price lines read a
// setting or two per amount, and a call each cost more than the read.
inline TKelvoSettings& Settings() {
  static TKelvoSettings settings;
  return settings;
}
// Restores every setting to its default; FechaSistema stays empty until
// InitializeKelvoLibrary runs.
void ResetSettings();

// The adjustments made when the program loads, in order: short date format
// "dd" + DateSeparator + "MM" + DateSeparator + "yyyy", time formats
// "hh:mm AMPM" and "hh:mm:ss AMPM"; FechaSistema := today ("dd/mm/yyyy",
// from the environment's clock), the period dates and name emptied; and when
// the decimal separator equals the thousands separator, "." and ",".
void InitializeKelvoLibrary();

// The computer name that names this station's files: NombreEstacion when
// set, else the host name's first label, upper-cased and cut to 15
// characters (the names the point-of-sale program knows). Asked anew at each
// call.
std::string StationName();
// The device of serial port `com_number` (1 = COM1): its entry in
// ComDevicePaths, else "/dev/ttyS" + (com_number - 1).
std::string ComDevicePath(int com_number);

// DATABASEPATH + DATAPATH + table + PREFIJOINV (inventory tables only) +
// EXTDATOS: the stored form of a data table's file name.
std::string TablePath(std::string_view table_name, bool inventory_table);
