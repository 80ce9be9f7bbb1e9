/*
 * Keeps a record's picture files in step with its controls in two phases. The Plan methods turn
 * controls, codes and folders into write and remove steps in planned_ without touching the disk.
 * Apply then carries the steps out in the order they were queued and hands back the pictures it
 * could not write. Loading goes the other way, straight from the first file found into the
 * control.
 */
#include "masters/record_pictures.h"

#include <QString>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/path_mapper.h"
#include "core/picture_files.h"
#include "masters/record_mover.h"

std::string ImagenNoGrabadaText(const std::string& folder) {
  return "La imagen no pudo ser grabada en " + folder + "; se conserva en el registro.";
}

namespace {

bool IsBmp(const std::string& extension) { return QString::fromStdString(extension).toLower() == ".bmp"; }

}  // namespace

TRecordPictures::TRecordPictures(std::string prefix_imagen, std::string data_folder)
    : prefix_(std::move(prefix_imagen)), data_folder_(std::move(data_folder)) {}

std::string TRecordPictures::Folder(const std::string& suffix) const {
  return PictureFolder(data_folder_, "", prefix_, suffix);
}

// Extensions are tried in the order PictureLoadExtensions gives them, and the first file found
// wins. Its extension is kept in the entry, so PlanMoveImagenes later saves the picture in the
// same format.
bool TRecordPictures::LoadImagenesFromDisco(TNewControl& entry, const std::string& code,
                                            const std::string& suffix) const {
  if (code.empty() || entry.Access == nullptr) return false;
  const std::string folder = Folder(suffix);
  for (const std::string& extension : PictureLoadExtensions()) {
    const std::string stored = PictureFileName(folder, entry.NameCampo, code, extension);
    if (!FileExists(stored)) continue;
    std::ifstream file(ResolvePath(stored), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    entry.Extension = extension;
    entry.Access->SetPicture(bytes, extension);
    return true;
  }
  return false;
}

// lower_extension must be given in lower case, since each listed extension is lowered before the
// comparison. One call queues a removal for every letter case of it in the list.
void TRecordPictures::PlanRemove(const std::string& folder, const std::string& field, const std::string& code,
                                 const std::string& lower_extension) {
  for (const std::string& extension : PictureDeleteExtensions()) {
    if (QString::fromStdString(extension).toLower().toStdString() != lower_extension) continue;
    planned_.push_back({field, folder, PictureFileName(folder, field, code, extension), {}, false, {}});
  }
}

void TRecordPictures::PlanMoveImagenes(const std::vector<std::string>& lines, const std::vector<TNewControl>& controls,
                                       const std::string& code, const std::string& suffix) {
  const std::string folder = Folder(suffix);
  for (const std::string& line : lines) {
    const std::size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    const std::string field = line.substr(0, comma);
    const std::string name = line.substr(comma + 1);
    const TNewControl* entry = nullptr;
    // There is no break: when several entries share the name, the last one with an Access is
    // taken.
    for (const TNewControl& candidate : controls)
      if (candidate.Name == name && candidate.Access != nullptr) entry = &candidate;
    if (entry == nullptr) continue;
    const std::vector<uint8_t> bytes = entry->Access->Picture();
    if (bytes.empty()) {
      PlanRemove(folder, field, code, ".jpg");
      PlanRemove(folder, field, code, ".bmp");
      continue;
    }
    const std::string extension = entry->Extension.empty() ? std::string(".Bmp") : entry->Extension;
    planned_.push_back({field, folder, PictureFileName(folder, field, code, extension),
                        PictureInFormat(bytes, extension), true, bytes});
    // Only the other format goes: a picture kept as ".JPG" queues the ".bmp" names, and one
    // without an extension counts as ".Bmp" and queues the ".jpg" names.
    PlanRemove(folder, field, code, IsBmp(extension) ? ".jpg" : ".bmp");
  }
}

void TRecordPictures::PlanDeleteImagenes(const std::vector<TNewControl>& controls, const std::string& code,
                                         const std::string& suffix) {
  const std::string folder = Folder(suffix);
  for (const TNewControl& entry : controls) {
    if (entry._Tipo != kControlPanel || entry.NameCampo.empty() || entry.NameCampo == "None") continue;
    PlanRemove(folder, entry.NameCampo, code, ".jpg");
    PlanRemove(folder, entry.NameCampo, code, ".bmp");
  }
}

std::vector<TRecordPictures::TUnwritten> TRecordPictures::Apply() {
  std::vector<TUnwritten> unwritten;
  // Taking the list over first leaves nothing pending, so a second Apply does not repeat the
  // steps.
  std::vector<TPlanned> planned = std::move(planned_);
  planned_.clear();
  for (const TPlanned& step : planned) {
    std::error_code error;
    // The loop ends once no letter case of the name resolves to a file. The break is needed when a
    // removal fails, as the same file would be found again without end.
    if (!step.Write) {
      // Each letter case resolves to a file of its own only when one exists.
      while (FileExists(step.File))
        if (!std::filesystem::remove(ResolvePath(step.File), error)) break;
      continue;
    }
    // PictureInFormat gives no bytes for what is no picture; such a step is reported as unwritten
    // and creates no file.
    bool written = !step.Bytes.empty();
    if (written) {
      std::filesystem::create_directories(ResolvePath(step.Folder), error);
      std::ofstream file(ResolvePath(step.File), std::ios::binary | std::ios::trunc);
      file.write(reinterpret_cast<const char*>(step.Bytes.data()), static_cast<std::streamsize>(step.Bytes.size()));
      file.close();
      // The state is read after close, so a failed open, write or final flush counts as not
      // written.
      written = static_cast<bool>(file);
    }
    if (!written) unwritten.push_back({step.Field, step.Folder, step.Original});
  }
  return unwritten;
}
