// The master window's tool bar, menus, rights and tab sequence without the
// window: what each user-key line of a layout becomes (name, tag, image,
// caption, enabled, visible), the order the buttons stand in, the menu
// accelerators, the branch-office rights and the browse state of the
// buttons. The window builds its widgets from these answers.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "masters/layout_document.h"

// Enabled flags of the standard images 0 to 8 (position image + 1, 1-based).
inline constexpr std::string_view StdEnabled = "000011110";
inline constexpr int kSaveImage = 8;
inline constexpr int kFirstLeafImage = 9;

struct TPlannedButton {
  std::string Name;     // "Button" + count (0 for the last line) + C
  std::string Caption;  // AssignNameAutorizado(image, caption)
  std::string Hint;     // takes the caption
  int Image = 0;        // image number, also the tag
  bool Enabled = false;
  bool Visible = false;
  char C = ' ';
};

// One entry of the tool bar in the order it stands.
struct TToolBarEntry {
  bool Divider = false;
  int Button = -1;   // index into TToolBarPlan::Buttons; -1 for the exit or a divider
  bool Exit = false;  // B_Salida920
};

class TToolBarPlan {
 public:
  using TMostrarPrecios = std::function<bool(int mode, char flag, int image)>;
  using TAssignNameAutorizado = std::function<std::string(int image, const std::string& text)>;

  // Plans the buttons of `keys` (section 4), matched to images from the
  // end: `image_count` images, the last of them the exit's.
  // REQUIRES: image_count > keys.size().
  TToolBarPlan(const std::vector<TUserKey>& keys, int image_count, TMostrarPrecios mostrar = {},
               TAssignNameAutorizado assign = {});

  std::vector<TPlannedButton> Buttons;  // in reading order: the last line first
  std::vector<TToolBarEntry> Order;     // standard, divider, leaf, divider, exit
  bool EnabledGrabar = false;           // the save button is visible
  int ExitImage = 0;                    // the last image

  // The button with tag `tag`, or null.
  const TPlannedButton* WithTag(int tag) const;
};

// The caption with '&' before its first character no item of `menu` has as
// accelerator yet (compared without case); after the last character when
// all are taken; the first character when the menu is empty.
std::string AddChar(std::string_view caption, const std::vector<std::string>& menu);

// The entity position (1 to 12) of an SFixed letter; 0 for another.
int EntityPosition(char key_fixed);

// Branch-office rights: allowed unless this installation is a branch
// (`tipo_sucursal` 2) with an entity letter, in which case the character at
// entity position + `offset` of `politicas` must be '1' (a position past
// the text reads as '0').
bool AllowSucursal(int tipo_sucursal, char key_fixed, std::string_view politicas, int offset);

// The browse state of the standard buttons (InitOperation).
struct TBrowseState {
  bool Busqueda = false, Incluir = false, Modificar = false, Borrar = false;
  std::string RecordText;  // "%4d Registros."
};
TBrowseState InitOperationState(int record_count, bool allow_include, bool allow_modify, bool allow_delete,
                                bool inside_compras_venta);

// The tab sequence: for help contexts 0, 1, … entry_count − 1, the entries
// (indices) whose control has that help context, in entry order; radio
// groups, containers and controls without a window are left out.
struct TTabEntry {
  int HelpContext = 0;
  int Kind = 0;
  bool Windowed = true;
};
std::vector<int> AssignTabOrder(const std::vector<TTabEntry>& entries);

// False when `operacion` equals `mode` and an index over exactly `field`
// is primary or unique.
struct TIndexInfo {
  std::string Fields;
  bool PrimaryOrUnique = false;
};
bool CheckIndices(int mode, int operacion, std::string_view field, const std::vector<TIndexInfo>& indexes);
