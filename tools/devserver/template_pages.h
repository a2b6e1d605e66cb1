#pragma once
// The server's invoice templates t1 to t5 rendered as HTML pages for a saved invoice.
#include <string>

#include "rules/json.h"

namespace kova::devserver {

bool is_known_template(const std::string& name);
// `sale` is the saved invoice as the invoice service returns it (with invoice_no and date).
std::string render_invoice_page(const std::string& template_name, const Json& sale,
                                const Json& shop);
std::string invoice_stylesheet();
std::string login_page(const std::string& next);

}  // namespace kova::devserver
