// A simulated BMC/Factory printer (models 4, 5, 11 and 12) on the
// pseudo-terminal harness: it takes STX text ETX LRC frames and bare ENQ
// status requests, checks the LRC with its own arithmetic (NAK when wrong),
// and answers ACK, a status frame (STX, state, error, ETX, LRC) or a data
// frame. A script can keep it silent, refuse with NAK, poll the driver with
// ENQ (waiting for its ACK each time) before answering, refuse the command
// with a status frame, corrupt the LRC or cut the reply short.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "tests/fiscal/printer_simulator.h"

namespace fiscal_test {

struct TBMCScript {
  bool Silent = false;
  bool Nak = false;
  int Enquiries = 0;     // ENQ polls before the answer, each waiting for ACK
  int DelayTicks = 0;
  bool Refuse = false;   // a status frame instead of ACK
  int ErrorByte = 0x5C;  // the error byte of that frame
  bool BadLrc = false;   // the answer frame's LRC is wrong
  int Truncate = -1;     // send only this many bytes of the answer
  std::string Garbage;   // sent instead of the answer when not empty
};

struct TBMCFrame {
  bool Enquiry = false;  // a bare ENQ status request
  std::string Text;
  bool LrcOk = false;
};

class TBMCPrinterSimulator : public TSimulatedPrinter {
 public:
  std::deque<TBMCScript> Script;  // one entry per frame or status request
  std::vector<TBMCFrame> Frames;
  std::vector<std::string> RawFrames;
  bool ReceiptOpen = false;       // state 0x41, else 0x42
  int Cancellations = 0;
  std::string S1Text = "0000000000000000000000000000123456789";  // data of the status query "S1"

  // Its own check byte: XOR of the text and ETX.
  static char Lrc(const std::string& text);
  // STX, the text, ETX and its LRC.
  static std::string Frame(const std::string& text);

 protected:
  void Receive(char byte, std::int64_t now) override;

 private:
  void Answer(const TBMCFrame& frame, std::int64_t now);
  void Reply(const std::string& bytes, const TBMCScript& script, std::int64_t now);
  std::string raw_;
  bool in_frame_ = false;
  bool awaiting_lrc_ = false;
  int enquiries_left_ = 0;   // ENQ polls still to send before `held_`
  std::string held_;         // the answer held back until the driver acknowledges
  int held_delay_ = 0;
};

}  // namespace fiscal_test
