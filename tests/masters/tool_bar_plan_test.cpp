#include "masters/tool_bar_plan.h"

#include <gtest/gtest.h>

namespace {

// The customer screen's twenty user keys: images 0 to 19, exit image 20.
std::vector<TUserKey> CustomerKeys() {
  std::vector<TUserKey> keys;
  const char* captions[] = {"Anterior", "Siguiente", "Cancelar", "Imprimir", "Búsqueda", "Incluir", "Modificar",
                            "Borrar",   "Grabar",    "Detalle",  "Fotos",    "Estadisticas", "Mensajes", "Correo",
                            "Sucursales", "Saldos",  "Notas",    "Histórico de Precios", "Autorizados", "Extra"};
  for (int i = 0; i < 20; ++i) {
    TUserKey key;
    key.Number = std::to_string(i);
    key.V = '1';
    key.C = i == 8 ? '1' : '0';
    key.Caption = captions[i];
    keys.push_back(key);
  }
  return keys;
}

TEST(ToolBarPlanTest, LinesAreMatchedToImagesFromTheEnd) {
  const TToolBarPlan plan(CustomerKeys(), 21);
  ASSERT_EQ(plan.Buttons.size(), 20u);
  EXPECT_EQ(plan.Buttons[0].Name, "Button00");  // the last line
  EXPECT_EQ(plan.Buttons[0].Image, 19);
  EXPECT_EQ(plan.Buttons[0].Caption, "Extra");
  EXPECT_EQ(plan.Buttons[11].Name, "Button111");  // save: C is '1'
  EXPECT_EQ(plan.ExitImage, 20);
  for (int tag = 0; tag < 20; ++tag) {
    const TPlannedButton* button = plan.WithTag(tag);
    ASSERT_NE(button, nullptr) << tag;
    EXPECT_EQ(button->Enabled, tag >= 4 && tag <= 7) << tag;
    EXPECT_TRUE(button->Visible);
  }
  EXPECT_TRUE(plan.EnabledGrabar);
  // Standard 0-8, divider, leaf 9-19, divider, exit.
  ASSERT_EQ(plan.Order.size(), 23u);
  EXPECT_EQ(plan.Buttons[static_cast<size_t>(plan.Order[0].Button)].Image, 0);
  EXPECT_EQ(plan.Buttons[static_cast<size_t>(plan.Order[8].Button)].Image, 8);
  EXPECT_TRUE(plan.Order[9].Divider);
  EXPECT_EQ(plan.Buttons[static_cast<size_t>(plan.Order[10].Button)].Image, 9);
  EXPECT_TRUE(plan.Order[21].Divider);
  EXPECT_TRUE(plan.Order[22].Exit);

  // A leaf that hides the save button takes the right to save away.
  const TToolBarPlan hidden(CustomerKeys(), 21, [](int mode, char, int image) { return mode != 0 && image != 8; });
  EXPECT_FALSE(hidden.WithTag(8)->Visible);
  EXPECT_FALSE(hidden.EnabledGrabar);
  // V other than '1' asks twice: the base hides it.
  std::vector<TUserKey> keys = CustomerKeys();
  keys[12].V = '0';
  EXPECT_FALSE(TToolBarPlan(keys, 21).WithTag(12)->Visible);
}

TEST(ToolBarPlanTest, AcceleratorsRightsAndBrowseState) {
  EXPECT_EQ(AddChar("Borrar", {}), "&Borrar");
  EXPECT_EQ(AddChar("Búsqueda", {"&Borrar"}), "B&úsqueda");
  EXPECT_EQ(AddChar("Bu", {"&Borrar", "B&úsqueda", "Y&U"}), "Bu&");

  const std::string policies = "111101111111" "111111111111" "111111111111";
  EXPECT_FALSE(AllowSucursal(2, '9', policies, 0));  // customers, include
  EXPECT_TRUE(AllowSucursal(2, '9', policies, 12));
  EXPECT_TRUE(AllowSucursal(1, '9', policies, 0));  // head office: no policy
  EXPECT_FALSE(AllowSucursal(2, '9', "", 0));       // missing position reads '0'
  EXPECT_TRUE(AllowSucursal(2, 'Z', "", 0));        // no entity

  const TBrowseState empty = InitOperationState(0, true, true, true, false);
  EXPECT_FALSE(empty.Busqueda || empty.Modificar || empty.Borrar);
  EXPECT_TRUE(empty.Incluir);
  const TBrowseState seven = InitOperationState(7, true, true, true, true);
  EXPECT_EQ(seven.RecordText, "   7 Registros.");
  EXPECT_TRUE(seven.Modificar);
  EXPECT_FALSE(seven.Borrar);  // opened from a document

  // Help contexts give the Enter order; radio groups and containers stay out.
  const std::vector<TTabEntry> entries = {{2, 1, true}, {0, 1, true}, {1, 5, true}, {1, 2, true}, {0, 7, false}};
  EXPECT_EQ(AssignTabOrder(entries), (std::vector<int>{1, 3, 0}));
  const std::vector<TIndexInfo> indexes = {{"FC_CODIGO", true}, {"FC_DESCRIPCION", false}};
  EXPECT_FALSE(CheckIndices(2, 2, "FC_CODIGO", indexes));
  EXPECT_TRUE(CheckIndices(2, 1, "FC_CODIGO", indexes));
  EXPECT_TRUE(CheckIndices(2, 2, "FC_DESCRIPCION", indexes));
}

}  // namespace
