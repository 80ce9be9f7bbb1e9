// The column settings of the transaction history, one file per origin
// (0 product, 1 supplier, 2 customer): the chosen columns with their widths
// and titles, the printout's font and orientation, and the document kinds
// and statuses the query dialog starts with. No display: the settings
// dialog and the history view work over this object.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One column entry: "IIWWWtitle", id 00-19, width in pixels, title.
struct THistoryColumn {
  int Id = 0;
  int Width = 0;
  std::string Title;
};

// Nothing for an entry under 5 characters, an id that is not 00-19 or a
// width that is not three digits.
std::optional<THistoryColumn> ParseHistoryColumnEntry(std::string_view entry);

// A check box of the kinds page: its caption, its tag (the code that goes
// into the query's filter) and its state.
struct THistoryKindBox {
  const char* Caption;
  uint8_t Tag;
  bool Checked;
};

// The groups in the order of the settings line (Ventas, Compras,
// Inventario, Status), each box in control order.
enum THistoryKindGroup { kGrupoVentas = 0, kGrupoCompras, kGrupoInventario, kGrupoStatus };
inline constexpr int kHistoryKindBoxes = 19;

class THistoryColumns {
 public:
  static constexpr int kColumnCount = 20;
  static constexpr int kMaxEntries = 20;

  uint8_t TipoFile = 0;
  std::string NameFile;
  std::string SourceFont = "MS Serif";
  int SizeFont = 8;
  std::vector<uint8_t> ArrayFixed{3, 0, 1, 2, 4, 12, 6, 15};

  // The dialog's values.
  int EditFont = 8;              // "Tamaño Fuente :", 6-12
  std::string SelectFont;        // font name
  int RadioOrientation = 1;      // 0 "Horizontal" (prints portrait), 1 "Vertical"
  std::vector<std::string> ListaDisponibles;
  std::vector<std::string> ListItems;
  std::array<std::vector<THistoryKindBox>, 4> Groups = DesignGroups();

  // Sets the origin and the file name "Historico" + origin + ".qz".
  void SetOrigin(uint8_t origin);
  // EXECPATH + METRICSPATH + NameFile, as stored.
  std::string FilePath() const;

  // Font into the dialog, the available list, then the file.
  void InitForma();
  std::vector<std::string> CreateCamposDisponibles() const;
  void LoadValoresxDefecto();
  // The reading of the file's contents (Windows-1252, CR LF or LF).
  void LoadFromText(std::string_view bytes);
  // The shown dialog's rules for origins 1 and 2 (kinds page only).
  void ApplyOriginRules();
  // Whether a group shows for this origin.
  bool GroupVisible(THistoryKindGroup group) const;

  // Kinds line: "1"/"0" per box, groups in the file's order.
  std::string ConstructOperaciones() const;
  void RebuildOperaciones(std::string_view line);
  void MarkGroup(THistoryKindGroup group, bool checked);

  // The file's contents as saved (Windows-1252, CR LF).
  std::string SaveText() const;
  // Writes the file through a temporary one; false with the message
  // "La configuración no puede ser grabada." in `error` when it cannot.
  bool Grabar(std::string* error = nullptr) const;

  // Column editing. A drop from the available list: appended unless an
  // identical entry is there. A move inside the chosen list: to the
  // position of the entry under the drop point; nothing for itself or an
  // index out of range.
  bool AddEntry(const std::string& entry);
  bool MoveEntry(int from, int to);
  bool DeleteEntry(int index);

  // The chosen columns that parse, at most kMaxEntries; the defaults when
  // none parses and the list was not empty (a saved empty list stays empty).
  std::vector<THistoryColumn> Columns() const;

  static std::array<std::vector<THistoryKindBox>, 4> DesignGroups();

 private:
  std::vector<std::string> DefaultEntries() const;
};
