// TCollectorImport: reads a data collector's text file, one counted item
// per line, by a layout the clerk describes once per use and keeps in a
// settings file ("ExportConfig" + n + ".CFG" in METRICSPATH), and turns it
// into import entries (product, quantity, lot or colour, size, cost) with
// the serials read for each. Display-free; TqzLoadDataForm is its window.
//
// Both files come from outside and are bad input until checked:
//  1. A file is refused whole (ECollectorFileError, "El archivo <path> no es
//     válido (línea n).") when a line holds a NUL or a control character
//     other than tab, or is longer than 1,024 characters; a settings file
//     also with fewer than 13 lines, or a non-number (or a number outside
//     its list) where a number goes. A refused file gives no entry.
//  2. Both files are Windows-1252; CR LF ends a line, LF alone too. The
//     entries' texts are UTF-8.
//  3. Entries merge by key without regard to case; at most 32,000 distinct
//     entries (LimitReached, the entries so far are kept).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/money.h"

class ECollectorFileError : public std::runtime_error {
 public:
  ECollectorFileError(const std::string& path, int line);
  const std::string& Path() const { return path_; }
  int Line() const { return line_; }

 private:
  std::string path_;
  int line_;
};

// "El archivo " + path + " no es válido (línea " + n + ")."
std::string ArchivoNoValidoText(const std::string& path, int line);

// The 13 lines of a settings file; the choices are positions in their
// lists, counted from 0.
struct TCollectorSettings {
  std::string Carpeta;         // 1: folder, upper case, ends with a separator
  std::string Archivo;         // 2: source file name, upper case
  int LongSeparador = 1;       // 3: 0 none, 1 one character after each field
  std::string Separador = ";"; // 4: empty, one character, or "#d" (character d)
  int TipoClave = 0;           // 5: 0 "Código", 1 "Referencia", 2 "Código Unico Asociado"
  int SeparadorDecimal = 1;    // 6: 0 "<Ninguno>", 1 ".", 2 ","
  int Decimales = 0;           // 7: implied decimals, 0 to 3
  int CampoCodigo = 0;         // 8: 0 variable, 1..30 fixed length
  int CampoCantidad = 1;       // 9: 0 not included (1), 1 variable, k fixed length k - 1
  int CampoLote = 0;           // 10: 0 not included, 1 variable, k fixed length k - 1
  int CampoTalla = 0;          // 11
  int CampoSerial = 0;         // 12
  int CampoCosto = 0;          // 13

  bool operator==(const TCollectorSettings&) const = default;
};

// "ExportConfig" + n + EXTCONFIG, as stored (under METRICSPATH).
std::string CollectorSettingsName(int number);
// The file's bytes: Windows-1252, every line ended by CR LF.
std::string CollectorSettingsText(const TCollectorSettings& settings);
// Reads a settings file's bytes; `path` names it in the message (rule 1).
TCollectorSettings ParseCollectorSettings(std::string_view bytes, const std::string& path);

// Reads and writes the settings file of `number` through the path mapper.
// Load answers nothing when the file does not exist and raises
// ECollectorFileError when it is damaged; Save raises on a write failure.
std::optional<TCollectorSettings> LoadCollectorSettings(int number);
void SaveCollectorSettings(int number, const TCollectorSettings& settings);

// The lot or colour and the size as a description's prefix: "lot/size "
// when both are given, else "lot size" joined, trimmed, then one blank;
// empty when blank.
std::string PrepareString(const std::string& lot, const std::string& size);

// One import entry.
struct TNodoImportacion {
  std::string Codigo;     // the product's code when found, else as read
  std::string RealCode;   // the product's code, empty when not found
  std::string Name;       // empty when the product does not exist
  Currency Ctd;           // summed over the merged lines
  bool UsaSeriales = false;
  bool ManejaExistencia = false;  // FI_CLASIFICACION 0 or 3
  Currency CostoPromedio;
  std::string LoteColor;
  std::string Talla;
  std::string Serial;     // read on the entry's first line
  // The list text, Codigo + Trim(LoteColor + Talla).
  std::string ListText() const;
};

// One serial read: as read, and its entry's index.
struct TNodoAjusteSerial {
  std::string NSerial;
  int NLinea = 0;
};

// What a product look-up found.
struct TCollectorProduct {
  std::string Codigo;
  std::string Descripcion;
  int32_t Clasificacion = 0;
  bool Seriales = false;
  Currency CostoPromedio;  // CostoPromedioBs of its cost record, 0 without one
};

// The company tables the reading looks at.
class ICollectorCatalog {
 public:
  virtual ~ICollectorCatalog() = default;
  // By code, or by reference (FI_KEYREFERENCIA).
  virtual std::optional<TCollectorProduct> FindProduct(const std::string& key, bool by_reference) = 0;
  // An associated code (SCodeBar): its product and its lot/size.
  virtual bool FindAssociated(const std::string& code, std::string& product, std::string& lot) = 0;
};

class TCollectorImport {
 public:
  static constexpr int kMaxItems = 32000;
  static constexpr std::size_t kMaxLine = 1024;

  // `catalog` may be null (every product unknown); it outlives the import.
  TCollectorImport(TCollectorSettings settings, ICollectorCatalog* catalog);

  bool CostoInclude = false;  // the layout's cost field is offered

  // Reads a whole file's bytes (rule 1: a damaged file raises and leaves
  // no entry). Answers the entries held.
  int ReadBytes(std::string_view bytes, const std::string& path);
  // Reads folder + name through the path mapper. False when it does not
  // exist ("No existe el archivo origen para la importación.").
  bool ReadFile();
  // One line's bytes (no line end), already checked.
  void ReadLine(std::string_view line);

  const std::vector<TNodoImportacion>& Entries() const { return entries_; }
  std::vector<TNodoImportacion>& Entries() { return entries_; }
  const std::vector<TNodoAjusteSerial>& Seriales() const { return serials_; }
  // The 32,001st distinct entry stopped the reading.
  bool LimitReached() const { return limit_reached_; }
  const TCollectorSettings& Settings() const { return settings_; }
  // The source file as stored (folder + name).
  std::string SourcePath() const { return settings_.Carpeta + settings_.Archivo; }
  void Clear();

 private:
  // Whole-text field helpers on the current line (bytes, positions from 0).
  std::string VariableField(std::string_view line);
  std::string FixedField(std::string_view line, int length);
  std::string ReadField(std::string_view line, int kind, const std::string& fallback, bool trim_variable);
  Currency ToNumber(const std::string& text) const;
  std::optional<TCollectorProduct> Product(const std::string& key, bool by_reference);

  TCollectorSettings settings_;
  ICollectorCatalog* catalog_;
  char separator_ = 0;
  bool has_separator_ = false;
  std::size_t position_ = 0;
  bool limit_reached_ = false;
  std::vector<TNodoImportacion> entries_;
  std::vector<TNodoAjusteSerial> serials_;
  std::unordered_map<std::string, int> by_key_;  // upper-cased list text -> entry
  std::unordered_map<std::string, std::optional<TCollectorProduct>> references_;
};

// Moves folder + name aside to the same name with EXTBACKUP (".BAK"),
// replacing an earlier one. False when it could not.
bool RenameFileImportacion(const TCollectorSettings& settings);

// "El Archivo supera la cantidad máxima de items permitidos : 32000"
std::string LimiteItemsText();
