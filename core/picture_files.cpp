/*
 * Builds the stored paths of picture files by joining text, and finds which of them exists. The
 * folder made by PictureFolder is handed to FindPictureFile, which forms one name per load
 * extension through PictureFileName and resolves the first that is present. Nothing is put between
 * field and code in the name.
 */
#include "core/picture_files.h"

#include <cctype>

#include "core/path_mapper.h"

std::string PictureFolder(std::string_view database_path, std::string_view data_path,
                          std::string_view prefix_imagen, std::string_view suffix) {
  std::string folder;
  // No separator is added between these parts, so each path must already end in its own.
  folder.append(database_path).append(data_path).append(kFotosPath);
  folder.append(prefix_imagen).append(suffix).append("\\");
  return folder;
}

std::string PictureCodePart(std::string_view code) {
  std::string part(code);
  for (char& c : part) {
    if (c == '\\' || c == '/') c = '_';
  }
  return part;
}

std::string PictureFileName(std::string_view folder, std::string_view field, std::string_view code,
                            std::string_view extension) {
  std::string name(folder);
  name.append(field).append(PictureCodePart(code)).append(extension);
  return name;
}

const std::vector<std::string>& PictureLoadExtensions() {
  static const std::vector<std::string> extensions{".BMP", ".JPG"};
  return extensions;
}

namespace {

// ".xyz" in each of its eight letter cases.
void AddEveryCase(std::vector<std::string>& out, std::string_view lower) {
  for (int mask = 0; mask < 8; ++mask) {
    std::string ext(lower);
    for (int i = 0; i < 3; ++i) {
      // Bit i of the mask raises letter i after the dot: mask 5 turns ".bmp" into ".BmP".
      if (mask & (1 << i)) ext[i + 1] = static_cast<char>(std::toupper(static_cast<unsigned char>(ext[i + 1])));
    }
    out.push_back(ext);
  }
}

}  // namespace

const std::vector<std::string>& PictureDeleteExtensions() {
  static const std::vector<std::string> extensions = [] {
    std::vector<std::string> all;
    AddEveryCase(all, ".bmp");
    AddEveryCase(all, ".jpg");
    return all;
  }();
  return extensions;
}

std::optional<std::string> FindPictureFile(std::string_view folder, std::string_view field,
                                           std::string_view code) {
  for (const std::string& extension : PictureLoadExtensions()) {
    const std::string stored = PictureFileName(folder, field, code, extension);
    // A ".BMP" hides a ".JPG" of the same record and field.
    if (FileExists(stored)) return ResolvePath(stored);
  }
  return std::nullopt;
}
