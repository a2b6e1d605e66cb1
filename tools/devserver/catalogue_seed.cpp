/*
 * Fills an empty database with rows computed purely from their index. seed_demo_tenant writes the
 * tables in turn; for products it has seed_product build the full JSON row, copies a few members
 * into columns and stores the whole row as payload. In the category, area and booker lists an
 * entry's position plus one is its id, so reordering a list changes what existing references mean.
 * Settings and shop details are constants that never touch the database.
 */
#include "catalogue_seed.h"

#include <QString>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/sqlite_db.h"
#include "dev_store.h"
#include "http_util.h"

namespace kova::devserver {
namespace {

// A small fixed generator so every run seeds the same catalogue.
std::uint32_t _mix(std::uint32_t x) {
  // Unsigned arithmetic wraps at 32 bits by definition, so results agree on every platform. The
  // multipliers are odd and each shift step can be undone, so different inputs never give the same
  // output.
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// Halves round away from zero: 12.5 * 0.95 = 11.875 becomes 11.88.
double _r2(double v) { return std::round(v * 100.0) / 100.0; }

const std::vector<std::string> CATEGORIES = {
    "Beverages",   "Snacks",    "Dairy",         "Bakery",   "Rice & Grains", "Spices",
    "Cooking Oil", "Household", "Personal Care", "Textiles", "Grill",         "Drinks"};
// One-based id of "Textiles", at index 9 above. If the list order changes this must follow, or
// bale names and units go to another category.
constexpr int TEXTILES = 10;

const std::vector<std::string> BRANDS = {
    "Shan", "National",    "Olpers",  "Nestle", "Tapal", "Lipton",    "Dalda", "Surf",
    "Lux",  "Peek Freans", "Gourmet", "Sufi",   "Knorr", "Mitchells", "Kolson"};
const std::vector<std::string> ITEMS = {"Tea",     "Rice",  "Milk",   "Biscuits", "Oil",
                                        "Soap",    "Flour", "Sugar",  "Ketchup",  "Noodles",
                                        "Jam",     "Juice", "Masala", "Salt",     "Detergent",
                                        "Shampoo", "Cola",  "Water",  "Butter",   "Bread"};
const std::vector<std::string> SIZES = {"250g", "500g", "1kg", "1L", "1.5L", "100g", "50g", "2kg"};
const std::vector<std::string> URDU = {"چائے", "چاول", "دودھ", "بسکٹ", "تیل",
                                       "صابن", "آٹا",  "چینی", "کیچپ", "نوڈلز"};
const std::vector<std::string> FIRST = {"Ahmed",  "Bilal", "Kashif", "Usman", "Imran", "Sana",
                                        "Ayesha", "Hina",  "Faisal", "Zahid", "Nadia", "Omar"};
const std::vector<std::string> LAST = {"Traders", "Store",       "Mart",    "General Store",
                                       "Sons",    "Enterprises", "Kiryana", "Super Store"};
const std::vector<std::string> AREAS = {"Saddar", "Gulberg",  "Model Town", "Johar Town",
                                        "Cantt",  "Anarkali", "DHA",        "Iqbal Town"};
const std::vector<std::string> BOOKERS = {"Rashid", "Tariq", "Naveed", "Sajid", "Waqas"};

void _run(SqliteDb& db, const std::string& sql) { db.exec(sql); }

}  // namespace

// Lowering goes through QString because lowering UTF-8 byte by byte would handle ASCII only. A
// missing key counts as empty text.
std::string product_search_text(const Json& p) {
  const std::string joined =
      text_of(p.value("name", Json(""))) + " " + text_of(p.value("urdu_name", Json("")));
  return QString::fromStdString(joined).toLower().toStdString();
}

// Hashed bits of r pick words, prices and stock, while i modulo small numbers switches rates and
// flags in fixed patterns, so a wanted case can be found by its index. A negative i could put the
// category index below the list.
Json seed_product(int i) {
  const std::uint32_t r = _mix(static_cast<std::uint32_t>(i) * 2654435761U + 17U);
  // Ids run from 1 to 12: product 9 lands in category 10 and product 12 wraps to category 1.
  const int cat = 1 + i % static_cast<int>(CATEGORIES.size());
  Json p = Json::object();
  p["prod_id"] = i;
  p["id"] = i;
  p["code"] = "P" + std::to_string(100 + i);
  // EAN-13 in the 896 range with a valid check digit.
  std::string ean = "896" + std::to_string(1000000000LL + i).substr(1);
  // Digits are weighted 1 and 3 in turn. For i = 1 the twelve digits are 896000000001, the sum is
  // 8 + 27 + 6 + 3 = 44, and the check digit is 6.
  int sum = 0;
  for (int k = 0; k < 12; ++k) sum += (ean[k] - '0') * (k % 2 == 0 ? 1 : 3);
  // The outer % 10 turns 10 into 0 when the sum is already a multiple of 10; otherwise a non-digit
  // would be appended.
  ean += static_cast<char>('0' + (10 - sum % 10) % 10);
  p["barcode"] = ean;
  std::string name;
  if (cat == TEXTILES) {
    name = "Cotton Lawn " + std::to_string(i) + " Bale";
  } else {
    // Each word uses a different part of r, and the index at the end keeps names distinct when all
    // three words repeat.
    name = BRANDS[r % BRANDS.size()] + " " + ITEMS[(r >> 8) % ITEMS.size()] + " " +
           SIZES[(r >> 16) % SIZES.size()] + " #" + std::to_string(i);
  }
  p["name"] = name;
  p["urdu_name"] = (i % 6 == 0) ? URDU[(r >> 4) % URDU.size()] : "";
  p["category_id"] = cat;
  p["category_name"] = CATEGORIES[cat - 1];
  const double sale = 10.0 + static_cast<double>(r % 1990) * 2.5;  // multiples of 2.5
  p["l_sale_price"] = sale;
  p["price"] = sale;
  p["whole_sale_price"] = _r2(sale * 0.92);
  p["supplier_price"] = _r2(sale * 0.88);
  p["branches_price"] = (i % 4 == 1) ? 0.0 : _r2(sale * 0.95);
  // A level is 0 where i + t divides by 3. For product 1, types 2 and 5 are 0, while types 1, 3
  // and 4 are 98%, 94% and 92% of the sale price.
  for (int t = 1; t <= 5; ++t) {
    p["type_" + std::to_string(t)] = (i + t) % 3 == 0 ? 0.0 : _r2(sale * (1.0 - 0.02 * t));
  }
  p["list_rate"] = (i % 2 == 0) ? _r2(sale * 1.1) : 0.0;
  p["local_sale_per"] = (i % 2 == 0) ? 10.0 : 0.0;
  p["whole_sale_per"] = (i % 2 == 0) ? 12.0 : 0.0;
  p["supplier_sale_per"] = (i % 2 == 0) ? 15.0 : 0.0;
  p["branches_sale_per"] = (i % 2 == 0) ? 5.0 : 0.0;
  p["purchase_price"] = _r2(sale * 0.8);
  // The first test wins where multiples overlap: product 55 gets 5.0, not 2.5. The same holds
  // below for gst (product 39 gets 17.0) and p_per_pack (product 28 gets 12).
  p["disc"] = (i % 5 == 0) ? 5.0 : (i % 11 == 0 ? 2.5 : 0.0);
  p["to"] = 0.0;
  p["gst"] = (i % 3 == 0) ? 17.0 : (i % 13 == 0 ? 18.0 : 0.0);
  p["f_tax"] = (i % 8 == 0) ? 3.0 : 0.0;
  p["p_per_pack"] = (i % 4 == 0) ? 12 : (i % 7 == 0 ? 6 : 1);
  // The remainder is made signed before 40 is taken off, or small values would wrap to huge
  // unsigned ones. Stock runs from -40 to 359.
  p["present_stock"] = static_cast<double>(static_cast<int>((r >> 3) % 400) - 40);
  p["minimum_rate_lock"] = (i % 9 == 0) ? _r2(sale * 0.97) : 0.0;
  // A multiple of 15 also divides by 3, so these rows have gst 17 too; testing third first keeps
  // them from the standard-rate label.
  const bool third = i % 15 == 0;
  p["fbr_sale_type"] = third
                           ? "3rd Schedule Goods"
                           : (p["gst"].get<double>() > 0 ? "Goods at standard rate (default)" : "");
  p["fbr_mrp"] = third ? _r2(sale * 1.2) : 0.0;
  p["cotton_size"] = (cat == TEXTILES) ? 50 : 0;
  p["no_stock_manage"] = (i % 50 == 0);
  p["unit"] = (cat == TEXTILES) ? "than" : "pcs";
  p["is_active"] = true;
  return p;
}

// DevStore::settings calls this on each read and lays stored overrides on top, so a changed
// default also reaches databases seeded earlier unless that key is overridden.
Json default_tenant_settings() {
  Json s = Json::object();
  s["business_name"] = "KOVA Demo Mart";
  s["business_address"] = "12 Mall Road, Lahore";
  s["business_phone"] = "042-111-000-111";
  s["invoice_footer"] =
      "Thank you for shopping with us!|Goods once sold are exchangeable within 7 days.";
  s["show_gst"] = true;
  s["show_f_tax"] = true;
  s["show_bonus"] = true;
  s["show_bags_columns"] = false;
  s["show_extra_disc"] = true;
  s["show_disc"] = true;
  s["show_to"] = true;
  s["show_pcs"] = true;
  s["pieces_wise_sale"] = false;
  s["zero_stock_allow"] = true;
  s["sale_invoice_based_on_list_rates"] = false;
  s["barcode"] = false;
  s["show_kot_category_wise"] = true;
  s["simple_bill"] = "";
  s["service_charges"] = 10;
  s["hotel_tax_cash_percent"] = 16;
  s["hotel_tax_digital_percent"] = 5;
  // These two are texts, not booleans like the switches above; keep the type when changing them.
  s["show_time_on_invoice"] = "True";
  s["show_mrp_on_invoice"] = "False";
  return s;
}

// Repeats values from default_tenant_settings as separate constants, and stored overrides do not
// reach it, so change both together.
Json demo_shop() {
  return {{"name", "KOVA Demo Mart"},
          {"address", "12 Mall Road, Lahore"},
          {"phone_1", "042-111-000-111"},
          {"phone_2", "0300-1234567"},
          {"footer",
           "Thank you for shopping with us!|Goods once sold are exchangeable within 7 days."}};
}

// Needs empty tables, since a plain INSERT fails on an id that exists. It opens no transaction;
// DevStore::open wraps the call in one. A count of zero or less adds no rows of that kind.
void seed_demo_tenant(SqliteDb& db, int product_count, int customer_count) {
  {
    SqliteStmt st = db.prepare("INSERT INTO categories(t_id, name) VALUES (?, ?)");
    for (size_t c = 0; c < CATEGORIES.size(); ++c) {
      // SQLite refuses new bindings on a statement that has been stepped until it is reset, so
      // each loop resets before it binds.
      st.reset();
      st.bind(1, static_cast<std::int64_t>(c + 1)).bind(2, CATEGORIES[c]);
      st.run();
    }
  }
  {
    SqliteStmt st = db.prepare(
        "INSERT INTO products(prod_id, code, barcode, search, name, category_id, payload) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)");
    for (int i = 1; i <= product_count; ++i) {
      const Json p = seed_product(i);
      st.reset();
      st.bind(1, i).bind(2, p["code"].get<std::string>()).bind(3, p["barcode"].get<std::string>());
      st.bind(4, product_search_text(p)).bind(5, p["name"].get<std::string>());
      st.bind(6, p["category_id"].get<int>()).bind(7, p.dump());
      st.run();
    }
  }
  {
    SqliteStmt st = db.prepare("INSERT INTO areas(id, name) VALUES (?, ?)");
    for (size_t a = 0; a < AREAS.size(); ++a) {
      st.reset();
      st.bind(1, static_cast<std::int64_t>(a + 1)).bind(2, AREAS[a]);
      st.run();
    }
    SqliteStmt sb = db.prepare("INSERT INTO bookers(id, name) VALUES (?, ?)");
    for (size_t b = 0; b < BOOKERS.size(); ++b) {
      sb.reset();
      sb.bind(1, static_cast<std::int64_t>(b + 1)).bind(2, BOOKERS[b]);
      sb.run();
    }
  }
  _run(db,
       "INSERT INTO banks(id, name) VALUES (1, 'Cash in Hand'), (2, 'Meezan Bank'), "
       "(3, 'HBL Current Account'), (4, 'JazzCash')");
  {
    SqliteStmt st = db.prepare(
        "INSERT INTO customers(t_id, name, mobile, area_id, updated_at, payload) VALUES (?, ?, ?, "
        "?, ?, ?)");
    for (int i = 1; i <= customer_count; ++i) {
      const std::uint32_t r = _mix(static_cast<std::uint32_t>(i) * 40503U + 7U);
      Json c = Json::object();
      c["t_id"] = i;
      c["id"] = i;
      c["name"] =
          FIRST[r % FIRST.size()] + " " + LAST[(r >> 8) % LAST.size()] + " " + std::to_string(i);
      char mobile[32];
      std::snprintf(mobile, sizeof mobile, "03%02u-%07u", (r >> 4) % 50, 1000000U + i);
      c["mobile"] = mobile;
      c["type_c"] = i % 5 == 0 ? "Wholesaler" : "Retailer";
      // The address and area_id use the same bits of r, so the area named in the text is the one
      // the id points to.
      c["address"] = "Shop " + std::to_string(i) + ", " + AREAS[(r >> 12) % AREAS.size()];
      c["area_id"] = static_cast<int>(1 + (r >> 12) % AREAS.size());
      c["booker_id"] = static_cast<int>(1 + (r >> 16) % BOOKERS.size());
      c["rate_type"] = i % 5 == 0 ? "wholesale" : "local_sale";
      c["default_tax"] = 0;
      c["balance"] = static_cast<double>((r >> 5) % 50000);
      char stamp[40];
      // The index sets minute and second and is repeated in the fraction: customer 61 gets minute
      // 01, second 01, fraction .000061. The minute returns to 0 at customer 3600, so from there
      // stamps no longer rise with the id.
      std::snprintf(stamp, sizeof stamp, "2026-01-01T00:%02d:%02d.%06d", (i / 60) % 60, i % 60, i);
      c["updated_at"] = stamp;
      st.reset();
      st.bind(1, i).bind(2, c["name"].get<std::string>()).bind(3, c["mobile"].get<std::string>());
      st.bind(4, c["area_id"].get<int>()).bind(5, std::string(stamp)).bind(6, c.dump());
      st.run();
    }
  }
  {
    SqliteStmt st =
        db.prepare("INSERT INTO restaurant_tables(t_id, name, capacity) VALUES (?, ?, ?)");
    for (int t = 1; t <= 12; ++t) {
      st.reset();
      st.bind(1, t).bind(2, "T" + std::to_string(t)).bind(3, t % 3 == 0 ? 6 : 4);
      st.run();
    }
    st.reset();
    st.bind(1, 13).bind(2, std::string("Patio")).bind(3, 8);
    st.run();
  }
  _run(db, "INSERT INTO invoice_series(tx, last_no) VALUES ('sale', 1000), ('return', 0)");
}

}  // namespace kova::devserver
