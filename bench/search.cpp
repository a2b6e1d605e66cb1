// Search as it is typed on a 200,000-product catalogue: every prefix of a few hundred
// realistic one-to-three-word queries, one keystroke at a time, through the fast search
// and through the plain LIKE definition. Reports median and 99th percentile per search.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>

#include "core/cache.h"

namespace {

constexpr int PRODUCTS = 200000;
constexpr int QUERIES = 200;

const std::vector<std::string> BRANDS = {
    "Nestle", "Olpers", "Haleeb", "Shan", "National", "Knorr", "Lays", "Kurkure", "Coca Cola", "Pepsi",
    "Sprite", "Fanta", "Dawn", "Bake Parlor", "Peek Freans", "LU", "Cadbury", "Tapal", "Lipton", "Vital",
    "Dalda", "Habib", "Sufi", "Mitchells", "Young's", "Colgate", "Sensodyne", "Lux", "Safeguard", "Dettol",
    "Surf Excel", "Ariel", "Bonus", "Rafhan", "K&N's", "Sabroso", "Mehran", "Ahmed", "Tang", "Milo"};
const std::vector<std::string> KINDS = {
    "Milk", "Cream", "Yogurt", "Butter", "Cheese", "Biryani Masala", "Karahi Masala", "Chicken Cubes",
    "Chips", "Noodles", "Soft Drink", "Juice", "Bread", "Biscuits", "Cake", "Chocolate", "Tea", "Green Tea",
    "Cooking Oil", "Ghee", "Rice", "Flour", "Sugar", "Salt", "Ketchup", "Mayonnaise", "Jam", "Honey",
    "Toothpaste", "Soap", "Shampoo", "Detergent", "Washing Powder", "Nuggets", "Kebab", "Pickle", "Vermicelli",
    "Custard", "Jelly", "Cornflakes", "Water", "Energy Drink", "Coffee", "Candy", "Gum", "Dates", "Almonds"};
const std::vector<std::string> VARIANTS = {
    "Classic", "Original", "Family Pack", "Lite", "Zero", "Spicy", "Masala", "Salted", "Chilli", "Mint",
    "Strawberry", "Mango", "Orange", "Vanilla", "Chocolate", "Plain", "Extra", "Gold", "Super", "Fresh", ""};
const std::vector<std::string> SIZES = {"250ml", "500ml", "1L", "1.5L", "2.25L", "50g", "100g", "200g", "400g",
                                        "1kg", "5kg", "Pack of 6", "x12", "Small", "Large", "Jumbo", ""};
const std::vector<std::string> URDU = {"دودھ", "چائے", "مصالحہ", "بسکٹ", "صابن", "چاول", "تیل", "نمک", "چینی", ""};

template <class T>
const T& pick(std::mt19937& rng, const std::vector<T>& v) {
  return v[std::uniform_int_distribution<size_t>(0, v.size() - 1)(rng)];
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s + " ") {
    if (c == ' ') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  return out;
}

struct Catalogue {
  QTemporaryDir dir;
  std::unique_ptr<kova::Cache> cache;
  std::vector<std::string> prefixes;  // every keystroke of every query

  Catalogue() {
    cache = std::make_unique<kova::Cache>(dir.path().toStdString());
    cache->open("1:1");
    std::mt19937 rng(42);
    cache->begin_product_stage();
    kova::Json page = kova::Json::array();
    for (int id = 1; id <= PRODUCTS; ++id) {
      std::string name = pick(rng, BRANDS) + " " + pick(rng, KINDS);
      for (const auto* part : {&pick(rng, VARIANTS), &pick(rng, SIZES)})
        if (!part->empty()) name += " " + *part;
      kova::Json p{{"prod_id", id}, {"code", std::to_string(8960000000000LL + id * 7919LL % 1000000)},
                   {"name", name}, {"price", 100 + id % 900}};
      const std::string& urdu = pick(rng, URDU);
      if (!urdu.empty()) p["urdu_name"] = urdu;
      page.push_back(std::move(p));
      if (page.size() == 500) {
        cache->stage_products(page);
        page = kova::Json::array();
      }
    }
    cache->stage_products(page);
    cache->commit_product_stage();

    // Queries as an operator types them: a brand, a kind, a size, a word piece, a code.
    std::mt19937 qrng(7);
    for (int i = 0; i < QUERIES; ++i) {
      std::vector<std::string> parts;
      switch (i % 6) {
        case 0: parts = {pick(qrng, BRANDS)}; break;
        case 1: parts = {pick(qrng, KINDS)}; break;
        case 2: parts = {pick(qrng, BRANDS), pick(qrng, KINDS)}; break;
        case 3: parts = {pick(qrng, KINDS), pick(qrng, SIZES)}; break;
        case 4: parts = {words(pick(qrng, BRANDS))[0], words(pick(qrng, KINDS))[0], pick(qrng, SIZES)}; break;
        default: parts = {std::to_string(8960000000000LL + (i * 131) % 1000000).substr(0, 9)};
      }
      std::string q;
      for (const auto& p : parts) {
        const auto ws = words(p);
        for (const auto& w : ws)
          if (words(q).size() < 3) q += (q.empty() ? "" : " ") + lower(w);
      }
      for (size_t n = 1; n <= q.size(); ++n)
        if (q[n - 1] != ' ') prefixes.push_back(q.substr(0, n));
    }
    // KOVA_BENCH_TERMS="a|b c" times only these terms (each ten times), to look into one.
    if (const char* only = std::getenv("KOVA_BENCH_TERMS")) {
      prefixes.clear();
      std::string all = only, cur;
      for (char ch : all + "|") {
        if (ch != '|') {
          cur += ch;
          continue;
        }
        for (int k = 0; k < 10 && !cur.empty(); ++k) prefixes.push_back(cur);
        cur.clear();
      }
    }
  }
};

Catalogue& catalogue() {
  static Catalogue c;
  return c;
}

double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// Wall time and this thread's CPU time: on a shared machine the CPU time shows the cost
// of the search itself, the wall time adds the waits for the processor.
void report(benchmark::State& state, std::vector<double> wall, std::vector<double> cpu) {
  auto stats = [&state](std::vector<double> ms, const std::string& kind) {
    std::sort(ms.begin(), ms.end());
    state.counters[kind + "_median_ms"] = ms[ms.size() / 2];
    state.counters[kind + "_p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters[kind + "_max_ms"] = ms.back();
  };
  state.counters["searches"] = static_cast<double>(wall.size());
  stats(std::move(wall), "wall");
  stats(std::move(cpu), "cpu");
}

template <bool Fast>
void BM_TypeAhead(benchmark::State& state) {
  auto& c = catalogue();
  std::vector<double> wall, cpu;
  std::vector<std::pair<double, std::string>> slowest;
  for (auto _ : state) {
    for (const auto& p : c.prefixes) {
      const double c0 = thread_cpu_ms();
      const auto t0 = std::chrono::steady_clock::now();
      auto rows = Fast ? c.cache->search_products(p) : c.cache->search_products_plain(p);
      benchmark::DoNotOptimize(rows);
      wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      cpu.push_back(thread_cpu_ms() - c0);
      slowest.emplace_back(cpu.back(), p);
    }
  }
  if (std::getenv("KOVA_BENCH_SLOWEST")) {
    std::sort(slowest.rbegin(), slowest.rend());
    for (size_t i = 0; i < 15 && i < slowest.size(); ++i)
      std::fprintf(stderr, "%8.2f ms cpu  [%s]\n", slowest[i].first, slowest[i].second.c_str());
  }
  report(state, wall, cpu);
}

BENCHMARK_TEMPLATE(BM_TypeAhead, true)->Name("search_as_typed/fast")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_TypeAhead, false)->Name("search_as_typed/plain")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
