#pragma once
// Route groups of the demo server; each registers its paths on the server.
namespace httplib {
class Server;
}

namespace kova::devserver {

struct AppContext;

void add_session_routes(httplib::Server& server, AppContext& app);     // login, ping, bootstrap
void add_catalogue_routes(httplib::Server& server, AppContext& app);   // products, customers
void add_invoice_routes(httplib::Server& server, AppContext& app);     // invoices, parked
void add_offline_routes(httplib::Server& server, AppContext& app);     // terminals, slips
void add_sync_routes(httplib::Server& server, AppContext& app);        // catalogue paging
void add_restaurant_routes(httplib::Server& server, AppContext& app);  // orders, tables
void add_page_routes(httplib::Server& server, AppContext& app);        // templates, login page
void add_control_routes(httplib::Server& server, AppContext& app);     // /__control__/

}  // namespace kova::devserver
