// Stored print formats. Every print format of a document kind is a layout
// file ".SPR" in the kind's folder under REPORTCONFIGPATH, beside a settings
// file of the same base name ".PFG" (exactly one 820-byte RegConfigPrint,
// little-endian, packed) and optionally a condition file ".CON". This unit
// reads and writes the settings file and lists the active formats of a kind
// in print order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/document_kinds.h"
#include "core/short_string.h"

inline constexpr std::size_t kRegConfigPrintSize = 820;

struct RegConfigPrint {
  ShortString<255> NameReport;
  int32_t NCopias = 0;  // a format with 0 copies is never listed
  bool EstaActivo = false;
  bool UsePredeterminada = false;
  bool ConfirmPrint = false;
  bool MakePausa = false;
  ShortString<255> PrinterName;
  bool ReimprimirDocumento = false;
  bool AlwaysMonedaNacional = false;
  bool SupportMultiplesCopias = false;
  bool OperarImpresoraInventario = false;
  int32_t NEtiquetasLinea = 0;
  bool EsUnFormatoPrincipal = false;
  bool SalidaADisco = false;
  ShortString<10> MascaraNumerica;
  bool IncluirDescripcion = false;
  bool ModuleClientes = false;
  bool ModuleAutorizados = false;
  bool NewRegistros = false;
  bool ActivarPreliminar = false;
  int32_t OrdenImpresion = 0;  // 0 = by position in the folder
  bool UtilizaPrinterFiscal = false;
  uint8_t DecimalesMonto = 0;
  uint8_t DecimalesCantidad = 0;
  bool VerificarImpresora = false;
  uint8_t TipoCodigoBarra = 0;
  bool ActivarRide = false;
  bool DefaultRetencion = false;
  std::array<uint8_t, 263> Dummy{};  // reserved; new files carry zeros

  bool operator==(const RegConfigPrint&) const = default;
};

// A settings file that cannot be read as a RegConfigPrint, or a condition
// file that exists but cannot be read.
class EPrintFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The stored image. Decode REQUIRES bytes.size() >= 820 (raises
// std::invalid_argument otherwise).
std::array<uint8_t, kRegConfigPrintSize> EncodeConfigPrint(const RegConfigPrint& config);
RegConfigPrint DecodeConfigPrint(std::span<const uint8_t> bytes);

// Reads the settings file at the stored path. Raises EPrintFormatError naming
// the file when it cannot be opened or holds fewer than 820 bytes.
RegConfigPrint ReadConfigPrint(std::string_view stored_path);
// Writes the settings file whole (through a temporary file and a rename, so a
// failure leaves the previous file). Raises EPrintFormatError on failure.
void WriteConfigPrint(std::string_view stored_path, const RegConfigPrint& config);

// One loaded print format; owns its condition list.
struct RegLoadFormatos {
  // Format folder (relative to REPORTCONFIGPATH) + base name + ".SPR".
  std::string FileName;
  // The lines of the ".CON" file when it exists, else none.
  std::optional<std::vector<std::string>> Condicionales;
  // The settings read, with OrdenImpresion replaced by the running position
  // among the accepted formats when it was 0.
  RegConfigPrint DataFile;
};

using TListaFormatos = std::vector<std::unique_ptr<RegLoadFormatos>>;

// The folder of a kind's print formats relative to REPORTCONFIGPATH; empty
// for a kind or sub-kind that has none.
std::string PrintFormatFolder(int kind, uint8_t sub_kind);

// Whether a file name of the layout root is a formula list
// ("VIMP_<family>F.PFG", any case) rather than a format's settings.
bool IsFormulaListName(std::string_view name);

// Appends to `list` the print formats of `kind`/`sub_kind`: those active (or
// every one with `include_inactive`), with more than 0 copies, and with
// `filter` those offered in the customers or authorised-persons module;
// then orders the whole list by OrdenImpresion, lowest first. Settings files
// are visited in case-insensitive name order; a read-only one is made
// writable. A settings or condition file that cannot be read raises
// EPrintFormatError and leaves `list` as it was. Listing the layout root
// leaves the formula lists out.
void LoadTransaccionesForPrint(bool include_inactive, int kind, uint8_t sub_kind, TListaFormatos& list,
                               bool filter);

// Frees every entry of the list; with `delete_list` the list itself is freed
// and the variable becomes empty. An empty variable is left alone.
void CleanListaImpresion(std::unique_ptr<TListaFormatos>& list, bool delete_list);
