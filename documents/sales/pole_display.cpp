/*
 * Builds the byte sequences for the pole display and the cash drawer and hands them to a device
 * line. Device exceptions end in Send and OpenGaveta, so callers need no handling of their own.
 */
#include "documents/sales/pole_display.h"

#include <exception>

#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/text_codec.h"
#include "fiscal/serial_port.h"

bool TSerialDeviceLine::Write(std::string_view bytes, int room) {
  port_.SetComNumber(com_);
  port_.SetBaud(baud_);
  port_.SetDataBits(8);
  port_.SetStopBits(1);
  port_.SetParity(TParity::pNone);
  // A room of 0 skips the check, so ClearVisor is sent even to a full buffer.
  if (room > 0 && port_.OutBuffFree() < room) return false;
  port_.PutString(bytes);
  return true;
}

namespace {
const std::string kEsc = "\x1B";
}  // namespace

void PoleDisplay::Send(std::string_view bytes, int room) {
  try {
    line_.Write(bytes, room);
  } catch (const std::exception&) {
    // A missing or busy display never stops the sale.
  }
}

void PoleDisplay::InitVisor() {
  if (visor_ == 0) return;
  ClearVisor();
  OutString(1, "****BIENVENIDO******");
  OutString(2, "***CAJA ABIERTA*****");
}

void PoleDisplay::OutString(int line, std::string_view text) {
  if (visor_ == 0 || (line != 1 && line != 2)) return;
  const std::string bytes = Utf8ToWin1252(text);
  // The room is counted after conversion, when an accented letter is one byte instead of two.
  Send(kEsc + "Q" + (line == 1 ? "A" : "B") + bytes + "\r", static_cast<int>(bytes.size()));
}

void PoleDisplay::ClearVisor() {
  if (visor_ == 0) return;
  Send("\x0C", 0);
}

void PoleDisplay::CloseVisor() {
  if (visor_ == 0) return;
  OutString(1, "*****DISCULPE******");
  OutString(2, "***CAJA CERRADA****");
}

void PoleDisplay::ActiveItemsVisor(bool greeting, std::string_view descripcion, Currency cantidad, Currency precio) {
  if (visor_ == 0) return;
  if (greeting) {
    OutString(1, "****BIENVENIDO******");
    OutString(2, "***CAJA ABIERTA*****");
    return;
  }
  OutString(1, SinAcento(descripcion));
  const std::string price = Format("%20.*N", {Settings().DecimalAllowMto, precio});
  // The price is padded to 20 places and then trimmed, so it follows the "x" directly.
  OutString(2, cantidad.ToPlainString(FormatSettings().DecimalSeparator) + "x" + TrimI(price, false, '\0'));
}

// Values 0 and 1 open automatically on ports 1 and 2; 10 and 11 use the same ports and also open
// by key. So 11 gives port 2 both ways, 1 gives 0 by key, and 5 gives 0.
int CashDrawer::PortFor(bool by_key) const {
  const int index = gaveta_ >= 10 ? gaveta_ - 10 : gaveta_;
  if (index != 0 && index != 1) return 0;
  if (by_key && gaveta_ < 10) return 0;
  return index + 1;
}

bool CashDrawer::OpenGaveta(bool by_key, const std::function<TDeviceLine&(int port)>& line_for) const {
  const int port = PortFor(by_key);
  if (port == 0) return false;
  try {
    // The line is obtained inside the try, so a port that fails to open counts as a failed kick.
    return line_for(port).Write("AAAAA", 5);
  } catch (const std::exception&) {
    return false;  // a missing drawer never stops the sale
  }
}
