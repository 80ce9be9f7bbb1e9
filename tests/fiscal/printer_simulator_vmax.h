// A simulated VMax printer (model 9) on the pseudo-terminal harness: it
// takes STX text ETX frames, answers a query's text and ACK, NAK for a
// command it does not know, and can send BEL while it works. A script can
// keep it silent, refuse, ring BEL a number of times before the answer, or
// replace the answer's text (a short status, for example).
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "tests/fiscal/printer_simulator.h"

namespace fiscal_test {

struct TVMaxScript {
  bool Silent = false;
  bool Nak = false;
  int Bells = 0;           // BEL bytes before the answer
  int BellEvery = 91;      // ticks between them (about 5 s)
  bool OwnText = false;    // answer with Text instead of the command's own
  std::string Text;
  bool NoAck = false;      // the text without the final ACK
};

class TVMaxPrinterSimulator : public TSimulatedPrinter {
 public:
  std::deque<TVMaxScript> Script;   // one entry per received frame
  std::vector<std::string> Frames;  // the command texts received
  bool DocumentOpen = false;        // ninth status character '1', else '0'
  int Cancellations = 0;
  int DrawerOpenings = 0;
  int ZCloses = 0;
  std::vector<std::string> Reports;  // "W1"/"W2" period reports
  int Resets = 0;                    // "b"
  std::string LastReceipt = "00000123";
  // Receipts: "L1" opens one, "M" closes it; "O1" answers AmountDue.
  std::string AmountDue = "000000001500";
  int ReceiptsClosed = 0;

 protected:
  void Receive(char byte, std::int64_t now) override;

 private:
  void Answer(const std::string& text, std::int64_t now);
  std::string raw_;
  bool in_frame_ = false;
};

}  // namespace fiscal_test
