// The pole display's and the cash drawer's bytes: recorded from a device
// line, and read from a pseudo-terminal standing for the serial port.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "core/settings.h"
#include "documents/sales/pole_display.h"
#include "fiscal/serial_port.h"
#include "tests/core/core_fixture.h"
#include "tests/support/pty_peer.h"

namespace {

// Checks the bytes the pole display and the cash drawer send, with no hardware attached.
// RecordingLine stands in for the device line and keeps each accepted write as its own entry, so a
// test can check the content and also how it was split into writes. Its free room and failing flag
// imitate a full output buffer and a port that cannot be opened. The last test uses real serial
// lines over pseudo-terminals instead, and there a port number has to be mapped to a device path
// before the first write.
class RecordingLine : public TDeviceLine {
 public:
  // Failure comes before the room check, so a failing line throws even when it is also full. The
  // room is the figure the caller asks for, not the size of the bytes, and accepted writes do not
  // reduce what is free.
  bool Write(std::string_view bytes, int room) override {
    if (failing) throw ESerialPortError("No se pudo abrir el puerto");
    if (room > free) return false;
    writes.emplace_back(bytes);
    return true;
  }
  std::string All() const {
    std::string all;
    for (const std::string& w : writes) all += w;
    return all;
  }
  std::vector<std::string> writes;
  int free = 8192;
  bool failing = false;
};

using PoleDisplayTest = CoreTest;

TEST_F(PoleDisplayTest, DisplayBytes) {
  Settings().DecimalAllowMto = 2;
  RecordingLine line;
  PoleDisplay display(line, 1);
  display.OutString(1, "ABC");
  display.OutString(2, "x");
  ASSERT_EQ(line.writes.size(), 2u);  // each line in one write
  EXPECT_EQ(line.writes[0], "\x1B" "QAABC\r");
  EXPECT_EQ(line.writes[1], "\x1B" "QBx\r");

  line.writes.clear();
  display.InitVisor();
  EXPECT_EQ(line.All(), "\x0C\x1B" "QA****BIENVENIDO******\r\x1B" "QB***CAJA ABIERTA*****\r");
  line.writes.clear();
  display.CloseVisor();
  EXPECT_EQ(line.All(), "\x1B" "QA*****DISCULPE******\r\x1B" "QB***CAJA CERRADA****\r");

  line.writes.clear();
  // The é is sent as a plain e. The quantity 2 shows no decimals, while the price 15.5 is filled
  // to the two amount decimals.
  display.ActiveItemsVisor(false, "Café molido", Curr("2"), Curr("15.5"));
  EXPECT_EQ(line.All(), "\x1B" "QACafe molido\r\x1B" "QB2x15.50\r");
  line.writes.clear();
  display.ActiveItemsVisor(false, "Año", Curr("1.5"), Curr("1234.5"));
  // The ñ stays, as Windows-1252; the text is not cut to the display's width.
  EXPECT_EQ(line.All(), "\x1B" "QAA\xF1o\r\x1B" "QB1.5x1,234.50\r");
  line.writes.clear();
  // The idle form repeats the greeting of InitVisor but without the leading 0x0C byte.
  display.ActiveItemsVisor(true, "", Currency(), Currency());
  EXPECT_EQ(line.All(), "\x1B" "QA****BIENVENIDO******\r\x1B" "QB***CAJA ABIERTA*****\r");
}

TEST_F(PoleDisplayTest, NothingWrittenWithoutDisplayRoomOrDevice) {
  RecordingLine line;
  PoleDisplay off(line, 0);
  off.InitVisor();
  off.OutString(1, "ABC");
  off.ActiveItemsVisor(false, "A", Curr("1"), Curr("1"));
  off.ActiveItemsVisor(true, "", Currency(), Currency());
  off.CloseVisor();
  off.ClearVisor();
  EXPECT_TRUE(line.writes.empty());

  PoleDisplay display(line, 2);
  // Only the text counts against the free room: "ABC" passes with 3 free although 7 bytes go out
  // with the escape prefix and the return.
  line.free = 3;
  display.OutString(1, "ABCD");  // four characters, three free
  EXPECT_TRUE(line.writes.empty());
  display.OutString(1, "ABC");  // room for the text is enough
  EXPECT_EQ(line.All(), "\x1B" "QAABC\r");
  display.OutString(3, "ABC");
  EXPECT_EQ(line.writes.size(), 1u);

  line.failing = true;  // the error goes no further
  EXPECT_NO_THROW(display.InitVisor());
}

TEST_F(PoleDisplayTest, DrawerPorts) {
  struct Case {
    int gaveta;
    int automatic;  // port opened when a paid document is finished
    int by_key;     // port opened by the drawer key
  };
  // 0 and 1 open ports 1 and 2 on finishing a document only; 10 and 11 open the same ports for the
  // key as well. Other values, 2 among them, open nothing.
  const Case cases[] = {{0, 1, 0}, {1, 2, 0}, {10, 1, 1}, {11, 2, 2}, {-1, 0, 0}, {12, 0, 0}, {2, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gaveta);
    // A line is created only when the drawer asks for its port, so a kick sent to a wrong port is
    // still found by the loop below.
    std::map<int, RecordingLine> ports;
    const auto line_for = [&](int port) -> TDeviceLine& { return ports[port]; };
    const CashDrawer drawer(c.gaveta);
    EXPECT_EQ(drawer.OpenGaveta(false, line_for), c.automatic != 0);
    EXPECT_EQ(drawer.OpenGaveta(true, line_for), c.by_key != 0);
    int kicks = 0;
    for (const auto& [port, line] : ports) {
      for (const std::string& w : line.writes) {
        EXPECT_EQ(w, "AAAAA");
        EXPECT_TRUE(port == c.automatic || port == c.by_key) << port;
        ++kicks;
      }
    }
    // With 10 both calls kick port 1, which makes two; with 0 the key adds nothing, which makes
    // one.
    EXPECT_EQ(kicks, (c.automatic != 0) + (c.by_key != 0));
  }
  RecordingLine full;
  full.free = 4;  // the kick needs more than 4 bytes free
  EXPECT_FALSE(CashDrawer(10).OpenGaveta(true, [&](int) -> TDeviceLine& { return full; }));
  full.failing = true;
  EXPECT_FALSE(CashDrawer(10).OpenGaveta(true, [&](int) -> TDeviceLine& { return full; }));
}

TEST_F(PoleDisplayTest, SerialLinesOnAPseudoTerminal) {
  PtyPeer display_end, drawer_end;
  SetComDevicePath(1, display_end.SlavePath());
  SetComDevicePath(2, drawer_end.SlavePath());
  TSerialPort com_visor, port_gaveta;
  TSerialDeviceLine visor_line(com_visor, PoleDisplay::kBaud, 1);
  PoleDisplay display(visor_line, 1);
  display.OutString(1, "ABC");
  EXPECT_EQ(display_end.Read(7), "\x1B" "QAABC\r");
  // The line sets up the port itself; the mask below leaves eight data bits, one stop bit and no
  // parity to compare.
  EXPECT_EQ(display_end.Speed(), speed_t(B9600));
  EXPECT_EQ(display_end.CFlag() & (CSIZE | CSTOPB | PARENB), tcflag_t(CS8));
  EXPECT_GT(com_visor.OutBuffFree(), 0);
  EXPECT_LE(com_visor.OutBuffFree(), com_visor.OutSize());

  TSerialDeviceLine drawer_line(port_gaveta, CashDrawer::kBaud, 2);
  EXPECT_TRUE(CashDrawer(11).OpenGaveta(true, [&](int port) -> TDeviceLine& {
    EXPECT_EQ(port, 2);
    return drawer_line;
  }));
  EXPECT_EQ(drawer_end.Read(5), "AAAAA");
  EXPECT_EQ(drawer_end.Speed(), speed_t(B300));
  EXPECT_EQ(drawer_end.CFlag() & (CSIZE | CSTOPB | PARENB), tcflag_t(CS8));

  // A port whose device is missing: nothing shown, nothing raised.
  SetComDevicePath(3, "/nonexistent/tty-kelvo");
  TSerialPort missing;
  TSerialDeviceLine missing_line(missing, PoleDisplay::kBaud, 3);
  PoleDisplay lost(missing_line, 3);
  EXPECT_NO_THROW(lost.InitVisor());
  EXPECT_FALSE(CashDrawer(0).OpenGaveta(false, [&](int) -> TDeviceLine& { return missing_line; }));
}

}  // namespace
