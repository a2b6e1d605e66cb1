#include "restaurant_service.h"

#include "core/sqlite_db.h"
#include "dev_store.h"
#include "http_util.h"

namespace kova::devserver {

Json RestaurantService::tables() {
  auto guard = _store.lock();
  SqliteStmt st = _store.db().prepare("SELECT t_id, name, capacity, status, invoice FROM restaurant_tables ORDER BY t_id");
  Json out = Json::array();
  while (st.step()) {
    out.push_back({{"t_id", st.int64(0)}, {"id", st.int64(0)}, {"table_id", st.int64(0)}, {"name", st.text(1)},
                   {"capacity", st.int64(2)}, {"status", st.int64(3)}, {"invoice", st.int64(4)}});
  }
  return out;
}

Json RestaurantService::everything() { return Json::array(); }

}  // namespace kova::devserver
