#include "tests/fiscal/printer_simulator_bematech.h"

#include <cstdio>

namespace fiscal_test {

namespace {

using sim_bytes::STX;
using sim_bytes::ACK;
using sim_bytes::NAK;
using sim_bytes::ESC;

char Bcd(int value) { return static_cast<char>(((value / 10) % 10) << 4 | (value % 10)); }

}  // namespace

unsigned TBematechPrinterSimulator::Checksum(const std::string& body) {
  unsigned sum = 0;
  for (unsigned char c : body) sum = (sum + c) % 65536;
  return sum;
}

std::string TBematechPrinterSimulator::AsDigits(const std::string& bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03u", c);
    text += digits;
  }
  return text;
}

void TBematechPrinterSimulator::Receive(char byte, std::int64_t now) {
  if (raw_.empty() && byte != STX) {
    Loose(byte);
    return;
  }
  raw_ += byte;
  if (raw_.size() < 3) return;
  std::size_t length = static_cast<unsigned char>(raw_[1]) | static_cast<std::size_t>(static_cast<unsigned char>(raw_[2])) << 8;
  if (raw_.size() < 3 + length) return;

  TBematechFrame frame;
  frame.Length = static_cast<int>(length);
  if (length >= 4 && raw_[3] == ESC) {
    std::string body = raw_.substr(3, length - 2);
    unsigned sent = static_cast<unsigned char>(raw_[raw_.size() - 2]) |
                    static_cast<unsigned>(static_cast<unsigned char>(raw_.back())) << 8;
    frame.Command = static_cast<unsigned char>(body[1]);
    frame.Parameters = body.substr(2);
    frame.ChecksumOk = Checksum(body) == sent;
  }
  RawFrames.push_back(raw_);
  raw_.clear();
  Frames.push_back(frame);
  Answer(frame, now);
}

void TBematechPrinterSimulator::Answer(const TBematechFrame& frame, std::int64_t now) {
  TBematechScript script;
  if (!Script.empty()) {
    script = Script.front();
    Script.pop_front();
  }
  if (script.Silent) return;
  if (!frame.ChecksumOk) {
    Schedule(now + script.DelayTicks, std::string(1, NAK));
    return;
  }

  int st1 = 0x00, st2 = 0x00;
  std::string data;
  switch (frame.Command) {
    case 19:  // status
      if (ReceiptOpen) st1 |= 0x02;
      break;
    case 22:  // drawer pulse
      ++DrawerOpenings;
      LastDrawerPulse = frame.Parameters.empty() ? -1 : static_cast<unsigned char>(frame.Parameters[0]);
      break;
    case 26: {  // programmed rates
      data += Bcd(static_cast<int>(Rates.size()));
      for (const auto& [whole, hundredths] : Rates) {
        data += Bcd(whole);
        data += Bcd(hundredths);
      }
      data.resize(62, '\0');
      break;
    }
    case 29: {  // subtotal: 14 BCD digits of cents
      char digits[32];
      std::snprintf(digits, sizeof digits, "%014lld", SubtotalCents);
      for (int i = 0; i < 14; i += 2) data += Bcd((digits[i] - '0') * 10 + (digits[i + 1] - '0'));
      break;
    }
    case 71: {  // payment form by name
      auto form = PaymentForms.find(frame.Parameters);
      if (form == PaymentForms.end()) {
        data = std::string(2, '\0');
        st1 |= 0x01;
      } else {
        data = form->second;
      }
      break;
    }
    case 0:   // open a receipt
    case 89:  // open a return receipt
      ReceiptOpen = true;
      break;
    case 62:  // sell an item
    case 32:  // start the closing
    case 72:  // a payment
      if (!ReceiptOpen) st1 |= 0x08;
      break;
    case 34:  // close the receipt with its foot text
      if (!ReceiptOpen) st1 |= 0x08;
      ReceiptOpen = false;
      break;
    case 5:  // Z close
      ++ZCloses;
      break;
    case 6:  // X close
      ++XCloses;
      break;
    case 9:   // sale of an item (the void line of a receipt left open)
    case 39:  // after the Z close
      break;
    case 14:  // cancel the receipt
      ReceiptOpen = false;
      break;
    case 20:  // line of a non-fiscal document
      NonFiscalLines.push_back(frame.Parameters);
      break;
    case 21:  // end of a non-fiscal document
      break;
    case 35: {  // a printer variable: 23 its clock, 26 the last Z, 55 the last receipt number
      const int variable = frame.Parameters.empty() ? -1 : static_cast<unsigned char>(frame.Parameters[0]);
      if (variable == 23 || variable == 26) {
        const std::string& stamp = variable == 23 ? Clock : LastZ;
        for (std::size_t i = 0; i + 1 < stamp.size(); i += 2) data += Bcd((stamp[i] - '0') * 10 + (stamp[i + 1] - '0'));
        break;
      }
      char digits[16];
      std::snprintf(digits, sizeof digits, "%06d", ReceiptNumber);
      for (int i = 0; i < 6; i += 2) data += Bcd((digits[i] - '0') * 10 + (digits[i + 1] - '0'));
      break;
    }
    case 30: {  // the next receipt number, six digits
      char digits[16];
      std::snprintf(digits, sizeof digits, "%06d", ReceiptNumber + 1);
      for (int i = 0; i < 6; i += 2) data += Bcd((digits[i] - '0') * 10 + (digits[i + 1] - '0'));
      break;
    }
    case 7:  // program a rate: "wwhh"
      if (frame.Parameters.size() == 4) {
        Rates.emplace_back(std::stoi(frame.Parameters.substr(0, 2)), std::stoi(frame.Parameters.substr(2, 2)));
      } else {
        st2 |= 0x04;  // a parameter out of range
      }
      break;
    case 8:   // fiscal memory report by dates or by Z numbers
      Reports.push_back(frame.Parameters);
      break;
    case 70:  // reset after an error
      ++Resets;
      ReceiptOpen = false;
      break;
    default:
      st1 |= 0x04;  // no such command
      break;
  }
  if (script.St1 >= 0) st1 = script.St1;
  if (script.St2 >= 0) st2 = script.St2;

  std::string reply;
  reply += script.FirstByte >= 0 ? static_cast<char>(script.FirstByte) : ACK;
  reply += data;
  reply += static_cast<char>(st1);
  reply += static_cast<char>(st2);
  if (script.Truncate >= 0) reply.resize(static_cast<std::size_t>(script.Truncate));
  reply += std::string(static_cast<std::size_t>(script.ExtraBytes), '\x2A');
  Schedule(now + script.DelayTicks, reply);
}

}  // namespace fiscal_test
