/*
 * Keeps the history view's column settings for one origin and converts them to and from their text
 * file. The file has four head lines (font size, font name, orientation, box states) and then one
 * entry per column. Entries stay as text in ListItems, where they are added, moved and deleted,
 * and Columns parses them for the view. SetOrigin must come before loading or saving, since it
 * chooses the file name and the title of column 3.
 */
#include "inquiry/history/history_columns.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "core/atomic_file.h"
#include "core/menu_tables.h"
#include "core/pascal_format.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/text_codec.h"

namespace {

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string ColumnEntry(const char* id_width, const std::string& title) { return std::string(id_width) + title; }

}  // namespace

// An entry is two digits of id, three of width and then the title: "07120Monto con Impuesto" gives
// id 7, width 120. Anything shorter than five characters, with other signs in the digits or with
// an id outside the table is refused; an empty title is accepted.
std::optional<THistoryColumn> ParseHistoryColumnEntry(std::string_view entry) {
  if (entry.size() < 5) return std::nullopt;
  const std::string_view id = entry.substr(0, 2);
  const std::string_view width = entry.substr(2, 3);
  if (!AllDigits(id) || !AllDigits(width)) return std::nullopt;
  THistoryColumn column;
  column.Id = (id[0] - '0') * 10 + (id[1] - '0');
  if (column.Id >= THistoryColumns::kColumnCount) return std::nullopt;
  column.Width = std::stoi(std::string(width));
  column.Title = std::string(entry.substr(5));
  return column;
}

// The order of groups and boxes is the order of the characters in the saved line, so inserting or
// moving a box shifts the meaning of files already written. Tags are unique only within a group: 2
// is both "Cargos" and "Pendientes".
std::array<std::vector<THistoryKindBox>, 4> THistoryColumns::DesignGroups() {
  return {{
      {{"Presupuestos", 9, false},
       {"Pedidos", 10, false},
       {"Facturas", 11, true},
       {"Apartados", 14, false},
       {"Notas de Entrega", 13, true},
       {"Devoluciones", 12, true}},
      {{"Ordenes Compra", 5, false},
       {"Notas de Entrega", 8, false},
       {"Compra de Mercancia", 6, false},
       {"Devolución Compras", 7, false},
       {"Ordenes Servicio", 23, false}},
      {{"Cargos", 2, false}, {"Descargos", 3, false}, {"Transferencias", 1, false}, {"Ajustes", 4, false}},
      {{"Pendientes", 2, false}, {"Tránsito", 4, false}, {"Procesadas", 1, true}, {"Anuladas", 5, false}},
  }};
}

void THistoryColumns::SetOrigin(uint8_t origin) {
  TipoFile = origin;
  NameFile = "Historico" + std::to_string(origin) + ".qz";
}

std::string THistoryColumns::FilePath() const {
  const TKelvoSettings& settings = Settings();
  return settings.EXECPATH + settings.METRICSPATH + NameFile;
}

std::vector<std::string> THistoryColumns::CreateCamposDisponibles() const {
  const std::string party = TipoFile == 0 ? MenuCaption("Menu_Clientes") + "/" + MenuCaption("Menu_Proveedores") +
                                                "/" + "Responsable"
                                          : "Descripción del Item";
  // An entry's place in this list must equal its two-digit id, because DefaultEntries picks
  // entries by id.
  return {
      ColumnEntry("00060", "Tipo Documento"),     ColumnEntry("01060", "Documento"),
      ColumnEntry("02070", "Fecha"),              ColumnEntry("03250", party),
      ColumnEntry("04100", MenuCaption("Menu_Depositos")), ColumnEntry("05150", MenuCaption("Menu_Vendedores")),
      ColumnEntry("06120", "Monto Sin Impuesto"), ColumnEntry("07120", "Monto con Impuesto"),
      ColumnEntry("08075", "Descuento"),          ColumnEntry("09100", "Costo de Venta"),
      ColumnEntry("10075", "Utilidad"),           ColumnEntry("11050", "%Utilidad"),
      ColumnEntry("12050", "Cantidad"),           ColumnEntry("13100", "Lote o Talla"),
      ColumnEntry("14050", "Cantidad Descarga"),  ColumnEntry("15120", "Total sin Impuesto"),
      ColumnEntry("16120", "Total con Impuesto"), ColumnEntry("17150", "Centro de Costo"),
      ColumnEntry("18075", "Factor de Cambio"),   ColumnEntry("19150", "Usuario"),
  };
}

std::vector<std::string> THistoryColumns::DefaultEntries() const {
  const std::vector<std::string> available =
      ListaDisponibles.size() == kColumnCount ? ListaDisponibles : CreateCamposDisponibles();
  std::vector<std::string> entries;
  for (uint8_t id : ArrayFixed)
    if (id < available.size()) entries.push_back(available[id]);
  return entries;
}

// The design fonts are set first and the file then replaces them; if the file cannot be opened
// they remain.
void THistoryColumns::InitForma() {
  EditFont = SizeFont;
  SelectFont = SourceFont;
  ListaDisponibles = CreateCamposDisponibles();
  LoadValoresxDefecto();
}

void THistoryColumns::LoadValoresxDefecto() {
  std::ifstream file;
  try {
    file.open(ResolvePath(FilePath()), std::ios::binary);
  } catch (const EPathError&) {
  }
  // Without a file only the column list gets a default; fonts, orientation and boxes keep their
  // present values.
  if (!file) {
    ListItems = DefaultEntries();
    return;
  }
  std::ostringstream bytes;
  bytes << file.rdbuf();
  LoadFromText(bytes.str());
}

// Reads the text SaveText writes, accepting LF or CR LF ends and converting from Windows-1252.
// Each head line falls back by itself, so one bad line does not discard the others.
void THistoryColumns::LoadFromText(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(Win1252ToUtf8(line));
    start = end + 1;
  }
  auto line = [&](std::size_t i) -> const std::string* { return i < lines.size() ? &lines[i] : nullptr; };

  // A head line that cannot be read takes the design value rather than
  // stopping the view.
  double size = 0;
  // Sizes are held between 6 and 12: "15" gives 12, "abc" the design size. The finite test keeps
  // NaN away from lround, whose result would be unspecified.
  if (line(0) && TryStrToFloat(*line(0), size) && std::isfinite(size))
    EditFont = static_cast<int>(std::lround(std::clamp(size, 6.0, 12.0)));
  else
    EditFont = SizeFont;
  if (line(1)) SelectFont = *line(1);
  RadioOrientation = line(2) && (*line(2) == "0" || *line(2) == "1") ? (*line(2))[0] - '0' : 1;
  // A missing fourth line counts as empty and unchecks the boxes, unlike THistoryChoices, which
  // then keeps them.
  RebuildOperaciones(line(3) ? *line(3) : std::string());

  ListItems.clear();
  bool any_after_head = false;
  for (std::size_t i = 4; i < lines.size(); ++i) {
    if (i + 1 == lines.size() && lines[i].empty()) break;  // the final CR LF
    any_after_head = true;
    // Unreadable entries are dropped and do not count toward the limit; if none is left, the
    // default columns are used.
    if (ListItems.size() >= kMaxEntries) break;
    if (ParseHistoryColumnEntry(lines[i])) ListItems.push_back(lines[i]);
  }
  if (!any_after_head || ListItems.empty()) ListItems = DefaultEntries();
}

void THistoryColumns::RebuildOperaciones(std::string_view line) {
  std::size_t i = 0;
  for (auto& group : Groups)
    for (auto& box : group) {
      box.Checked = i < line.size() && line[i] == '1';
      ++i;
    }
}

// The inverse of RebuildOperaciones, one character per box. The design state gives 001011 for
// sales, 00000 for purchases, 0000 for inventory and 0010 for status, joined into 19 characters.
std::string THistoryColumns::ConstructOperaciones() const {
  std::string line;
  for (const auto& group : Groups)
    for (const auto& box : group) line += box.Checked ? '1' : '0';
  return line;
}

void THistoryColumns::MarkGroup(THistoryKindGroup group, bool checked) {
  for (auto& box : Groups[group]) box.Checked = checked;
}

// Loading writes these same boxes, so whichever of the two runs last decides them.
void THistoryColumns::ApplyOriginRules() {
  if (TipoFile != 1) return;
  MarkGroup(kGrupoVentas, false);
  for (auto& box : Groups[kGrupoCompras])
    if (box.Tag == 6 || box.Tag == 7) box.Checked = true;
}

bool THistoryColumns::GroupVisible(THistoryKindGroup group) const {
  switch (TipoFile) {
    case 1:
      return group == kGrupoCompras || group == kGrupoStatus;
    case 2:
      return group == kGrupoVentas || group == kGrupoStatus;
    default:
      return true;
  }
}

std::string THistoryColumns::SaveText() const {
  std::string text = FloatToStr(EditFont) + "\r\n" + SelectFont + "\r\n" + std::to_string(RadioOrientation) +
                     "\r\n" + ConstructOperaciones() + "\r\n";
  for (const auto& entry : ListItems) text += entry + "\r\n";
  return Utf8ToWin1252(text);
}

// An exception and a failure text returned by the writer end the same way: false and one general
// message, if the caller passed a place for it.
bool THistoryColumns::Grabar(std::string* error) const {
  const std::string bytes = SaveText();
  std::string failure;
  try {
    failure = WriteFileReplacing(ResolvePath(FilePath()),
                                 {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (failure.empty()) return true;
  if (error) *error = "La configuración no puede ser grabada.";
  return false;
}

bool THistoryColumns::AddEntry(const std::string& entry) {
  // The whole text is compared, so the same column with another width counts as a different entry.
  for (const auto& item : ListItems)
    if (item == entry) return false;
  ListItems.push_back(entry);
  return true;
}

bool THistoryColumns::MoveEntry(int from, int to) {
  const int count = static_cast<int>(ListItems.size());
  if (from < 0 || from >= count || to < 0 || to >= count || from == to) return false;
  std::string entry = ListItems[from];
  ListItems.erase(ListItems.begin() + from);
  // The target is the index in the finished list, as the entry is removed first: moving 0 to 2 in
  // A B C D gives B C A D.
  ListItems.insert(ListItems.begin() + to, std::move(entry));
  return true;
}

bool THistoryColumns::DeleteEntry(int index) {
  if (index < 0 || index >= static_cast<int>(ListItems.size())) return false;
  ListItems.erase(ListItems.begin() + index);
  return true;
}

// Entries are parsed again here because AddEntry takes any text; bad ones are skipped and the
// count stops at kMaxEntries.
std::vector<THistoryColumn> THistoryColumns::Columns() const {
  std::vector<THistoryColumn> columns;
  for (const auto& entry : ListItems) {
    if (columns.size() >= kMaxEntries) break;
    if (auto column = ParseHistoryColumnEntry(entry)) columns.push_back(std::move(*column));
  }
  return columns;
}
