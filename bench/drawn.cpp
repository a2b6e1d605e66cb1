// The drawn receipt: a 100-line sale with a logo laid out and rendered to an 80 mm image,
// and the layout alone (recording canvas) to tell measuring from painting.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include "printing/drawn_receipt.h"
#include "printing/recording_canvas.h"

namespace {

// Builds a receipt payload of a chosen length and times it through two paths:
// render_receipt_image, which yields a QImage, and render_receipt on a canvas that records. Both
// use the same shop, settings and user, but only the image path gets a real logo file, so the gap
// between their times includes the logo work as well as painting. The invoice totals are fixed and
// do not follow the lines. The custom main creates the Qt application before any benchmark runs.
kova::Json sale(int lines) {
  kova::Json products = kova::Json::array();
  for (int i = 0; i < lines; ++i) {
    products.push_back({{"code", "P" + std::to_string(i)},
                        {"name", "Product number " + std::to_string(i) + " family pack assorted"},
                        {"qty", 1 + i % 3},
                        {"price", 120 + i},
                        {"fbr_mrp", i % 2 ? 150 + i : 0},
                        {"total", (1 + i % 3) * (120 + i)}});
  }
  return {{"invoice_no", "SI-100200"},
          {"saletype", "credit"},
          {"sold_at", "2026-09-08T16:08:55"},
          {"customer_text", "Hamid Traders"},
          {"products", products},
          {"sub_total", 50000},
          {"flat_discount", 100},
          {"grand_total", 49900},
          {"previous_balance", 2500},
          {"total_received_all", 50000},
          {"payment_remarks", "Paid by card\nref 7781"}};
}

const kova::Json SHOP = {{"name", "Kova Mart"},
                         {"address", "12 Mall Road, Lahore"},
                         {"phone_1", "042-111-222"},
                         {"footer", "Thank you|No returns after 7 days"}};
const kova::Json SETTINGS = {{"show_mrp_on_invoice", true}};

struct Logo {
  // The folder and the logo in it are deleted with this object, so it must outlive every render
  // that uses the path.
  QTemporaryDir dir;
  std::string path;
  Logo() {
    path = dir.filePath("logo.png").toStdString();
    QImage image(800, 400, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 100; y < 300; ++y) {
      for (int x = 50; x < 750; ++x) image.setPixelColor(x, y, QColor(20, 40, 160));
    }
    image.save(QString::fromStdString(path));
  }
};

void BM_DrawnReceiptImage(benchmark::State& state) {
  const kova::Json payload = sale(static_cast<int>(state.range(0)));
  Logo logo;
  for (auto _ : state) {
    const QImage image =
        kova::render_receipt_image(payload, {{"username", "sara"}}, SETTINGS, SHOP, logo.path);
    benchmark::DoNotOptimize(image.height());
  }
}
BENCHMARK(BM_DrawnReceiptImage)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_DrawnReceiptLayoutOnly(benchmark::State& state) {
  const kova::Json payload = sale(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // A new canvas for each pass keeps recorded drawing from piling up across passes.
    kova::RecordingCanvas canvas(576, 203);
    benchmark::DoNotOptimize(kova::render_receipt(canvas, payload, {{"username", "sara"}}, SETTINGS,
                                                  SHOP, std::string("/nonexistent.png")));
  }
}
BENCHMARK(BM_DrawnReceiptLayoutOnly)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // With no display and no platform chosen, Qt is told to draw offscreen. This must come before
  // QGuiApplication, which loads the platform plugin as it is constructed; a platform set by the
  // user is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  }
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
