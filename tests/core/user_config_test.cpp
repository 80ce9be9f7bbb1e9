// Per-user document options: the stored record's layout, the defaults a new
// user gets and what a login copies into the per-kind variables.
#include <gtest/gtest.h>

#include <vector>

#include "core/settings.h"
#include "core/startup/user_options.h"
#include "tests/core/core_fixture.h"

namespace {

// The options are global and a login overwrites them, so they return to their defaults before and
// after each test. DefaultsAtProgramLoad relies on this, as it reads them without any call of its
// own.
class UserConfigTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    ResetUserOptions();
  }
  void TearDown() override {
    ResetUserOptions();
    CoreTest::TearDown();
  }
};

// Writes the low `size` bytes of value, least significant first: 0x01020304 with size 4 becomes 04
// 03 02 01. The buffer must already hold offset + size bytes.
void PutLittleEndian(std::vector<uint8_t>& bytes, std::size_t offset, uint64_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[offset + static_cast<std::size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// Writes a length byte followed by the characters, without a terminator: "DEP" at 64 fills bytes
// 64 to 67 with 3, D, E, P. The text must already be in the stored encoding and at most 255 bytes
// long, because its length has to fit one byte.
void PutShortText(std::vector<uint8_t>& bytes, std::size_t offset, const std::string& text) {
  bytes[offset] = static_cast<uint8_t>(text.size());
  std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset + 1));
}

// The expected bytes are laid out by hand from fixed offsets, so a moved or resized field is
// noticed even when the writer and reader still agree with each other.
TEST_F(UserConfigTest, RecordIsWrittenAtItsOffsets) {
  RegUsersConfigEspecial record;
  record.ValoresNulos = 0x01020304;
  record.ValoresDefecto = -1;
  record.ValoresReadOnly2 = 7;
  record.MaxDiasVencimientos = 30;
  record.MaxDescuentoParcial = Currency::Parse("12.5");
  record.MaxDescuentoGlobal = Currency::Parse("-1");
  record.DepositoDefecto = "DEP";
  record.VendedorDefecto = "V1";
  record.ClienteDefecto = "Ñandú";
  record.AllowOperacionCredito = true;
  record.FormasDePago = "111110";
  record.GavetaDinero = -2;
  record.MinimaInicial = Currency::Parse("0.0001");
  record.StandarDialogPrint = true;
  record.FormatoName = "FACTURA.SPR";
  record.VisorInstall = 4;
  record.SerieUsers = "B";
  record.ExistenciaMinima = 5;
  record.MaxNoItemsAllow = 50;
  record.AllowGestionCambio = true;
  record.DummyOperaciones[20] = 0xEE;

  // Starting from zeros means that every byte not set below, unused gaps included, must also be
  // written as zero.
  std::vector<uint8_t> expected(kRegUsersConfigEspecialSize, 0);
  PutLittleEndian(expected, 0, 0x01020304, 4);
  PutLittleEndian(expected, 4, 0xFFFFFFFF, 4);
  PutLittleEndian(expected, 24, 7, 4);
  PutLittleEndian(expected, 44, 30, 4);
  // Currency is stored as a 64-bit count of ten-thousandths: 12.5 gives 125000, -1 gives -10000,
  // and the 0.0001 at offset 323 gives 1.
  PutLittleEndian(expected, 48, 125000, 8);
  PutLittleEndian(expected, 56, static_cast<uint64_t>(-10000LL), 8);
  PutShortText(expected, 64, "DEP");
  PutShortText(expected, 145, "V1");
  // The name takes 7 bytes in UTF-8 but 5 here, so the length byte must be counted after
  // conversion. The literal is split because the "a" would otherwise be read as another hex digit
  // of \xD1.
  PutShortText(expected, 226, "\xD1" "and\xFA");  // Windows-1252
  expected[310] = 1;
  PutShortText(expected, 311, "111110");
  // A single signed byte: -2 is 0xFE, and the next field follows at 323.
  expected[322] = 0xFE;
  PutLittleEndian(expected, 323, 1, 8);
  expected[331] = 1;
  PutShortText(expected, 332, "FACTURA.SPR");
  expected[588] = 4;
  PutShortText(expected, 589, "B");
  PutLittleEndian(expected, 602, 5, 4);
  PutLittleEndian(expected, 606, 50, 4);
  expected[616] = 1;
  // Index 20 of the array that starts at 617 is the last byte of the 638-byte record.
  expected[637] = 0xEE;

  // One guard byte on each side: writing at offset 1 must leave both at 0xAA, which shows that the
  // writer honours the offset and stays within the record's size.
  std::vector<uint8_t> written(kRegUsersConfigEspecialSize + 2, 0xAA);
  WriteRegUsersConfigEspecial(written, 1, record);
  EXPECT_EQ(written.front(), 0xAA);
  EXPECT_EQ(written.back(), 0xAA);
  EXPECT_EQ(std::vector<uint8_t>(written.begin() + 1, written.end() - 1), expected);

  const RegUsersConfigEspecial back = ReadRegUsersConfigEspecial(expected);
  EXPECT_EQ(back.ClienteDefecto, "Ñandú");
  EXPECT_EQ(back.MaxDescuentoGlobal, Currency::Parse("-1"));
  EXPECT_EQ(back.GavetaDinero, -2);
  EXPECT_EQ(back.MaxNoItemsAllow, 50);
  EXPECT_EQ(back.DummyOperaciones[20], 0xEE);
}

TEST_F(UserConfigTest, ThirtyOneRecordsMakeTheRightsBlob) {
  TUserRecords records{};
  records[30].SerieUsers = "Z";
  const std::vector<uint8_t> image = FlagTransaccionImage(records);
  // 31 records of 638 bytes each.
  ASSERT_EQ(image.size(), 19778u);
  // The length byte of "Z": 589 is the offset of SerieUsers within a record.
  EXPECT_EQ(image[30 * 638 + 589], 1);
  EXPECT_EQ(ReadFlagTransaccion(image)[30].SerieUsers, "Z");
  // A short BLOB reads as zeros where it ends.
  const TUserRecords short_read = ReadFlagTransaccion(std::vector<uint8_t>(image.begin(), image.begin() + 700));
  // 700 bytes hold record 0 and the first 62 bytes of record 1, so record 30 lies wholly past the
  // end.
  EXPECT_EQ(short_read[30].SerieUsers, "");
}

TEST_F(UserConfigTest, NewUserGetsEachKindsMasks) {
  TUserRecords records{};
  // With true the call fills the records with defaults; with false, as in the login test, it
  // copies records into the options. -1 covers all the slots, while a slot number limits the call
  // to that one.
  InitTransaccionParameters(records, true, -1);
  const RegUsersConfigEspecial& invoice = records[5];
  // Each listed number is a bit position, so {0, 2, 3} would give 1 + 4 + 8 = 13. Bit 31 is the
  // sign bit, which makes this mask a negative int32_t.
  const int32_t invoice_totals = MaskOf({0, 2, 3, 4, 5, 7, 8, 9, 10, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                                         23, 24, 31});
  EXPECT_EQ(invoice.ValoresTotalizar1, invoice_totals);
  EXPECT_EQ(invoice.ValoresTotalizar2, invoice_totals);
  EXPECT_EQ(invoice.ValoresReadOnly1, MaskOf({4, 8, 9, 24, 26}));
  EXPECT_EQ(invoice.ValoresReadOnly2, MaskOf({4, 8, 9, 24, 26}));
  EXPECT_EQ(invoice.ValoresNulos, MaskOf({4, 5, 8, 12, 13, 14, 15, 17, 18, 19, 20, 22, 24, 26, 27, 28, 29}));
  EXPECT_EQ(invoice.ValoresEspecial, MaskOf({1, 5, 8, 9, 12, 13, 15, 18, 19, 22}));
  EXPECT_EQ(records[7].ValoresReadOnly1, MaskOf({4, 8, 9, 23, 24, 25}));
  EXPECT_EQ(records[7].ValoresReadOnly2, MaskOf({4, 8, 9, 23, 24, 25}));
  // Kinds without a totals window and the account slots.
  EXPECT_EQ(records[0].ValoresTotalizar1, 0);
  EXPECT_EQ(records[1].ValoresEspecial, MaskOf({1, 2, 3, 4, 5, 15, 22}));
  EXPECT_EQ(records[15].ValoresNulos, UserOptions().InitCuentasNumber);
  // Bits 0 to 30 set and bit 31 clear.
  EXPECT_EQ(records[29].ValoresNulos, 0x7FFFFFFF);
  EXPECT_EQ(records[3].ValoresNulos, 0);  // stored, not used
  for (int slot : {0, 5, 14}) {
    EXPECT_EQ(records[slot].MaxNumeroCopias, 10);
    EXPECT_EQ(records[slot].NumeroDeCopias, 2);
    EXPECT_EQ(records[slot].CantidadXDefecto, 1);
    EXPECT_EQ(records[slot].MaxDiasVencimientos, 15);
    EXPECT_EQ(records[slot].FormasDePago, "111110");
    EXPECT_EQ(records[slot].GavetaDinero, 3);
    EXPECT_TRUE(records[slot].AllowOperacionCredito);
  }
}

TEST_F(UserConfigTest, LoginCopiesTheUsersRecords) {
  TUserRecords records{};
  InitTransaccionParameters(records, true, -1);
  records[5].MaxNoItemsAllow = 50;
  records[5].SerieUsers = "B";
  records[5].KeyPorDefecto = 1;
  // The lowest and the highest bit, to check both ends of the expansion into flags.
  records[5].ValoresNulos = MaskOf({0, 31});
  records[5].ValoresTotalizar2 = 9;
  records[6].SerieUsers = "C";
  // In slot 17 the same record fields feed other options: this amount arrives in MaxMontoCheques
  // and the mask in CuentasBancoItem.
  records[17].MaxDescuentoGlobal = Currency::FromInteger(500);
  records[17].ValoresNulos = MaskOf({3});
  InitTransaccionParameters(records, false, -1);

  const TUserOptions& o = UserOptions();
  // A limit of 50 lines is kept as 51, one more than the stored value.
  EXPECT_EQ(o.SpecialFacturaItem.T_MaxNumeroItems, 51);
  EXPECT_EQ(o.SpecialDevolucionItem.T_MaxNumeroItems, 32760);  // 0 keeps the program's limit
  EXPECT_EQ(o.SpecialFacturaItem.T_Primary_Key, "FI_REFERENCIA");
  EXPECT_EQ(Settings().ActiveSerieVentas, "B");  // only the invoice's series
  EXPECT_TRUE(o.FacturaItem[0]);
  EXPECT_TRUE(o.FacturaItem[31]);
  EXPECT_FALSE(o.FacturaItem[4]);
  EXPECT_EQ(o.InitFacturaCamposTotal2, 9);
  EXPECT_EQ(o.MaxMontoCheques, Currency::FromInteger(500));
  EXPECT_TRUE(o.CuentasBancoItem[3]);
  EXPECT_FALSE(o.CuentasBancoItem[2]);

  // A later user without a line limit gets the program's, not 51.
  records[5].MaxNoItemsAllow = 0;
  InitTransaccionParameters(records, false, -1);
  EXPECT_EQ(UserOptions().SpecialFacturaItem.T_MaxNumeroItems, 32760);
}

TEST_F(UserConfigTest, OneSlotChangesOnlyItsKind) {
  TUserRecords records{};
  records[5].ValoresNulos = MaskOf({1});
  // Slot 4 is changed as well, so the checks on PresupuestoItem would fail if the call copied more
  // than slot 5.
  records[4].ValoresNulos = MaskOf({1});
  records[5].NumeroDeCopias = 7;
  // Taken by value: the comparisons below need the state from before the call, not a second view
  // of the options it changes.
  const TUserOptions before = UserOptions();
  InitTransaccionParameters(records, false, 5);
  const TUserOptions& after = UserOptions();
  EXPECT_EQ(after.SpecialFacturaItem.T_NumeroCopias, 7);
  EXPECT_EQ(FlagsToMask(after.FacturaItem), MaskOf({1}));
  EXPECT_EQ(after.PresupuestoItem, before.PresupuestoItem);
  EXPECT_EQ(after.SpecialPresupuestoItem.T_NumeroCopias, before.SpecialPresupuestoItem.T_NumeroCopias);
  EXPECT_EQ(after.CuentasBancoItem, before.CuentasBancoItem);
  EXPECT_EQ(after.InitDevolucionCamposTotal, before.InitDevolucionCamposTotal);
}

TEST_F(UserConfigTest, DefaultsAtProgramLoad) {
  const TUserOptions& o = UserOptions();
  EXPECT_EQ(o.InitTrasladosNumber, MaskOf({4, 5, 10, 12, 13, 14, 15, 17, 18, 19, 20, 22, 24, 26, 27, 28, 29}));
  // Charges and the kinds with totals windows start their advanced masks
  // with bit 1; transfers do not add it.
  EXPECT_EQ(o.InitCargosSpecial, MaskOf({1, 2, 3, 4, 5, 15, 22}));
  EXPECT_EQ(o.InitLoadSerialSpecial, MaskOf({1, 11, 13, 14, 15, 22}));
  EXPECT_EQ(o.InitTrasladosSpecial, MaskOf({1, 2, 3, 4, 22}));
  EXPECT_EQ(o.InitRequisicionSpecial, MaskOf({3, 15, 22}));
  EXPECT_EQ(o.CuentasPorCobrarItem, o.CuentasPorItem);
  EXPECT_FALSE(o.SpecialTrasladoItem.T_ProductosSinDeposito);
  EXPECT_TRUE(o.SpecialDescargoItem.T_ProductosSinDeposito);
  EXPECT_TRUE(o.SpecialFacturaItem.T_ProductosSinDeposito);
  EXPECT_EQ(o.SpecialFacturaItem.T_FormasDePago, "111110");
  // The mask isolates bits 29 and 31, so this requires 29 set and 31 clear and says nothing about
  // the others.
  EXPECT_EQ(o.InitVentasLoteCamposTotal & MaskOf({29, 31}), MaskOf({29}));
}

}  // namespace
