// UniqueCodesModel: a product's associated unique codes without their
// window. In plain mode it lists the product's extra codes; for a product
// handled by lots or by a size and colour matrix it lists one line per lot
// or cell with that line's code. It decides which codes are accepted
// (never the product's own code or reference, never a listed one, never
// one another product holds), generates the missing codes of lots and
// cells, and says which code rows a save inserts and which it deletes. The
// code table is reached through OwnerOf; the table layer writes the rows.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nuxtor {
class TNUXTORTable;
}

// One row of the code table.
struct TCodeRow {
  std::string Code;      // FBARRA_CODE
  std::string Producto;  // FBARRA_PRODUCTO
  int32_t Tipo = 0;      // FBARRA_TIPO: above 0 an offer's or presentation's
  std::string LoteTalla;  // FBARRA_LOTETALLA
  bool operator==(const TCodeRow&) const = default;
};

// One line of the list.
struct TNodoUnico {
  std::string CodeNodo;   // the code; empty for a lot or cell without one
  std::string CodeTalla;  // the lot or cell; empty in plain mode
  bool OldCode = false;   // stored already; false: inserted on save
  bool CanDelete = true;  // FBARRA_TIPO 0
  int32_t CodeOferta = 0;
};

inline constexpr const char* kCodigoOferta = " (Oferta o Presentación)";
inline constexpr const char* kCodigoExisteUnico = "El código único asociado ya existe para el producto <";
inline constexpr const char* kCodigoExisteEnLinea = "El código ya existe para el producto ";
inline constexpr int kMsgNoEliminable = 4;  // "El registro no puede ser eliminado."
inline constexpr int kMsgSinInformacion = 9;  // "Archivo sin información."

class UniqueCodesModel {
 public:
  // --- Set by the caller ---
  std::string SourceCode;
  std::string SourceReferencia;
  uint8_t TipoInventario = 0;  // 0 plain codes, 1 lots, 2 matrix
  bool _ReadOnly = false;
  // The product that holds `code` in the code table; none when free.
  std::function<std::optional<std::string>(const std::string& code)> OwnerOf;
  // The offers editor's own check of a code (absent: skipped).
  std::function<bool(const std::string& code)> OffersAccept;

  // --- State ---
  bool YaLoad = false;
  bool HasShow = false;
  bool GenerarEnabled = false;

  const std::vector<TNodoUnico>& Lines() const { return lines_; }
  // What a line shows in the code column.
  static std::string LineText(const TNodoUnico& line);

  // The list from the product's code rows and, with lots or a matrix, its
  // lots or cell names. Returns 9 when a lot or matrix list is empty, else 0.
  int Load(const std::vector<TCodeRow>& product_rows, const std::vector<std::string>& cells);
  // Lots of the lot editor not listed yet (a window shown again).
  void AddMissingLots(const std::vector<TCodeRow>& product_rows, const std::vector<std::string>& lots);
  void CleanForm();

  // Whether `code` may be associated; when refused and `message` is given,
  // the warning to show ("" for an empty code).
  bool OkCodigoUnico(const std::string& code, bool check_offers, std::string* message) const;
  // "&Incluir" in plain mode: "" when added, else the warning.
  std::string Incluir(const std::string& code);
  // "&Borrar" of line `index`: 0 when removed, else the message number.
  int Borrar(int index);
  // The in-place editor committed on line `index`: "" when accepted (an
  // empty text clears the code), else the warning.
  std::string EditLine(int index, const std::string& text);
  // "&Generar": a code for every lot or cell without one.
  void Generar();

  // --- The code table ---
  // The product's rows (index KEY_PRODUCTO; the table's index kept).
  static std::vector<TCodeRow> ProductRows(nuxtor::TNUXTORTable& codes, const std::string& product);
  // The product holding `code`, read on the primary index; none when free.
  static std::optional<std::string> OwnerIn(nuxtor::TNUXTORTable& codes, const std::string& code);
  // Inserts RowsToInsert(is_new). The own code or reference already stored
  // is skipped quietly; a listed code another product took meanwhile raises
  // std::runtime_error naming it, so the product's save fails whole.
  void SaveData(nuxtor::TNUXTORTable& codes, bool is_new) const;
  // Shown since CleanForm: the product's rows no longer listed deleted
  // (offers' rows kept), then SaveData(true); never shown: SaveData(false).
  // Changes no state of the editor.
  void ReloadData(nuxtor::TNUXTORTable& codes) const;

  // The rows a save inserts: with `is_new` every listed code not stored yet
  // and the product's own code; always the reference when there is one.
  std::vector<TCodeRow> RowsToInsert(bool is_new) const;
  // The stored rows of the product a save after showing deletes: those
  // whose code is no listed line's, except an offer's.
  std::vector<TCodeRow> RowsToDelete(const std::vector<TCodeRow>& product_rows) const;

 private:
  bool Listed(const std::string& code, int except = -1) const;
  std::string Upper(const std::string& code) const;

  std::vector<TNodoUnico> lines_;
};
