// The restaurant application's endpoints.
#include <httplib.h>

#include "app_context.h"
#include "routes.h"

namespace kova::devserver {

void add_restaurant_routes(httplib::Server&, AppContext&) {}

}  // namespace kova::devserver
