// Search as it is typed on a realistic 200,000-product catalogue (see realistic_catalogue.h):
// every keystroke of realistic terms (a word, a brand, a brand and a later word, a word and
// a size, a code or barcode prefix, a single letter, a typo) through the fast search. Every
// keystroke's rows and their order are checked against the plain LIKE definition in the
// same run. Reports median, 99th percentile and worst, overall and for two-word terms.
// The same is done on the demo server's catalogue as a full pull brings it (its names share
// a few brands and words, so single letters and short words match most rows, bunched).
// Then a family of generated catalogues unlike ours (catalogue_family.h: other seeds, word
// lists, skews and scripts, up to 500,000 products), each typed and checked the same way,
// and the worst of their figures.
// KOVA_BENCH_PRODUCTS=n changes the catalogue size; KOVA_BENCH_SLOWEST=1 lists the slowest;
// KOVA_BENCH_FAMILY_TERMS=n the searches typed per family catalogue; KOVA_BENCH_FAMILY_MAX=n
// caps the family's sizes.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>

#include "api/api_client.h"
#include "catalogue_family.h"
#include "core/cache.h"
#include "core/sqlite_db.h"
#include "core/sync_engine.h"
#include "realistic_catalogue.h"
#include "support/devserver_process.h"

namespace {

constexpr int DEFAULT_PRODUCTS = 200000;
constexpr int TERMS = 140;

int products_wanted() {
  const char* v = std::getenv("KOVA_BENCH_PRODUCTS");
  return v ? std::max(1000, std::atoi(v)) : DEFAULT_PRODUCTS;
}

std::vector<std::string> split(const std::string& s) {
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

std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

struct Keystroke {
  std::string text;
  bool two_words;
};

// KOVA_BENCH_TERMS=a|b|c: only these searches, each typed whole.
std::vector<Keystroke> given_keystrokes() {
  std::vector<Keystroke> keys;
  std::string cur;
  for (char ch : std::string(std::getenv("KOVA_BENCH_TERMS")) + "|") {
    if (ch != '|') {
      cur += ch;
    } else if (!cur.empty()) {
      keys.push_back({cur, cur.find(' ') != std::string::npos});
      cur.clear();
    }
  }
  return keys;
}

// Realistic terms over a catalogue's names and codes: a word, a brand, a brand and a later
// word of one of its names, a word and a size, a code prefix, a single letter, a typo; then
// every keystroke of each.
std::vector<Keystroke> keystrokes(const std::vector<std::string>& names,
                                  const std::vector<std::string>& codes,
                                  kova::bench::RealisticCatalogue* gen) {
  std::mt19937 rng(7);
  auto any = [&rng](size_t n) { return static_cast<size_t>(rng() % n); };
  std::vector<std::pair<std::string, bool>> terms;
  for (const char* t :
       {"roy", "royal", "nestlé 1", "royal milk", "nestlé tea", "shan masala", "r", "n", "8961",
        "896", "p12", "milk 1l", "tea 500ml", "cafe", "café", "crème", "دودھ"})
    terms.emplace_back(t, std::string(t).find(' ') != std::string::npos);
  // A word of one of the names (a catalogue without a generator of its own).
  auto name_word = [&](size_t at) {
    const auto ws = split(lower_ascii(names[any(names.size())]));
    return ws.empty() ? std::string("a") : ws[std::min(at, ws.size() - 1)];
  };
  while (terms.size() < TERMS) {
    const std::string& name = names[any(names.size())];
    const auto ws = split(lower_ascii(name));
    switch (terms.size() % 7) {
      case 0: terms.emplace_back(gen ? lower_ascii(gen->word()) : name_word(1), false); break;
      case 1: terms.emplace_back(gen ? lower_ascii(gen->brand()) : name_word(0), false); break;
      case 2:  // a brand and a word that comes later in one of its names, not right after it
        if (ws.size() >= 3) terms.emplace_back(ws[0] + " " + ws[2 + any(ws.size() - 2)], true);
        break;
      case 3:
        terms.emplace_back(gen ? lower_ascii(gen->word()) + " " + lower_ascii(gen->size())
                               : name_word(1) + " " + name_word(2),
                           true);
        break;
      case 4: {
        const std::string& c = codes[any(codes.size())];
        if (!c.empty())
          terms.emplace_back(c.substr(0, std::min<size_t>(c.size(), 4 + any(6))), false);
        break;
      }
      case 5: terms.emplace_back(std::string(1, static_cast<char>('a' + any(26))), false); break;
      default: {  // a typo: two letters swapped
        std::string w = gen ? lower_ascii(gen->word()) : name_word(1);
        if (w.size() >= 4) std::swap(w[1], w[2]);
        terms.emplace_back(w, false);
      }
    }
  }
  // Every keystroke: each prefix ending on a whole UTF-8 character and not on a space.
  std::vector<Keystroke> keys;
  for (const auto& [t, two] : terms)
    for (size_t n = 1; n <= t.size(); ++n)
      if ((n == t.size() || (static_cast<unsigned char>(t[n]) & 0xC0) != 0x80) && t[n - 1] != ' ')
        keys.push_back({t.substr(0, n), two && t.substr(0, n).find(' ') != std::string::npos});
  if (std::getenv("KOVA_BENCH_TERMS")) keys = given_keystrokes();
  return keys;
}

struct Catalogue {
  QTemporaryDir dir;
  std::unique_ptr<kova::Cache> cache;
  std::vector<Keystroke> keys;

  // Filled by the caller.
  explicit Catalogue(std::nullptr_t) {}

  // The generated realistic catalogue.
  Catalogue() {
    cache = std::make_unique<kova::Cache>(dir.path().toStdString());
    cache->open("1:1");
    kova::bench::RealisticCatalogue gen(42);
    std::vector<std::string> names, codes;
    cache->begin_product_stage();
    const int count = products_wanted();
    for (int first = 1; first <= count; first += 500) {
      kova::Json page = kova::Json::array();
      for (int id = first; id < first + 500 && id <= count; ++id) {
        kova::Json p = gen.product(id);
        names.push_back(p["name"].get<std::string>());
        codes.push_back(p["code"].get<std::string>());
        page.push_back(std::move(p));
      }
      cache->stage_products(page);
    }
    cache->commit_product_stage();
    keys = keystrokes(names, codes, &gen);
  }

  // The demo server's catalogue, pulled in full as the till does.
  explicit Catalogue(kova::test::DevServer& server) {
    cache = std::make_unique<kova::Cache>(dir.path().toStdString());
    cache->open("1:1");
    kova::ApiClient client(server.url(), 5, 120);
    client.login("demo", "demo", 0, 0, false);
    kova::SyncEngine(client, *cache).run(true);
    std::vector<std::string> names, codes;
    kova::SqliteDb db;
    if (db.open(cache->path())) {
      auto st = db.prepare("SELECT name, code FROM products ORDER BY prod_id");
      while (st.step()) {
        names.push_back(st.text(0));
        codes.push_back(st.text(1));
      }
    }
    if (!names.empty()) keys = keystrokes(names, codes, nullptr);
  }
};

Catalogue& catalogue() {
  static Catalogue c;
  return c;
}

Catalogue& demo_catalogue() {
  static kova::test::DevServer server(
      kova::test::DevServerOptions{products_wanted(), 500, false, {}});
  static Catalogue c(server);
  return c;
}

int family_env(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v ? std::max(1, std::atoi(v)) : fallback;
}

// The worst median, p99 and maximum (processor time per keystroke) over the family.
struct Worst {
  double median = 0, p99 = 0, max = 0, mismatches = 0, catalogues = 0;
};
Worst& family_worst(bool cpu) {
  static Worst wall_time, processor_time;
  return cpu ? processor_time : wall_time;
}

void stats(benchmark::State& state, std::vector<double> ms, const std::string& kind,
           Worst* worst = nullptr) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  const double median = ms[ms.size() / 2];
  const double p99 = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  state.counters[kind + "_median_ms"] = median;
  state.counters[kind + "_p99_ms"] = p99;
  state.counters[kind + "_max_ms"] = ms.back();
  if (worst) {
    worst->median = std::max(worst->median, median);
    worst->p99 = std::max(worst->p99, p99);
    worst->max = std::max(worst->max, ms.back());
  }
}

double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Wall time, and this thread's processor time: on a shared machine the latter shows the
// search's own cost, the former adds the waits for a processor.
void type_ahead(benchmark::State& state, Catalogue& c, Worst* worst = nullptr,
                Worst* cpu_worst = nullptr) {
  if (c.keys.empty()) {
    state.SkipWithError("the catalogue could not be had");
    return;
  }
  std::vector<double> all, two, cpu_all, cpu_two;
  std::vector<std::pair<double, std::string>> slowest;
  std::vector<std::vector<kova::Json>> got;
  // KOVA_BENCH_PASSES=n types every search n times (for a profiler); the first pass is checked.
  const int passes = std::getenv("KOVA_BENCH_PASSES") ? family_env("KOVA_BENCH_PASSES", 1) : 1;
  for (auto _ : state) {
    for (int pass = 1; pass < passes; ++pass)
      for (const auto& k : c.keys) benchmark::DoNotOptimize(c.cache->search_products(k.text));
    for (const auto& k : c.keys) {
      const double c0 = thread_cpu_ms();
      const auto t0 = std::chrono::steady_clock::now();
      auto rows = c.cache->search_products(k.text);
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      const double cpu = thread_cpu_ms() - c0;
      all.push_back(ms);
      cpu_all.push_back(cpu);
      if (k.two_words) {
        two.push_back(ms);
        cpu_two.push_back(cpu);
      }
      slowest.emplace_back(cpu, k.text);
      got.push_back(std::move(rows));
    }
  }
  // The same rows in the same order as the plain definition, keystroke by keystroke.
  size_t mismatches = 0, with_rows = 0;
  for (size_t i = 0; i < c.keys.size(); ++i) {
    const auto expected = c.cache->search_products_plain(c.keys[i].text);
    if (!expected.empty()) ++with_rows;
    if (kova::Json(expected) != kova::Json(got[i])) {
      if (++mismatches <= 5) std::fprintf(stderr, "MISMATCH [%s]\n", c.keys[i].text.c_str());
    }
  }
  if (std::getenv("KOVA_BENCH_SLOWEST")) {
    std::sort(slowest.rbegin(), slowest.rend());
    for (size_t i = 0; i < 15 && i < slowest.size(); ++i)
      std::fprintf(stderr, "%8.2f ms cpu  [%s]\n", slowest[i].first, slowest[i].second.c_str());
  }
  state.counters["keystrokes"] = static_cast<double>(c.keys.size());
  state.counters["with_rows"] = static_cast<double>(with_rows);
  state.counters["mismatches"] = static_cast<double>(mismatches);
  stats(state, all, "all", worst);
  stats(state, two, "two_words");
  stats(state, cpu_all, "cpu_all", cpu_worst);
  stats(state, cpu_two, "cpu_two_words");
  if (worst) {
    worst->mismatches += static_cast<double>(mismatches);
    worst->catalogues += 1;
  }
  if (mismatches > 0) state.SkipWithError("fast search rows differ from the plain definition");
}

void BM_TypeAhead(benchmark::State& state) { type_ahead(state, catalogue()); }
void BM_TypeAheadDemo(benchmark::State& state) { type_ahead(state, demo_catalogue()); }

BENCHMARK(BM_TypeAhead)->Name("search_as_typed")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeAheadDemo)
    ->Name("search_as_typed/demo_server")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

const kova::bench::FamilyRecipe FAMILY[] = {
    {"latin_accents", 101, "latin", 1.0, 200000}, {"latin_steep", 202, "latin", 1.4, 100000},
    {"latin_flat", 303, "latin", 0.6, 300000},    {"urdu_arabic", 404, "arabic", 1.0, 200000},
    {"digits_only", 505, "digits", 1.1, 100000},  {"mixed_500k", 606, "mixed", 1.2, 500000},
};

// One generated catalogue of the family, staged as a pull stages it.
// KOVA_BENCH_FAMILY_DIR=folder keeps each catalogue there and uses it again on the next
// run (for profiling a few terms given in KOVA_BENCH_TERMS).
void family_catalogue(Catalogue& c, const kova::bench::FamilyRecipe& recipe) {
  const char* kept = std::getenv("KOVA_BENCH_FAMILY_DIR");
  std::string folder = c.dir.path().toStdString();
  if (kept) {
    folder = std::string(kept) + "/" + recipe.label;
    QDir().mkpath(QString::fromStdString(folder));
  }
  c.cache = std::make_unique<kova::Cache>(folder);
  c.cache->open("1:1");
  kova::bench::CatalogueFamily gen(recipe);
  const int count = std::min(recipe.products, family_env("KOVA_BENCH_FAMILY_MAX", 500000));
  const bool reuse = kept && c.cache->counts()["products"] == count;
  std::vector<std::vector<std::string>> names;
  std::vector<std::string> codes;
  if (!reuse) c.cache->begin_product_stage();
  for (int first = 1; first <= count; first += 500) {
    kova::Json page = kova::Json::array();
    for (int id = first; id < first + 500 && id <= count; ++id) {
      kova::Json p = gen.product(id);
      names.push_back(split(lower_ascii(p["name"].get<std::string>())));
      codes.push_back(p["code"].get<std::string>());
      page.push_back(std::move(p));
    }
    if (!reuse) c.cache->stage_products(page);
  }
  if (!reuse) c.cache->commit_product_stage();
  const auto terms =
      gen.terms(names, codes, static_cast<size_t>(family_env("KOVA_BENCH_FAMILY_TERMS", 80)));
  for (const auto& t : terms)
    for (size_t n = 1; n <= t.size(); ++n)
      if ((n == t.size() || (static_cast<unsigned char>(t[n]) & 0xC0) != 0x80) && t[n - 1] != ' ')
        c.keys.push_back({t.substr(0, n), t.substr(0, n).find(' ') != std::string::npos});
  if (std::getenv("KOVA_BENCH_TERMS")) c.keys = given_keystrokes();
}

void BM_Family(benchmark::State& state, const kova::bench::FamilyRecipe& recipe) {
  Catalogue c(nullptr);
  family_catalogue(c, recipe);
  state.counters["products"] = static_cast<double>(c.cache->counts()["products"]);
  type_ahead(state, c, &family_worst(false), &family_worst(true));
}

// The worst figures over every catalogue of the family (run after them).
void BM_FamilyWorst(benchmark::State& state) {
  for (auto _ : state) {
  }
  const Worst &w = family_worst(false), &cpu = family_worst(true);
  state.counters["catalogues"] = w.catalogues;
  state.counters["worst_median_ms"] = w.median;
  state.counters["worst_p99_ms"] = w.p99;
  state.counters["worst_max_ms"] = w.max;
  state.counters["cpu_worst_median_ms"] = cpu.median;
  state.counters["cpu_worst_p99_ms"] = cpu.p99;
  state.counters["cpu_worst_max_ms"] = cpu.max;
  state.counters["mismatches"] = w.mismatches;
  if (w.mismatches > 0) state.SkipWithError("fast search rows differ from the plain definition");
}

}  // namespace

int main(int argc, char** argv) {
  for (const auto& recipe : FAMILY)
    benchmark::RegisterBenchmark((std::string("family/") + recipe.label).c_str(), BM_Family, recipe)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("family/worst", BM_FamilyWorst)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
