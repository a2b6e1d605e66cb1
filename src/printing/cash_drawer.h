#pragma once
// The cash drawer wired to a receipt printer's drawer port opens on the ESC/POS pulse
// `ESC p m t1 t2`. A cash sale or cash return printed on the thermal printer gets the pulse
// after its receipt bytes, in the same job, so the drawer opens as the receipt is torn off.
#include <string>

#include "rules/json.h"

namespace kova {

// ESC p 0 25 250: pin 2, 50 ms on, 500 ms off.
inline const std::string DRAWER_PULSE("\x1b\x70\x00\x19\xfa", 5);

// Whether this sale type pays out or takes in cash at the till.
bool sale_opens_drawer(const std::string& saletype);

// Whether cash changed hands on this sale payload, so the drawer must open: a payment to
// the cash account (`cash_bank_id`) taken or refunded, change given back, or a cash sale
// or cash return settled with no other account. Pure: reads the payload only.
bool sale_moves_cash(const Json& payload, long long cash_bank_id);

// Prints the receipt like `print_receipt`; with `open_drawer` the pulse follows the
// receipt bytes (for the "windows" type it goes to the same printer as a raw job after
// the drawn receipt). Throws ThermalPrintError.
void print_receipt_with_drawer(const Json& payload, const Json& session, const Json& settings,
                               const std::string& type, const std::string& address, int width,
                               const Json& shop, bool open_drawer);

// Sends the pulse on its own to the receipt printer. Throws ThermalPrintError.
void open_cash_drawer(const std::string& type, const std::string& address);

}  // namespace kova
