#pragma once
// A shop-like generated catalogue for the benchmarks: thousands of words with a skewed
// (Zipf-like) frequency, brands at the start and inside names, sizes, non-ASCII names,
// EAN codes sharing a few common prefixes, short codes, products without a code, and
// full-sized rows of about 35 fields like the server's. The same seed gives the same rows.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "rules/json.h"

namespace kova::bench {

class RealisticCatalogue {
 public:
  explicit RealisticCatalogue(unsigned seed = 42) : _rng(seed) {
    static const char* const ON[] = {"b",  "d",  "f",  "g",  "h",  "j",  "k",  "l",
                                     "m",  "n",  "p",  "r",  "s",  "t",  "v",  "z",
                                     "sh", "ch", "kh", "br", "gr", "st", "tr", "pl"};
    static const char* const NU[] = {"a", "e", "i", "o", "u", "aa", "ee", "oo", "ai", "ou"};
    static const char* const CO[] = {"", "", "n", "r", "l", "m", "s", "t", "k", "x"};
    auto syllable = [&] { return std::string(pick(ON)) + pick(NU) + pick(CO); };
    // Real shop words first (they take the most frequent ranks), then made-up ones.
    for (const char* w :
         {"royal", "nestlé", "national", "shan",   "olpers",  "tapal",     "lipton",
          "knorr", "dalda",  "surf",     "lux",    "sufi",    "mitchells", "kolson",
          "peek",  "freans", "gourmet",  "haleeb", "café",    "crème",     "young's",
          "k&n's", "coca",   "pepsi",    "lays",   "kurkure", "rafhan"})
      _brands.push_back(w);
    while (_brands.size() < 600) _brands.push_back(syllable() + syllable());
    for (const char* w :
         {"milk",      "tea",     "rice",    "oil",     "biscuits",  "masala",  "chips",  "juice",
          "soap",      "flour",   "sugar",   "salt",    "ketchup",   "noodles", "jam",    "cola",
          "water",     "butter",  "bread",   "shampoo", "detergent", "cream",   "yogurt", "cheese",
          "chocolate", "green",   "classic", "mango",   "orange",    "vanilla", "spicy",  "family",
          "pack",      "lite",    "zero",    "gold",    "super",     "fresh",   "extra",  "plain",
          "chicken",   "biryani", "karahi",  "powder"})
      _words.push_back(w);
    while (_words.size() < 4000)
      _words.push_back(_rng() % 3 ? syllable() + syllable() : syllable() + syllable() + syllable());
    for (const char* u :
         {"دودھ", "چائے", "مصالحہ", "بسکٹ", "صابن", "چاول", "تیل", "نمک", "چینی", "آٹا"})
      _urdu.push_back(u);
  }

  const std::vector<std::string>& brands() const { return _brands; }
  const std::vector<std::string>& words() const { return _words; }

  // A word of rank r is taken with weight 1 / (r + 1): a few very common, a long tail.
  const std::string& brand() { return _brands[zipf(_brands.size())]; }
  const std::string& word() { return _words[zipf(_words.size())]; }

  std::string size() {
    static const char* const SIZES[] = {"250ml", "500ml",     "1L",   "1.5L",  "2.25L",
                                        "50g",   "100g",      "200g", "400g",  "1kg",
                                        "5kg",   "Pack of 6", "x12",  "Large", "Jumbo"};
    return pick(SIZES);
  }

  std::string code(int id) {
    const int kind = static_cast<int>(_rng() % 20);
    if (kind < 3) return "";                              // no code
    if (kind < 8) return "P" + std::to_string(100 + id);  // a short shop code
    static const char* const PREFIXES[] = {"896", "896", "896", "8961", "890", "400", "500", "628"};
    std::string ean = pick(PREFIXES);
    while (ean.size() < 12) ean += static_cast<char>('0' + _rng() % 10);
    int sum = 0;
    for (int k = 0; k < 12; ++k) sum += (ean[k] - '0') * (k % 2 == 0 ? 1 : 3);
    return ean + static_cast<char>('0' + (10 - sum % 10) % 10);
  }

  std::string name() {
    auto cap = [](std::string w) {
      if (!w.empty() && w[0] >= 'a' && w[0] <= 'z') w[0] = static_cast<char>(w[0] - 32);
      return w;
    };
    std::string n;
    switch (_rng() % 10) {
      case 0:
      case 1:
      case 2:
      case 3:
      case 4:  // Brand Word [Word] Size
        n = cap(brand()) + " " + cap(word());
        if (_rng() % 2) n += " " + word();
        break;
      case 5:
      case 6:  // Word Brand Word Size: the brand inside the name
        n = cap(word()) + " " + cap(brand()) + " " + word();
        break;
      case 7:  // Word Word by Brand
        n = cap(word()) + " " + word() + " by " + cap(brand());
        break;
      case 8:  // no brand
        n = cap(word()) + " " + word();
        break;
      default:  // a name in Urdu script with a brand
        n = _urdu[_rng() % _urdu.size()] + " " + cap(brand());
    }
    if (_rng() % 4) n += " " + size();
    return n;
  }

  // A full row as the server sends it (about 35 fields).
  Json product(int id) {
    Json p = Json::object();
    p["prod_id"] = id;
    p["id"] = id;
    p["code"] = code(id);
    p["barcode"] = p["code"];
    p["name"] = name();
    p["urdu_name"] = _rng() % 3 == 0 ? _urdu[_rng() % _urdu.size()] : "";
    p["category_id"] = 1 + id % 12;
    p["category_name"] = "Category " + std::to_string(1 + id % 12);
    const double sale = 10.0 + static_cast<double>(_rng() % 1990) * 2.5;
    for (const char* k : {"l_sale_price", "price", "whole_sale_price", "supplier_price",
                          "branches_price", "type_1", "type_2", "type_3", "type_4", "type_5",
                          "list_rate", "purchase_price", "fbr_mrp", "minimum_rate_lock"})
      p[k] = std::round(sale * (0.8 + static_cast<double>(_rng() % 40) / 100.0) * 100) / 100;
    for (const char* k : {"local_sale_per", "whole_sale_per", "supplier_sale_per",
                          "branches_sale_per", "disc", "to", "gst", "f_tax"})
      p[k] = static_cast<double>(_rng() % 4) * 2.5;
    p["p_per_pack"] = 1 + static_cast<int>(_rng() % 12);
    p["present_stock"] = static_cast<double>(_rng() % 400) - 40;
    p["fbr_sale_type"] = _rng() % 2 ? "Goods at standard rate (default)" : "";
    p["cotton_size"] = 0;
    p["no_stock_manage"] = _rng() % 50 == 0;
    p["unit"] = "pcs";
    p["is_active"] = true;
    return p;
  }

  // Pages of `page` rows, ids from `first`.
  std::vector<Json> pages(int count, int page = 500, int first = 1) {
    std::vector<Json> out;
    Json cur = Json::array();
    for (int id = first; id < first + count; ++id) {
      cur.push_back(product(id));
      if (static_cast<int>(cur.size()) == page) {
        out.push_back(std::move(cur));
        cur = Json::array();
      }
    }
    if (!cur.empty()) out.push_back(std::move(cur));
    return out;
  }

  std::mt19937& rng() { return _rng; }

 private:
  template <size_t N>
  const char* pick(const char* const (&a)[N]) {
    return a[_rng() % N];
  }
  size_t zipf(size_t n) {
    // Inverse of the continuous 1/(x+1) distribution over [0, n).
    const double u = std::uniform_real_distribution<double>(0, 1)(_rng);
    const size_t r = static_cast<size_t>(std::exp(u * std::log(static_cast<double>(n) + 1)) - 1);
    return std::min(r, n - 1);
  }

  std::mt19937 _rng;
  std::vector<std::string> _brands, _words, _urdu;
};

}  // namespace kova::bench
