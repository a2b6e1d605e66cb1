// kova-receipt: what a till would print, without a till. Reads a sale payload (or, with
// --kot/--prebill/--final, a restaurant order payload) as JSON and writes the ESC/POS
// bytes, a decoded text view of them, or a PNG of the drawn receipt.
#include <QDateTime>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "core/clock.h"
#include "core/json_members.h"
#include "core/print_settings.h"
#include "printing/drawn_receipt.h"
#include "printing/escpos_text_view.h"
#include "printing/receipt_builder.h"
#include "printing/receipt_data.h"
#include "printing/receipt_payload.h"
#include "printing/restaurant_slips.h"
#include "rules/json.h"

namespace {

// Control runs from main through parse, which fills one Options, to read_json for the payload and
// the optional session, settings and shop maps. A payload that passes its check becomes either a
// restaurant slip through slip_text or a sale receipt. Printer bytes pass through view and then
// write_out, while a PNG is saved straight from main. Helpers report failure by throwing, except
// write_out, whose result is already the exit code; main turns exceptions into exit code 2 for a
// bad command line and 1 for anything later.
const char* USAGE =
    "Usage: kova-receipt [options] [PAYLOAD.json | -]\n"
    "Builds the receipt a till would print for a sale payload (standard input when no file\n"
    "or '-' is given) and writes the ESC/POS bytes to standard output. A request body as\n"
    "logged, {\"sale\": {...}}, is read as the sale inside it. A payload with no lines and\n"
    "no totals is refused (exit 1).\n"
    "\n"
    "  --session FILE     sign-in session map (JSON)\n"
    "  --settings FILE    tenant settings map (JSON)\n"
    "  --shop FILE        shop record (JSON)\n"
    "  --width 48|32      characters per line: 48 for 80 mm paper, 32 for 58 mm (default 48)\n"
    "  --logo PATH|none   logo picture (default: logo.png in the working directory)\n"
    "  --text             write a readable text view of the bytes instead\n"
    "  --out FILE         write to FILE instead of standard output\n"
    "  --png FILE         write the drawn receipt as a PNG picture (width 48: 576 dots,\n"
    "                     32: 384 dots)\n"
    "  --kot | --prebill | --final\n"
    "                     a restaurant slip from an order payload (keys items, totals,\n"
    "                     payment, order_no) instead of a sale receipt\n"
    "  --category NAME    kitchen category printed on a KOT\n"
    "  --order-no TEXT    order number (default: the payload's order_no)\n"
    "  -h, --help         this text\n";

// An empty string means the option was not given. slip holds the flag without its dashes ("kot",
// "prebill" or "final"), and empty selects a sale receipt.
struct Options {
  std::string payload = "-";
  std::string session, settings, shop, out, png, slip, category;
  // Optional, so that an empty text given on the command line still overrides the payload's
  // number.
  std::optional<std::string> order_no;
  // Three states: unset leaves the default logo to the receipt code, an empty string means no
  // logo, and anything else is a path.
  std::optional<std::string> logo;
  int width = 48;
  bool text = false;
};

// Standard input can be consumed only once, so a second "-" in the same run gets only what the
// first read left, which is nothing.
std::string read_all(const std::string& path) {
  if (path == "-") return std::string(std::istreambuf_iterator<char>(std::cin), {});
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// An empty path yields a null Json, so an option left out reaches the receipt readers as null
// rather than as an error. `what` names the input in the message.
kova::Json read_json(const std::string& path, const char* what) {
  if (path.empty()) return nullptr;
  try {
    kova::Json j = kova::Json::parse(read_all(path));
    // Thrown inside the try on purpose: the catch below adds the name and path, giving for example
    // "the session (s.json) is not usable: it is not a JSON object".
    if (!j.is_object()) throw std::runtime_error("it is not a JSON object");
    return j;
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("the ") + what + " (" + path +
                             ") is not usable: " + e.what());
  }
}

// Parses the command line; returns an exit code to stop with, or -1 to go on.
int parse(int argc, char** argv, Options& o) {
  bool have_payload = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the next argument whatever it looks like and moves i past it, so in "--out --text" the
    // file is named "--text" and text mode stays off.
    auto value = [&](const char* name) -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(std::string(name) + " needs a value");
      return argv[++i];
    };
    // Stops at once, so arguments after it are not checked, though a bad one before it has already
    // thrown.
    if (a == "-h" || a == "--help") {
      std::fputs(USAGE, stdout);
      return 0;
    } else if (a == "--session")
      o.session = value("--session");
    else if (a == "--settings")
      o.settings = value("--settings");
    else if (a == "--shop")
      o.shop = value("--shop");
    else if (a == "--out")
      o.out = value("--out");
    else if (a == "--png")
      o.png = value("--png");
    else if (a == "--category")
      o.category = value("--category");
    else if (a == "--order-no")
      o.order_no = value("--order-no");
    else if (a == "--text")
      o.text = true;
    else if (a == "--kot" || a == "--prebill" || a == "--final") {
      // Repeating the same flag is refused too, since only an already filled slip is tested.
      if (!o.slip.empty())
        throw std::invalid_argument("choose one of --kot, --prebill and --final");
      o.slip = a.substr(2);
    } else if (a == "--logo") {
      const std::string v = value("--logo");
      o.logo = v == "none" ? std::string() : v;
    } else if (a == "--width") {
      const std::string v = value("--width");
      if (v != "48" && v != "32") throw std::invalid_argument("--width must be 48 or 32");
      // The text is "48" or "32" by now, so stoi cannot fail.
      o.width = std::stoi(v);
    } else if (a.size() > 1 && a[0] == '-') {
      throw std::invalid_argument("unknown option " + a);
    } else {
      if (have_payload) throw std::invalid_argument("only one payload file may be given");
      o.payload = a;
      have_payload = true;
    }
  }
  // Tested after the loop so that the order of the options does not matter.
  if (!o.png.empty() && (o.text || !o.slip.empty())) {
    throw std::invalid_argument(
        "--png draws a sale receipt; it cannot be combined with --text or a slip");
  }
  return -1;
}

// The slip the options ask for, from the order's records read once.
std::string slip_text(const Options& o, const kova::Json& order, const kova::Json& shop) {
  const kova::Json order_no =
      o.order_no ? kova::Json(*o.order_no) : kova::member_or(order, "order_no", kova::Json(""));
  const kova::SlipOrder slip = kova::read_slip_order(order_no, order);
  // Slips are sized from the paper width in millimetres, so the character count is first turned
  // back into 58 or 80.
  const int width = kova::slip_chars(o.width == kova::PAPER_58MM_CHARS ? 58 : 80);
  const QDateTime now = kova::Clock::current().now();
  // A KOT returns before the totals are read; it uses only the order, its items and the category.
  if (o.slip == "kot") {
    return kova::kot_text(slip, kova::read_slip_items(kova::member_of(order, "items")), o.category,
                          width, now);
  }
  const kova::SlipTotals totals = kova::read_slip_totals(kova::member_of(order, "totals"));
  if (o.slip == "prebill")
    return kova::preprint_text(slip, totals, kova::read_slip_shop(shop), width, now);
  // Only "final" is left here: parse stores no other value, and main calls this only with a slip
  // chosen.
  return kova::final_receipt_text(slip, totals,
                                  kova::read_slip_payment(kova::member_of(order, "payment")),
                                  kova::read_slip_shop(shop), width, now);
}

// The bytes, or with --text what the paper shows.
std::string view(const Options& o, const std::string& bytes) {
  return o.text ? kova::escpos_text_view(bytes) : bytes;
}

int write_out(const Options& o, const std::string& data) {
  if (o.out.empty()) {
    std::cout.write(data.data(), static_cast<std::streamsize>(data.size()));
    // Flushed before the state is tested, so a failed write shows up in the exit code.
    std::cout.flush();
    return std::cout ? 0 : 1;
  }
  std::ofstream f(o.out, std::ios::binary | std::ios::trunc);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
  // Closing writes out what is still buffered, so the test below also catches a late failure such
  // as a full disk. A file that could not be opened ends up there as well.
  f.close();
  if (!f) {
    std::cerr << "kova-receipt: cannot write " << o.out << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  try {
    const int stop = parse(argc, argv, o);
    if (stop >= 0) return stop;
  } catch (const std::exception& e) {
    std::cerr << "kova-receipt: " << e.what() << "\n\n" << USAGE;
    return 2;
  }
  try {
    const kova::Json given = read_json(o.payload, "payload");
    // Only a sale may arrive wrapped in {"sale": ...}; an order payload is used as given.
    const kova::Json payload = o.slip.empty() ? kova::unwrap_sale_payload(given) : given;
    const kova::Json session = read_json(o.session, "session");
    const kova::Json settings = read_json(o.settings, "settings");
    const kova::Json shop = read_json(o.shop, "shop record");
    const std::string problem =
        o.slip.empty() ? kova::sale_payload_problem(payload) : kova::order_payload_problem(payload);
    if (!problem.empty()) {
      std::cerr << "kova-receipt: nothing printed: " << problem << "\n";
      return 1;
    }

    // Fonts: the drawn receipt, and text the printer's code page lacks, drawn as images.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // A count of 1 shows Qt only the program name, keeping this tool's options from it. Qt holds a
    // reference to the variable, so it must outlive app.
    int qt_argc = 1;
    QGuiApplication app(qt_argc, argv);
    if (!o.slip.empty())
      return write_out(o, view(o, kova::slip_bytes(slip_text(o, payload, shop))));
    const kova::Receipt receipt = kova::read_receipt(payload, session, settings, shop);
    if (!o.png.empty()) {
      const int width_px = kova::dots_for_width(o.width);
      const QImage image = kova::receipt_image(receipt, o.logo, width_px);
      // A null image means nothing was drawn; it is reported the same way as a failed save.
      if (image.isNull() || !image.save(QString::fromStdString(o.png), "PNG")) {
        std::cerr << "kova-receipt: cannot write " << o.png << "\n";
        return 1;
      }
      return 0;
    }
    return write_out(o, view(o, kova::receipt_bytes(receipt, o.width, o.logo)));
  } catch (const std::exception& e) {
    std::cerr << "kova-receipt: " << e.what() << "\n";
    return 1;
  }
}
