// A simulated Bematech printer (models 3 and 6) on the pseudo-terminal
// harness: it takes length-prefixed frames, checks their byte sum with its
// own arithmetic, and answers ACK, the command's data, ST1 and ST2, with the
// number of bytes each command has. A script can keep it silent, make it
// answer late, change the status bytes or the first byte, cut the reply
// short or send more bytes than the command has.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/fiscal/printer_simulator.h"

namespace fiscal_test {

struct TBematechScript {
  bool Silent = false;
  int DelayTicks = 0;
  int St1 = -1;         // status bytes instead of the printer's own
  int St2 = -1;
  int FirstByte = -1;   // instead of ACK
  int Truncate = -1;    // send only this many bytes
  int ExtraBytes = 0;   // bytes sent after the reply
};

struct TBematechFrame {
  int Length = 0;          // the frame's length field
  int Command = -1;
  std::string Parameters;  // bytes between the command byte and the sum
  bool ChecksumOk = false;
};

class TBematechPrinterSimulator : public TSimulatedPrinter {
 public:
  std::deque<TBematechScript> Script;  // one entry per received frame
  std::vector<TBematechFrame> Frames;
  std::vector<std::string> RawFrames;  // every frame as received
  bool ReceiptOpen = false;            // ST1 bit 1 in the status reply
  int DrawerOpenings = 0;
  int LastDrawerPulse = -1;
  std::vector<std::pair<int, int>> Rates = {{16, 0}, {8, 0}};  // whole percent, hundredths
  long long SubtotalCents = 1234567;
  int ReceiptNumber = 1234;            // last receipt, read by variable 55 of command 35
  int XCloses = 0;
  int ZCloses = 0;
  std::vector<std::string> NonFiscalLines;  // parameters of command 20
  std::vector<std::string> Reports;         // parameters of command 8
  int Resets = 0;                           // command 70
  std::string Clock = "140325230500";       // ddmmyyhhnnss, variable 23 of command 35
  std::string LastZ = "130325220000";       // the same for the last Z, variable 26
  std::map<std::string, std::string> PaymentForms = {{"Efectivo        ", "01"}, {"Tarjeta         ", "04"}};

  // Its own byte sum of ESC, command and parameters, modulo 65,536.
  static unsigned Checksum(const std::string& body);
  // The reply bytes of a command with `data`, as the driver writes them
  // (three digits per byte).
  static std::string AsDigits(const std::string& bytes);

 protected:
  void Receive(char byte, std::int64_t now) override;

 private:
  void Answer(const TBematechFrame& frame, std::int64_t now);
  std::string raw_;
};

}  // namespace fiscal_test
