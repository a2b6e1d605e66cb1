// A power cut in the middle of a sale: the till process is killed (SIGKILL) with twelve
// lines on screen; the next start offers the draft and restores the same lines and totals.
// The till is this test program itself, started again to run only the child test.
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <cstdio>

#include "core/settings.h"
#include "rules/json.h"
#include "sale_flow_fixture.h"
#include "ui/sale/sale_header.h"

namespace kova::test {
namespace {

Json screen_of(MainWindow& w) {
  Json lines = Json::array();
  for (const InvoiceRow& row : w.invoice().rows) lines.push_back({row.code, row.qty});
  return {{"lines", lines},
          {"grand_total", w.invoice().totals.grand_total},
          {"walk_in", w.invoice().cash_customer_name}};
}

// Runs only inside the child process started below.
TEST(SalePowerCutChild, RingsUpASaleAndWaitsToBeKilled) {
  const QByteArray folder = qgetenv("KOVA_POWER_CUT_DIR");
  if (folder.isEmpty()) GTEST_SKIP() << "runs only as the till process of SalePowerCut";
  ApiClient client(qgetenv("KOVA_POWER_CUT_URL").toStdString(), 2, 5);
  client.login("demo", "demo");
  Repository repo(client, nullptr);
  repo.bootstrap();
  DraftStore drafts(folder.toStdString());
  MainWindow window(repo, client.session_info(), &drafts);
  window.show();
  SaleFlowTest::wait_for(
      [&] { return window.tasks().live_count() == 0 && !QApplication::activeModalWidget(); });
  for (int i = 0; i < 12; ++i)
    SaleScreenProbe::document(window).add_product(repo.scan_barcode("P1" + std::to_string(20 + i)),
                                                  1 + i % 3);
  window.parts().header->customer->setText("Power Cut Customer");
  window.apply_header();
  SaleScreenProbe::model(window).refresh();
  window.apply_header();
  QFile screen(QString::fromUtf8(folder) + "/screen.json");
  ASSERT_TRUE(screen.open(QIODevice::WriteOnly));
  screen.write(QByteArray::fromStdString(screen_of(window).dump()));
  screen.close();
  // The autosave timer writes the draft within a few seconds; then the power goes.
  ASSERT_TRUE(SaleFlowTest::wait_for([&] { return drafts.exists(); }, 10000));
  std::printf("READY\n");
  std::fflush(stdout);
  SaleFlowTest::wait_for([] { return false; }, 60000);
}

using SalePowerCut = SaleFlowTest;

TEST_F(SalePowerCut, AKilledTillOffersTheDraftBackWithTheSameLinesAndTotals) {
  QProcess till;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("KOVA_POWER_CUT_DIR", dir.path());
  env.insert("KOVA_POWER_CUT_URL", QString::fromStdString(server->url()));
  env.insert("XDG_CONFIG_HOME", dir.path());
  env.insert("QT_QPA_PLATFORM", "offscreen");
  till.setProcessEnvironment(env);
  till.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SalePowerCutChild.*"});
  ASSERT_TRUE(till.waitForStarted(10000));
  QByteArray out;
  ASSERT_TRUE(wait_for(
      [&] {
        out += till.readAllStandardOutput();
        return out.contains("READY") || till.state() == QProcess::NotRunning;
      },
      60000));
  ASSERT_EQ(till.state(), QProcess::Running) << till.readAllStandardError().toStdString();
  till.kill();  // SIGKILL: no close handler, no clean-up
  ASSERT_TRUE(till.waitForFinished(10000));

  QFile screen(dir.filePath("screen.json"));
  ASSERT_TRUE(screen.open(QIODevice::ReadOnly));
  const Json before = Json::parse(screen.readAll().toStdString());

  open_window();
  ASSERT_TRUE(wait_for([] { return box() != nullptr; }));
  EXPECT_EQ(box()->windowTitle(), "Unfinished invoice");
  EXPECT_TRUE(box()->text().contains("12 item(s)")) << box()->text().toStdString();
  answer(true);
  EXPECT_EQ(screen_of(*window), before);
  EXPECT_EQ(window->parts().header->customer->text(), "Power Cut Customer");
}

}  // namespace
}  // namespace kova::test
