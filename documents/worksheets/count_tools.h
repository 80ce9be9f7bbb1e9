// The stock count's tools without a display: "Nuevo Conteo" (only rows
// that differ stay) and the reprint of a posted adjustment, whose lines are
// copied from the stored document into a reprint table the print engine
// reads as it reads the working table.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/document_records.h"

class TKelvoDataModules;
namespace nuxtor {
class TNUXTORTable;
}

// Deletes every row whose count equals its stock in units and in detail
// units (CompareNumber mode 0); the kept rows keep their counts and
// FA_HASUPDATE. `progress` gets each row's position. Answers the rows
// left.
int32_t NuevoInventario(nuxtor::TNUXTORTable& sheet, const std::function<void(int32_t)>& progress = {});

class TCountReprint {
 public:
  enum class TLoad { Ok, NoTemplate, NotFound };

  // `modules` with the system, inventory and document areas open.
  explicit TCountReprint(TKelvoDataModules& modules) : modules_(modules) {}

  // "REIMAJUSTE" + letter + ActiveUser + PREFIJOINV.
  static std::string NameFor(char letter);

  // LoadDatosParaReimpresion: copies the template over the reprint table
  // (an earlier copy included), finds the adjustment `key` and fills the
  // table with its visible lines and `header` with its header. The reprint
  // table is closed afterwards; the document tables are left on the index
  // and range they had. `talla_color_primero` is CheckTallaColor.
  TLoad Load(char letter, int32_t key, bool talla_color_primero, RegEncOperacion& header,
             const std::function<void(int32_t position, int32_t total)>& progress = {});

 private:
  TKelvoDataModules& modules_;
};
