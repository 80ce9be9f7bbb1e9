/*
 * Completes a company with the master-screen layouts and field dictionaries it lacks.
 * InstallMasterScreens parses every TSV, then copies the layout files, then lets WriteDictionary
 * append the missing rows table by table; DictionaryRows does the parsing for both passes and
 * touches no file. AddMasterScreens is the way in for a company already on disk: it checks the
 * folder, opens a session and makes the same call. The TInstallSummary passed along collects the
 * counts, and failures travel as EInstallError.
 */
#include "core/schema/master_screens_installer.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "core/path_mapper.h"
#include "core/schema/schema_registry.h"
#include "core/schema/table_writer.h"
#include "core/settings.h"
#include "engine/storage/data_table.h"

namespace fs = std::filesystem;

namespace {

// Ten characters cut from a stored name to get the data table: "Sbancosconfig.tsv" gives
// "Sbancos", and "Sbancos" plus "config" is then looked up as its dictionary.
constexpr std::string_view kDictionarySuffix = "config.tsv";

std::string Upper(std::string text) {
  // The lambda takes unsigned char because std::toupper is undefined for negative values, which a
  // plain char can hold for a non-ASCII byte.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

// Keeps empty cells, so positions still match the header: "a", two tabs and "b" give three cells,
// the middle one empty. The result has at least one cell even for an empty line, which is why
// callers may use front() unchecked.
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::string::size_type start = 0;
  for (;;) {
    const std::string::size_type tab = line.find('\t', start);
    cells.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return cells;
    start = tab + 1;
  }
}

// Strict on purpose of the format: "true" or " 1" raises. Empty cells don't get here, since
// DictionaryRows skips them first.
bool Flag(const std::string& cell, const std::string& source) {
  if (cell == "1") return true;
  if (cell == "0") return false;
  throw EInstallError("El diccionario " + source + " tiene el valor \"" + cell + "\" donde espera 1 o 0.");
}

// The file of `name` in `folder` (a resolved directory), compared without
// case, as the engine finds it.
bool TableFileExists(const fs::path& folder, const std::string& name) {
  const std::string wanted = Upper(name + ".dat");
  // With the error code, a folder that can't be opened iterates as empty instead of throwing, and
  // the answer is then false.
  std::error_code ignored;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ignored))
    if (Upper(entry.path().filename().string()) == wanted) return true;
  return false;
}

void WriteDictionary(const TInstallSession& session, const fs::path& config_folder, const std::string& prefijo_inv,
                     const TInstallFile& file, TInstallSummary& summary) {
  const std::string& source = file.StoredPath;
  // The <= also refuses a name that is nothing but the suffix, and the size test must come first
  // so that the subtraction in compare can't wrap below zero.
  if (source.size() <= kDictionarySuffix.size() ||
      source.compare(source.size() - kDictionarySuffix.size(), kDictionarySuffix.size(), kDictionarySuffix) != 0)
    throw EInstallError("El diccionario " + source + " no termina en " + std::string(kDictionarySuffix) + ".");
  const std::string data_name = source.substr(0, source.size() - kDictionarySuffix.size());
  const TSchemaTable* data_table = FindSchemaTable(data_name);
  const TSchemaTable* dictionary = FindSchemaTable(data_name + "config");
  if (data_table == nullptr || dictionary == nullptr)
    throw EInstallError("El diccionario " + source + " no corresponde a ninguna tabla.");
  // Parsed before the table is looked for or created, so an error in the TSV leaves this
  // dictionary untouched.
  const std::vector<TDictionaryRow> rows = DictionaryRows(*data_table, file.Bytes, source);

  // The registry lookups above use the plain name; prefijo_inv matters only for the name of the
  // file.
  const std::string name = SchemaFileName(*dictionary, prefijo_inv, "", "");
  std::set<std::string> present;
  if (TableFileExists(config_folder, name)) {
    // Existing names are folded to upper case here and again at the test below, so a stored
    // "fb_fax" keeps a second "FB_FAX" from being added.
    for (const std::string& campo : ReadTextField(session.Config(), name, "FS_CAMPO")) present.insert(Upper(campo));
  } else {
    nuxtor::TTableCreateParams params = SchemaCreateParams(*dictionary);
    // A new table has no rows, so `present` stays empty and the whole field list is appended.
    CreateEngineTable(session.Config(), name, params);
  }
  TTableWriter writer(session.Config(), name);
  for (const TDictionaryRow& row : rows) {
    if (present.contains(Upper(row.Campo))) continue;
    writer.New()
        .Text("FS_CAMPO", row.Campo)
        .Text("FS_TITULO", row.Titulo)
        .Boolean("FS_EDIT", row.Edit)
        .Boolean("FS_INFOTITLE", row.InfoTitle)
        .Text("FS_ITEMS", row.Items)
        .Text("FS_LOOKUPFILE", row.LookupFile)
        .Text("FS_LOOKUPFIELD", row.LookupField)
        .Text("FS_LOOKUPORDER", row.LookupOrder)
        .Text("FS_LOOKUPFILTER", row.LookupFilter)
        .Text("FS_LOOKUPINDEX", row.LookupIndex)
        .Append();
  }
  // Added, not assigned, because one summary serves all the dictionaries of a run.
  summary.DictionaryRows += writer.Appended();
}

}  // namespace

// Only numbers 00 and 01 take the prefix, between stem and number: with prefix "X",
// "FMASTER00.SYS" becomes "FMASTERX00.SYS", while "FMASTER05.SYS" comes back unchanged.
std::string MasterLayoutFileName(const std::string& shipped_name, const std::string& prefijo_inv) {
  constexpr std::string_view kStem = "FMASTER";
  if (shipped_name.rfind(kStem, 0) != 0 || shipped_name.size() < kStem.size() + 2)
    throw EInstallError("El archivo " + shipped_name + " no es una forma de maestro.");
  const std::string number = shipped_name.substr(kStem.size(), 2);
  if (number != "00" && number != "01") return shipped_name;
  return std::string(kStem) + prefijo_inv + shipped_name.substr(kStem.size());
}

// Rows come out in schema order, whatever the order of the TSV lines, because each line only edits
// the row its field already has. If two lines name the same field, the later one wins cell by cell
// where it isn't empty.
std::vector<TDictionaryRow> DictionaryRows(const TSchemaTable& data_table, const std::string& tsv,
                                           const std::string& source) {
  std::vector<TDictionaryRow> rows;
  std::map<std::string, std::size_t> by_field;
  for (const TSchemaField& field : data_table.Fields) {
    // Taken before emplace_back, so size() is the index of the row about to be added. An index is
    // kept, not a pointer, because the vector may move its rows as it grows.
    by_field[Upper(field.Name)] = rows.size();
    TDictionaryRow& row = rows.emplace_back();
    row.Campo = row.Titulo = field.Name;
  }
  std::istringstream lines(tsv);
  std::string line;
  std::vector<std::string> columns;
  while (std::getline(lines, line)) {
    // getline splits at the line feed only, so a CRLF file would otherwise leave a carriage return
    // in the last cell and break its comparison.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const std::vector<std::string> cells = Cells(line);
    // The first non-empty line is the header. Cells never returns an empty list, so `columns`
    // being empty reliably means that no header has been read.
    if (columns.empty()) {
      columns = cells;
      // The position is fixed because data lines find their field through cells.front() and the
      // override loop starts at cell 1.
      if (columns.front() != "FS_CAMPO")
        throw EInstallError("El diccionario " + source + " debe empezar por la columna FS_CAMPO.");
      static const std::set<std::string> kKnown{"FS_CAMPO",       "FS_TITULO",       "FS_EDIT",
                                                "FS_INFOTITLE",   "FS_ITEMS",        "FS_LOOKUPFILE",
                                                "FS_LOOKUPFIELD", "FS_LOOKUPORDER",  "FS_LOOKUPFILTER",
                                                "FS_LOOKUPINDEX"};
      // Column names must match exactly, unlike field names. Checking them here matters because
      // the else-if chain below would pass over an unknown column in silence.
      for (const std::string& column : columns)
        if (!kKnown.contains(column))
          throw EInstallError("El diccionario " + source + " nombra la columna " + column + ", que no conoce.");
      continue;
    }
    // Keeps columns[i] in range below. A shorter line is fine: the cells it leaves out keep their
    // defaults.
    if (cells.size() > columns.size())
      throw EInstallError("El diccionario " + source + " tiene una línea con más valores que columnas: " + line);
    const auto found = by_field.find(Upper(cells.front()));
    if (found == by_field.end())
      throw EInstallError("El diccionario " + source + " nombra el campo " + cells.front() + ", que la tabla " +
                          data_table.Name + " no tiene.");
    TDictionaryRow& row = rows[found->second];
    for (std::size_t i = 1; i < cells.size(); ++i) {
      const std::string& cell = cells[i];
      // As a consequence, a TSV can replace a default title but can't blank it.
      if (cell.empty()) continue;
      const std::string& column = columns[i];
      if (column == "FS_TITULO") row.Titulo = cell;
      else if (column == "FS_EDIT") row.Edit = Flag(cell, source);
      else if (column == "FS_INFOTITLE") row.InfoTitle = Flag(cell, source);
      else if (column == "FS_ITEMS") row.Items = cell;
      else if (column == "FS_LOOKUPFILE") row.LookupFile = cell;
      else if (column == "FS_LOOKUPFIELD") row.LookupField = cell;
      else if (column == "FS_LOOKUPORDER") row.LookupOrder = cell;
      else if (column == "FS_LOOKUPFILTER") row.LookupFilter = cell;
      else if (column == "FS_LOOKUPINDEX") row.LookupIndex = cell;
    }
  }
  return rows;
}

void InstallMasterScreens(const TInstallSession& session, const std::string& system_folder,
                          const std::string& prefijo_inv, const TMasterScreens& screens, TInstallSummary& summary) {
  // Every dictionary is read first: a faulty one stops the run before
  // anything is written.
  for (const TInstallFile& file : screens.Dictionaries) {
    const std::string& source = file.StoredPath;
    // std::min stops the subtraction from wrapping when the name is shorter than the suffix; the
    // data name is then empty.
    const std::string data_name = source.substr(0, source.size() - std::min(source.size(), kDictionarySuffix.size()));
    const TSchemaTable* data_table = FindSchemaTable(data_name);
    if (data_table == nullptr) throw EInstallError("El diccionario " + source + " no corresponde a ninguna tabla.");
    // Called only for the exceptions it may raise. The rows are dropped, and WriteDictionary
    // builds them again.
    DictionaryRows(*data_table, file.Bytes, source);
  }
  std::error_code error;
  // An existing folder is not an error here, so the installer can run again on the same company.
  fs::create_directories(system_folder, error);
  if (error) throw EInstallError("No se pudo crear la carpeta " + system_folder + ": " + error.message());
  for (const TInstallFile& file : screens.Layouts) {
    const fs::path path = fs::path(system_folder) / MasterLayoutFileName(file.StoredPath, prefijo_inv);
    if (fs::exists(path)) continue;
    // Binary mode keeps the shipped bytes exact, with no newline translation on platforms that do
    // it.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(file.Bytes.data(), static_cast<std::streamsize>(file.Bytes.size()));
    // The flush pushes buffered bytes out while the error can still be reported; a failed open or
    // write also shows up here, since the stream stays in its failed state.
    if (!out.flush()) throw EInstallError("No se pudo escribir la forma " + path.string());
    ++summary.Layouts;
  }
  const fs::path config_folder = session.ConfigFolder();
  for (const TInstallFile& file : screens.Dictionaries)
    WriteDictionary(session, config_folder, prefijo_inv, file, summary);
}

// Folders and inventory prefix come from a default-constructed TKelvoSettings, not from values
// read out of the company.
TInstallSummary AddMasterScreens(const std::string& program_folder, const TMasterScreens& screens) {
  const TKelvoSettings defaults;
  TPathMapper mapper;
  mapper.SetBaseDirectory(program_folder);
  std::error_code ignored;
  // Both the Sempresas file and the configuration folder must be there. The test runs before the
  // session opens and before any folder is created, so a mistyped path isn't filled with files.
  // With the error code, a path that can't be examined counts as absent.
  if (!fs::exists(mapper.Resolve("Sempresas" + defaults.EXTDATOS), ignored) ||
      !fs::is_directory(mapper.Resolve(defaults.CONFIGPATH), ignored))
    throw EInstallError("La carpeta " + program_folder + " no contiene una empresa.");
  // Half a company: the install that made it was killed, and only a new
  // install (which undoes it first) makes it whole.
  if (fs::exists(fs::path(program_folder) / kPendingInstall, ignored))
    throw EInstallError("La instalación de la empresa en " + program_folder +
                        " quedó interrumpida; ejecute mkempresa " + program_folder + " para terminarla.");
  TInstallSummary summary;
  TInstallSession session(program_folder, mapper.Resolve(defaults.DATAPATH), mapper.Resolve(defaults.CONFIGPATH));
  InstallMasterScreens(session, mapper.Resolve(defaults.SYSTEMPATH), defaults.PREFIJOINV, screens, summary);
  return summary;
}
