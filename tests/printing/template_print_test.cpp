// Template printing: print paths, making a server page work as a local file, and the
// print-and-open flow with its operator messages.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "printing/invoice_printer.h"
#include "printing/print_error.h"
#include "printing/print_page.h"
#include "template_support.h"

namespace kova {
namespace {

using test::CannedPageSource;
using test::RecordingOpener;
using test::ScopedTempRoot;

// Checks template printing from the print path to the opened file, with a canned page source and a
// recording opener in place of server and desktop. The first tests call the path and page
// functions directly. The fixture tests then run the whole flow: choose a template, fetch the
// page, add base address and script, write the file and open it. The last ones look at folder
// permissions and links. This helper returns "<missing>" for a file it cannot open, so a
// comparison fails with a readable value.
std::string read_file(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return f.readAll().toStdString();
}

// Sale type and template name are trimmed and lowered before use. The three return types share one
// suffix, as do quotation and estimate; anything else, even an empty type, counts as a sale. An
// empty template name becomes t1.
TEST(TemplatePrintPath, SuffixAndTemplateName) {
  struct Case {
    std::string saletype, template_name, expected;
  } cases[] = {
      {"credit_return", "  T2 ", "/invoices/invoice-templates/t2/1234/return/"},
      {" Cash_Return", "t1", "/invoices/invoice-templates/t1/1234/return/"},
      {"vendor_return", "t1", "/invoices/invoice-templates/t1/1234/return/"},
      {"quotation", "a4", "/invoices/invoice-templates/a4/1234/quotation/"},
      {"ESTIMATE", "a4", "/invoices/invoice-templates/a4/1234/quotation/"},
      {"", "", "/invoices/invoice-templates/t1/1234/sale/"},
      {"credit", "t5", "/invoices/invoice-templates/t5/1234/sale/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(build_print_path("1234", c.saletype, c.template_name), c.expected) << c.saletype;
  }
  EXPECT_TRUE(is_thermal(" T3 "));
  EXPECT_FALSE(is_thermal("a4"));
}

// The script is switched off, so the base element is the only possible change. The head tag is
// found in either case and with attributes, its own spelling is kept, and any run of slashes after
// the address shrinks to one.
TEST(TemplatePrintInject, BaseElementPlacement) {
  const std::string base = "<base href=\"http://srv:8000/\">";
  struct Case {
    std::string html, url, expected;
  } cases[] = {
      {"<html><HEAD lang=x><title>t</title></HEAD></html>", "http://srv:8000///",
       "<html><HEAD lang=x>" + base + "<title>t</title></HEAD></html>"},
      // a base element already present, in capitals, is kept alone
      {"<html><head><BASE href=\"/x/\"></head></html>", "http://srv:8000",
       "<html><head><BASE href=\"/x/\"></head></html>"},
      // no head: in front of everything; <header> is not the head
      {"<body><header>Shop</header></body>", "http://srv:8000",
       base + "<body><header>Shop</header></body>"},
      // no base address: nothing added
      {"<head></head>", "", "<head></head>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(inject_page_script(c.html, c.url, false), c.expected) << c.html;
  }
}

// The address is empty here, so only the script can be added. It goes right before the closing
// body tag, in whatever case that is written, or at the end of a page without one.
TEST(TemplatePrintInject, AutoPrintScriptPlacement) {
  const std::string script = autoprint_script();
  EXPECT_NE(script.find("window.print()"), std::string::npos);
  EXPECT_NE(script.find("350"), std::string::npos);
  EXPECT_NE(script.find("800"), std::string::npos);
  EXPECT_EQ(inject_page_script("<p>a</p></BODY></html>", "", true),
            "<p>a</p>" + script + "</BODY></html>");
  EXPECT_EQ(inject_page_script("<p>a</p>", "", true), "<p>a</p>" + script);
  EXPECT_EQ(inject_page_script("<p>a</p></body>", "", false), "<p>a</p></body>");
}

// The printer works on the source and opener declared above it. Members are built in this order
// and destroyed in reverse, so both exist for as long as the printer does, and a test can change
// them between prints.
class InvoicePrinterTest : public ::testing::Test {
 protected:
  ScopedTempRoot temp;
  CannedPageSource source;
  RecordingOpener opener;
  InvoicePrinter printer{source, opener};
};

TEST_F(InvoicePrinterTest, WritesTheLocalPageAndOpensIt) {
  // Both settings name a template; simple_bill wins, and its T4 is lowered in the request.
  source.boot = {{"settings", {{"simple_bill", "T4"}}}, {"default_invoice_template", "a4"}};
  const std::string path = printer.print_invoice("INV-77", "cash");

  // Comparing the whole list also proves that one print makes only one request.
  EXPECT_EQ(source.requested,
            std::vector<std::string>{"/invoices/invoice-templates/t4/INV-77/sale/"});
  EXPECT_EQ(QFileInfo(QString::fromStdString(path)).absoluteFilePath(),
            QDir(temp.path())
                .filePath(QString::fromStdString(print_folder_name() + "/invoice_INV-77.html")));
  EXPECT_EQ(opener.opened, std::vector<std::string>{path});
  const std::string written = read_file(path);
  EXPECT_NE(written.find("<head><base href=\"http://127.0.0.1:8000/\"><title>"), std::string::npos);
  EXPECT_NE(written.find(autoprint_script() + "</body>"), std::string::npos);

  // A reprint overwrites the same file; without autoprint there is no script.
  source.page = "<html><head></head><body>SECOND</body></html>";
  // Naming a template skips the default, and the file name depends on the invoice number alone, so
  // the path stays the same.
  EXPECT_EQ(printer.print_invoice("INV-77", "cash", std::string("t1"), false), path);
  EXPECT_EQ(read_file(path),
            "<html><head><base href=\"http://127.0.0.1:8000/\"></head><body>SECOND</body></html>");
}

// The order is simple_bill, then default_invoice_template, then t1. A blank value counts as
// missing: an empty string moves on to the next choice, and so does one of two spaces.
TEST_F(InvoicePrinterTest, DefaultTemplateFallbacks) {
  struct Case {
    Json boot;
    std::string expected;
  } cases[] = {
      {{{"settings", {{"simple_bill", "t3"}}}, {"default_invoice_template", "a4"}}, "t3"},
      {{{"settings", {{"simple_bill", ""}}}, {"default_invoice_template", "a4"}}, "a4"},
      {{{"default_invoice_template", "  "}}, "t1"},
      {Json::object(), "t1"},
  };
  for (const Case& c : cases) {
    source.boot = c.boot;
    EXPECT_EQ(printer.default_template(), c.expected) << c.boot.dump();
  }
  // With no template list in the boot data the answer is an empty array, not null.
  EXPECT_EQ(printer.templates(), Json::array());
  source.boot = {{"invoice_templates", {"t1", "a4"}}};
  EXPECT_EQ(printer.templates(), (Json{"t1", "a4"}));
}

// Used as it stands, this number would climb two folders up. The test checks only the folder of
// the resulting file, leaving its exact name open.
TEST_F(InvoicePrinterTest, InvoiceNumberCannotLeaveThePrintFolder) {
  const std::string path = printer.print_invoice("../../evil", "cash");
  EXPECT_EQ(QFileInfo(QString::fromStdString(path)).absolutePath(),
            QDir(temp.path()).filePath(QString::fromStdString(print_folder_name())));
}

// Compares the whole message, not a part of it. A missing exception is recorded without ending the
// test, and an exception of another type is not caught here.
void expect_print_error(const std::function<void()>& action, const std::string& message) {
  try {
    action();
    ADD_FAILURE() << "no PrintError, expected: " << message;
  } catch (const PrintError& e) {
    EXPECT_EQ(std::string(e.what()), message);
  }
}

// Breaks one stage at a time, fetch, page content and opening, and repairs each before the next so
// that the messages cannot mix.
TEST_F(InvoicePrinterTest, FailuresBecomeOneOperatorMessage) {
  source.failure = "The server returned HTTP 404 for the invoice page.";
  expect_print_error([&] { printer.print_invoice("9", "cash"); },
                     "Could not fetch the invoice from the server: The server returned HTTP 404 "
                     "for the invoice page.");
  source.failure.clear();

  // A page of nothing but white space counts as empty, and nothing is written off as printed: the
  // opener must not have been called.
  source.page = " \n\t ";
  expect_print_error([&] { printer.print_invoice("9", "cash"); },
                     "The server returned an empty invoice page.");
  EXPECT_TRUE(opener.opened.empty());
  source.page = "<html><body>ok</body></html>";

  opener.failure = "no handler";
  // The message carries the file's path and the file is kept, so the operator can still open it by
  // hand.
  const std::string expected_path = print_file_path("9");
  expect_print_error(
      [&] { printer.print_invoice("9", "cash"); },
      "The invoice was prepared at " + expected_path + " but could not be opened: no handler");
  EXPECT_TRUE(QFile::exists(QString::fromStdString(expected_path)));
}

TEST_F(InvoicePrinterTest, UnwritablePrintFolderIsReported) {
  // A plain file where the folder should be makes the write fail.
  QFile blocker(QDir(temp.path()).filePath(QString::fromStdString(print_folder_name())));
  // Opening for writing is what creates the file; it has to exist before the print call.
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  try {
    printer.print_invoice("9", "cash");
    FAIL() << "expected PrintError";
  } catch (const PrintError& e) {
    // Only the start is fixed, since the reason behind it may vary.
    EXPECT_EQ(std::string(e.what()).rfind("Could not write the print file: ", 0), 0u) << e.what();
  }
  EXPECT_TRUE(opener.opened.empty());
}

TEST(PrintFolder, IsThisUsersOwnAndPrivate) {
  ScopedTempRoot temp;
  // The shared temporary folder holds one print folder per user.
  EXPECT_EQ(print_folder_name(), "kova_prints-" + std::to_string(::geteuid()));
  // The call also creates the folder, which is why lstat can inspect it straight away. lstat does
  // not follow links, so a link to a folder would fail the directory check.
  const std::string folder = print_folder();
  EXPECT_EQ(folder,
            QDir(temp.path()).filePath(QString::fromStdString(print_folder_name())).toStdString());
  struct stat st {};
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A folder left open to others is closed again before anything is written into it.
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  // Writing has to put the folder back to 0700 by itself. The page file gets 0600, readable and
  // writable by its owner only.
  write_page_file(print_file_path("1"), "<p>1</p>");
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::lstat(print_file_path("1").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Opening the planted name for writing in the ordinary way would follow the link and overwrite the
// victim. The file must be replaced at that name instead.
TEST_F(InvoicePrinterTest, APlantedLinkIsReplacedNeverFollowed) {
  const std::string victim = QDir(temp.path()).filePath("victim.txt").toStdString();
  {
    QFile f(QString::fromStdString(victim));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep");
  }
  // Asking for the path also makes the print folder, without which the link below could not be
  // created.
  const std::string planted = print_file_path("INV-77");
  ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);

  EXPECT_EQ(printer.print_invoice("INV-77", "cash"), planted);
  EXPECT_EQ(read_file(victim), "keep");
  // Checks the name itself: it must now be a regular file holding the page, while the victim keeps
  // its text.
  EXPECT_FALSE(QFileInfo(QString::fromStdString(planted)).isSymLink());
  EXPECT_NE(read_file(planted).find("<html>"), std::string::npos);
}

TEST_F(InvoicePrinterTest, APrintFolderThatIsALinkIsRefused) {
  // Someone points the print folder's name at a folder of their choosing.
  const QString elsewhere = QDir(temp.path()).filePath("elsewhere");
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  // Put together from the folder's name, because calling print_folder would create a real folder
  // and leave no room for the link.
  const QString folder = QDir(temp.path()).filePath(QString::fromStdString(print_folder_name()));
  ASSERT_EQ(::symlink(elsewhere.toUtf8().constData(), folder.toUtf8().constData()), 0);
  try {
    printer.print_invoice("9", "cash");
    FAIL() << "expected PrintError";
  } catch (const PrintError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Could not write the print file: ", 0), 0u) << e.what();
  }
  // Hidden files are listed too, so even a leftover temporary file in the link's target would fail
  // the test.
  EXPECT_EQ(QDir(elsewhere).entryList(QDir::Files | QDir::Hidden), QStringList());
  EXPECT_TRUE(opener.opened.empty());
}

}  // namespace
}  // namespace kova
