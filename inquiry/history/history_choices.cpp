/*
 * Keeps the state of the query dialog's check boxes and turns it into the filter arrays of the
 * history query. The boxes start from the design groups adjusted for the origin, may be
 * overwritten by the saved settings line or hidden, and are finally read by InitFilter.
 */
#include "inquiry/history/history_choices.h"

#include <fstream>
#include <sstream>

#include "core/path_mapper.h"

THistoryChoices::THistoryChoices(uint8_t origin) : origin_(origin) {
  const auto design = THistoryColumns::DesignGroups();
  for (std::size_t g = 0; g < design.size(); ++g)
    for (const auto& box : design[g]) Groups[g].push_back({box, true});
  // The design has sales checked and purchases unchecked; for a supplier this is turned round,
  // leaving purchases (6) and their returns (7) as the checked kinds.
  if (origin_ == 1) {
    MarkGroup(kGrupoVentas, false);
    for (auto& choice : Groups[kGrupoCompras])
      if (choice.Box.Tag == 6 || choice.Box.Tag == 7) choice.Box.Checked = true;
  }
}

// Loading the saved line writes hidden boxes too, so hide after loading if the box is to stay
// unchecked.
void THistoryChoices::HideBox(THistoryKindGroup group, uint8_t tag) {
  for (auto& choice : Groups[group])
    if (choice.Box.Tag == tag) {
      choice.Visible = false;
      choice.Box.Checked = false;
    }
}

bool THistoryChoices::GroupVisible(THistoryKindGroup group) const {
  bool any = false;
  for (const auto& choice : Groups[group]) any = any || choice.Visible;
  if (!any) return false;
  switch (origin_) {
    case 1:
      return group == kGrupoCompras || group == kGrupoStatus;
    case 2:
      return group == kGrupoVentas || group == kGrupoStatus;
    default:
      return true;
  }
}

void THistoryChoices::MarkGroup(THistoryKindGroup group, bool checked) {
  for (auto& choice : Groups[group]) choice.Box.Checked = checked;
}

bool THistoryChoices::Checked(THistoryKindGroup group, uint8_t tag) const {
  for (const auto& choice : Groups[group])
    if (choice.Box.Tag == tag) return choice.Box.Checked;
  return false;
}

void THistoryChoices::LoadValoresOperaciones(std::string_view file_bytes) {
  std::vector<std::string_view> lines;
  while (!file_bytes.empty() && lines.size() < 4) {
    const std::size_t end = file_bytes.find('\n');
    std::string_view line = file_bytes.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    file_bytes = end == std::string_view::npos ? std::string_view() : file_bytes.substr(end + 1);
  }
  // Nothing has been changed up to here, so a short file keeps the current boxes.
  if (lines.size() < 4) return;
  std::size_t i = 0;
  for (auto& group : Groups)
    for (auto& choice : group) {
      // One index runs on through the groups: with six sales boxes, character 6 is the first
      // purchase box.
      choice.Box.Checked = i < lines[3].size() && lines[3][i] == '1';
      ++i;
    }
}

void THistoryChoices::LoadValoresOperaciones() {
  THistoryColumns columns;
  columns.SetOrigin(origin_);
  std::ifstream file(ResolvePath(columns.FilePath()), std::ios::binary);
  if (!file) return;
  std::ostringstream bytes;
  bytes << file.rdbuf();
  LoadValoresOperaciones(bytes.str());
}

bool THistoryChoices::RowVisible(THistoryRow5 row, bool accounting_installed) const {
  switch (row) {
    case kFilaCliente:
      return origin_ == 0;
    case kFilaVendedor:
      return origin_ != 1;
    case kFilaCentro:
      return accounting_installed;
    default:
      return true;
  }
}

ArrayOperaciones THistoryChoices::FilterOf(const std::vector<THistoryChoiceBox>& group) {
  ArrayOperaciones array{};
  std::size_t i = 0;
  for (const auto& choice : group)
    if (choice.Box.Checked && i + 1 < array.size()) array[i++] = choice.Box.Tag;
  array[i] = 255;
  return array;
}

void THistoryChoices::InitFilter(THistoryQuery& query) const {
  query.RFilterInventario = FilterOf(Groups[kGrupoInventario]);
  query.RFilterCompras = FilterOf(Groups[kGrupoCompras]);
  query.RFilterVentas = FilterOf(Groups[kGrupoVentas]);
  query.RFilterStatus = FilterOf(Groups[kGrupoStatus]);
}
