/*
 * Converts a print format's settings between RegConfigPrint and a fixed byte image, and builds the
 * ordered list of formats for a document kind. Loading turns the kind into a folder, walks its
 * settings files, decodes each one, drops those the caller did not ask for, and joins the rest to
 * their layout name and condition lines. Encoding and decoding share one table of offsets, so a
 * change to a field must touch the table, both functions and the record together.
 */
#include "core/print_formats.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/atomic_file.h"
#include "core/path_mapper.h"
#include "core/record_bytes.h"
#include "core/settings.h"
#include "core/text_codec.h"

namespace {

// Offsets of the stored settings record.
constexpr std::size_t kNameReport = 0;
// Each offset is the previous one plus the bytes of the field before it, with no padding. A text
// takes one byte more than its capacity: NameReport holds 255, so it fills 0 to 255 and NCopias
// starts at 256; its 4 bytes put the next field at 260.
constexpr std::size_t kNCopias = 256;
constexpr std::size_t kEstaActivo = 260;
constexpr std::size_t kUsePredeterminada = 261;
constexpr std::size_t kConfirmPrint = 262;
constexpr std::size_t kMakePausa = 263;
constexpr std::size_t kPrinterName = 264;
constexpr std::size_t kReimprimirDocumento = 520;
constexpr std::size_t kAlwaysMonedaNacional = 521;
constexpr std::size_t kSupportMultiplesCopias = 522;
constexpr std::size_t kOperarImpresoraInventario = 523;
constexpr std::size_t kNEtiquetasLinea = 524;
constexpr std::size_t kEsUnFormatoPrincipal = 528;
constexpr std::size_t kSalidaADisco = 529;
constexpr std::size_t kMascaraNumerica = 530;
constexpr std::size_t kIncluirDescripcion = 541;
constexpr std::size_t kModuleClientes = 542;
constexpr std::size_t kModuleAutorizados = 543;
constexpr std::size_t kNewRegistros = 544;
constexpr std::size_t kActivarPreliminar = 545;
constexpr std::size_t kOrdenImpresion = 546;
constexpr std::size_t kUtilizaPrinterFiscal = 550;
constexpr std::size_t kDecimalesMonto = 551;
constexpr std::size_t kDecimalesCantidad = 552;
constexpr std::size_t kVerificarImpresora = 553;
constexpr std::size_t kTipoCodigoBarra = 554;
constexpr std::size_t kActivarRide = 555;
constexpr std::size_t kDefaultRetencion = 556;
// The 263 reserved bytes from here end at 557 + 263 = 820, the full record size. A new field has
// to be carved out of them for existing files to keep the right length.
constexpr std::size_t kDummy = 557;

// A dot counts only when it comes after the last slash, so a dotted folder is not cut: "A.B\X"
// with ".SPR" becomes "A.B\X.SPR", and "A\X.PFG" becomes "A\X.SPR". The extension is appended as
// given and must bring its own dot.
std::string ChangeExtension(std::string_view name, std::string_view extension) {
  const std::size_t dot = name.rfind('.');
  const std::size_t slash = name.find_last_of("\\/");
  std::string base(name);
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) base.resize(dot);
  return base + std::string(extension);
}

// The lines of a condition file. A file that exists but cannot be read
// fails the load: printing without its conditions would print a format
// that may not apply to the document.
std::vector<std::string> ReadLines(std::string_view stored_path) {
  std::ifstream in(ResolvePath(stored_path), std::ios::binary);
  if (!in) throw EPrintFormatError("No se puede abrir las condiciones " + std::string(stored_path));
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(Win1252ToUtf8(line));
  }
  // getline stops in the same way at the end of the file and on a read error; bad() tells the two
  // apart.
  if (in.bad()) throw EPrintFormatError("No se puede leer las condiciones " + std::string(stored_path));
  return lines;
}

}  // namespace

// The image starts all zero. Every write names its offset, so the order of the statements does not
// matter, but each offset, width and text capacity must match the one DecodeConfigPrint uses.
std::array<uint8_t, kRegConfigPrintSize> EncodeConfigPrint(const RegConfigPrint& c) {
  std::array<uint8_t, kRegConfigPrintSize> bytes{};
  std::span<uint8_t> b(bytes);
  WriteShortText(b, kNameReport, 255, c.NameReport);
  nuxtor::WriteI32(b, kNCopias, c.NCopias);
  WriteBoolean(b, kEstaActivo, c.EstaActivo);
  WriteBoolean(b, kUsePredeterminada, c.UsePredeterminada);
  WriteBoolean(b, kConfirmPrint, c.ConfirmPrint);
  WriteBoolean(b, kMakePausa, c.MakePausa);
  WriteShortText(b, kPrinterName, 255, c.PrinterName);
  WriteBoolean(b, kReimprimirDocumento, c.ReimprimirDocumento);
  WriteBoolean(b, kAlwaysMonedaNacional, c.AlwaysMonedaNacional);
  WriteBoolean(b, kSupportMultiplesCopias, c.SupportMultiplesCopias);
  WriteBoolean(b, kOperarImpresoraInventario, c.OperarImpresoraInventario);
  nuxtor::WriteI32(b, kNEtiquetasLinea, c.NEtiquetasLinea);
  WriteBoolean(b, kEsUnFormatoPrincipal, c.EsUnFormatoPrincipal);
  WriteBoolean(b, kSalidaADisco, c.SalidaADisco);
  WriteShortText(b, kMascaraNumerica, 10, c.MascaraNumerica);
  WriteBoolean(b, kIncluirDescripcion, c.IncluirDescripcion);
  WriteBoolean(b, kModuleClientes, c.ModuleClientes);
  WriteBoolean(b, kModuleAutorizados, c.ModuleAutorizados);
  WriteBoolean(b, kNewRegistros, c.NewRegistros);
  WriteBoolean(b, kActivarPreliminar, c.ActivarPreliminar);
  nuxtor::WriteI32(b, kOrdenImpresion, c.OrdenImpresion);
  WriteBoolean(b, kUtilizaPrinterFiscal, c.UtilizaPrinterFiscal);
  nuxtor::WriteU8(b, kDecimalesMonto, c.DecimalesMonto);
  nuxtor::WriteU8(b, kDecimalesCantidad, c.DecimalesCantidad);
  WriteBoolean(b, kVerificarImpresora, c.VerificarImpresora);
  nuxtor::WriteU8(b, kTipoCodigoBarra, c.TipoCodigoBarra);
  WriteBoolean(b, kActivarRide, c.ActivarRide);
  WriteBoolean(b, kDefaultRetencion, c.DefaultRetencion);
  // The reserved bytes are carried as they are, so a record that is decoded and encoded again
  // keeps whatever they held.
  nuxtor::WriteBytes(b, kDummy, c.Dummy.data(), c.Dummy.size());
  return bytes;
}

RegConfigPrint DecodeConfigPrint(std::span<const uint8_t> b) {
  // This one test covers all the reads below, since the last field ends at byte 820. A longer
  // buffer is accepted and its tail is not looked at.
  if (b.size() < kRegConfigPrintSize) throw std::invalid_argument("Registro de formato de impresión incompleto");
  RegConfigPrint c;
  c.NameReport = ReadShortText(b, kNameReport, 255);
  c.NCopias = nuxtor::ReadI32(b, kNCopias);
  c.EstaActivo = ReadBoolean(b, kEstaActivo);
  c.UsePredeterminada = ReadBoolean(b, kUsePredeterminada);
  c.ConfirmPrint = ReadBoolean(b, kConfirmPrint);
  c.MakePausa = ReadBoolean(b, kMakePausa);
  c.PrinterName = ReadShortText(b, kPrinterName, 255);
  c.ReimprimirDocumento = ReadBoolean(b, kReimprimirDocumento);
  c.AlwaysMonedaNacional = ReadBoolean(b, kAlwaysMonedaNacional);
  c.SupportMultiplesCopias = ReadBoolean(b, kSupportMultiplesCopias);
  c.OperarImpresoraInventario = ReadBoolean(b, kOperarImpresoraInventario);
  c.NEtiquetasLinea = nuxtor::ReadI32(b, kNEtiquetasLinea);
  c.EsUnFormatoPrincipal = ReadBoolean(b, kEsUnFormatoPrincipal);
  c.SalidaADisco = ReadBoolean(b, kSalidaADisco);
  c.MascaraNumerica = ReadShortText(b, kMascaraNumerica, 10);
  c.IncluirDescripcion = ReadBoolean(b, kIncluirDescripcion);
  c.ModuleClientes = ReadBoolean(b, kModuleClientes);
  c.ModuleAutorizados = ReadBoolean(b, kModuleAutorizados);
  c.NewRegistros = ReadBoolean(b, kNewRegistros);
  c.ActivarPreliminar = ReadBoolean(b, kActivarPreliminar);
  c.OrdenImpresion = nuxtor::ReadI32(b, kOrdenImpresion);
  c.UtilizaPrinterFiscal = ReadBoolean(b, kUtilizaPrinterFiscal);
  c.DecimalesMonto = nuxtor::ReadU8(b, kDecimalesMonto);
  c.DecimalesCantidad = nuxtor::ReadU8(b, kDecimalesCantidad);
  c.VerificarImpresora = ReadBoolean(b, kVerificarImpresora);
  c.TipoCodigoBarra = nuxtor::ReadU8(b, kTipoCodigoBarra);
  c.ActivarRide = ReadBoolean(b, kActivarRide);
  c.DefaultRetencion = ReadBoolean(b, kDefaultRetencion);
  nuxtor::ReadBytes(b, kDummy, c.Dummy.data(), c.Dummy.size());
  return c;
}

RegConfigPrint ReadConfigPrint(std::string_view stored_path) {
  const std::string path = ResolvePath(stored_path);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EPrintFormatError("No se puede abrir el formato " + std::string(stored_path));
  std::vector<uint8_t> bytes(kRegConfigPrintSize);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A short file puts the stream in a failed state, but gcount() still gives the bytes obtained,
  // which the message reports. A file longer than 820 bytes passes, with only its first 820 used.
  const auto got = static_cast<std::size_t>(in.gcount());
  if (got < kRegConfigPrintSize) {
    throw EPrintFormatError("El formato " + std::string(stored_path) + " está incompleto: " + std::to_string(got) +
                            " de " + std::to_string(kRegConfigPrintSize) + " bytes");
  }
  return DecodeConfigPrint(bytes);
}

void WriteConfigPrint(std::string_view stored_path, const RegConfigPrint& config) {
  const auto bytes = EncodeConfigPrint(config);
  const std::string error = WriteFileReplacing(ResolvePath(stored_path), bytes);
  if (!error.empty()) throw EPrintFormatError("No se puede escribir el formato " + std::string(stored_path) + ": " + error);
}

// The sub-kind matters only for kinds 18, 19, 20, 24, 28 and 30; the others ignore it. An empty
// result also stands for the layout root in LoadTransaccionesForPrint, so an unknown kind makes it
// list that root instead of failing.
std::string PrintFormatFolder(int kind, uint8_t sub_kind) {
  auto folder = [](std::string_view a, std::string_view b = {}) { return std::string(a) + std::string(b); };
  switch (kind) {
    case 1: return folder(DIRTRASLADOS);
    case 2: return folder(DIRCARGOS);
    case 3: return folder(DIRDESCARGOS);
    case 4: return folder(DIRAJUSTESINV);
    case 5: return folder(DIRORDENCOMPRA);
    case 6: return folder(DIRCOMPRAS);
    case 7: return folder(DIRDEVCOMPRAS);
    case 8: return folder(DIRNOTAPROVEEDOR);
    case 9: return folder(DIRPRESUPUESTO);
    case 10: return folder(DIRPEDIDOS);
    case 11: return folder(DIRFACTURAS);
    case 12: return folder(DIRDEVOLUCIONVTA);
    case 13: return folder(DIRNOTASENTREGA);
    case 14: return folder(DIRAPARTADOS);
    case 15: return folder(DIRFACTURASLOTE);
    case 16: return folder(DIRSERIALIZACION);
    case 17: return folder(DIRAJUSTESMAX);
    case 21: return folder(DIRETIQUETASINVENTARIO);
    case 22: return folder(DIRETIQUETASCLIENTES);
    case 23: return folder(DIRORDENSERVICIO);
    case 25: return folder(DIRLIBROCOMPRAS);
    case 26: return folder(DIRLIBROVENTAS);
    case 27: return folder(DIRGUIADESPACHO);
    case 34: return folder(DIRENTREGAMERCANCIA);
    case 18: {
      static constexpr std::string_view kSub[] = {DIRBANCOSCHEQUES, DIRBANCOSNOTASDEBITO, DIRBANCOSDEPOSITOS,
                                                  DIRBANCOSNOTASCREDITO, DIRBANCOSORDENESPAGO};
      return sub_kind < std::size(kSub) ? folder(DIRBANCOS, kSub[sub_kind]) : "";
    }
    case 19:
    case 20: {
      static constexpr std::string_view kShared[] = {DIRCXCFACTURAS,     DIRCXCPAGOS, DIRCXCNOTASDEBITO,
                                                     DIRCXCNOTASCREDITO, DIRCXCADELANTOS, DIRCXCGIROS,
                                                     DIRCXCRETENCIONES};
      const std::string_view root = kind == 19 ? DIRCUENTASXCOBRAR : DIRCUENTASXPAGAR;
      // Sub-kinds 0 to 6 use the same subfolder names under either root. From 7 on the two kinds
      // differ: 7 is DIRCXCAPARTADOS under kind 19 and DIRCXCRETENCIONESIVA under kind 20, and 8
      // exists for kind 20 alone.
      if (sub_kind < std::size(kShared)) return folder(root, kShared[sub_kind]);
      if (kind == 19 && sub_kind == 7) return folder(root, DIRCXCAPARTADOS);
      if (kind == 20 && sub_kind == 7) return folder(root, DIRCXCRETENCIONESIVA);
      if (kind == 20 && sub_kind == 8) return folder(root, DIRCXCCERTIFICADOIVA);
      return "";
    }
    case 24:
      if (sub_kind == 0) return folder(DIRPUNTODEVENTA, DIRVALES);
      if (sub_kind == 1) return folder(DIRPUNTODEVENTA, DIRCREDICARD);
      return "";
    case 28:
      if (sub_kind == 1 || sub_kind == 2) return folder(DIRENSAMBLE, DIRENSAMBLEORDEN);
      if (sub_kind == 3) return folder(DIRENSAMBLE, DIRENSAMBLECIERRE);
      if (sub_kind == 4) return folder(DIRENSAMBLE, DIRENSAMBLEANULADAS);
      return "";
    case 30: return sub_kind == 0 ? folder(DIRREQUISICION, DIRREQUISICIONEMITE) : "";
    case 31: return folder(DIRREQUISICION, DIRREQUISICIONSOLICITA);
    default: return "";
  }
}

bool IsFormulaListName(std::string_view name) {
  std::string upper;
  for (char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper.starts_with("VIMP_") && upper.ends_with("F.PFG");
}

void LoadTransaccionesForPrint(bool include_inactive, int kind, uint8_t sub_kind, TListaFormatos& list,
                               bool filter) {
  const TKelvoSettings& settings = Settings();
  const std::string folder = PrintFormatFolder(kind, sub_kind);
  const std::string directory = settings.DATABASEPATH + settings.REPORTCONFIGPATH + folder;
  // Entries are gathered apart so a failing file leaves the list untouched.
  TListaFormatos loaded;
  // Counts accepted formats only, so files skipped by the tests below leave no gap in the
  // numbering.
  int32_t position = 0;
  for (const std::string& name : FindFiles(directory, "*" + settings.PRINTCFG)) {
    // The layout root also holds the formula lists ("VIMP_<family>F.PFG"),
    // text files that share the settings' extension.
    if (folder.empty() && IsFormulaListName(name)) continue;
    const std::string stored = directory + name;
    // Formats copied from read-only media must stay usable by the editor.
    const std::string native = ResolvePath(stored);
    struct stat info;
    // The write bit is added only to a file whose owner lacks it. When stat fails nothing is
    // changed here, and ReadConfigPrint decides whether the file can be used.
    if (::stat(native.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) == 0) {
      ::chmod(native.c_str(), info.st_mode | S_IWUSR);
    }
    // Reading comes before the tests on the content, so a settings file that is too short stops
    // the whole load even if its format would have been skipped.
    RegConfigPrint config = ReadConfigPrint(stored);
    if (!(config.EstaActivo || include_inactive) || config.NCopias <= 0) continue;
    if (filter && !config.ModuleClientes && !config.ModuleAutorizados) continue;
    auto entry = std::make_unique<RegLoadFormatos>();
    entry->FileName = ChangeExtension(folder + name, settings.EXTPRINT);
    // FileName already includes the folder, so swapping its extension gives the condition file
    // beside the layout.
    const std::string conditions = settings.DATABASEPATH + settings.REPORTCONFIGPATH +
                                   ChangeExtension(entry->FileName, settings.EXTCONTAB);
    // A missing condition file leaves Condicionales without a value, while an empty one gives it a
    // list of no lines.
    if (FileExists(conditions)) entry->Condicionales = ReadLines(conditions);
    ++position;
    // Accepted formats with orders 0, 5 and 0 become 1, 5 and 3, so the third is listed before the
    // second. The change is made in memory; the settings file keeps its 0.
    if (config.OrdenImpresion == 0) config.OrdenImpresion = position;
    entry->DataFile = config;
    loaded.push_back(std::move(entry));
  }
  for (auto& entry : loaded) list.push_back(std::move(entry));
  if (list.size() > 1) {
    // The sort also covers entries the list held before the call. It is stable, so on equal orders
    // the earlier entries stay ahead and new ones keep the order in which they were found.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
      return a->DataFile.OrdenImpresion < b->DataFile.OrdenImpresion;
    });
  }
}

void CleanListaImpresion(std::unique_ptr<TListaFormatos>& list, bool delete_list) {
  if (!list) return;
  // Both branches free the entries through their unique_ptr, so pointers taken from the list are
  // no longer valid after either one.
  if (delete_list) {
    list.reset();
  } else {
    list->clear();
  }
}
