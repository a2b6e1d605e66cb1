#pragma once
// A signed-in sale window against the demo server, shown and active, with helpers to put
// products on the invoice and to find the modal dialog that opened.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>

#include "api/api_client.h"
#include "core/draft_store.h"
#include "core/repository.h"
#include "support/devserver_process.h"
#include "support/sale_screen_probe.h"
#include "ui/sale/main_window.h"

namespace kova::test {

class SaleWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Signs in on `url` and opens the window at the given size.
  void open_window(const std::string& url, int width = 1366, int height = 768);
  // Adds the products with these codes through the document and refreshes the grid.
  void add_codes(const std::vector<std::string>& codes);
  // Runs the event loop until `done` or about 3 s have passed.
  static bool wait_for(const std::function<bool()>& done);
  static QWidget* modal();
  // Lets the posted calls of the last key press run, and gives the window back the
  // activation a desktop's window manager would return when a dialog closes.
  void settle();

  static std::unique_ptr<DevServer> server;
  QTemporaryDir dir;
  QByteArray old_config;
  std::unique_ptr<ApiClient> client;
  std::unique_ptr<Repository> repo;
  std::unique_ptr<DraftStore> drafts;
  std::unique_ptr<MainWindow> window;
};

}  // namespace kova::test
