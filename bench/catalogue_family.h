#pragma once
// A family of generated catalogues for the search benchmark, each unlike the others: its
// own seed, its own made-up word and brand lists, its own skew of how often the top
// brands and words come up, and its own script (Latin with accents, Urdu/Arabic, names of
// digits only, or a mix). Also the searches a cashier types on each: words, brands, a
// brand then a later word, a long word then the first two letters of a later one, a
// frequent word then one letter, short non-ASCII terms, code prefixes, single letters,
// typos. The same recipe gives the same rows and searches.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "rules/json.h"

namespace kova::bench {

struct FamilyRecipe {
  const char* label;
  unsigned seed;
  const char* script;  // "latin", "arabic", "digits" or "mixed"
  double skew;         // Zipf exponent: a higher one puts more rows on the top words
  int products;
};

class CatalogueFamily {
 public:
  explicit CatalogueFamily(const FamilyRecipe& recipe) : _recipe(recipe), _rng(recipe.seed) {
    const std::string script = recipe.script;
    const int brands = 200 + static_cast<int>(_rng() % 800);
    const int words = 1500 + static_cast<int>(_rng() % 4000);
    for (int i = 0; i < brands; ++i) _brands.push_back(_made_word(script, 2 + _rng() % 2));
    for (int i = 0; i < words; ++i) _words.push_back(_made_word(script, 1 + _rng() % 3));
    _brand_cdf = _cdf(_brands.size(), recipe.skew);
    _word_cdf = _cdf(_words.size(), recipe.skew);
  }

  const FamilyRecipe& recipe() const { return _recipe; }

  Json product(int id) {
    Json p = Json::object();
    p["prod_id"] = id;
    p["id"] = id;
    p["code"] = _code(id);
    p["barcode"] = p["code"];
    p["name"] = _name();
    p["urdu_name"] = _rng() % 4 == 0 ? _words[_rng() % _words.size()] : "";
    p["price"] = 10 + static_cast<int>(_rng() % 2000);
    p["p_per_pack"] = 1;
    p["unit"] = "pcs";
    return p;
  }

  // Searches typed on this catalogue, given its names and codes (`names` lower-cased
  // for ASCII letters, split into words).
  std::vector<std::string> terms(const std::vector<std::vector<std::string>>& names,
                                 const std::vector<std::string>& codes, size_t count) {
    std::mt19937 rng(_recipe.seed * 31 + 7);
    auto any = [&rng](size_t n) { return static_cast<size_t>(rng() % std::max<size_t>(n, 1)); };
    auto name = [&]() -> const std::vector<std::string>& { return names[any(names.size())]; };
    std::vector<std::string> out;
    for (size_t guard = 0; out.size() < count && guard < count * 50; ++guard) {
      const auto& ws = name();
      std::string t;
      switch (out.size() % 10) {
        case 0: t = lower(_words[_zipf(_word_cdf, rng)]); break;
        case 1: t = lower(_brands[_zipf(_brand_cdf, rng)]); break;
        case 2:  // a word then a later word of the same name
          if (ws.size() >= 3) t = ws[0] + " " + ws[2 + any(ws.size() - 2)];
          break;
        case 3: {  // the longest word of a name, then the first two letters of another
          if (ws.size() < 2) break;
          size_t longest = 0;
          for (size_t i = 1; i < ws.size(); ++i)
            if (_chars(ws[i]) > _chars(ws[longest])) longest = i;
          const std::string& other = ws[(longest + 1 + any(ws.size() - 1)) % ws.size()];
          t = ws[longest] + " " + _first_chars(other, 2);
          break;
        }
        case 4:  // a frequent word, then one letter
          t = lower(rng() % 2 ? _brands[any(5)] : _words[any(5)]) + " " +
              _first_chars(ws[any(ws.size())], 1);
          break;
        case 5:  // the first two characters of a word (non-ASCII where the script has it)
          t = _first_chars(ws[any(ws.size())], 2);
          break;
        case 6: {
          const std::string& c = codes[any(codes.size())];
          if (!c.empty()) t = c.substr(0, std::min<size_t>(c.size(), 3 + any(7)));
          break;
        }
        case 7: t = _first_chars(ws[any(ws.size())], 1); break;
        case 8: {  // a typo: two characters swapped (ASCII ones only)
          t = lower(_words[_zipf(_word_cdf, rng)]);
          if (t.size() >= 4 && static_cast<unsigned char>(t[1]) < 0x80 &&
              static_cast<unsigned char>(t[2]) < 0x80)
            std::swap(t[1], t[2]);
          break;
        }
        default:  // a whole name
          for (const auto& w : ws) t += (t.empty() ? "" : " ") + w;
      }
      if (!t.empty()) out.push_back(t);
    }
    return out;
  }

  static std::string lower(std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  }

 private:
  static int _chars(const std::string& s) {
    int n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
  }
  static std::string _first_chars(const std::string& s, int n) {
    size_t end = 0;
    for (int seen = 0; end < s.size(); ++end) {
      if ((static_cast<unsigned char>(s[end]) & 0xC0) != 0x80 && seen++ == n) break;
    }
    return s.substr(0, end);
  }

  std::string _made_word(const std::string& script, unsigned syllables) {
    static const char* const LATIN_ON[] = {"b", "d", "f", "g", "h", "j",  "k",  "l",  "m", "n", "p",
                                           "r", "s", "t", "v", "z", "st", "tr", "bl", "ç", "ñ"};
    static const char* const LATIN_NU[] = {"a", "e", "i", "o", "u",  "é", "è",
                                           "â", "ô", "ü", "ï", "ea", "ou"};
    static const char* const LATIN_CO[] = {"", "", "", "n", "r", "l", "s", "t", "x", "ck"};
    static const char* const ARABIC_ON[] = {"ب", "پ", "ت", "ٹ", "ج", "چ", "د", "ڈ", "ر",
                                            "س", "ش", "ک", "گ", "ل", "م", "ن", "ہ", "ق"};
    static const char* const ARABIC_NU[] = {"ا", "و", "ی", "ے", "", "", "آ"};
    std::string script_now = script;
    if (script == "mixed")
      script_now = _rng() % 3 == 0 ? "arabic" : _rng() % 5 ? "latin" : "digits";
    std::string w;
    if (script_now == "digits") {
      const unsigned len = 2 + _rng() % 5;
      for (unsigned i = 0; i < len; ++i) w += static_cast<char>('0' + _rng() % 10);
      return w;
    }
    for (unsigned i = 0; i < syllables; ++i) {
      if (script_now == "arabic") {
        w += _pick(ARABIC_ON);
        w += _pick(ARABIC_NU);
      } else {
        w += _pick(LATIN_ON);
        w += _pick(LATIN_NU);
        w += _pick(LATIN_CO);
      }
    }
    return w;
  }

  std::string _name() {
    auto cap = [](std::string w) {
      if (!w.empty() && w[0] >= 'a' && w[0] <= 'z') w[0] = static_cast<char>(w[0] - 32);
      return w;
    };
    const std::string brand = _brands[_zipf(_brand_cdf, _rng)];
    const std::string a = _words[_zipf(_word_cdf, _rng)], b = _words[_zipf(_word_cdf, _rng)];
    std::string n;
    switch (_rng() % 6) {
      case 0:
      case 1: n = cap(brand) + " " + cap(a) + (_rng() % 2 ? " " + b : ""); break;
      case 2: n = cap(a) + " " + cap(brand) + " " + b; break;
      case 3: n = cap(a) + " " + b + " " + _words[_zipf(_word_cdf, _rng)] + " " + cap(brand); break;
      case 4: n = cap(a) + " " + b; break;
      default: n = cap(brand) + " " + a + " " + std::to_string(1 + _rng() % 50) + "x";
    }
    static const char* const SIZES[] = {"250ml", "500ml", "1L", "50g", "1kg", "12", "x6", "L"};
    if (_rng() % 3) n += std::string(" ") + _pick(SIZES);
    return n;
  }

  std::string _code(int id) {
    const unsigned kind = _rng() % 10;
    if (kind < 2) return "";
    if (kind < 5)
      return std::string(1, static_cast<char>('A' + _recipe.seed % 26)) + std::to_string(id);
    std::string ean = std::to_string(100 + _recipe.seed % 900);
    while (ean.size() < 13) ean += static_cast<char>('0' + _rng() % 10);
    return ean;
  }

  template <size_t N>
  const char* _pick(const char* const (&a)[N]) {
    return a[_rng() % N];
  }

  static std::vector<double> _cdf(size_t n, double skew) {
    std::vector<double> c(n);
    double sum = 0;
    for (size_t r = 0; r < n; ++r) c[r] = sum += 1.0 / std::pow(static_cast<double>(r + 1), skew);
    for (double& v : c) v /= sum;
    return c;
  }
  static size_t _zipf(const std::vector<double>& cdf, std::mt19937& rng) {
    const double u = std::uniform_real_distribution<double>(0, 1)(rng);
    const auto it = std::lower_bound(cdf.begin(), cdf.end(), u);
    return std::min(static_cast<size_t>(it - cdf.begin()), cdf.size() - 1);
  }

  FamilyRecipe _recipe;
  std::mt19937 _rng;
  std::vector<std::string> _brands, _words;
  std::vector<double> _brand_cdf, _word_cdf;
};

}  // namespace kova::bench
