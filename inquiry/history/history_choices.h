// What the history query dialog asks, without the display: the kinds and
// status boxes (shown or hidden by the user's menu), the saved choices of
// the origin's settings file, the rows each origin shows and the filter
// arrays the view receives.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inquiry/history/history_columns.h"
#include "inquiry/history/history_query.h"

struct THistoryChoiceBox {
  THistoryKindBox Box;
  bool Visible = true;
};

// The five rows of the first page, top to bottom.
enum THistoryRow5 { kFilaCliente = 0, kFilaOtro, kFilaVendedor, kFilaUsuario, kFilaCentro };

class THistoryChoices {
 public:
  // Design state, then the origin's rules (0 product, 1 supplier, 2 customer).
  explicit THistoryChoices(uint8_t origin = 0);

  uint8_t Origen() const { return origin_; }
  // Groups in the settings line's order (Ventas, Compras, Inventario, Status).
  std::array<std::vector<THistoryChoiceBox>, 4> Groups;

  // A box whose menu option the user cannot see: hidden and unchecked.
  void HideBox(THistoryKindGroup group, uint8_t tag);
  // A group shows while it has a shown box and the origin keeps it.
  bool GroupVisible(THistoryKindGroup group) const;
  // "Marcar Todas" / "Desmarcar Todas": hidden boxes too.
  void MarkGroup(THistoryKindGroup group, bool checked);
  bool Checked(THistoryKindGroup group, uint8_t tag) const;

  // The settings file's fourth line dealt over every box, hidden ones too:
  // "1" checks, anything else or a short line unchecks. A file of fewer than
  // four lines, or none, keeps the boxes as they are.
  void LoadValoresOperaciones(std::string_view file_bytes);
  // The same from EXECPATH + METRICSPATH + "Historico" + origin + ".qz".
  void LoadValoresOperaciones();

  // The rows the origin shows; the cost centre only with accounting.
  bool RowVisible(THistoryRow5 row, bool accounting_installed) const;

  // The checked tags of each group in control order, then 255.
  void InitFilter(THistoryQuery& query) const;
  static ArrayOperaciones FilterOf(const std::vector<THistoryChoiceBox>& group);

 private:
  uint8_t origin_;
};
