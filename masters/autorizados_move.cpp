/*
 * Looks after the user's work copy of persons and turns its rows into stored ones.
 * OpenPersonsWorkCopy creates or reopens the copy and settles rows an interrupted save left
 * behind. During a save, ClaimPersons must run before MovePersons, whose map of provisional to
 * final numbers then drives the copying of the pictures. The customer field of the copy doubles as
 * a state mark: kUnclaimedPersons means waiting, another code means a save had taken the row.
 */
#include "masters/autorizados_move.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "core/data/sistema_files.h"
#include "core/data/table_paths.h"
#include "core/kelvo_library.h"
#include "core/path_mapper.h"
#include "core/picture_files.h"
#include "core/settings.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

constexpr const char* kNumberField = "FCA_CODIGOAUTORIZADO";
constexpr const char* kCustomerField = "FCA_CODIGOCLIENTE";

// The fields' names and types, in table order.
std::vector<std::pair<std::string, int>> Shape(nuxtor::TNUXTORTable& table) {
  // Names are compared in capitals and field sizes are left out, so a change of size alone does
  // not count as a different shape.
  std::vector<std::pair<std::string, int>> shape;
  for (int32_t i = 0; i < table.FieldCount(); ++i)
    shape.emplace_back(AnsiUpperCase(table.Fields()[i]->FieldName()), static_cast<int>(table.Fields()[i]->DataType()));
  return shape;
}

// Runs `work` over `table` in its primary order (a claim edits a field of
// the other keys), the index it had put back afterwards.
template <typename Work>
auto InPrimaryOrder(nuxtor::TNUXTORTable& table, Work work) {
  const std::string index = table.IndexName();
  if (!index.empty()) table.SetIndexName("");
  struct TBack {
    nuxtor::TNUXTORTable& table;
    const std::string& index;
    // As a destructor it also runs when the work throws; an exception leaving it during that
    // unwinding would end the program, hence the catch.
    ~TBack() {
      try {
        if (!index.empty() && table.Active()) table.SetIndexName(index);
      } catch (...) {
        // The next use sets its own index.
      }
    }
  } back{table, index};
  return work();
}

// Settles a copy with rows against the data folder's Sautorizados.
bool SettleWorkCopy(TSistemaFiles& sistema, nuxtor::TNUXTORTable& copy) {
  const TKelvoSettings& s = Settings();
  // A separate table object, so the index that settling selects does not disturb the persons table
  // the screens share.
  nuxtor::TNUXTORTable persons;
  sistema.Openfiles(persons, "Sautorizados" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &sistema.qzDataBaseI, true);
  if (!persons.Active()) return false;  // the halt message was given
  SettleClaimedPersons(copy, persons);
  persons.Close();
  copy.First();
  return true;
}

}  // namespace

std::string PersonsWorkCopyName(const std::string& user) { return "SAuto" + user; }

bool OpenPersonsWorkCopy(TSistemaFiles& sistema, nuxtor::TNUXTORTable& copy) {
  const TKelvoSettings& s = Settings();
  const std::string tmp = s.DATABASEPATH + s.TMPPATH;
  const std::string name = PersonsWorkCopyName(s.ActiveUser);
  nuxtor::TNUXTORTable model;
  sistema.Openfiles(model, "SAuto" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &sistema.qzDataBaseI, true);
  if (!model.Active()) return false;  // the halt message was given
  bool make = !FileExists(tmp + name + s.EXTDATOS);
  if (!make) {
    sistema.Openfiles(copy, name + s.EXTDATOS, tmp, nullptr, true);
    if (!copy.Active()) return false;
    copy.First();
    // Only an empty copy is rebuilt when its fields differ from the model's. One with rows is kept
    // whatever its shape, since those persons may not be stored anywhere else.
    make = copy.Eof() && Shape(copy) != Shape(model);
    if (!make) return copy.Eof() || SettleWorkCopy(sistema, copy);
    copy.Close();
    copy.DeleteTable();
  }
  std::filesystem::create_directories(NativeDirectory(tmp));
  model.CopyTable(NativeDirectory(tmp), name);
  model.Close();
  sistema.Openfiles(copy, name + s.EXTDATOS, tmp, nullptr, true);
  if (!copy.Active()) return false;
  copy.First();
  // Rows the model holds may have come along with the copied file, and they must not pass for
  // persons entered by the user.
  if (!copy.Eof()) {
    copy.Close();
    copy.EmptyTable();
    copy.Open();
  }
  return true;
}

// Serves both ways: a customer's code claims the rows, kUnclaimedPersons releases them. Rows
// already carrying the value are not posted again.
void ClaimPersons(nuxtor::TNUXTORTable& copy, const std::string& customer) {
  InPrimaryOrder(copy, [&] {
    nuxtor::TField* field = copy.FieldByName(kCustomerField);
    for (copy.First(); !copy.Eof(); copy.Next()) {
      if (field->AsString() == customer) continue;
      copy.Edit();
      field->SetAsString(customer);
      copy.Post();
    }
  });
}

// Tells from the stored table whether a claimed row's save was committed, matching by name and
// customer. If rows 1 and 2, claimed for "0042", are found there as 57 and 58, their pictures are
// copied under those numbers and both rows are deleted. A claimed row that is not found goes back
// to unclaimed and waits for the next save. The result is how many rows had been moved.
int SettleClaimedPersons(nuxtor::TNUXTORTable& copy, nuxtor::TNUXTORTable& persons) {
  return InPrimaryOrder(copy, [&] {
    copy.Refresh();
    nuxtor::TField* number = copy.FieldByName(kNumberField);
    nuxtor::TField* customer = copy.FieldByName(kCustomerField);
    nuxtor::TField* name = copy.FieldByName("FCA_DESCRIPCION");
    // FindKey below passes name then customer, the order of this index's parts.
    persons.SetIndexName("FCA_KEYDESCR");
    TPersonNumbers moved;
    std::vector<int32_t> claimed;
    int32_t rows = 0;
    for (copy.First(); !copy.Eof(); copy.Next()) {
      ++rows;
      const std::string code = customer->AsString();
      if (code.empty() || code == kUnclaimedPersons) continue;
      if (persons.FindKey({nuxtor::Variant(name->AsString()), nuxtor::Variant(code)}))
        moved[number->AsInteger()] = persons.FieldByName(kNumberField)->AsInteger();
      else
        claimed.push_back(number->AsInteger());
    }
    if (!moved.empty()) {
      // Pictures first: a stop before the rows go copies them again.
      const std::string temporary = PersonsPictureFolder(true);
      CopyMovedPictures(temporary, PersonsPictureFolder(false), PersonPictureFields(copy), moved);
      // The folder is emptied only if each row of the copy was moved. With 3 rows and 2 moved, the
      // third person's pictures must stay.
      if (static_cast<int32_t>(moved.size()) == rows) CleanPictureFolder(temporary);
    }
    for (copy.First(); !copy.Eof();) {
      const int32_t row = number->AsInteger();
      if (moved.count(row) != 0) {
        // Deleting leaves the cursor on the following row, so a Next here would skip one.
        copy.Delete();
        continue;
      }
      if (std::find(claimed.begin(), claimed.end(), row) != claimed.end()) {
        copy.Edit();
        customer->SetAsString(kUnclaimedPersons);
        copy.Post();
      }
      copy.Next();
    }
    return static_cast<int>(moved.size());
  });
}

std::string PersonsPictureFolder(bool temporary) {
  const TKelvoSettings& s = Settings();
  return PictureFolder(s.DATABASEPATH, s.DATAPATH, s.FixPrefijoAutorizados, temporary ? "TMP" + s.ActiveUser : "");
}

// Appends each row of the copy to the stored table under the given customer and returns which
// final number replaced which provisional one. The copy's rows are left in place. If a row fails,
// the rows before it are already posted, so the caller's transaction has to undo them.
TPersonNumbers MovePersons(nuxtor::TNUXTORTable& copy, nuxtor::TNUXTORTable& persons, const std::string& customer,
                           const std::function<void()>& row_moved) {
  TPersonNumbers numbers;
  // The fields both tables have, by name.
  std::vector<std::pair<nuxtor::TField*, nuxtor::TField*>> pairs;
  for (int32_t i = 0; i < copy.FieldCount(); ++i) {
    nuxtor::TField* from = copy.Fields()[i];
    const std::string name = AnsiUpperCase(from->FieldName());
    // The number is left for the table to assign and the customer comes from the argument, not
    // from the copy.
    if (name == kNumberField || name == kCustomerField) continue;
    if (nuxtor::TField* to = persons.FindField(from->FieldName())) pairs.emplace_back(from, to);
  }
  for (copy.First(); !copy.Eof(); copy.Next()) {
    const int32_t provisional = copy.FieldByName(kNumberField)->AsInteger();
    persons.Append();
    try {
      for (auto& [from, to] : pairs) {
        // Clearing keeps a null field null instead of turning it into an empty text or a zero.
        if (from->IsNull()) to->Clear();
        else if (from->IsBlob()) to->SetAsBytes(from->AsBytes());
        else to->SetAsVariant(from->AsVariant());
      }
      persons.FieldByName(kCustomerField)->SetAsString(customer);
      persons.Post();
    } catch (...) {
      // Drops the half-filled record so the table does not stay in insert state while the error
      // travels on.
      persons.Cancel();
      throw;
    }
    // Read after Post, because the final number exists only once the row is stored.
    numbers[provisional] = persons.FieldByName(kNumberField)->AsInteger();
    if (row_moved) row_moved();
  }
  return numbers;
}

std::vector<std::string> PersonPictureFields(nuxtor::TNUXTORTable& table) {
  std::vector<std::string> fields;
  for (int32_t i = 0; i < table.FieldCount(); ++i) {
    const nuxtor::TFieldType type = table.Fields()[i]->DataType();
    if (type == nuxtor::ftGraphic || type == nuxtor::ftBlob) fields.push_back(table.Fields()[i]->FieldName());
  }
  return fields;
}

// With a field FOTO and the map 12 to 57, "foto12.jpg" becomes "foto57.jpg": the field part keeps
// the file's own letter case. The whole remainder must equal the number, so 1 does not match
// "foto12". An empty result means the file belongs to no moved person.
std::string MovedPictureName(const std::string& file, const std::vector<std::string>& fields,
                             const TPersonNumbers& numbers) {
  // Splitting at the first dot keeps a double extension together.
  const std::size_t dot = file.find('.');
  const std::string stem = file.substr(0, dot);
  const std::string extension = dot == std::string::npos ? std::string() : file.substr(dot);
  const std::string upper = AnsiUpperCase(stem);
  for (const std::string& field : fields) {
    const std::string upper_field = AnsiUpperCase(field);
    if (upper.size() <= upper_field.size() || upper.compare(0, upper_field.size(), upper_field) != 0) continue;
    const std::string number = stem.substr(field.size());
    for (const auto& [provisional, final_number] : numbers)
      if (number == std::to_string(provisional)) return stem.substr(0, field.size()) + std::to_string(final_number) + extension;
  }
  return {};
}

int CopyMovedPictures(const std::string& temporary_folder, const std::string& final_folder,
                      const std::vector<std::string>& fields, const TPersonNumbers& numbers) {
  namespace fs = std::filesystem;
  const fs::path from = ResolvePath(temporary_folder);
  std::error_code error;
  // The error-code form makes a missing folder a plain "nothing to copy" instead of an exception.
  if (numbers.empty() || !fs::is_directory(from, error)) return 0;
  const fs::path to = NativeDirectory(final_folder);
  int written = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = MovedPictureName(entry.path().filename().string(), fields, numbers);
    if (name.empty()) continue;
    fs::create_directories(to);
    // Sources stay where they are, and overwriting lets an interrupted run be repeated. A failed
    // copy throws, leaving the rest uncopied.
    fs::copy_file(entry.path(), to / name, fs::copy_options::overwrite_existing);
    ++written;
  }
  return written;
}

// Removes the files but keeps the folder and its subfolders. A file that cannot be removed is
// passed over without an error.
void CleanPictureFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path path = ResolvePath(folder);
  if (!fs::is_directory(path, error)) return;
  for (const fs::directory_entry& entry : fs::directory_iterator(path, error))
    if (entry.is_regular_file()) fs::remove(entry.path(), error);
}
