// Sending restaurant slips: the built text framed as ESC/POS and routed like any receipt.
#include "printing/cash_drawer.h"
#include "printing/cp437.h"
#include "printing/escpos_commands.h"
#include "printing/printer_transport.h"
#include "printing/restaurant_slips.h"

namespace kova {

// Only the text goes through the code page conversion; the printer commands are raw bytes and must
// stay outside it. The feed comes before the cut so that the last printed lines have moved past
// the cutter.
std::string slip_bytes(const std::string& text) {
  return escpos::INIT_PRINTER + encode_cp437(text) + "\n" + escpos::FEED_LINES(4) +
         escpos::CUT_PAPER;
}

bool send_slip_text(const std::string& text, const std::string& printer_type,
                    const std::string& printer_address, bool open_drawer) {
  // The drawer pulse travels in the same job, after the cut, so slip and drawer cannot be
  // separated by another send.
  send_to_printer(slip_bytes(text) + (open_drawer ? DRAWER_PULSE : std::string()), printer_type,
                  printer_address);
  // False is never returned, so a failed send can show itself to the caller only as an exception
  // from send_to_printer.
  return true;
}

// Takes text that is already built, unlike the two receipt functions below, which build theirs
// before sending.
bool print_kot_text(const std::string& text, const std::string& printer_type,
                    const std::string& printer_address) {
  return send_slip_text(text, printer_type, printer_address);
}

bool print_preprint_receipt(const Json& order_no, const Json& payload, const Json& totals,
                            const Json& shop, bool offline, const std::string& local_ref,
                            const std::string& printer_type, const std::string& printer_address,
                            const Json& paper_width) {
  return send_slip_text(
      build_preprint_text(order_no, payload, totals, shop, offline, local_ref, paper_width),
      printer_type, printer_address);
}

// The text is complete before anything is sent, so an exception while building it leaves the
// printer untouched.
bool print_final_receipt(const Json& order_no, const Json& payload, const Json& totals,
                         const Json& payment, const Json& shop, bool offline,
                         const std::string& local_ref, const std::string& printer_type,
                         const std::string& printer_address, const Json& paper_width) {
  return send_slip_text(build_final_receipt_text(order_no, payload, totals, payment, shop, offline,
                                                 local_ref, paper_width),
                        printer_type, printer_address);
}

}  // namespace kova
