/*
 * Simulates a printer whose frames are STX, text and ETX with no check byte. Receive collects the
 * text and hands it to Answer, which takes one script entry, matches the command and moves the
 * document state. The reply is the command's text followed by ACK, or a lone NAK when the command
 * is unknown or does not fit the state.
 */
#include "tests/fiscal/printer_simulator_vmax.h"

namespace fiscal_test {

namespace {

using sim_bytes::STX;
using sim_bytes::ETX;
using sim_bytes::ACK;
using sim_bytes::BEL;
using sim_bytes::NAK;

}  // namespace

void TVMaxPrinterSimulator::Receive(char byte, std::int64_t now) {
  if (!in_frame_) {
    if (byte == STX) {
      in_frame_ = true;
      raw_.clear();
    } else {
      Loose(byte);
    }
    return;
  }
  if (byte != ETX) {
    raw_ += byte;
    return;
  }
  in_frame_ = false;
  Frames.push_back(raw_);
  Answer(raw_, now);
}

void TVMaxPrinterSimulator::Answer(const std::string& command, std::int64_t now) {
  TVMaxScript script;
  if (!Script.empty()) {
    script = Script.front();
    Script.pop_front();
  }
  if (script.Silent) return;

  bool known = true;
  std::string text;
  // The ninth of the twelve characters reports the open document, so an open one gives
  // "100000001000".
  if (command == "_") {
    text = std::string("10000000") + (DocumentOpen ? '1' : '0') + "000";
  } else if (command == "Y3") {
    text = LastReceipt + "*0001*000";
  } else if (command == "Q") {
    // Read before the flag is cleared below; the other order would refuse every cancellation.
    known = DocumentOpen;
    if (DocumentOpen) ++Cancellations;
    DocumentOpen = false;
  } else if (command == "]") {
    ++DrawerOpenings;
  } else if (command == "Z") {
    ++ZCloses;
  } else if (command.rfind("W1", 0) == 0 || command.rfind("W2", 0) == 0) {
    Reports.push_back(command);
  } else if (command == "b") {
    ++Resets;
  } else if (command.rfind("L1", 0) == 0) {
    // A second opening gets NAK and the document already open stays open.
    known = !DocumentOpen;
    DocumentOpen = true;
  } else if (command == "M") {
    known = DocumentOpen;
    if (DocumentOpen) ++ReceiptsClosed;
    DocumentOpen = false;
  } else if (command == "O1") {
    known = DocumentOpen;
    text = AmountDue;
  } else if (command == "U" || command.rfind("\\", 0) == 0 || command.rfind("\xC2", 0) == 0 ||
             command.rfind("P1", 0) == 0 || command.rfind("a1", 0) == 0 ||
             (command.size() > 1 && std::string("NHRI").find(command[0]) != std::string::npos &&
              (command[1] == '0' || command[1] == '1'))) {
    known = DocumentOpen;  // receipt commands need an open document
  } else if (command != "X" && command != "S" && command != "T" && command.rfind("V", 0) != 0 &&
             command.rfind("C", 0) != 0 && command.rfind("'", 0) != 0 && command.rfind(")", 0) != 0) {
    known = false;
  }
  // Replaces the text even with an empty one, but has no effect on a NAK.
  if (script.OwnText) text = script.Text;

  std::int64_t at = now;
  for (int i = 0; i < script.Bells; ++i) {
    // The answer shares the last bell's tick: from 1000, two bells 100 apart fall at 1100 and
    // 1200, and the answer at 1200.
    at += script.BellEvery;
    Schedule(at, std::string(1, BEL));
  }
  // A scripted NAK comes after the command was carried out, so a refused "Q" has still closed the
  // document.
  if (script.Nak || !known) {
    Schedule(at, std::string(1, NAK));
    return;
  }
  Schedule(at, script.NoAck ? text : text + ACK);
}

}  // namespace fiscal_test
