#pragma once
// The plain HTML slip printed for a sale made offline: the slip number in place of an
// invoice number, clearly marked as not final. Self-contained, no server resources.
#include <string>

#include "rules/json.h"

namespace kova {

class FileOpener;

// "&", "<" and ">" as entities, in that order; quotes stay.
std::string html_escape(const std::string& text);

// `payload`: the queued sale; `session`: the sign-in map; `settings`: the tenant settings.
std::string render_offline_slip(const std::string& slip_no, const Json& payload,
                                const Json& session, const Json& settings);

// Renders with the auto-print script, writes <print folder>/invoice_<slip>.html and
// opens it; returns the path. Throws PrintError.
std::string print_offline_slip(const std::string& slip_no, const Json& payload, const Json& session,
                               const Json& settings, FileOpener& opener);

}  // namespace kova
