// The commission and the margin-and-discount windows over a master row.
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "core/widgets/kelvo_number_edit.h"
#include "masters/comision_categoria_form.h"
#include "masters/comisiones_volumen_form.h"
#include "masters/utilidad_descuento_form.h"
#include "tests/masters/master_row_fixture.h"

namespace {

using PriceLevelFormsTest = MasterRowTest;

// The name must be that of a TKelvoNumberEdit inside the form: the result of findChild is used
// without a null check.
QString Text(QWidget& form, const char* name) { return form.findChild<TKelvoNumberEdit*>(name)->text(); }

TEST_F(PriceLevelFormsTest, CommissionsShowTheirBitsAndLevelsCloseUp) {
  // The empty third name is what takes level 3 off both windows. The names are set before a form
  // is built or loaded.
  Settings().PreciosInv = {"Detal:", "Mayor:", "", "Especial:", "Oferta:", "Otro:"};
  table->Edit();
  // 262144 is 1 << 18, a single bit: Ventas1 shows "3.00%" because of it, while Ventas2, whose bit
  // is clear, shows "0.00" with no sign.
  table->FieldByName("FV_INDEXPORCENT")->SetAsInteger(262144);
  table->FieldByName("FV_COMISIONVTA1")->SetAsCurrency(Curr("3"));
  table->Post();
  TKelvoComisionCategoria form;
  TKelvoComisionesVolumenForm tolerancia;
  form.Tolerancia = &tolerancia;
  form.LoadData(*table, 'V');
  form.show();
  EXPECT_EQ(Text(form, "Ventas1"), "3.00%");
  EXPECT_EQ(Text(form, "Ventas2"), "0.00");
  EXPECT_EQ(Text(form, "CobrosMinimo"), "0.00");
  EXPECT_EQ(form.findChild<QLabel*>("LabelVentas1")->text(), "Detal:");
  EXPECT_FALSE(form.findChild<QWidget*>("Ventas3")->isVisible());
  // Hidden level 3 leaves no gap: level 4 moves up into its place, and the later rows, the minimum
  // and the window's height follow.
  EXPECT_EQ(form.findChild<QWidget*>("Ventas4")->y(), 75);
  EXPECT_EQ(form.findChild<QWidget*>("Ventas6")->y(), 133);
  EXPECT_EQ(form.findChild<QWidget*>("VentasMinima")->y(), 163);
  EXPECT_EQ(form.height(), 358);
  // The hint drops the colon that the label keeps: "Detal:" becomes "Detal".
  EXPECT_EQ(form.findChild<QWidget*>("Ventas1")->toolTip(), "Indique comisiones (Bolívares. o %) para Detal");
  EXPECT_TRUE(form.findChild<QPushButton*>("B_Vencidos018")->isEnabled());
  EXPECT_TRUE(form.grab().save(QString(KELVO_SCREENSHOT_DIR) + "/comision_categoria_form.png"));

  // "%" only on the hidden CobrosMinimo: the sign bit.
  for (const char* name : {"Ventas1", "Ventas2"}) form.findChild<TKelvoNumberEdit*>(name)->setText("1.00");
  form.findChild<TKelvoNumberEdit*>("CobrosMinimo")->setText("2.00%");
  // Starts at zero, so whatever is set afterwards came from SaveData. The row must already be in
  // edit, as SaveData also stores the amounts in it.
  uint32_t bits = 0;
  table->Edit();
  form.SaveData(*table, bits, 'V');
  table->Post();
  // Only bit 31 is set, and 0x80000000 read as a signed 32-bit integer is INT32_MIN. Ventas1 lost
  // its bit 18 when it was retyped without "%".
  EXPECT_EQ(static_cast<int32_t>(bits), INT32_MIN);
  // The amount is stored without its sign: "2.00%" gives 2, and only the bit tells it is a
  // percentage.
  EXPECT_EQ(table->FieldByName("FV_COMISIONCOBMIN")->AsCurrency(), Curr("2"));
  // Never shown: the overdue table is left alone.
  EXPECT_TRUE(Blob("FV_TOLERANCIA").empty());
}

TEST_F(PriceLevelFormsTest, ReadOnlyUseDisablesTheGroups) {
  TKelvoComisionCategoria commissions;
  commissions.InsideHelp = true;
  commissions.show();
  EXPECT_FALSE(commissions.findChild<QGroupBox*>("GroupBox1")->isEnabled());
  EXPECT_FALSE(commissions.findChild<QGroupBox*>("GroupBox2")->isEnabled());
  EXPECT_FALSE(commissions.findChild<QPushButton*>("B_Vencidos018")->isEnabled());  // no table set
}

TEST_F(PriceLevelFormsTest, MarginsAndDiscounts) {
  Settings().PreciosInv = {"Detal:", "Mayor:", "", "Especial:", "Oferta:", "Otro:"};
  TKelvoUtilidadDescuento form;
  form.LoadData(*table);  // a new row: everything 0, nothing in percent
  // Must follow LoadData: the cleaned fields show "0.00%", where the loaded row had no
  // percentages.
  form.CleanForm();
  form.show();
  EXPECT_EQ(Text(form, "Utilidad1"), "0.00%");
  EXPECT_EQ(Text(form, "Descuento6"), "0.00%");
  EXPECT_FALSE(form.findChild<QWidget*>("Utilidad3")->isVisible());
  EXPECT_EQ(form.findChild<QWidget*>("Utilidad4")->y(), 85);
  EXPECT_EQ(form.findChild<QWidget*>("Descuento6")->y(), 146);
  // The row height is measured, not written as a number, since it can vary with font and style;
  // the window shrinks by one edit plus 5 pixels.
  const int edit_height = form.findChild<QWidget*>("Utilidad1")->height();
  EXPECT_EQ(form.height(), 322 - (edit_height + 5));
  EXPECT_TRUE(form.grab().save(QString(KELVO_SCREENSHOT_DIR) + "/utilidad_descuento_form.png"));
  uint32_t bits = 0;
  // Typed without "%", so this field alone becomes a plain amount.
  form.findChild<TKelvoNumberEdit*>("Descuento2")->setText("4.00");
  table->Edit();
  form.SaveData(*table, bits);
  table->Post();
  // 0x3FFFF is bits 0 to 17, all on; clearing bit 7 (128) for Descuento2 leaves 0x3FF7F. Hidden
  // level 3 keeps its bits too.
  EXPECT_EQ(bits, 0x3FFFFu & ~(1u << 7));
  EXPECT_EQ(table->FieldByName("FD_PORCENTAJEDESCUENTO2")->AsCurrency(), Curr("4"));
}

}  // namespace
