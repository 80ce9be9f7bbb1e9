/*
 * Simulates the printer end of a line that carries STX text ETX LRC frames and bare ENQ requests.
 * Receive assembles the bytes, records each frame or request and passes it to Answer, which takes
 * one script entry, updates the receipt state and builds the reply. Reply then sends it, or holds
 * it while the driver is polled with ENQ; each ACK coming back through Receive releases the next
 * step.
 */
#include "tests/fiscal/printer_simulator_bmc.h"

namespace fiscal_test {

namespace {

using sim_bytes::STX;
using sim_bytes::ETX;
using sim_bytes::ENQ;
using sim_bytes::ACK;
using sim_bytes::NAK;

}  // namespace

// ETX is part of the sum and STX is not: for "7", 0x37 ^ 0x03 gives 0x34.
char TBMCPrinterSimulator::Lrc(const std::string& text) {
  unsigned char lrc = 0;
  for (unsigned char c : text + ETX) lrc = static_cast<unsigned char>(lrc ^ c);
  return static_cast<char>(lrc);
}

std::string TBMCPrinterSimulator::Frame(const std::string& text) { return STX + text + ETX + Lrc(text); }

void TBMCPrinterSimulator::Receive(char byte, std::int64_t now) {
  if (in_frame_) {
    raw_ += byte;
    // Tested before ETX, because the check byte may itself equal a control byte such as 0x03.
    if (awaiting_lrc_) {
      in_frame_ = awaiting_lrc_ = false;
      TBMCFrame frame;
      // Drops STX, ETX and the LRC: for "S1" the raw frame has 5 bytes and 2 remain.
      frame.Text = raw_.substr(1, raw_.size() - 3);
      frame.LrcOk = Lrc(frame.Text) == byte;
      RawFrames.push_back(raw_);
      Frames.push_back(frame);
      Answer(frame, now);
    } else if (byte == ETX) {
      awaiting_lrc_ = true;
    }
    return;
  }
  if (byte == STX) {
    in_frame_ = true;
    raw_.assign(1, byte);
    return;
  }
  if (byte == ENQ) {
    TBMCFrame frame;
    frame.Enquiry = frame.LrcOk = true;
    RawFrames.push_back(std::string(1, ENQ));
    Frames.push_back(frame);
    Answer(frame, now);
    return;
  }
  Loose(byte);
  if (byte == ACK && !held_.empty()) {
    // The driver answered a poll: poll again or answer at last.
    if (enquiries_left_ > 0) {
      --enquiries_left_;
      Schedule(now, std::string(1, ENQ));
    } else {
      Schedule(now + held_delay_, held_);
      held_.clear();
    }
  }
}

void TBMCPrinterSimulator::Answer(const TBMCFrame& frame, std::int64_t now) {
  TBMCScript script;
  if (!Script.empty()) {
    script = Script.front();
    Script.pop_front();
  }
  // Silence and NAK both return before the command is carried out, so the receipt state stays as
  // it was.
  if (script.Silent) return;
  if (!frame.LrcOk || script.Nak) {
    Schedule(now + script.DelayTicks, std::string(1, NAK));
    return;
  }

  auto Status = [&](int error) {
    std::string text;
    text += static_cast<char>(ReceiptOpen ? 0x41 : 0x42);
    text += static_cast<char>(error);
    return text;
  };
  std::string text;  // the text of an answer frame; empty: ACK
  if (frame.Enquiry) {
    text = Status(0x40);
  } else if (script.Refuse) {
    text = Status(script.ErrorByte);
  } else if (frame.Text == "101") {
    return;  // the printer leaves the line without answering
  } else if (frame.Text == "7") {
    if (!ReceiptOpen) {
      text = Status(0x5C);
    } else {
      ReceiptOpen = false;
      ++Cancellations;
    }
  } else if (frame.Text == "S1") {
    text = S1Text;
  }

  std::string reply;
  if (text.empty()) {
    reply = std::string(1, ACK);
  } else {
    reply = Frame(text);
    if (script.BadLrc) reply.back() = static_cast<char>(reply.back() ^ 0x01);
  }
  if (script.Truncate >= 0) reply.resize(static_cast<std::size_t>(script.Truncate));
  // The command has already taken effect here, so a cut or garbled reply leaves the driver unaware
  // of a change that did happen.
  if (!script.Garbage.empty()) reply = script.Garbage;
  Reply(reply, script, now);
}

void TBMCPrinterSimulator::Reply(const std::string& bytes, const TBMCScript& script, std::int64_t now) {
  if (script.Enquiries <= 0) {
    Schedule(now + script.DelayTicks, bytes);
    return;
  }
  // The first ENQ goes out now, so with Enquiries = 2 one remains: the first ACK brings the second
  // ENQ, the second ACK the answer.
  enquiries_left_ = script.Enquiries - 1;
  held_ = bytes;
  held_delay_ = script.DelayTicks;
  Schedule(now, std::string(1, ENQ));
}

}  // namespace fiscal_test
