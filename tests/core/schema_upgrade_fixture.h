// A small company made with an older registry and the newer registry it is
// upgraded to, with what the tests read back: each table's description (its
// fields and indexes as the engine holds them) and its rows with their BLOB
// values, by field name.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/schema/schema_registry.h"
#include "core/schema/schema_upgrade.h"
#include "core/schema/schema_version.h"
#include "core/schema/table_writer.h"
#include "core/schema/upgrade_tables.h"
#include "core/text_codec.h"
#include "engine/cursor/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/field_definition.h"
#include "engine/storage/field_types.h"

namespace schema_upgrade_test {

namespace fs = std::filesystem;
using namespace nuxtor;

// An empty `primary` means the table declares no primary key, as with SSistema and Tviejo. The
// arguments are taken by value and moved into the table, so callers can pass braced lists
// directly.
inline TSchemaTable Table(std::string name, TSchemaFolder folder, std::vector<TSchemaField> fields,
                          std::string primary = {}, std::vector<TSchemaIndex> indexes = {}) {
  TSchemaTable table;
  table.Name = std::move(name);
  table.Folder = folder;
  // The history prefix follows from the folder, so a table declared here cannot have one without
  // the other.
  table.HistoryPrefix = folder == TSchemaFolder::History;
  table.Fields = std::move(fields);
  table.Primary = std::move(primary);
  table.Indexes = std::move(indexes);
  return table;
}

// The registry an earlier build had: fewer tables, fields and indexes, a
// field narrower than now, one wider and one of another type.
inline const std::vector<TSchemaTable>& OldRegistry() {
  // Positions matter: MakeOldCompany takes element 5 as Toperacion, so a new table belongs at the
  // end of the list. The list is built once, and the reference returned stays valid until the
  // program ends.
  static const std::vector<TSchemaTable> tables = {
      Table("SSistema", TSchemaFolder::Data, {{"CLAVE", ftString, 10}}),
      Table("Tclientes", TSchemaFolder::Data,
            {{"CODIGO", ftString, 10, true}, {"NOMBRE", ftString, 30}, {"NOTAS", ftMemo}, {"SALDO", ftCurrency}},
            "CODIGO", {{"KEYNOMBRE", "NOMBRE"}}),
      Table("Tfixed", TSchemaFolder::Data, {{"TIPO", ftString, 1}, {"CODIGO", ftString, 30}, {"DATOS", ftBlob}},
            "TIPO;CODIGO"),
      Table("Tviejo", TSchemaFolder::Data,
            {{"CODE", ftString, 40}, {"KIND", ftInteger}, {"EXTRA", ftString, 10}}),
      Table("Tclientesconfig", TSchemaFolder::Config, {{"FS_CAMPO", ftString, 40, true}, {"FS_TITULO", ftString, 60}},
            "FS_CAMPO"),
      Table("Toperacion", TSchemaFolder::History, {{"NUMERO", ftString, 10}, {"MONTO", ftCurrency}}, "NUMERO"),
      Table("Tofertas", TSchemaFolder::Data, {{"CODE", ftInteger}, {"PRODUCTO", ftString, 20}}, "CODE;PRODUCTO"),
  };
  return tables;
}

// The registry of the program now.
inline const std::vector<TSchemaTable>& NewRegistry() {
  // Against the old list, CORREO enters in the middle of Tclientes and moves NOTAS from position 3
  // to 4, Tfixed's CODIGO grows from 30 to 50, and Tofertas' CODE becomes auto-increment. Tviejo
  // holds what an upgrade must leave alone: CODE is narrower here (20 against 40), KIND has
  // another type and EXTRA is gone. Tnueva is new, and SSistema is the same in both lists. The
  // expected plan in the tests follows from these differences, so a change here alters its lines
  // and counts.
  static const std::vector<TSchemaTable> tables = {
      Table("SSistema", TSchemaFolder::Data, {{"CLAVE", ftString, 10}}),
      Table("Tclientes", TSchemaFolder::Data,
            {{"CODIGO", ftString, 10, true},
             {"NOMBRE", ftString, 30},
             {"CORREO", ftString, 60},
             {"NOTAS", ftMemo},
             {"SALDO", ftCurrency}},
            "CODIGO", {{"KEYNOMBRE", "NOMBRE", false, true}, {"KEYSALDO", "SALDO;CODIGO"}}),
      Table("Tfixed", TSchemaFolder::Data, {{"TIPO", ftString, 1}, {"CODIGO", ftString, 50}, {"DATOS", ftBlob}},
            "TIPO;CODIGO"),
      Table("Tviejo", TSchemaFolder::Data, {{"CODE", ftString, 20}, {"KIND", ftString, 10}}),
      Table("Tclientesconfig", TSchemaFolder::Config,
            {{"FS_CAMPO", ftString, 40, true}, {"FS_TITULO", ftString, 60}, {"FS_NUEVO", ftBoolean}}, "FS_CAMPO"),
      Table("Toperacion", TSchemaFolder::History,
            {{"NUMERO", ftString, 10}, {"MONTO", ftCurrency}, {"TOTAL", ftCurrency}}, "NUMERO",
            {{"KEYMONTO", "MONTO"}}),
      Table("Tofertas", TSchemaFolder::Data, {{"CODE", ftAutoInc}, {"PRODUCTO", ftString, 20}}, "CODE;PRODUCTO"),
      Table("Tnueva", TSchemaFolder::Data, {{"CODIGO", ftString, 10}, {"DATOS", ftBlob}}, "CODIGO"),
  };
  return tables;
}

// The company's folders under `root`.
inline TUpgradeCompany Company(const std::string& root) {
  // Only paths are put together here; nothing is created on disk. The caller makes the folders it
  // needs.
  TUpgradeCompany company;
  company.Name = "Prueba";
  company.ProgramFolder = root;
  company.Data = root + "/Empre001/Data";
  company.Config = root + "/Empre001/FileConfig";
  company.History = root + "/Empre001/Historia";
  return company;
}

// The period lies inside the company's History folder, where the upgrade has to find it, since no
// registry entry names it.
inline std::string PeriodFolder(const std::string& root) { return root + "/Empre001/Historia/PERIODO_2025"; }

// History tables go to Data along with the ordinary ones: that is where the live Toperacion is,
// while the copy of a closed period is handled apart.
inline std::string FolderOf(const TUpgradeCompany& company, const TSchemaTable& table) {
  return table.Folder == TSchemaFolder::Config ? company.Config : company.Data;
}

// The bytes are exactly those of the text, with no terminating zero, so a BLOB written from them
// reads back equal to the string.
inline std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A company of the old registry under `root`, with rows in every table
// (BLOBs among them) and a closed period holding the history table.
inline void MakeOldCompany(const std::string& root) {
  const TUpgradeCompany company = Company(root);
  // create_directories also makes the missing parents and accepts folders that already exist.
  for (const std::string& folder : {company.Data, company.Config, PeriodFolder(root)}) fs::create_directories(folder);
  TUpgradeSession session;
  for (const TSchemaTable& table : OldRegistry()) {
    TTableCreateParams params = SchemaCreateParams(table);
    CreateEngineTable(session.Folder(FolderOf(company, table)), table.Name, params);
  }
  // The period's table has the structure of the live one but carries the prefix in its name, so it
  // is created by hand, outside the loop over the registry.
  TTableCreateParams history = SchemaCreateParams(OldRegistry()[5]);  // Toperacion
  CreateEngineTable(session.Folder(PeriodFolder(root)), "HIST_Toperacion", history);
  {
    // Each writer lives in a block of its own, so it is destroyed before the next one is made and
    // before the version is recorded.
    TTableWriter w(session.Folder(company.Data), "Tclientes");
    // The BLOB is 3003 bytes long, and its different last three bytes would reveal a value cut
    // short or put together wrongly.
    const std::vector<uint8_t> notes = Bytes(std::string(3000, 'n') + "fin");
    // Forty rows, of which those with i divisible by 3 (3, 6, ... 39) get notes: 13 rows with a
    // BLOB and 27 without, so both cases pass through the upgrade. The amounts run from 1.25 to
    // 40.25, and the accented names exercise the text encoding.
    for (int i = 1; i <= 40; ++i) {
      w.New().Text("CODIGO", "C" + std::to_string(i)).Text("NOMBRE", "Cliente Ñandú " + std::to_string(i));
      w.Amount("SALDO", Currency::Parse(std::to_string(i) + ".25"));
      if (i % 3 == 0) w.Blob("NOTAS", notes);
      w.Append();
    }
  }
  {
    TTableWriter w(session.Folder(company.Data), "Tfixed");
    const std::string code30 = "CUENTA-0102-0000-0000-000000012";  // 30 characters and one more
    // The value fills the old 30-character field to its last position, so losing one character
    // while the field is widened would show.
    w.New().Text("TIPO", "6").Text("CODIGO", code30.substr(0, 30)).Blob("DATOS", Bytes("saldos")).Append();
    w.New().Text("TIPO", "B").Text("CODIGO", "P0001").Blob("DATOS", Bytes(std::string(700, 'x'))).Append();
  }
  {
    TTableWriter w(session.Folder(company.Data), "Tviejo");
    // 35 characters fit the old CODE of 40 but not the new one of 20, so narrowing the field would
    // cut 15 of them. EXTRA is filled in so that dropping the column would lose data the tests
    // compare.
    w.New().Text("CODE", std::string(35, 'L')).Integer("KIND", 7).Text("EXTRA", "guardado").Append();
  }
  {
    TTableWriter w(session.Folder(company.Config), "Tclientesconfig");
    w.New().Text("FS_CAMPO", "CODIGO").Text("FS_TITULO", "Código").Append();
  }
  {
    TTableWriter w(session.Folder(company.Data), "Tofertas");
    // The codes leave gaps on purpose: once CODE numbers itself, the next value has to be 10.
    // Counting the rows would give 3, and continuing from the first code would give 6.
    w.New().Integer("CODE", 5).Text("PRODUCTO", "P0001").Append();
    w.New().Integer("CODE", 9).Text("PRODUCTO", "P0002").Append();
  }
  // The live table and the one of the closed period get the same rows under different file names.
  for (const std::string& folder : {company.Data, PeriodFolder(root)}) {
    TTableWriter w(session.Folder(folder), folder == company.Data ? "Toperacion" : "HIST_Toperacion");
    w.New().Text("NUMERO", "F001").Amount("MONTO", Currency::Parse("10.50")).Append();
    w.New().Text("NUMERO", "F002").Amount("MONTO", Currency::Parse("99.99")).Append();
  }
  // The version is recorded last, over a company whose tables and rows are already in place.
  RecordSchemaVersion(company.Data, SchemaVersion(OldRegistry()));
}

// "name type length decimals [required]" per field, then the indexes as key
// names, unique and case flags.
inline std::vector<std::string> Describe(const std::string& folder, const std::string& name) {
  // The structure is read back from the table's own files, so the text shows what the engine
  // stored and not what a registry asked for.
  TUpgradeSession session;
  const TTableCreateParams params = ReadEngineStructure(session.Folder(folder), name);
  std::vector<std::string> lines;
  // A key number that matches no field is printed as "#" and the number instead of failing. A
  // table without a primary key shows this: its primary index reads "#65535".
  auto field_name = [&](uint16_t number) {
    for (const TFieldDefinition& field : params.FieldDefinitions)
      if (field.FieldNum == number) return field.FieldName;
    return "#" + std::to_string(number);
  };
  for (const TFieldDefinition& field : params.FieldDefinitions) {
    lines.push_back("field " + field.FieldName + " " + std::to_string(field.DataType) + "/" +
                    std::to_string(field.SubType) + " " + std::to_string(field.Length) + " " +
                    std::to_string(field.Decimals) + (field.Required ? " required" : ""));
  }
  // The bound is inclusive because slot 0 holds the primary index and NumberOfIndexes counts only
  // the others: a table with 2 secondary indexes yields 3 lines.
  for (int32_t slot = 0; slot <= params.NumberOfIndexes; ++slot) {
    const TIndexDefinition& index = params.IndexDefinitions[static_cast<std::size_t>(slot)];
    std::string line = "index " + (slot == 0 ? std::string("<primary>") : index.IndexName) + ":";
    for (uint16_t number : index.KeyFields) {
      // Zero ends the key, as field numbers start at 1. KEYSALDO of the new Tclientes holds 5, 1,
      // 0 and prints as "SALDO CODIGO".
      if (number == 0) break;
      line += " " + field_name(number);
    }
    lines.push_back(line + (index.KeyUnique ? " unique" : "") + (index.KeyCaseInsensitive ? " nocase" : ""));
  }
  return lines;
}

using Row = std::map<std::string, std::string>;

// Every record, each field by name: strings as their text, BLOBs as their
// bytes, other types as their stored bytes. Sorted, so that order is not
// compared.
inline std::vector<Row> Rows(const std::string& folder, const std::string& name) {
  TUpgradeSession session;
  TDataCursor cursor(session.Folder(folder));
  cursor.SetTableName(name);
  cursor.SetReadOnly(true);
  cursor.OpenCursor();
  // One buffer of the table's record size is reused for each record, so a row's values are copied
  // out before the next read overwrites them.
  std::vector<uint8_t> record(static_cast<std::size_t>(cursor.GetRecordSize()));
  std::vector<Row> rows;
  cursor.SetToBegin();
  // A result other than 0 ends the walk.
  while (cursor.GetNextRecord(record.data()) == 0) {
    Row row;
    for (int32_t position = 1; position <= cursor.GetPhysicalFieldCount(); ++position) {
      const TFieldDefinition field = cursor.GetPhysicalFieldDefinitionByPos(position);
      std::string value;
      if (field.DataType == kFieldTypeBlob) {
        // OpenBlob reports the size, which sets the length of the string before GetBlob fills it.
        // FreeBlob is called for empty BLOBs as well, since they were opened too. A BLOB without
        // content becomes an empty string, not "<null>".
        int32_t size = 0;
        cursor.OpenBlob(position, record.data(), TDataCursor::kBlobRead, true, false, size);
        value.resize(static_cast<std::size_t>(size));
        int32_t count = 0;
        if (size > 0) cursor.GetBlob(position, record.data(), 0, reinterpret_cast<uint8_t*>(value.data()), size, count, true);
        cursor.FreeBlob(position, record.data(), true);
      } else {
        // The buffer is filled with zeros and is longer than the field's size and its length, so
        // that reading it as a C string below finds an end.
        std::vector<uint8_t> buffer(static_cast<std::size_t>(std::max(field.DataSize, field.Length)) + 2, 0);
        bool blank = false;
        cursor.GetField(position, record.data(), blank, buffer.data());
        // A blank field gets a marker of its own, so it does not compare equal to a field holding
        // an empty string.
        if (blank) {
          value = "<null>";
        } else if (field.DataType == kFieldTypeString) {
          value = reinterpret_cast<const char*>(buffer.data());
        } else {
          // The raw bytes are kept as they are stored: a test that wants the number copies them
          // into a variable of the matching type.
          value.assign(buffer.begin(), buffer.begin() + field.DataSize);
        }
      }
      row[field.FieldName] = value;
    }
    rows.push_back(std::move(row));
  }
  cursor.CloseCursor(false);
  std::sort(rows.begin(), rows.end());
  return rows;
}

// `rows` restricted to the fields `fields` names.
inline std::vector<Row> Only(std::vector<Row> rows, const std::vector<std::string>& fields) {
  // The loop header has no increment because the body chooses the next position: erase()
  // invalidates the iterator it is given and returns the one after it.
  for (Row& row : rows) {
    for (auto it = row.begin(); it != row.end();)
      it = std::find(fields.begin(), fields.end(), it->first) == fields.end() ? row.erase(it) : std::next(it);
  }
  // The rows are sorted again, since a field just removed may have decided the order of two of
  // them.
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The first row is enough, because Rows() gives each row of a table the same field names. Without
// rows the list is empty, and Only() then strips each row of its fields but keeps the rows, so a
// differing row count still shows.
inline std::vector<std::string> FieldNames(const std::vector<Row>& rows) {
  std::vector<std::string> names;
  if (!rows.empty())
    for (const auto& [name, value] : rows.front()) names.push_back(name);
  return names;
}

// Every file under `root` (lock and presence files aside) with its size
// and a digest of its bytes.
inline std::map<std::string, std::string> FileImages(const std::string& root) {
  // The keys are paths relative to `root`, which lets a folder be compared with a copy of it
  // somewhere else. std::hash is only sure to repeat its results within one run of the program, so
  // the images are for comparing in memory, not for storing.
  std::map<std::string, std::string> images;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.path().extension() == ".lck") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    images[fs::relative(entry.path(), root).string()] =
        std::to_string(bytes.size()) + " " + std::to_string(std::hash<std::string>{}(bytes));
  }
  return images;
}

// Makes the installed company of `data_folder` as a build before the
// version file and the widened balances code left it: no recorded version,
// and SFixed's FX_CODIGO 30 characters long.
inline void MakeOlder(const std::string& data_folder) {
  // Removing a version file that is not there is no error, so this also works on a company that
  // has none.
  fs::remove(fs::path(data_folder) / kSchemaVersionFile);
  TUpgradeSession session;
  TTableCreateParams params = ReadEngineStructure(session.Folder(data_folder), "SFixed");
  for (TFieldDefinition& field : params.FieldDefinitions) {
    if (field.FieldName != "FX_CODIGO") continue;
    // UpdateFieldSize comes after the new length because it brings the field's derived size into
    // line with it. Fields other than FX_CODIGO are passed on as they were read.
    field.Length = 30;
    UpdateFieldSize(field);
  }
  AlterEngineTable(session.Folder(data_folder), "SFixed", params, false);
}

// The length of `field` of the table `name` in `folder`.
inline int FieldLength(const std::string& folder, const std::string& name, const std::string& field) {
  // -1 means the table has no such field, which a caller can tell from the 0 of a field whose type
  // has no length.
  TUpgradeSession session;
  for (const TFieldDefinition& definition : ReadEngineStructure(session.Folder(folder), name).FieldDefinitions)
    if (definition.FieldName == field) return definition.Length;
  return -1;
}

}  // namespace schema_upgrade_test
