// Checks the pricing engine against a slow, independent model of the same formulas: every
// double is expanded to its exact decimal value, each operation is done exactly in decimal
// and rounded back to the nearest double (what one IEEE operation does), and the rounding
// to places is done on decimal digits. The two must agree bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "rules/pricing.h"

namespace kova {
namespace {

// Exact signed decimal: (-1)^neg × digits × 10^exp, digits little-endian base 10.
struct Dec {
  bool neg = false;
  std::vector<int> d;  // least significant first; empty for zero
  // Power of ten of d[0]: 0.25 is d = {5, 2} with exp = -2.
  int exp = 0;

  bool zero() const { return d.empty(); }
  // Brings a value to its one canonical form, which cmp_mag relies on. Zeros at the significant
  // end are dropped; those at the low end move into exp, so {0, 5, 2} with exp 0 (250) becomes {5,
  // 2} with exp 1.
  void trim() {
    while (!d.empty() && d.back() == 0) d.pop_back();
    std::size_t lead = 0;
    while (lead < d.size() && d[lead] == 0) ++lead;
    d.erase(d.begin(), d.begin() + static_cast<long>(lead));
    exp += static_cast<int>(lead);
    // Zero has no sign in this form, so the op_ functions must take the sign of a zero result from
    // their double operands.
    if (d.empty()) {
      neg = false;
      exp = 0;
    }
  }
};

// Multiplies the digits in place by a small positive factor. {5, 2} times 4 gives 20, so 0 carry
// 2, then 8 + 2, so 0 carry 1, and a final 1: 100.
void mul_small(std::vector<int>& d, int f) {
  long long carry = 0;
  for (int& x : d) {
    long long v = static_cast<long long>(x) * f + carry;
    x = static_cast<int>(v % 10);
    carry = v / 10;
  }
  // With factors up to 2^20 the last carry can span several digits, so it is unloaded one digit at
  // a time.
  while (carry) {
    d.push_back(static_cast<int>(carry % 10));
    carry /= 10;
  }
}

// Expands a finite double without rounding: the bits give v = m × 2^e, and the power of two is
// then turned into decimal digits.
Dec from_double(double v) {
  Dec r;
  if (v == 0) return r;
  r.neg = std::signbit(v);
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  int be = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t frac = bits & ((1ULL << 52) - 1);
  // Normal numbers have an implied leading 1 bit; subnormals (exponent field 0) have none and
  // share the fixed exponent -1074.
  std::uint64_t m = be == 0 ? frac : (frac | (1ULL << 52));
  int e = be == 0 ? -1074 : be - 1075;
  for (std::uint64_t t = m; t; t /= 10) r.d.push_back(static_cast<int>(t % 10));
  if (e >= 0) {
    // Applies 2^e in chunks of at most 2^20 so each factor fits an int; e = 45 takes 20, 20 and 5.
    for (int i = 0; i < e; i += 20) mul_small(r.d, 1 << std::min(20, e - i));
  } else {
    // Since 2^-k = 5^k × 10^-k, a negative exponent becomes a multiplication by 5^k and a decimal
    // shift. Nine fives at a time (1953125) fit an int. For 0.5, m = 2^52 and e = -53 give 5 ×
    // 10^52 shifted by 53 places, which trims to {5} with exp -1.
    for (int i = 0; i < -e; i += 9) {
      int f = 1;
      for (int k = 0; k < std::min(9, -e - i); ++k) f *= 5;
      mul_small(r.d, f);
    }
    r.exp = e;
  }
  r.trim();
  return r;
}

// Compares sizes and ignores signs, returning -1, 0 or 1. The top values are the place just above
// the leading digit: 12.5 has top 2 and 9 has top 1, so 12.5 is larger without looking at digits.
// This holds only for trimmed input.
int cmp_mag(const Dec& a, const Dec& b) {
  // both trimmed; compare by aligning exponents
  int top_a = static_cast<int>(a.d.size()) + a.exp, top_b = static_cast<int>(b.d.size()) + b.exp;
  if (a.zero() || b.zero()) return a.zero() ? (b.zero() ? 0 : -1) : 1;
  if (top_a != top_b) return top_a < top_b ? -1 : 1;
  int low = std::min(a.exp, b.exp);
  for (int p = top_a - 1; p >= low; --p) {
    // Places outside a number's stored digits count as 0, so values with different exponents line
    // up.
    int da = (p - a.exp >= 0 && p - a.exp < static_cast<int>(a.d.size())) ? a.d[p - a.exp] : 0;
    int db = (p - b.exp >= 0 && p - b.exp < static_cast<int>(b.d.size())) ? b.d[p - b.exp] : 0;
    if (da != db) return da < db ? -1 : 1;
  }
  return 0;
}

Dec add(const Dec& a, const Dec& b) {
  if (a.zero()) return b;
  if (b.zero()) return a;
  // Works place by place from the lower exponent to the higher top, so no digit of either operand
  // is lost.
  int low = std::min(a.exp, b.exp);
  int top = std::max(static_cast<int>(a.d.size()) + a.exp, static_cast<int>(b.d.size()) + b.exp);
  auto at = [](const Dec& x, int p) {
    int i = p - x.exp;
    return (i >= 0 && i < static_cast<int>(x.d.size())) ? x.d[i] : 0;
  };
  Dec r;
  r.exp = low;
  if (a.neg == b.neg) {
    r.neg = a.neg;
    int carry = 0;
    for (int p = low; p < top; ++p) {
      int v = at(a, p) + at(b, p) + carry;
      r.d.push_back(v % 10);
      carry = v / 10;
    }
    if (carry) r.d.push_back(carry);
  } else {
    // The smaller magnitude is taken from the larger, so no borrow is left after the top place,
    // and the result takes the larger one's sign.
    int c = cmp_mag(a, b);
    if (c == 0) return Dec{};
    const Dec& big = c > 0 ? a : b;
    const Dec& small = c > 0 ? b : a;
    r.neg = big.neg;
    int borrow = 0;
    for (int p = low; p < top; ++p) {
      int v = at(big, p) - at(small, p) - borrow;
      borrow = v < 0;
      r.d.push_back(v < 0 ? v + 10 : v);
    }
  }
  r.trim();
  return r;
}

Dec mul(const Dec& a, const Dec& b) {
  Dec r;
  if (a.zero() || b.zero()) return r;
  // Sums the digit products per column first and carries afterwards. For 12 × 15 the columns are
  // 10, 7 and 1, which carry to 0, 8, 1 and trim to {8, 1} with exp 1.
  std::vector<long long> acc(a.d.size() + b.d.size() + 1, 0);
  for (std::size_t i = 0; i < a.d.size(); ++i)
    for (std::size_t j = 0; j < b.d.size(); ++j) acc[i + j] += a.d[i] * b.d[j];
  long long carry = 0;
  for (auto& x : acc) {
    long long v = x + carry;
    r.d.push_back(static_cast<int>(v % 10));
    carry = v / 10;
  }
  while (carry) {
    r.d.push_back(static_cast<int>(carry % 10));
    carry /= 10;
  }
  r.neg = a.neg != b.neg;
  r.exp = a.exp + b.exp;
  r.trim();
  return r;
}

std::string digits_text(const Dec& a) {
  std::string s;
  for (auto it = a.d.rbegin(); it != a.d.rend(); ++it) s += static_cast<char>('0' + *it);
  return s.empty() ? "0" : s;
}

// The double nearest the exact decimal (from_chars rounds correctly).
double to_double(const Dec& a) {
  if (a.zero()) return 0.0;
  // Builds text such as "25e-2" for 0.25; the sign is applied after parsing.
  std::string s = digits_text(a) + "e" + std::to_string(a.exp);
  double v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return a.neg ? -v : v;
}

// One IEEE operation: exact result, rounded once; a zero result carries IEEE's sign.
double op_mul(double x, double y) {
  Dec r = mul(from_double(x), from_double(y));
  // Dec drops the sign of zero, so it is rebuilt from the operands: unlike signs give -0.0.
  if (r.zero()) return std::signbit(x) != std::signbit(y) ? -0.0 : 0.0;
  return to_double(r);
}
double op_add(double x, double y) {
  Dec r = add(from_double(x), from_double(y));
  // Only -0.0 + -0.0 gives -0.0; an exact cancellation such as 5 + -5 gives +0.0.
  if (r.zero()) return std::signbit(x) && std::signbit(y) && x == 0 && y == 0 ? -0.0 : 0.0;
  return to_double(r);
}
double op_sub(double x, double y) { return op_add(x, -y); }
double op_div100(double x) {
  Dec a = from_double(x);
  // Returns x itself so that -0.0 stays -0.0.
  if (a.zero()) return x;
  a.exp -= 2;  // exact: dividing by 100 moves the decimal point
  return to_double(a);
}
// Pieces over pack size is the one operation with no finite decimal result; it stays one
// native division here, as in the engine.
double op_div(double x, double y) { return x / y; }

// Rounds the exact value of x to `places` decimals, ties to even, on decimal digits.
double ref_round(double x, int places) {
  Dec a = from_double(x);
  if (a.zero()) return x;
  int e = a.exp + places;  // |x| × 10^places == digits × 10^e
  // No digit lies beyond the requested places, so x is already rounded.
  if (e >= 0) return x;
  std::string digits = digits_text(a);  // most significant first
  std::size_t drop = static_cast<std::size_t>(-e);
  std::string keep, rest;
  if (drop >= digits.size()) {
    // Every digit lies below the last kept place, and the zeros restore its position. 0.0625 to 0
    // places gives "0625", which is below "5000"; a bare "625" against "500" would wrongly round
    // up.
    rest = std::string(drop - digits.size(), '0') + digits;
  } else {
    keep = digits.substr(0, digits.size() - drop);
    rest = digits.substr(digits.size() - drop);
  }
  // Both strings have the same length, so comparing them as text compares them as numbers.
  std::string half = "5" + std::string(rest.size() - 1, '0');
  int c = rest.compare(half);
  // An empty keep stands for 0, which is even, so 0.5 to 0 places goes down to 0. For 0.375 to 2
  // places, keep is 37, odd, and the tie goes up to 0.38.
  bool odd = !keep.empty() && (keep.back() - '0') % 2 == 1;
  bool up = c > 0 || (c == 0 && odd);
  Dec r;
  for (auto it = keep.rbegin(); it != keep.rend(); ++it) r.d.push_back(*it - '0');
  // Adds one in the last place, turning trailing nines to zeros: 99999 becomes 100000, so 999.995
  // to 2 places gives 1000.00.
  if (up) {
    std::size_t i = 0;
    while (i < r.d.size() && r.d[i] == 9) r.d[i++] = 0;
    if (i == r.d.size())
      r.d.push_back(1);
    else
      ++r.d[i];
  }
  r.exp = -places;
  r.neg = a.neg;
  r.trim();
  // A value rounded away to nothing keeps the sign of x, as in -0.001 to 2 places.
  return r.zero() ? std::copysign(0.0, x) : to_double(r);
}

// The per-unit amounts are rounded to 4 places and total to 2; d and a are the discounts left
// after a possible reset.
struct RefLine {
  double before, gst, ftax, taxed, total, d, a;
  bool violation, reset;
};

// Repeats the line formulas with one op_ call per arithmetic step. The order of steps matters: p ×
// 0.01 × d and p × d / 100 can differ in the last bit, so regrouping here would break the bitwise
// match.
RefLine ref_line(double p, double qty, double pcs, double pack, double d, double a, double x,
                 double g, double f, bool third, double m) {
  // A pack of 0 counts as 1, which avoids a division by zero.
  if (pack == 0) pack = 1;
  double units = op_add(qty, op_div(pcs, pack));
  auto unit = [&](double dd, double aa, double& before, double& gst, double& ftax, double& taxed) {
    // With p = 100, d = 10, a = 5, g = 18 and f = 0: before is 85, gst 15.3 and taxed 100.3.
    before = op_sub(op_sub(p, op_mul(op_mul(p, 0.01), dd)), aa);
    gst = third ? 0.0 : op_div100(op_mul(before, g));
    ftax = op_div100(op_mul(before, f));
    taxed = op_add(op_add(before, gst), ftax);
  };
  RefLine r{};
  // Tests the price before discounts, so a line can be in violation with no discount at all.
  r.violation = m > 0 && p < m;
  double before, gst, ftax, taxed;
  unit(d, a, before, gst, ftax, taxed);
  // Drops both discounts when they push the taxed rate under the minimum. With p = 100, d = 10, m
  // = 95 and no taxes, 90 is below 95, so the rate returns to 100. Lines with zero or negative
  // units keep their discounts.
  if (m > 0 && taxed < m && units > 0 && (d > 0 || a > 0)) {
    d = 0;
    a = 0;
    r.reset = true;
    unit(d, a, before, gst, ftax, taxed);
  }
  // Uses the unrounded taxed rate; rounding comes only after the last step, so rounding errors
  // don't build up.
  double t = op_mul(taxed, units);
  t = op_sub(t, op_mul(op_mul(t, 0.01), x));
  r.before = ref_round(before, 4);
  r.gst = ref_round(gst, 4);
  r.ftax = ref_round(ftax, 4);
  r.taxed = ref_round(taxed, 4);
  r.total = ref_round(t, 2);
  r.d = d;
  r.a = a;
  return r;
}

// Stricter than ==, which would accept 0.0 for -0.0.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Money-like text such as "1234.56", read through the same lenient reader the till uses.
double money(std::mt19937_64& rng, int max_units, int decimals) {
  std::uniform_int_distribution<long long> whole(0, max_units);
  long long scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  std::uniform_int_distribution<long long> frac(0, scale - 1);
  std::string text = std::to_string(whole(rng));
  if (decimals > 0) {
    std::string f = std::to_string(frac(rng));
    // Pads the fraction on the left, so a drawn 5 with two decimals reads ".05", not ".5".
    text += "." + std::string(static_cast<std::size_t>(decimals) - f.size(), '0') + f;
  }
  return _num(text);
}

TEST(PricingReference, RandomLinesAndInvoicesMatchBitForBit) {
  // The fixed seed repeats the same draws on each run. Adding, removing or reordering a draw
  // changes all the cases after it.
  std::mt19937_64 rng(20260904);
  // Repeating a value in the list raises its odds: two zeros among six choices make 0 come up a
  // third of the time.
  auto pick = [&](std::initializer_list<double> choices) {
    std::uniform_int_distribution<std::size_t> i(0, choices.size() - 1);
    return *(choices.begin() + static_cast<long>(i(rng)));
  };
  std::uniform_int_distribution<int> coin(0, 3);
  // The 0 exercises the pack default. The index below is taken modulo 12, so that number must
  // follow this array's length.
  const double packs[] = {1, 2, 4, 6, 8, 10, 12, 16, 20, 24, 25, 0};
  int mismatches = 0;
  for (int invoice = 0; invoice < 300; ++invoice) {
    std::vector<Json> rows;
    double ref_sub = 0, ref_units = 0;
    int n = 1 + static_cast<int>(rng() % 15);
    for (int i = 0; i < n; ++i) {
      double p = money(rng, 5000, static_cast<int>(rng() % 4));
      double qty = coin(rng) == 0 ? money(rng, 20, 3) : static_cast<double>(rng() % 60);
      // Two draws in a row make about one quantity in sixteen negative.
      if (coin(rng) == 0 && coin(rng) == 0) qty = -qty;
      double pack = packs[rng() % 12];
      double pcs = coin(rng) == 0 ? static_cast<double>(rng() % 30) : 0;
      double d = coin(rng) < 2 ? money(rng, 30, static_cast<int>(rng() % 3)) : 0;
      double a = coin(rng) == 0 ? money(rng, 50, 2) : 0;
      double x = coin(rng) == 0 ? money(rng, 15, 1) : 0;
      double g = pick({0, 0, 17, 18, 16.5, 5});
      double f = pick({0, 0, 0, 3, 4, 2.5});
      bool third = coin(rng) == 0;
      double m = coin(rng) == 0 ? money(rng, 5000, 2) : 0;
      const char* schedule = third ? "Goods at 3rd Schedule" : "Standard";

      LineResult got = calculate_line(p, qty, pcs, 0, pack, d, a, x, g, f, schedule, m);
      RefLine want = ref_line(p, qty, pcs, pack, d, a, x, g, f, third, m);
      bool ok = same_bits(got.before_tax, want.before) && same_bits(got.gst_amount, want.gst) &&
                same_bits(got.f_tax_amount, want.ftax) && same_bits(got.taxed_rate, want.taxed) &&
                same_bits(got.total, want.total) && got.disc_percent == want.d &&
                got.disc_amount == want.a && got.min_rate_violation == want.violation &&
                got.discount_reset == want.reset;
      // Every mismatch is counted but only the first five are printed; the check after the loops
      // fails on the full count.
      if (!ok && ++mismatches <= 5) {
        ADD_FAILURE() << "line p=" << p << " qty=" << qty << " pcs=" << pcs << " pack=" << pack
                      << " d=" << d << " a=" << a << " x=" << x << " g=" << g << " f=" << f
                      << " m=" << m << std::hexfloat << ": total " << got.total << " vs "
                      << want.total << " taxed " << got.taxed_rate << " vs " << want.taxed
                      << " before " << got.before_tax << " vs " << want.before;
      }
      rows.push_back({{"total", got.total}, {"qty", qty}, {"pcs", pcs}, {"p_per_pack", pack}});
      // Added in row order, one rounding per addition, because a different order could change the
      // last bit.
      ref_sub = op_add(ref_sub, want.total);
      ref_units = op_add(ref_units, op_add(qty, op_div(pcs, pack == 0 ? 1 : pack)));
    }
    double flat = coin(rng) == 0 ? money(rng, 300, 2) : 0;
    double transport = coin(rng) == 0 ? money(rng, 200, 1) : 0;
    double other = coin(rng) == 0 ? money(rng, 100, 2) : 0;
    double tax = coin(rng) == 0 ? pick({5, 16, 17, 2.5}) : 0;
    InvoiceTotals got = calculate_invoice(rows, flat, transport, other, tax);

    // The subtotal is rounded before the charges are applied, while the tax goes into the grand
    // total unrounded. Subtotal 1000, flat 50, transport 20 and tax 16 give base 970, tax 155.2
    // and grand total 1125.
    double sub = ref_round(ref_sub, 2);
    double base = op_add(op_add(op_sub(sub, flat), transport), other);
    double tax_amount = op_mul(op_mul(base, 0.01), tax);
    double grand = ref_round(op_add(base, tax_amount), 0);
    EXPECT_TRUE(same_bits(got.sub_total, sub)) << invoice;
    EXPECT_TRUE(same_bits(got.tax_amount, ref_round(tax_amount, 2)))
        << invoice << std::hexfloat << " " << got.tax_amount << " " << tax_amount << " "
        << ref_round(tax_amount, 2);
    EXPECT_EQ(static_cast<double>(got.grand_total), grand) << invoice;
    EXPECT_TRUE(same_bits(got.total_units, ref_round(ref_units, 3))) << invoice;
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(PricingReference, RoundingAgreesOnRandomDoubles) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> wide(-1e7, 1e7);
  for (int i = 0; i < 3000; ++i) {
    // A third of the values are spread over ±10 million. The rest are multiples of 0.000125
    // between -125 and 125, which land on or close to rounding ties far more often, such as 0.125
    // at 2 places.
    double v = i % 3 == 0 ? wide(rng) : (static_cast<double>(rng() % 2000000) - 1e6) / 8000.0;
    for (int places : {0, 2, 3, 4}) {
      ASSERT_TRUE(same_bits(round_to(v, places), ref_round(v, places))) << v << " to " << places;
    }
  }
}

}  // namespace
}  // namespace kova
