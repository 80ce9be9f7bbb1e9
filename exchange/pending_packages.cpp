/*
 * Lists the packages waiting in a folder, gives each a state and moves refused ones aside.
 * ListPendingPackages collects and sorts the names before checking any, so the renames done by
 * ApartarPaquete cannot disturb the directory walk. A refusal from CheckPackage becomes an entry
 * of the list instead of ending the scan.
 */
#include "exchange/pending_packages.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/backup/backup_files.h"
#include "core/prompt_service.h"
#include "exchange/exchange_error.h"

namespace fs = std::filesystem;

std::vector<TPendingPackage> ListPendingPackages(const std::string& folder, const TPendingScan& scan) {
  std::vector<std::string> files;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    std::error_code ignored;
    // is_regular_file follows links, so a link to a file passes it and needs the second test.
    if (!entry.is_regular_file(ignored) || entry.is_symlink(ignored)) continue;
    const std::string name = entry.path().filename().string();
    // Keeps the subtraction in substr from wrapping below zero.
    if (name.size() < 4) continue;
    std::string extension = name.substr(name.size() - 4);
    for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (extension == ".ZIP") files.push_back(name);
  }
  std::sort(files.begin(), files.end());
  std::vector<TPendingPackage> list;
  for (const std::string& file : files) {
    TPendingPackage pending;
    pending.File = file;
    pending.Name = TPackageName::Parse(file);
    if (scan.HeadOffice) {
      // Only the head office's own outgoing kinds are passed over; a ZIP with any other name goes
      // on to CheckPackage.
      if (file.rfind("FILEENV", 0) == 0 || file.rfind("INITSUC", 0) == 0) continue;
    } else {
      // A branch takes only the head office's packages of its own code.
      if (file.rfind("FILEENV", 0) != 0) continue;
      // A name that Parse cannot read is not skipped here, so CheckPackage decides on it.
      if (pending.Name && scan.Expected.Sucursal && pending.Name->Sucursal != *scan.Expected.Sucursal) continue;
    }
    try {
      pending.Manifest = CheckPackage(folder + file, scan.Expected);
      const bool applied = scan.Applied && scan.Applied(*pending.Manifest);
      // The same fact reads differently on each side: an applied package is a duplicate at the
      // head office and simply processed at a branch. Without an Applied callback every sound
      // package is pending.
      pending.Estado = !applied ? kPendiente : (scan.HeadOffice ? kErrorDuplicado : kProcesado);
    } catch (const EExchangeError& refusal) {
      pending.Estado = kErrorPaquete;
      pending.Motivo = refusal.what();
      if (scan.Apartar) ApartarPaquete(folder, file, scan.HeadOffice);
    }
    list.push_back(std::move(pending));
  }
  return list;
}

std::string RechazadosFolder(bool head_office, const std::optional<TPackageName>& name) {
  if (head_office && name && name->Sucursal >= 1 && name->Sucursal <= 9999) {
    return OficinaFolder(name->Sucursal, kRechazados);
  }
  return SucursalesFolder(kRechazados);
}

void ApartarPaquete(const std::string& folder, const std::string& file, bool head_office) {
  try {
    const std::string target = RechazadosFolder(head_office, TPackageName::Parse(file));
    std::error_code error;
    fs::create_directories(target, error);
    const std::size_t dot = file.rfind('.');
    const std::string base = dot == std::string::npos ? file : file.substr(0, dot);
    // Must precede the rename, which would replace a package already stored under that name.
    CheckNameFile(target, base);
    fs::rename(folder + file, target + base + ".ZIP", error);
    if (!error) {
      SyncDirectory(target);
      SyncDirectory(folder);
    }
  } catch (const std::exception&) {
    // Left where it is: listed again next time, nothing lost.
  }
}

bool NotUpdateBefore(const std::string& procesados_folder, const std::string& file) {
  std::error_code error;
  if (!fs::exists(procesados_folder + file, error)) return true;
  return MessageDlg("El archivo ya fue procesado, seguro de querrer cargar las operaciones ?", mtConfirmation,
                    mbYes | mbNo) == mrYes;
}
