#include "masters/autorizados_move.h"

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
  std::vector<std::pair<std::string, int>> shape;
  for (int32_t i = 0; i < table.FieldCount(); ++i)
    shape.emplace_back(AnsiUpperCase(table.Fields()[i]->FieldName()), static_cast<int>(table.Fields()[i]->DataType()));
  return shape;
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
    make = copy.Eof() && Shape(copy) != Shape(model);
    if (!make) return true;
    copy.Close();
    copy.DeleteTable();
  }
  std::filesystem::create_directories(NativeDirectory(tmp));
  model.CopyTable(NativeDirectory(tmp), name);
  model.Close();
  sistema.Openfiles(copy, name + s.EXTDATOS, tmp, nullptr, true);
  if (!copy.Active()) return false;
  copy.First();
  if (!copy.Eof()) {
    copy.Close();
    copy.EmptyTable();
    copy.Open();
  }
  return true;
}

std::string PersonsPictureFolder(bool temporary) {
  const TKelvoSettings& s = Settings();
  return PictureFolder(s.DATABASEPATH, s.DATAPATH, s.FixPrefijoAutorizados, temporary ? "TMP" + s.ActiveUser : "");
}

TPersonNumbers MovePersons(nuxtor::TNUXTORTable& copy, nuxtor::TNUXTORTable& persons, const std::string& customer,
                           const std::function<void()>& row_moved) {
  TPersonNumbers numbers;
  // The fields both tables have, by name.
  std::vector<std::pair<nuxtor::TField*, nuxtor::TField*>> pairs;
  for (int32_t i = 0; i < copy.FieldCount(); ++i) {
    nuxtor::TField* from = copy.Fields()[i];
    const std::string name = AnsiUpperCase(from->FieldName());
    if (name == kNumberField || name == kCustomerField) continue;
    if (nuxtor::TField* to = persons.FindField(from->FieldName())) pairs.emplace_back(from, to);
  }
  for (copy.First(); !copy.Eof(); copy.Next()) {
    const int32_t provisional = copy.FieldByName(kNumberField)->AsInteger();
    persons.Append();
    try {
      for (auto& [from, to] : pairs) {
        if (from->IsNull()) to->Clear();
        else if (from->IsBlob()) to->SetAsBytes(from->AsBytes());
        else to->SetAsVariant(from->AsVariant());
      }
      persons.FieldByName(kCustomerField)->SetAsString(customer);
      persons.Post();
    } catch (...) {
      persons.Cancel();
      throw;
    }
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

std::string MovedPictureName(const std::string& file, const std::vector<std::string>& fields,
                             const TPersonNumbers& numbers) {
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
  if (numbers.empty() || !fs::is_directory(from, error)) return 0;
  const fs::path to = NativeDirectory(final_folder);
  int written = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = MovedPictureName(entry.path().filename().string(), fields, numbers);
    if (name.empty()) continue;
    fs::create_directories(to);
    fs::copy_file(entry.path(), to / name, fs::copy_options::overwrite_existing);
    ++written;
  }
  return written;
}

void CleanPictureFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path path = ResolvePath(folder);
  if (!fs::is_directory(path, error)) return;
  for (const fs::directory_entry& entry : fs::directory_iterator(path, error))
    if (entry.is_regular_file()) fs::remove(entry.path(), error);
}
