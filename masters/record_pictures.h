// TRecordPictures: the pictures of a master record kept as files (when the
// company has the folder IMAGENES\ under its data), one file per picture
// field named as core/picture_files.h says. Display-free: pictures are
// bytes, converted to the format their file's extension names.
//
// Files follow the database: what a save or a delete does to them is only
// planned (Plan…) while its transaction is open, and done (Apply) after the
// commit, or dropped (Discard) when the transaction rolls back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/widgets/new_control.h"

// "La imagen no pudo ser grabada en " + folder + "; se conserva en el registro."
std::string ImagenNoGrabadaText(const std::string& folder);

class TRecordPictures {
 public:
  // The entity's folder name ("CLIENTES") and the data folder's stored
  // path (DATABASEPATH + DATAPATH).
  TRecordPictures(std::string prefix_imagen, std::string data_folder);

  std::string Folder(const std::string& suffix) const;

  // Loads the record's file (".BMP", then ".JPG") into `entry`; false, and
  // the control left as it is, when there is none.
  bool LoadImagenesFromDisco(TNewControl& entry, const std::string& code, const std::string& suffix) const;

  // After a save: for each "field,control" line, the picture of that
  // control written as field + code + its extension (the file with the
  // other extension removed), or, when the control is empty, both removed.
  void PlanMoveImagenes(const std::vector<std::string>& lines, const std::vector<TNewControl>& controls,
                        const std::string& code, const std::string& suffix);
  // After a delete: every picture field's files of the record.
  void PlanDeleteImagenes(const std::vector<TNewControl>& controls, const std::string& code,
                          const std::string& suffix);

  // A picture that could not be written: it belongs back in the BLOB.
  struct TUnwritten {
    std::string Field;
    std::string Folder;
    std::vector<uint8_t> Bytes;  // as the control held it
  };
  // Does what was planned; removals ignore errors.
  std::vector<TUnwritten> Apply();
  void Discard() { planned_.clear(); }
  bool Pending() const { return !planned_.empty(); }

 private:
  struct TPlanned {
    std::string Field, Folder, File;  // File: stored path; empty bytes remove it
    std::vector<uint8_t> Bytes;     // in the file's format
    bool Write = false;
    std::vector<uint8_t> Original;  // as the control holds it
  };
  void PlanRemove(const std::string& folder, const std::string& field, const std::string& code,
                  const std::string& lower_extension);

  std::string prefix_;
  std::string data_folder_;
  std::vector<TPlanned> planned_;
};
