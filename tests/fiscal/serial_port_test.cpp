// The termios port on a pseudo-terminal: raw line, settings, buffers.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "tests/fiscal/fiscal_fixture.h"

namespace fiscal_test {
namespace {

// Drives a TSerialPort against the far end of a pseudo-terminal, so no serial hardware is needed.
// SetUp maps number 2 to the slave path and selects it but leaves the port closed; the first use
// opens it. Bytes written by the peer arrive asynchronously, so tests call AwaitInput before they
// read or count them.
class SerialPortTest : public FiscalTest {
 protected:
  void SetUp() override {
    FiscalTest::SetUp();
    SetComDevicePath(2, peer.SlavePath());
    port.SetComNumber(2);
  }
  // Waits until `count` bytes have reached the port.
  void AwaitInput(int count) {
    while (port.InBuffUsed() < count) ASSERT_TRUE(port.WaitForInput(5000));
  }
  // Declared before the port, so the pseudo-terminal is destroyed after it and outlives its user.
  PtyPeer peer;
  TSerialPort port;
};

TEST_F(SerialPortTest, EveryByteValuePassesUnchangedBothWays) {
  std::string all;
  // The range includes bytes a cooked terminal would act on, such as 0x03 (interrupt), 0x0D
  // (turned into 0x0A) and 0x11 and 0x13 (flow control).
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  port.PutString(all);
  EXPECT_EQ(peer.Read(256), all);
  EXPECT_EQ(port.BytesWritten(), 256u);

  peer.Write(all);
  AwaitInput(256);
  std::string got;
  while (port.CharReady()) got += port.GetChar();
  EXPECT_EQ(got, all);
  EXPECT_EQ(port.BytesReceived(), 256u);
}

TEST_F(SerialPortTest, OpensOnFirstUseWithTheLineSettings) {
  port.SetParity(TParity::pEven);
  EXPECT_FALSE(port.IsOpen());
  // This call is the first use: it finds no input and returns false, yet it opens the port, which
  // the next check relies on.
  EXPECT_FALSE(port.CharReady());
  ASSERT_TRUE(port.IsOpen());
  EXPECT_EQ(port.DevicePath(), peer.SlavePath());

  // Terminal settings belong to the device, not to a descriptor, so a second descriptor sees what
  // the port configured. O_NOCTTY keeps the terminal from becoming the controlling one of the test
  // process.
  int fd = ::open(peer.SlavePath().c_str(), O_RDWR | O_NOCTTY);
  termios tio{};
  ASSERT_EQ(::tcgetattr(fd, &tio), 0);
  ::close(fd);
  EXPECT_EQ(::cfgetospeed(&tio), speed_t(B9600));
  EXPECT_EQ(tio.c_cflag & CSIZE, tcflag_t(CS8));
  // A pseudo-terminal keeps no parity (it forces 8 bits without it), so
  // only the port's own setting can be checked.
  EXPECT_EQ(port.Parity(), TParity::pEven);
  EXPECT_FALSE(tio.c_cflag & CSTOPB);
  EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_FALSE(tio.c_iflag & (IXON | ICRNL));
  EXPECT_FALSE(tio.c_oflag & OPOST);
}

TEST_F(SerialPortTest, FlushInBufferDropsWhatIsWaiting) {
  peer.Write("abcdef");
  AwaitInput(6);
  EXPECT_EQ(port.GetChar(), 'a');
  EXPECT_EQ(port.InBuffUsed(), 5);
  port.FlushInBuffer();
  EXPECT_EQ(port.InBuffUsed(), 0);
  EXPECT_FALSE(port.CharReady());
  // The total counts the one byte read and the five flushed, so dropping input does not lower it.
  EXPECT_EQ(port.BytesReceived(), 6u);
  // Dropping pending output keeps what arrives afterwards.
  port.FlushOutBuffer();
  peer.Write("y");
  AwaitInput(1);
  EXPECT_EQ(port.GetChar(), 'y');
}

TEST_F(SerialPortTest, APortThatCannotBeOpenedRaises) {
  port.SetComNumber(3);
  SetComDevicePath(3, "/nonexistent/tty");
  EXPECT_THROW(port.Open(), ESerialPortError);
  EXPECT_THROW(port.PutString("x"), ESerialPortError);
  EXPECT_EQ(Settings().ComDevicePaths.at(3), "/nonexistent/tty");
  // Without a configured path, number n maps to ttyS(n-1), so 4 gives ttyS3; after the reset, 3
  // gives ttyS2 again.
  EXPECT_EQ(ComDevicePath(4), "/dev/ttyS3");
  ResetSettings();
  EXPECT_EQ(ComDevicePath(3), "/dev/ttyS2");
}

}  // namespace
}  // namespace fiscal_test
