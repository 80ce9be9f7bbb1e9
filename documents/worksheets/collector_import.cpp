/*
 * Turns a data collector's Windows-1252 text into merged import entries, guided by a 13-line
 * layout that is also parsed, loaded and saved here. ReadFile fetches the bytes, ReadBytes checks
 * every line before reading the first, and ReadLine cuts a line into fields, looks the product up
 * and adds to an entry or opens a new one. The field helpers share position_, so fields must be
 * asked for in file order: code, quantity, lot, size, serial, cost. by_key_ and the serials refer
 * to entries by index, so entries must keep their places during reading.
 */
#include "documents/worksheets/collector_import.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/pascal_format.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/text_codec.h"

namespace {

std::string Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// Splits file bytes into lines (CR LF or LF), checking rule 1. The last
// line needs no end.
std::vector<std::string_view> CheckedLines(std::string_view bytes, const std::string& path) {
  // The lines are views into `bytes`, which must outlive them. "A\r\nB\n" gives two lines, not
  // three: after the last LF `start` equals the size and the loop ends.
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    const bool ended = end != std::string_view::npos;
    if (!ended) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    // Only a CR right before an LF is dropped; one left at the end of an unended last line fails
    // the control character check. The length is measured afterwards, so 1,024 characters plus CR
    // LF still pass.
    if (ended && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    const int number = static_cast<int>(lines.size()) + 1;
    if (line.size() > TCollectorImport::kMaxLine) throw ECollectorFileError(path, number);
    for (const char c : line) {
      const auto byte = static_cast<unsigned char>(c);
      if ((byte < 0x20 && byte != '\t') || byte == 0x7F) throw ECollectorFileError(path, number);
    }
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Takes the whole text as one number or refuses it. from_chars stops at the first character it
// cannot use, so "12x" leaves `stop` short of `end`; blank text and values outside low..high are
// refused too.
int Number(std::string_view text, int low, int high, const std::string& path, int line) {
  int value = 0;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  // Leading or trailing blanks are tolerated, as the old reader did.
  while (begin < end && *begin == ' ') ++begin;
  while (end > begin && end[-1] == ' ') --end;
  const auto [stop, error] = std::from_chars(begin, end, value);
  if (begin == end || error != std::errc() || stop != end || value < low || value > high) {
    throw ECollectorFileError(path, line);
  }
  return value;
}

bool Ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The common case of a collector's codes, plain ASCII, skips the code page.
std::string ToUtf8(std::string_view bytes) { return Ascii(bytes) ? std::string(bytes) : Win1252ToUtf8(bytes); }
std::string ToWin1252(const std::string& utf8) { return Ascii(utf8) ? utf8 : Utf8ToWin1252(utf8); }
// Expects Windows-1252 bytes, not UTF-8: bytes from 0x80 up are raised by the code page, one byte
// per letter.
std::string UpperKey(std::string bytes) {
  if (!Ascii(bytes)) return Win1252UpperCase(bytes);
  for (char& c : bytes) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return bytes;
}

std::string ReadBytesOf(const std::string& native) {
  std::ifstream in(native, std::ios::binary);
  if (!in) throw std::runtime_error("No se pudo leer el archivo " + native + ".");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

ECollectorFileError::ECollectorFileError(const std::string& path, int line)
    : std::runtime_error(ArchivoNoValidoText(path, line)), path_(path), line_(line) {}

std::string ArchivoNoValidoText(const std::string& path, int line) {
  return "El archivo " + path + " no es válido (línea " + std::to_string(line) + ").";
}

std::string LimiteItemsText() {
  return "El Archivo supera la cantidad máxima de items permitidos : " + std::to_string(TCollectorImport::kMaxItems);
}

std::string CollectorSettingsName(int number) {
  return "ExportConfig" + std::to_string(number) + Settings().EXTCONFIG;
}

std::string CollectorSettingsText(const TCollectorSettings& s) {
  std::string text;
  const auto line = [&](const std::string& utf8) { text += Utf8ToWin1252(utf8) + "\r\n"; };
  line(s.Carpeta);
  line(s.Archivo);
  line(std::to_string(s.LongSeparador));
  line(s.Separador);
  // The file carries no field names, so this order must stay the same as the line indexes in
  // ParseCollectorSettings.
  for (const int value : {s.TipoClave, s.SeparadorDecimal, s.Decimales, s.CampoCodigo, s.CampoCantidad, s.CampoLote,
                          s.CampoTalla, s.CampoSerial, s.CampoCosto}) {
    line(std::to_string(value));
  }
  return text;
}

TCollectorSettings ParseCollectorSettings(std::string_view bytes, const std::string& path) {
  const std::vector<std::string_view> lines = CheckedLines(bytes, path);
  if (lines.size() < 13) throw ECollectorFileError(path, static_cast<int>(lines.size()) + 1);
  TCollectorSettings s;
  s.Carpeta = Win1252ToUtf8(lines[0]);
  s.Archivo = Win1252ToUtf8(lines[1]);
  s.LongSeparador = Number(lines[2], 0, 1, path, 3);
  s.Separador = Win1252ToUtf8(lines[3]);
  s.TipoClave = Number(lines[4], 0, 2, path, 5);
  s.SeparadorDecimal = Number(lines[5], 0, 2, path, 6);
  s.Decimales = Number(lines[6], 0, 3, path, 7);
  s.CampoCodigo = Number(lines[7], 0, 30, path, 8);
  // The value is one more than the fixed length, so 21 allows a quantity of 20 characters and the
  // 31 of the next fields allows 30. The code above differs: its value is the length itself.
  s.CampoCantidad = Number(lines[8], 0, 21, path, 9);
  s.CampoLote = Number(lines[9], 0, 31, path, 10);
  s.CampoTalla = Number(lines[10], 0, 31, path, 11);
  s.CampoSerial = Number(lines[11], 0, 31, path, 12);
  s.CampoCosto = Number(lines[12], 0, 31, path, 13);
  return s;
}

std::optional<TCollectorSettings> LoadCollectorSettings(int number) {
  const std::string stored = Settings().METRICSPATH + CollectorSettingsName(number);
  if (!FileExists(stored)) return std::nullopt;
  return ParseCollectorSettings(ReadBytesOf(ResolvePath(stored)), stored);
}

void SaveCollectorSettings(int number, const TCollectorSettings& settings) {
  const std::string folder = ResolvePath(Settings().METRICSPATH);
  std::error_code ignored;
  // A failure here needs no handling of its own: without the folder the stream below cannot open,
  // and the test after the close raises.
  std::filesystem::create_directories(folder, ignored);
  const std::string native = ResolvePath(Settings().METRICSPATH + CollectorSettingsName(number));
  std::ofstream out(native, std::ios::binary | std::ios::trunc);
  out << CollectorSettingsText(settings);
  // Closing flushes what is still buffered, so a write that fails only at that point also shows in
  // the test that follows.
  out.close();
  if (!out) throw std::runtime_error("No se pudo escribir el archivo " + native + ".");
}

std::string PrepareString(const std::string& lot, const std::string& size) {
  // "R" and "M" give "R/M "; a blank lot with "M" gives "M ", with no slash.
  const std::string joined = !Trim(lot).empty() && !Trim(size).empty() ? lot + "/" + size : lot + size;
  const std::string trimmed = Trim(joined);
  return trimmed.empty() ? std::string() : trimmed + " ";
}

std::string TNodoImportacion::ListText() const { return Codigo + Trim(LoteColor + Talla); }

TCollectorImport::TCollectorImport(TCollectorSettings settings, ICollectorCatalog* catalog)
    : settings_(std::move(settings)), catalog_(catalog) {
  // The separator: one character is itself; "#d" is the character of code
  // d; anything else is none.
  const std::string separator = Utf8ToWin1252(settings_.Separador);
  if (separator.size() == 1) {
    separator_ = separator[0];
    has_separator_ = true;
  } else if (separator.size() >= 2 && separator[1] >= '0' && separator[1] <= '9') {
    // Turns the digit into its numeric value: "#9" gives code 9, the tab.
    separator_ = static_cast<char>(separator[1] - '0');
    has_separator_ = true;
  }
}

void TCollectorImport::Clear() {
  entries_.clear();
  serials_.clear();
  by_key_.clear();
  limit_reached_ = false;
}

int TCollectorImport::ReadBytes(std::string_view bytes, const std::string& path) {
  Clear();
  // The check runs over the whole file first, so a bad last line is refused before any entry or
  // catalog look-up is made.
  const std::vector<std::string_view> lines = CheckedLines(bytes, path);
  // Sized once from the line count: no rehash and no regrowth while reading.
  const std::size_t most = std::min(lines.size(), static_cast<std::size_t>(kMaxItems));
  by_key_.reserve(most);
  entries_.reserve(most);
  // Merged lines add a serial as well, so this list can grow to the number of lines and is not
  // bounded by kMaxItems.
  serials_.reserve(lines.size());
  int number = 0;
  for (const std::string_view line : lines) {
    ++number;
    // Once the limit is hit the rest of the file is not read, not even lines that would merge into
    // an entry already held.
    if (limit_reached_) break;
    try {
      ReadLine(line);
    } catch (const std::overflow_error&) {
      // A quantity or cost, or a code's summed quantity, past what an
      // amount holds: the file is refused at that line, nothing kept.
      Clear();
      throw ECollectorFileError(path, number);
    }
  }
  return static_cast<int>(entries_.size());
}

bool TCollectorImport::ReadFile() {
  const std::string stored = SourcePath();
  if (!FileExists(stored)) return false;
  ReadBytes(ReadBytesOf(ResolvePath(stored)), stored);
  return true;
}

// Takes the text up to the next separator and leaves position_ just after it. Without a separator,
// or when no more follow, the rest of the line is the field; past the end each call gives an empty
// text.
std::string TCollectorImport::VariableField(std::string_view line) {
  if (position_ >= line.size()) return {};
  std::size_t end = has_separator_ ? line.find(separator_, position_) : std::string_view::npos;
  std::string field;
  if (end == std::string_view::npos) {
    field = std::string(line.substr(position_));
    position_ = line.size();
  } else {
    field = std::string(line.substr(position_, end - position_));
    position_ = end + 1;
  }
  return field;
}

std::string TCollectorImport::FixedField(std::string_view line, int length) {
  std::string field = position_ < line.size() ? Trim(line.substr(position_, static_cast<std::size_t>(length))) : "";
  // Moves on by the full length even when the line is shorter, so later fields come out empty
  // instead of shifting. With length 5 and LongSeparador 1, a field at 0 puts the next one at 6.
  position_ += static_cast<std::size_t>(length) + static_cast<std::size_t>(settings_.LongSeparador);
  return field;
}

std::string TCollectorImport::ReadField(std::string_view line, int kind, const std::string& fallback,
                                        bool trim_variable) {
  // The fallback serves only a field the layout leaves out. A field that is included but empty
  // gives an empty text, which then replaces an associated code's own lot.
  if (kind == 0) return fallback;
  if (kind == 1) return trim_variable ? Trim(VariableField(line)) : VariableField(line);
  return FixedField(line, kind - 1);
}

Currency TCollectorImport::ToNumber(const std::string& text) const {
  const TFormatSettings& format = FormatSettings();
  const char chosen = settings_.SeparadorDecimal == 1 ? '.' : ',';
  std::string kept;
  for (const char c : text) {
    // Keeps digits and the layout's decimal mark and drops everything else, blanks and currency
    // signs included.
    if ((c >= '0' && c <= '9') || (settings_.SeparadorDecimal != 0 && c == chosen)) kept += c;
  }
  if (const std::size_t thousands = kept.find(format.ThousandSeparator); thousands != std::string::npos) {
    // The file's decimal mark may be the program's thousands mark. With "." for thousands and ","
    // for decimals, "12.5" becomes "12,5" before it is parsed.
    kept[thousands] = format.DecimalSeparator;
  }
  Currency value;
  if (kept.empty() || !Currency::TryParse(kept, value, format.DecimalSeparator)) return Currency();
  if (settings_.SeparadorDecimal == 0) {
    // Implied decimals: with Decimales at 2, "1250" goes to 125 and then to 12.50. This applies
    // only when the layout has no decimal mark.
    for (int d = 0; d < settings_.Decimales; ++d) value = Currency::FromScaled(value.Scaled() / 10);
  }
  return value;
}

std::optional<TCollectorProduct> TCollectorImport::Product(const std::string& key, bool by_reference) {
  if (catalog_ == nullptr || key.empty()) return std::nullopt;
  if (!by_reference) return catalog_->FindProduct(key, false);
  // A reference is looked up for every line: kept.
  const auto found = references_.find(key);
  if (found != references_.end()) return found->second;
  // A miss is stored as well, so an unknown reference costs one catalog look-up however often it
  // is repeated. Clear leaves this store as it is.
  return references_.emplace(key, catalog_->FindProduct(key, true)).first->second;
}

// The position is reset for each line and moves on with every field read. A field may therefore be
// skipped only when no later one is needed, as the merge path does with the cost.
void TCollectorImport::ReadLine(std::string_view line) {
  position_ = 0;
  std::string code;
  if (settings_.CampoCodigo == 0) {
    code = Trim(VariableField(line));
  } else {
    code = Trim(line.substr(0, static_cast<std::size_t>(settings_.CampoCodigo)));
    position_ = static_cast<std::size_t>(settings_.CampoCodigo + settings_.LongSeparador);
  }
  if (code.empty()) return;
  Currency quantity = kUno;
  if (settings_.CampoCantidad != 0) quantity = ToNumber(ReadField(line, settings_.CampoCantidad, "", true));

  // The look-up code, in the table's text (UTF-8); the defaults of an
  // associated code.
  const std::string code_text = ToUtf8(code);
  std::string lookup = code_text;
  std::string lot_default;
  if (settings_.TipoClave == 2) {
    std::string product, lot;
    // Left empty when the associated code is unknown. Product then answers nothing and the entry
    // keeps the code as read, with no name.
    lookup.clear();
    if (catalog_ != nullptr && catalog_->FindAssociated(code_text, product, lot)) {
      lookup = product;
      lot_default = Utf8ToWin1252(lot);
    }
  }
  const std::string lot = ReadField(line, settings_.CampoLote, lot_default, false);
  const std::string size = ReadField(line, settings_.CampoTalla, "", false);

  // The merge key names the product as the list text does; an unknown
  // associated code merges under the code read.
  std::string key_code = lookup.empty() ? code_text : lookup;
  std::optional<TCollectorProduct> by_reference;
  if (settings_.TipoClave == 1) {
    by_reference = Product(lookup, true);
    // Two references of the same product get the same key here and so share one entry.
    if (by_reference) key_code = by_reference->Codigo;
  }
  // Built in Windows-1252 so that accented letters can be upper-cased byte by byte: code "a1", lot
  // "r" and size "M" give "A1RM".
  const std::string key = UpperKey(ToWin1252(key_code) + Trim(lot + size));
  const auto existing = by_key_.find(key);
  if (existing != by_key_.end()) {
    TNodoImportacion& entry = entries_[static_cast<std::size_t>(existing->second)];
    entry.Ctd += quantity;
    const std::string serial = ReadField(line, settings_.CampoSerial, "", false);
    serials_.push_back({ToUtf8(serial), existing->second});
    return;
  }
  // Tested after the merge, so with 32,000 entries held a line for a known key is still added; the
  // first new key stops the reading.
  if (static_cast<int>(entries_.size()) >= kMaxItems) {
    limit_reached_ = true;
    return;
  }
  TNodoImportacion entry;
  entry.Codigo = code_text;
  Currency default_cost;
  // The reference was already resolved for the key. A plain or associated code is looked up only
  // here, once for each new entry, since merged lines have returned by now.
  const std::optional<TCollectorProduct> product =
      settings_.TipoClave == 1 ? by_reference : Product(lookup, false);
  if (product) {
    entry.Name = product->Descripcion;
    entry.ManejaExistencia = product->Clasificacion == 0 || product->Clasificacion == 3;
    entry.UsaSeriales = product->Seriales;
    entry.RealCode = product->Codigo;
    entry.Codigo = product->Codigo;
    default_cost = product->CostoPromedio;
  }
  entry.Ctd = quantity;
  entry.LoteColor = ToUtf8(lot);
  entry.Talla = ToUtf8(size);
  entry.Serial = ToUtf8(ReadField(line, settings_.CampoSerial, "", false));
  const std::string cost = ReadField(line, settings_.CampoCosto, "", true);
  // The catalog's cost stands unless the caller offers the cost field and the layout has it. An
  // included but empty field gives 0, not the catalog's cost.
  entry.CostoPromedio = CostoInclude && settings_.CampoCosto != 0 ? ToNumber(cost) : default_cost;
  const int index = static_cast<int>(entries_.size());
  entries_.push_back(std::move(entry));
  by_key_.emplace(key, index);
  serials_.push_back({entries_.back().Serial, index});
}

bool RenameFileImportacion(const TCollectorSettings& settings) {
  const std::string stored = settings.Carpeta + settings.Archivo;
  if (!FileExists(stored)) return false;
  const std::filesystem::path source = ResolvePath(stored);
  // The backup's stored name, so an earlier one is found whatever its case.
  const std::size_t dot = settings.Archivo.rfind('.');
  // Cuts at the last dot only: "A.B.TXT" keeps "A.B" before the backup extension, and a name
  // without a dot just gets the extension added.
  const std::string backup_name =
      (dot == std::string::npos ? settings.Archivo : settings.Archivo.substr(0, dot)) + Settings().EXTBACKUP;
  const std::filesystem::path backup = ResolvePath(settings.Carpeta + backup_name);
  std::error_code error;
  std::filesystem::remove(backup, error);
  // Reuses `error`, so the answer rests on the rename alone and not on whether an earlier backup
  // was there to remove.
  std::filesystem::rename(source, backup, error);
  return !error;
}
