// Where a record's pictures live on disk when the company keeps them as
// files: IMAGENES\ + the entity's prefix and suffix under the data folder,
// one file per picture field, named field + record code + extension. Codes
// are data: "\" and "/" in them become "_" so a picture never leaves its
// folder. Paths are returned in stored form; the path mapper resolves them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The folder of the company's picture files ("IMAGENES\").
inline constexpr std::string_view kFotosPath = "IMAGENES\\";

// Database path + data path + "IMAGENES\" + prefix + suffix + "\".
std::string PictureFolder(std::string_view database_path, std::string_view data_path,
                          std::string_view prefix_imagen, std::string_view suffix);

// The record code as it may appear in a file name.
std::string PictureCodePart(std::string_view code);

// folder + field + code (made safe) + extension.
std::string PictureFileName(std::string_view folder, std::string_view field, std::string_view code,
                            std::string_view extension);

// The extensions a stored picture is looked for under, in order.
const std::vector<std::string>& PictureLoadExtensions();
// Every letter case of ".bmp" and ".jpg": what a delete removes.
const std::vector<std::string>& PictureDeleteExtensions();

// The first existing file of the record's picture (".BMP", then ".JPG", any
// case on disk), resolved through the path mapper; nothing when none exists.
std::optional<std::string> FindPictureFile(std::string_view folder, std::string_view field,
                                           std::string_view code);
