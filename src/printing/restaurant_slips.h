#pragma once
// Restaurant slips (kitchen order ticket, pre-bill, final receipt) as plain monospaced
// text of a fixed width, composed by the till so a slip reads the same online or offline.
// Building is pure; sending frames the text as ESC/POS for the receipt printer.
#include <QDateTime>
#include <optional>
#include <string>
#include <vector>

#include "printing/slip_data.h"
#include "rules/json.h"

namespace kova {

// The slips from their records, `width` characters a line (slip_chars).
// `items`: the lines to cook now.
std::string kot_text(const SlipOrder& order, const std::vector<SlipItem>& items,
                     const std::string& category_name, int width, const QDateTime& printed_at);
std::string preprint_text(const SlipOrder& order, const SlipTotals& totals,
                          const ShopIdentity& shop, int width, const QDateTime& printed_at);
std::string final_receipt_text(const SlipOrder& order, const SlipTotals& totals,
                               const SlipPayment& payment, const ShopIdentity& shop, int width,
                               const QDateTime& printed_at);

// The same from the maps the restaurant screen holds, each read once into its record.
// `paper_width` is the setting (58 or 80); `printed_at` absent means now.
std::string build_kot_text(const Json& order_no, const Json& payload, const Json& items,
                           const std::string& category_name = "", bool offline = false,
                           const std::string& local_ref = "", const Json& paper_width = 80,
                           const std::optional<QDateTime>& printed_at = std::nullopt);

std::string build_preprint_text(const Json& order_no, const Json& payload, const Json& totals,
                                const Json& shop, bool offline = false,
                                const std::string& local_ref = "", const Json& paper_width = 80,
                                const std::optional<QDateTime>& printed_at = std::nullopt);

std::string build_final_receipt_text(const Json& order_no, const Json& payload, const Json& totals,
                                     const Json& payment, const Json& shop, bool offline = false,
                                     const std::string& local_ref = "",
                                     const Json& paper_width = 80,
                                     const std::optional<QDateTime>& printed_at = std::nullopt);

// The slip text framed for the printer: initialise, the text in code page 437 ("?" for
// what it lacks), a line feed, four feed lines and a cut.
std::string slip_bytes(const std::string& text);

// Sending; each returns true and throws ThermalPrintError from the transport.
// With `open_drawer` the cash drawer pulse follows the slip in the same job.
bool send_slip_text(const std::string& text, const std::string& printer_type,
                    const std::string& printer_address, bool open_drawer = false);
bool print_kot_text(const std::string& text, const std::string& printer_type = "windows",
                    const std::string& printer_address = "");
bool print_preprint_receipt(const Json& order_no, const Json& payload, const Json& totals,
                            const Json& shop, bool offline, const std::string& local_ref,
                            const std::string& printer_type, const std::string& printer_address,
                            const Json& paper_width = 80);
bool print_final_receipt(const Json& order_no, const Json& payload, const Json& totals,
                         const Json& payment, const Json& shop, bool offline,
                         const std::string& local_ref, const std::string& printer_type,
                         const std::string& printer_address, const Json& paper_width = 80);

}  // namespace kova
