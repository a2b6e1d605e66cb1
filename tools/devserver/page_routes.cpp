// Invoice template pages and the login page they redirect to.
#include <httplib.h>

#include "app_context.h"
#include "routes.h"

namespace kova::devserver {

void add_page_routes(httplib::Server&, AppContext&) {}

}  // namespace kova::devserver
