// The pole display and the cash drawer of the invoice window on a
// pseudo-terminal standing for COM1: the greeting, a sold line, the drawer
// key (Ctrl+A) by the drawer setting, and the closing texts.
#include <gtest/gtest.h>

#include "core/kelvo_library.h"
#include "core/text_codec.h"
#include "fiscal/serial_port.h"
#include "tests/documents_sales_windows/facturas_fixture.h"
#include "tests/support/pty_peer.h"

namespace {

std::string Line(char which, const std::string& text) { return std::string("\x1BQ") + which + text + "\r"; }

TEST_F(FacturasTest, TheDisplayShowsTheSaleAndCtrlAKicksTheDrawerByItsSetting) {
  PtyPeer com1;
  SetComDevicePath(1, com1.SlavePath());
  const bool shown = OpenFacturas([&](TKelvoVentasFacturasForm& w) {
    w.VisorVentas = 1;
    w.GavetaDinero = 0;
    w.InitVisor();
    const std::string greeting =
        "\x0C" + Line('A', "****BIENVENIDO******") + Line('B', "***CAJA ABIERTA*****");
    EXPECT_EQ(com1.Read(greeting.size()), greeting);
    EXPECT_EQ(com1.Speed(), speed_t(B9600));

    SellFromTheShop(w, "P0001", "2");
    ASSERT_EQ(w.Lines.Count(), 2);
    const std::string item = Line('A', Utf8ToWin1252(SinAcento(w.Lines.Entries[0].Item->DetalleDescr.str()))) +
                             Line('B', "2x1.74");
    EXPECT_EQ(com1.Read(item.size()), item);

    // GavetaDinero 0 opens only after a paid document, never by the key;
    // the next bytes on the line are the display's.
    Key(Qt::Key_A, Qt::ControlModifier);
    w.OutStringVisor(1, "X");
    EXPECT_EQ(com1.Read(5), Line('A', "X"));
    // 10: by the key as well, at 300 baud.
    w.GavetaDinero = 10;
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(com1.Read(5), "AAAAA");
    EXPECT_EQ(com1.Speed(), speed_t(B300));
    // −1 and 12 never; without a display nothing is shown.
    for (int never : {-1, 12}) {
      w.GavetaDinero = static_cast<int8_t>(never);
      Key(Qt::Key_A, Qt::ControlModifier);
      w.OpenGaveta(false);
    }
    w.VisorVentas = 0;
    w.OutStringVisor(1, "NADA");
    w.ActiveItemsVisor(true, -1);
    w.VisorVentas = 1;
    w.OutStringVisor(2, "Y");
    EXPECT_EQ(com1.Read(5), Line('B', "Y"));
  });
  EXPECT_TRUE(shown);
  const std::string farewell = Line('A', "*****DISCULPE******") + Line('B', "***CAJA CERRADA****");
  EXPECT_EQ(com1.Read(farewell.size()), farewell);
}

}  // namespace
