/*
 * Compares the tables of an installed company with the registry, describes the differences as
 * changes the user can read, and carries them out. Compare decides which changes a table needs,
 * and AlterParams decides again, from the same two definitions, what the altered table looks like,
 * so a rule changed in one must be changed in the other. Run plans, takes the hold on the company,
 * plans again, backs up the folders, changes the tables one by one, converts the user keys and
 * records the version last. That order matters: a failure before the table step leaves the tables
 * alone, and a failure after it leaves the version unrecorded.
 */
#include "core/schema/schema_upgrade.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "core/backup/backup_copier.h"
#include "core/backup/backup_files.h"
#include "core/backup/backup_volumes.h"
#include "core/path_mapper.h"
#include "core/schema/company_installer.h"
#include "core/schema/schema_version.h"
#include "core/schema/upgrade_tables.h"
#include "core/schema/user_key_upgrade.h"
#include "core/schema/table_writer.h"
#include "core/settings.h"
#include "core/station_presence.h"
#include "core/text_codec.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/field_types.h"

namespace fs = std::filesystem;
using nuxtor::TFieldDefinition;
using nuxtor::TIndexDefinition;
using nuxtor::TTableCreateParams;

namespace {

// Where a created table is made before its files are moved in: a folder of
// its own inside the table's folder (so on the same file system), removed
// when the run ends and by the next run when a kill left it.
constexpr const char* kStagingFolder = "Estructura.nueva";


// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char holding a non-ASCII byte can be.
std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower;
}

// `folder` relative to the program folder, with "\" as the program writes
// its paths.
std::string Relative(const std::string& folder, const std::string& program_folder) {
  std::error_code error;
  const fs::path relative = fs::relative(folder, program_folder, error);
  // A folder outside the program folder is shown by its full path, since a path climbing through
  // ".." would tell the user little.
  if (error || relative.empty() || relative.native().starts_with("..")) return folder + "/";
  std::string text = relative.generic_string();
  // The program folder itself gives an empty text, so that its tables are shown by bare name. A
  // folder Empre001/Data below it gives "Empre001\Data\", ready for the table name to follow.
  if (text == ".") return {};
  std::replace(text.begin(), text.end(), '/', '\\');
  return text + "\\";
}

// Field names are held in Windows-1252 while the texts here are UTF-8, so a name passes through
// this before it is compared or shown.
std::string EngineName(const std::string& stored) { return Win1252ToUtf8(stored); }

// Returns the position in the vector, or -1 when no field has the name. The position is not the
// field's FieldNum: callers index with the one and write key lists with the other.
int FindField(const std::vector<TFieldDefinition>& fields, std::string_view utf8) {
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (AnsiSameText(EngineName(fields[i].FieldName), utf8)) return static_cast<int>(i);
  return -1;
}

// The key fields of `index` by name, through the fields' numbers.
std::vector<std::string> KeyNames(const TIndexDefinition& index, const std::vector<TFieldDefinition>& fields) {
  // Two tables can number the same field differently, so keys are compared as names in key order.
  // KeyFields {3, 1, 0} with field 3 "Codigo" and field 1 "Fecha" gives {"CODIGO", "FECHA"}; upper
  // case keeps a difference of case from counting as a change.
  std::vector<std::string> names;
  for (uint16_t number : index.KeyFields) {
    // Zero ends the list of key fields; the slots after it are not looked at.
    if (number == 0) break;
    // A number that matches no field stays as "#n", so the key keeps its length and the comparison
    // does not pass over the odd entry.
    std::string name = "#" + std::to_string(number);
    for (const TFieldDefinition& field : fields)
      if (field.FieldNum == number) name = AnsiUpperCase(EngineName(field.FieldName));
    names.push_back(name);
  }
  return names;
}

bool SameIndex(const TIndexDefinition& have, const std::vector<TFieldDefinition>& have_fields,
               const TIndexDefinition& want, const std::vector<TFieldDefinition>& want_fields, bool primary) {
  // The order of the fields counts: a key on A, B differs from one on B, A.
  if (KeyNames(have, have_fields) != KeyNames(want, want_fields)) return false;
  // For the primary index only the key fields are compared; its uniqueness and case flags do not
  // cause a redefinition.
  return primary || (have.KeyUnique == want.KeyUnique && have.KeyCaseInsensitive == want.KeyCaseInsensitive);
}

// These are the types for which a different Length is a change of width. For the others Compare
// ignores a difference in Length.
bool Sized(const TFieldDefinition& field) {
  return field.DataType == nuxtor::kFieldTypeString || field.DataType == nuxtor::kFieldTypeBytes ||
         field.DataType == nuxtor::kFieldTypeVarBytes;
}

// Length is left out on purpose, so that a wider or narrower field still counts as the same type
// and reaches the width checks. Decimals count for BCD fields alone.
bool SameType(const TFieldDefinition& have, const TFieldDefinition& want) {
  if (have.DataType != want.DataType || have.SubType != want.SubType) return false;
  return have.DataType != nuxtor::kFieldTypeBCD || have.Decimals == want.Decimals;
}

// An integer field the registry made the table's auto-increment: its values
// stay, and the counter goes on after them.
bool BecomesAutoInc(const TFieldDefinition& have, const TFieldDefinition& want) {
  // SubType 0 on the installed side restricts this to plain integers; a field that is already the
  // auto-increment falls through to SameType and yields no change.
  return have.DataType == nuxtor::kFieldTypeInteger && have.SubType == 0 &&
         want.DataType == nuxtor::kFieldTypeInteger && want.SubType == nuxtor::kAutoIncSubType;
}

// An integer field the registry made a float: every integer fits a float
// exactly, so the engine's alteration converts the values.
bool BecomesFloat(const TFieldDefinition& have, const TFieldDefinition& want) {
  return have.DataType == nuxtor::kFieldTypeInteger && have.SubType == 0 && want.DataType == nuxtor::kFieldTypeFloat;
}

// Starts at slot 1 because slot 0 holds the primary index, which is never looked up by name.
// Returns -1 when no secondary index has the name.
int FindIndex(const TTableCreateParams& params, std::string_view name) {
  for (int32_t slot = 1; slot <= params.NumberOfIndexes; ++slot)
    if (AnsiSameText(params.IndexDefinitions[static_cast<std::size_t>(slot)].IndexName, name)) return slot;
  return -1;
}

// The changes that bring `have` (the installed table) to `want` (the
// registry's definition of it).
std::vector<TTableChange> Compare(const TTableCreateParams& have, const TTableCreateParams& want,
                                  const TSchemaTable& table) {
  std::vector<TTableChange> changes;
  // The loop follows the registry's fields, so a field that only the installed table has produces
  // no change and no report.
  for (const TFieldDefinition& field : want.FieldDefinitions) {
    const std::string name = EngineName(field.FieldName);
    const int found = FindField(have.FieldDefinitions, name);
    if (found < 0) {
      changes.push_back({TChangeKind::AddField, name, "agregar el campo " + name});
      continue;
    }
    const TFieldDefinition& present = have.FieldDefinitions[static_cast<std::size_t>(found)];
    // The two accepted conversions are tested before SameType, which would class both as retyped
    // and leave them undone. Past SameType only the width is left: with 20 installed, a registry
    // width of 30 widens the field, 10 is reported only, and 20 adds nothing.
    if (BecomesAutoInc(present, field)) {
      changes.push_back({TChangeKind::AutoIncField, name, "numerar automáticamente el campo " + name});
    } else if (BecomesFloat(present, field)) {
      changes.push_back({TChangeKind::FloatField, name, "dar decimales al campo " + name});
    } else if (!SameType(present, field)) {
      // This kind makes Done() false, so the change is shown and counted as reported but does not
      // by itself cause a backup or an alteration.
      changes.push_back({TChangeKind::KeepRetyped, name,
                         "el campo " + name + " queda como está: el programa le da otro tipo"});
    } else if (Sized(field) && field.Length > present.Length) {
      changes.push_back({TChangeKind::WidenField, name,
                         "ampliar el campo " + name + " de " + std::to_string(present.Length) + " a " +
                             std::to_string(field.Length)});
    } else if (Sized(field) && field.Length < present.Length) {
      changes.push_back({TChangeKind::KeepNarrower, name,
                         "el campo " + name + " queda con " + std::to_string(present.Length) +
                             " (el programa lo define de " + std::to_string(field.Length) + ")"});
    }
  }
  // A registry table that names no primary key leaves the installed one unexamined; AlterParams
  // applies the same condition.
  if (!table.Primary.empty() &&
      !SameIndex(have.IndexDefinitions[0], have.FieldDefinitions, want.IndexDefinitions[0], want.FieldDefinitions,
                 true)) {
    changes.push_back({TChangeKind::RedefineIndex, "", "redefinir la clave principal (" + table.Primary + ")"});
  }
  // Indexes are matched by name and then compared by definition. One that only the installed table
  // has gives no change here, and AlterParams carries it over.
  for (int32_t slot = 1; slot <= want.NumberOfIndexes; ++slot) {
    const TIndexDefinition& index = want.IndexDefinitions[static_cast<std::size_t>(slot)];
    const int found = FindIndex(have, index.IndexName);
    if (found < 0) {
      changes.push_back({TChangeKind::AddIndex, index.IndexName, "agregar el índice " + index.IndexName});
    } else if (!SameIndex(have.IndexDefinitions[static_cast<std::size_t>(found)], have.FieldDefinitions, index,
                          want.FieldDefinitions, false)) {
      changes.push_back({TChangeKind::RedefineIndex, index.IndexName, "redefinir el índice " + index.IndexName});
    }
  }
  return changes;
}

// `index` with its key fields renumbered through `numbers` (registry
// position -> number in the alteration).
TIndexDefinition Renumbered(TIndexDefinition index, const std::vector<uint16_t>& numbers) {
  // The index arrives by value, so writing through the reference changes this copy and not the
  // registry's definition. With numbers[1] = 2 and numbers[2] = 4, the key {2, 1, 0} becomes {4,
  // 2, 0}.
  for (uint16_t& number : index.KeyFields) {
    if (number == 0) break;
    // A number beyond the table is left as it is instead of reading past the end of the vector.
    if (number < numbers.size()) number = numbers[number];
  }
  return index;
}

// The alteration that brings `have` to `want`: the registry's fields in its
// order (kept ones with their old number, so their values travel; widened
// ones with the new length), then the fields the registry lacks; the
// registry's indexes (the installed definition where it agrees), then the
// installed ones the registry lacks. Narrower and retyped fields stay as
// installed.
TTableCreateParams AlterParams(const TTableCreateParams& have, const TTableCreateParams& want,
                               const TSchemaTable& table) {
  // Starting from the installed parameters carries over every table setting this function does not
  // touch; only the fields and the indexes are rebuilt.
  TTableCreateParams params = have;
  params.FieldDefinitions.clear();
  params.NumberOfIndexes = 0;
  params.IndexDefinitions = {};
  // Clearing the whole array also cleared the full-text slot, so its installed definition is put
  // back.
  params.IndexDefinitions[nuxtor::kFullTextIndexPos] = have.IndexDefinitions[nuxtor::kFullTextIndexPos];
  // Indexed by the registry's FieldNum, which therefore must lie between 1 and the number of
  // registry fields; entry 0 is there only so that no subtraction is needed.
  std::vector<uint16_t> numbers(want.FieldDefinitions.size() + 1, 0);
  std::vector<bool> kept(have.FieldDefinitions.size(), false);
  // New fields are numbered after the installed ones, which relies on those using 1 to n: with
  // five installed, the first two added get 6 and 7. A clash with an installed number would tie
  // the new field to another field's values.
  auto next = static_cast<uint16_t>(have.FieldDefinitions.size());
  // Example: installed A, B, C are numbered 1, 2, 3 and the registry lists B, D, A. The fields
  // come out as B(2), D(4), A(1), followed by C(3), and numbers maps 1 to 2, 2 to 4 and 3 to 1.
  for (const TFieldDefinition& field : want.FieldDefinitions) {
    const int found = FindField(have.FieldDefinitions, EngineName(field.FieldName));
    TFieldDefinition definition = field;
    if (found >= 0) {
      kept[static_cast<std::size_t>(found)] = true;
      // The installed definition replaces the registry's as the starting point, so whatever the
      // branches below do not change, including a narrower width or another type, stays as
      // installed.
      definition = have.FieldDefinitions[static_cast<std::size_t>(found)];
      if (SameType(definition, field) && Sized(field) && field.Length > definition.Length) {
        // Only the length is taken from the registry. The field number must remain the installed
        // one, since it links the new field to its old values.
        definition.Length = field.Length;
        nuxtor::UpdateFieldSize(definition);
      } else if (BecomesAutoInc(definition, field)) {
        definition.SubType = field.SubType;
      } else if (BecomesFloat(definition, field)) {
        // Here the registry's definition is taken whole because the type itself changes, so the
        // installed number has to be saved first and put back.
        const uint16_t number = definition.FieldNum;
        definition = field;
        definition.FieldNum = number;
      }
    } else {
      definition.FieldNum = ++next;
    }
    // Filled for kept and added fields alike, because a registry index may use either.
    numbers[field.FieldNum] = definition.FieldNum;
    params.FieldDefinitions.push_back(definition);
  }
  // Fields unknown to the registry go at the end with their own numbers, so installed indexes that
  // use them remain valid.
  for (std::size_t i = 0; i < have.FieldDefinitions.size(); ++i)
    if (!kept[i]) params.FieldDefinitions.push_back(have.FieldDefinitions[i]);

  const bool primary_agrees =
      table.Primary.empty() ||
      SameIndex(have.IndexDefinitions[0], have.FieldDefinitions, want.IndexDefinitions[0], want.FieldDefinitions, true);
  // An installed index already uses installed field numbers, which kept fields retain, so it goes
  // in unchanged. A registry index uses registry numbers and must be renumbered.
  params.IndexDefinitions[0] = primary_agrees ? have.IndexDefinitions[0] : Renumbered(want.IndexDefinitions[0], numbers);
  // Holds the installed slots matched by name, whether or not their definitions agreed. Without it
  // the old definition of a redefined index would be added again in the last loop.
  std::set<int> used;
  auto add = [&](const TIndexDefinition& index) {
    // The count is raised before it is used as the slot, so the first secondary index lands in
    // slot 1 and the primary in slot 0 is not overwritten.
    params.IndexDefinitions[static_cast<std::size_t>(++params.NumberOfIndexes)] = index;
  };
  for (int32_t slot = 1; slot <= want.NumberOfIndexes; ++slot) {
    const TIndexDefinition& index = want.IndexDefinitions[static_cast<std::size_t>(slot)];
    const int found = FindIndex(have, index.IndexName);
    if (found >= 0) used.insert(found);
    const bool agrees = found >= 0 && SameIndex(have.IndexDefinitions[static_cast<std::size_t>(found)],
                                                have.FieldDefinitions, index, want.FieldDefinitions, false);
    add(agrees ? have.IndexDefinitions[static_cast<std::size_t>(found)] : Renumbered(index, numbers));
  }
  for (int32_t slot = 1; slot <= have.NumberOfIndexes; ++slot)
    if (!used.contains(slot)) add(have.IndexDefinitions[static_cast<std::size_t>(slot)]);
  return params;
}

// Only 1 takes the singular; zero takes the plural, as in "0 tablas".
std::string Plural(int count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string StationsText(const TUpgradeCompany& company, int stations) {
  return "La empresa " + company.Name + " está abierta en " + Plural(stations, "estación", "estaciones") +
         ". Ciérrela en todas antes de actualizar la estructura de datos.";
}

// The result is 15 characters, eight digits, an underscore and six digits, which fits the buffer
// with its terminator.
std::string ClockStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d_%H%M%S", &local);
  return text;
}

// Counts the regular files directly in the folder, not those in its subfolders. A folder that
// cannot be opened gives 0, because the error_code form of the iterator then equals the end.
uint64_t FolderBytes(const std::string& folder) {
  uint64_t bytes = 0;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    std::error_code ignored;
    if (entry.is_regular_file(ignored)) bytes += entry.file_size(ignored);
  }
  return bytes;
}

// A table can lack some of its files, and one still to be created has none of them. file_size
// returns the largest possible value on failure, so a size is added only when there was no error;
// a table without files adds 0.
uint64_t TableBytes(const TTablePlan& table) {
  const nuxtor::TDataEngine& engine = *nuxtor::DataEngine();
  uint64_t bytes = 0;
  for (const std::string* extension : {&engine.DataExtension(), &engine.IndexExtension(), &engine.BlobExtension()}) {
    std::error_code ignored;
    const uintmax_t size = fs::file_size(fs::path(table.Folder) / (table.FileName + *extension), ignored);
    if (!ignored) bytes += size;
  }
  return bytes;
}

// Copies the files of `folder` into `target` with the backup routine.
void BackupFolder(const std::string& folder, const std::string& target, const std::string& stamp) {
  TBackupRun run;
  run.Origen = folder + "/";
  run.Destino = target + "/";
  run.AllF = true;
  run.Quiet = true;
  run.FechaCopia = stamp;
  run.DataDirectory = run.Origen;
  for (const std::string& name : ListFiles(folder)) run.SourceData.push_back({name, false});
  std::error_code error;
  // An existing target is not an error for create_directories. A real failure is thrown, and Run
  // turns it into a refusal after removing the copies.
  fs::create_directories(target, error);
  if (error) throw std::runtime_error("No se pudo crear la carpeta " + target + ": " + error.message());
  run.Run();
}

}  // namespace

// False for a table whose changes are all of the reported kinds, and for an empty list.
bool TTablePlan::Work() const {
  return std::any_of(Changes.begin(), Changes.end(), [](const TTableChange& change) { return change.Done(); });
}

// Run cuts the first Where.size() + 2 characters off this line to get the changes alone, so the
// colon and single space after Where are part of the contract between the two.
std::string TTablePlan::Line() const {
  std::string line = Where + ":";
  for (std::size_t i = 0; i < Changes.size(); ++i) line += (i == 0 ? " " : "; ") + Changes[i].Text;
  return line;
}

// Keys waiting to be converted are work even when no table has to change.
bool TUpgradePlan::Work() const { return TablesToChange() > 0 || KeysToConvert > 0; }

int TUpgradePlan::TablesToChange() const {
  return static_cast<int>(std::count_if(Tables.begin(), Tables.end(), [](const TTablePlan& t) { return t.Work(); }));
}

int TUpgradePlan::Reported() const {
  int reported = 0;
  for (const TTablePlan& table : Tables)
    reported += static_cast<int>(
        std::count_if(table.Changes.begin(), table.Changes.end(), [](const TTableChange& c) { return !c.Done(); }));
  return reported;
}

std::vector<std::string> TUpgradePlan::Lines() const {
  std::vector<std::string> lines;
  for (const TTablePlan& table : Tables) lines.push_back(table.Line());
  if (KeysToConvert > 0)
    lines.push_back("Claves de usuario por convertir: " + std::to_string(KeysToConvert) + ".");
  // This line can follow table lines: a plan holding only reported differences lists them and
  // still counts as up to date.
  if (!Work()) lines.push_back("La estructura de datos de " + Company.Name + " está al día.");
  return lines;
}

TSchemaUpgrade::TSchemaUpgrade() : TSchemaUpgrade(SchemaTables(), CurrentSchemaVersion()) {}

// The registry is kept by reference, and each TTablePlan points into it, so the vector must
// outlive this object and must not be resized while a plan is in use.
TSchemaUpgrade::TSchemaUpgrade(const std::vector<TSchemaTable>& registry, std::string version)
    : registry_(registry), version_(std::move(version)) {}

std::vector<TUpgradeCompany> TSchemaUpgrade::Companies(const std::string& program_folder) const {
  const TKelvoSettings defaults;
  TPathMapper mapper;
  mapper.SetBaseDirectory(program_folder);
  std::error_code ignored;
  // Tested before the companies table is looked for, so a half-made installation gets the message
  // that says how to finish it.
  if (fs::exists(fs::path(program_folder) / kPendingInstall, ignored)) {
    throw EUpgradeRefused("La instalación de la empresa en " + program_folder +
                          " quedó interrumpida; ejecute mkempresa " + program_folder + " para terminarla.");
  }
  if (!fs::exists(mapper.Resolve("Sempresas" + defaults.EXTDATOS), ignored)) {
    throw EUpgradeRefused("La carpeta " + program_folder + " no contiene una empresa.");
  }
  TUpgradeSession session;
  nuxtor::TDataDirectory* local = session.Folder(program_folder);
  // Each call reads one column for the whole table. The loop below joins the columns by position,
  // so all five must have the same length and row order.
  auto column = [&](const char* field) { return ReadTextField(local, "Sempresas", field); };
  const std::vector<std::string> codes = column("FE_CODIGO");
  const std::vector<std::string> names = column("FE_DESCRIPCION");
  const std::vector<std::string> data = column("FE_DIRDATOS");
  const std::vector<std::string> config = column("FE_DIRSISTEMA");
  const std::vector<std::string> history = column("FE_DIRHISTORIA");
  std::vector<TUpgradeCompany> companies;
  std::set<std::string> seen;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    auto folder = [&](const std::string& stored, const std::string& fallback) {
      std::string path = mapper.Resolve(stored.empty() ? fallback : stored);
      while (path.size() > 1 && path.back() == '/') path.pop_back();
      return path;
    };
    TUpgradeCompany company;
    company.Code = codes[i];
    company.Name = names[i].empty() ? codes[i] : names[i];
    company.ProgramFolder = program_folder;
    company.Data = folder(data[i], defaults.FIXDATAPATH);
    company.Config = folder(config[i], defaults.FIXCONFIGPATH);
    company.History = folder(history[i], defaults.FIXHISTORICOPATH);
    // Rows that share a data folder give one company, the first, so the same tables are not
    // upgraded twice.
    if (seen.insert(company.Data).second) companies.push_back(std::move(company));
  }
  // A companies table without rows gets the same refusal as a folder without the table.
  if (companies.empty()) throw EUpgradeRefused("La carpeta " + program_folder + " no contiene una empresa.");
  return companies;
}

namespace {

// The branch exchange's folder of a data folder: the one there whose name
// is SUCURSALPATH's without regard to case, else that name.
std::string SucursalesFolder(const std::string& data) {
  // The trailing separators must go, because the names read from the directory have none.
  std::string name = TKelvoSettings().SUCURSALPATH;
  while (!name.empty() && (name.back() == '\\' || name.back() == '/')) name.pop_back();
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(data, error)) {
    if (AnsiSameText(entry.path().filename().string(), name)) return entry.path().string();
  }
  // The folder may not exist. Plan then lists its tables as creations, and Run makes the folder
  // before it backs up.
  return (fs::path(data) / name).string();
}

}  // namespace

TUpgradePlan TSchemaUpgrade::Plan(const TUpgradeCompany& company) const {
  TUpgradePlan plan;
  plan.Company = company;
  // This is equality, not order; a run without work uses it to decide whether the version has to
  // be written.
  plan.VersionRecorded = RecordedSchemaVersion(company.Data) == version_;
  TUpgradeSession session;
  // Adds one table to the plan if it differs from the registry. With `create` false a missing
  // table is passed over in silence, which is how closed periods are handled.
  auto consider = [&](const TSchemaTable& table, const std::string& folder, const std::string& name, bool create) {
    TTablePlan entry;
    entry.Table = &table;
    entry.Folder = folder;
    entry.FileName = name;
    entry.Where = Relative(folder, company.ProgramFolder) + name;
    // A folder the company does not have yet holds none of its tables.
    std::error_code missing;
    if (!fs::is_directory(folder, missing)) {
      if (!create) return;
      entry.Changes.push_back({TChangeKind::CreateTable, "", "crear la tabla"});
      plan.Tables.push_back(std::move(entry));
      return;
    }
    // The folder is opened only after the test above has found it on disk.
    nuxtor::TDataDirectory* database = session.Folder(folder);
    if (!EngineTableExists(database, name)) {
      if (!create) return;
      entry.Changes.push_back({TChangeKind::CreateTable, "", "crear la tabla"});
    } else {
      // An existing table gets its changes from Compare alone, so CreateTable is never mixed with
      // other kinds in one entry. Run depends on this when it looks only at the first change.
      entry.Changes = Compare(ReadEngineStructure(database, name), SchemaCreateParams(table), table);
    }
    // Tables that agree with the registry are dropped, so each entry of the plan has at least one
    // change.
    if (!entry.Changes.empty()) plan.Tables.push_back(std::move(entry));
  };
  const std::string sucursales = SucursalesFolder(company.Data);
  for (const TSchemaTable& table : registry_) {
    if (!CompanyTable(table)) continue;
    // A folder kind not named here falls back to the data folder.
    const std::string& folder = table.Folder == TSchemaFolder::Local        ? company.ProgramFolder
                                : table.Folder == TSchemaFolder::Config     ? company.Config
                                : table.Folder == TSchemaFolder::Sucursales ? sucursales
                                                                            : company.Data;
    // A company has no inventory suffix, and its own history tables carry
    // no prefix.
    consider(table, folder, SchemaFileName(table, "", "", ""), true);
  }
  // The annulment folder's copies of the document tables (its folder is
  // made by the run when a company lacks it).
  const std::string annulment = (fs::path(company.Data) / std::string(kAnnulmentFolder)).string();
  std::error_code missing;
  const bool annulment_exists = fs::is_directory(annulment, missing);
  for (const std::string_view name : kAnnulmentTables) {
    const auto found = std::find_if(registry_.begin(), registry_.end(), [name](const TSchemaTable& t) {
      return t.Name == name && CompanyTable(t);
    });
    // A listed name that the registry lacks, or has only outside the company tables, is skipped;
    // this can happen with a registry passed to the constructor.
    if (found == registry_.end()) continue;
    const TSchemaTable& table = *found;
    const std::string file = SchemaFileName(table, "", "", "");
    if (annulment_exists) {
      consider(table, annulment, file, true);
      continue;
    }
    TTablePlan entry;
    entry.Table = &table;
    entry.Folder = annulment;
    entry.FileName = file;
    entry.Where = Relative(annulment, company.ProgramFolder) + file;
    entry.Changes.push_back({TChangeKind::CreateTable, "", "crear la tabla"});
    plan.Tables.push_back(std::move(entry));
  }
  std::error_code error;
  std::vector<fs::path> periods;
  // A history folder that is missing or cannot be read gives no periods and no error.
  for (const fs::directory_entry& entry : fs::directory_iterator(company.History, error)) {
    std::error_code ignored;
    if (entry.is_directory(ignored) && Lower(entry.path().filename().string()).find("periodo") != std::string::npos)
      periods.push_back(entry.path());
  }
  // Directory order is unspecified, so sorting gives the plan and the progress lines the same
  // order on each run.
  std::sort(periods.begin(), periods.end());
  for (const fs::path& period : periods) {
    for (const TSchemaTable& table : registry_) {
      if (CompanyTable(table) && table.HistoryPrefix)
        consider(table, period.string(), SchemaFileName(table, "", "HIST_", ""), false);
    }
  }
  plan.KeysToConvert = UserKeysToConvert(company.Data);
  return plan;
}

TUpgradeSummary TSchemaUpgrade::Run(const TUpgradeCompany& company,
                                    const std::function<void(const std::string& line)>& progress) const {
  auto say = [&](const std::string& line) {
    if (progress) progress(line);
  };
  std::error_code ignored;
  if (fs::exists(fs::path(company.ProgramFolder) / kPendingInstall, ignored)) {
    throw EUpgradeRefused("La instalación de la empresa en " + company.ProgramFolder +
                          " quedó interrumpida; ejecute mkempresa " + company.ProgramFolder + " para terminarla.");
  }
  TUpgradeSummary summary;
  // Shared by the two places where a plan turns out to hold no work. It still fills in the
  // reported count and records the version, so a company that already matches is marked as
  // current.
  auto finish_without_work = [&](const TUpgradePlan& plan) {
    summary.Reported = plan.Reported();
    if (!plan.VersionRecorded) RecordSchemaVersion(company.Data, version_);
    for (const std::string& line : plan.Lines()) say(line);
    return summary;
  };
  // A company with nothing to change is left to its stations.
  if (TUpgradePlan first = Plan(company); !first.Work()) return finish_without_work(first);

  if (const int stations = CountStations(company.Data); stations > 0)
    throw EUpgradeRefused(StationsText(company, stations));
  // Held to the end: a station that starts meanwhile is told to wait.
  TStationPresence hold;
  // HoldAll can fail although the count above was zero, when a station starts in between. That
  // station may be gone again by the second count, so max keeps the message from naming 0
  // stations.
  if (!hold.HoldAll(company.Data)) throw EUpgradeRefused(StationsText(company, std::max(1, CountStations(company.Data))));
  {
    TUpgradeSession probe;
    nuxtor::TDataDirectory* data = probe.Folder(company.Data);
    // A company without this table is let through, as there is nothing to test. The block ends the
    // probing session before the next plan opens its own.
    if (EngineTableExists(data, "SSistema") && !EngineTableFree(data, "SSistema")) {
      throw EUpgradeRefused("La empresa " + company.Name +
                            " está abierta en otro programa. Ciérrelo antes de actualizar la estructura de datos.");
    }
  }
  // What a killed run was creating: nothing in it was ever put in place.
  for (const std::string& folder : {company.Data, company.Config, company.ProgramFolder})
    fs::remove_all(fs::path(folder) / kStagingFolder, ignored);

  // Planned again under the hold: what another run did meanwhile counts.
  const TUpgradePlan plan = Plan(company);
  if (!plan.Work()) return finish_without_work(plan);
  summary.Reported = plan.Reported();

  // The folders to back up, and the room that and the largest rebuilt
  // table need.
  std::vector<std::string> folders;
  // Only the largest table counts because tables are rebuilt one at a time, so at most one needs
  // room for its old and new files together.
  uint64_t largest = 0;
  for (const TTablePlan& table : plan.Tables) {
    // Tables with only reported differences are not touched, so they cause neither a backup nor a
    // need for space.
    if (!table.Work()) continue;
    // A folder the company lacks (an older company's annulment folder, the
    // branch exchange's) is made before it is backed up.
    fs::create_directories(table.Folder, ignored);
    largest = std::max(largest, TableBytes(table));
    // Several tables share a folder, so it is listed once. The program folder is left out of the
    // copies, though its table still counts towards `largest`.
    if (table.Folder != company.ProgramFolder &&
        std::find(folders.begin(), folders.end(), table.Folder) == folders.end())
      folders.push_back(table.Folder);
  }
  // The keys' conversion rewrites the users table of the data folder.
  if (plan.KeysToConvert > 0 && std::find(folders.begin(), folders.end(), company.Data) == folders.end())
    folders.push_back(company.Data);
  // Two folders of 40 MB and 10 MB with a largest table of 8 MB need 58 MB.
  uint64_t needed = largest;
  for (const std::string& folder : folders) needed += FolderBytes(folder);
  // Measured at the parent of the data folder, because that is where the copies are written.
  const uint64_t free = BackupVolumes().FreeBytes(fs::path(company.Data).parent_path().string());
  if (needed >= free) {
    // The needed size is rounded up and the free size down, so the message always shows more
    // needed than free: with 2500 bytes on both sides it says 3 KB against 2 KB.
    throw EUpgradeRefused("No hay espacio en disco para respaldar la empresa " + company.Name +
                          " antes de actualizarla: se necesitan " + std::to_string(needed / 1024 + 1) +
                          " KB y hay " + std::to_string(free / 1024) + " KB libres.");
  }

  // Read once for the whole run; a clock read per folder could spread the copies over several
  // dated folders.
  const std::string stamp = Stamp.empty() ? ClockStamp() : Stamp;
  // One dated folder beside the data folder holds every copy, each under
  // its path from there; beside a closed period, a copy would pass for
  // another period.
  const fs::path base = fs::path(company.Data).parent_path();
  const fs::path root = base / ("Respaldo_Estructura_" + stamp);
  for (const std::string& folder : folders) {
    const fs::path relative = fs::path(folder).lexically_relative(base);
    // A folder below the base keeps its path, so Historia/PERIODO_1 is copied to the same path
    // under root. One that lies elsewhere would climb out of root through "..", so only its last
    // name is used.
    const std::string target = (relative.empty() || *relative.begin() == ".."
                                    ? root / fs::path(folder).filename()
                                    : root / relative)
                                   .string();
    say("Respaldando " + Relative(folder, company.ProgramFolder) + " en " +
        Relative(target, company.ProgramFolder));
    try {
      BackupFolder(folder, target, stamp);
    } catch (const std::exception& error) {
      // Nothing has changed yet: the copies made so far go too.
      fs::remove_all(root, ignored);
      throw EUpgradeRefused("No se pudo respaldar " + folder + ": " + error.what() +
                            " La estructura de datos no se modificó.");
    }
    // Reached only for finished copies; the table step below starts after the last folder has been
    // copied.
    summary.Backups.push_back(target);
  }

  {
    TUpgradeSession session;
    // The staging folders made in this run. Tables created in the same folder share one, so it is
    // created once and removed after the last table.
    std::vector<std::string> staging;
    const int total = plan.TablesToChange();
    for (const TTablePlan& table : plan.Tables) {
      if (!table.Work()) continue;
      // summary.Tables rises only after a table is done, so adding 1 gives the number of the
      // current one. Both it and `total` count tables with work, so the last line reads "n de n".
      say("Actualizando " + table.Where + " (" + std::to_string(summary.Tables + 1) + " de " +
          std::to_string(total) + "): " + table.Line().substr(table.Where.size() + 2));
      nuxtor::TDataDirectory* database = session.Folder(table.Folder);
      TTableCreateParams want = SchemaCreateParams(*table.Table);
      if (table.Changes.front().Kind == TChangeKind::CreateTable) {
        const std::string folder = (fs::path(table.Folder) / kStagingFolder).string();
        if (std::find(staging.begin(), staging.end(), folder) == staging.end()) {
          fs::create_directories(folder);
          staging.push_back(folder);
        }
        CreateEngineTableWhole(database, session.Folder(folder), table.FileName, want);
      } else {
        // The structure is read from the table again, and AlterParams works out the whole result
        // from it; the texts and kinds in table.Changes do not steer the alteration.
        TTableCreateParams params = AlterParams(ReadEngineStructure(database, table.FileName), want, *table.Table);
        // The last argument is true only for a table in the program folder, the one folder that
        // got no backup copy above.
        AlterEngineTable(database, table.FileName, params, table.Folder == company.ProgramFolder);
      }
      ++summary.Tables;
    }
    for (const std::string& folder : staging) {
      // The session closes the folder before its files are deleted.
      session.Close(folder);
      fs::remove_all(folder, ignored);
    }
  }
  // Placed after the block above so that its session has ended before the users table is
  // rewritten.
  if (plan.KeysToConvert > 0) {
    say("Convirtiendo las claves de los usuarios");
    summary.KeysConverted = ConvertUserKeys(company.Data);
  }
  // Written last, so an exception in any earlier step leaves the old version recorded and the
  // company still shows as needing the upgrade.
  RecordSchemaVersion(company.Data, version_);
  // Parts with a count of zero are left out: three tables, one key and nothing reported end in "3
  // tablas, 1 clave de usuario convertida."
  say("Estructura de datos de " + company.Name + " actualizada: " + Plural(summary.Tables, "tabla", "tablas") +
      (summary.KeysConverted > 0
           ? ", " + Plural(summary.KeysConverted, "clave de usuario convertida", "claves de usuario convertidas")
           : "") +
      (summary.Reported > 0 ? ", " + Plural(summary.Reported, "cambio señalado y no hecho", "cambios señalados y no hechos")
                            : "") +
      ".");
  return summary;
}

// Compares the recorded version with the program's and looks at no table, so differences in the
// tables themselves come to light only through Plan.
bool CompanyNeedsUpgrade(const std::string& data_folder) {
  return SchemaVersionOlder(RecordedSchemaVersion(data_folder), CurrentSchemaVersion());
}
