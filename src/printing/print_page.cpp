/*
 * Prepares invoice pages for printing from local files. One part maps sale types and template
 * names to the server path of a page, another edits the fetched HTML so that it loads its
 * resources and prints itself, and the last names and writes the file in the user's print folder.
 * A typical order is to build the path, inject the tags, ask for the file path and write the page.
 */
#include "printing/print_page.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <stdexcept>

#include "core/os_files.h"
#include "core/text_file.h"

namespace kova {
namespace {

std::string _trim_lower(const std::string& text) {
  return QString::fromStdString(text).trimmed().toLower().toStdString();
}

bool _contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

std::string _attribute(std::string text) {
  QString q = QString::fromStdString(text);
  // The ampersand goes first; otherwise the one in a fresh &quot; would be escaped again into
  // &amp;quot;.
  q.replace("&", "&amp;").replace("\"", "&quot;");
  return q.toStdString();
}

}  // namespace

bool is_thermal(const std::string& name) { return _contains(THERMAL_TEMPLATES, _trim_lower(name)); }

// Types that match neither group, including an empty one, count as a sale. Case and outer spaces
// don't matter: " Credit_Return " gives "return".
std::string suffix_for(const std::string& saletype) {
  const std::string type = _trim_lower(saletype);
  if (_contains(RETURN_TYPES, type)) return "return";
  if (type == "estimate" || type == "quotation") return "quotation";
  return "sale";
}

std::string build_print_path(const std::string& invoice_no, const std::string& saletype,
                             const std::string& template_name) {
  std::string name = _trim_lower(template_name);
  // A blank template name falls back to the default, so invoice 57 of type "cash" gives
  // /invoices/invoice-templates/t1/57/sale/.
  if (name.empty()) name = DEFAULT_TEMPLATE;
  return "/invoices/invoice-templates/" + name + "/" + invoice_no + "/" + suffix_for(saletype) +
         "/";
}

// Printing starts 350 ms after loading, and the window is closed 800 ms after the print call
// returns. The readyState test covers a page that has already loaded, for which no further load
// event would come.
std::string autoprint_script() {
  return "<script>(function(){"
         "function go(){setTimeout(function(){window.print();"
         "setTimeout(function(){window.close();},800);},350);}"
         "if(document.readyState==='complete'){go();}"
         "else{window.addEventListener('load',go);}"
         "})();</script>";
}

std::string inject_page_script(const std::string& html, const std::string& base_url,
                               bool autoprint) {
  QString page = QString::fromStdString(html);
  if (!base_url.empty()) {
    // A page that brings its own base element keeps it.
    static const QRegularExpression has_base("<base\\s", QRegularExpression::CaseInsensitiveOption);
    if (!has_base.match(page).hasMatch()) {
      std::string href = base_url;
      while (!href.empty() && href.back() == '/') href.pop_back();
      // Any run of trailing slashes becomes exactly one. Without it a browser would drop the last
      // path segment when it resolves relative links.
      href += "/";
      const QString tag = QString::fromStdString("<base href=\"" + _attribute(href) + "\">");
      // The head element itself: "<head>" or "<head ...>", never "<header>".
      static const QRegularExpression head("<head(\\s[^>]*)?>",
                                           QRegularExpression::CaseInsensitiveOption);
      const QRegularExpressionMatch m = head.match(page);
      if (m.hasMatch()) {
        // Right after the opening head tag, so that the base comes before the links that depend on
        // it.
        page.insert(m.capturedEnd(), tag);
      } else {
        page.prepend(tag);
      }
    }
  }
  if (autoprint) {
    const QString script = QString::fromStdString(autoprint_script());
    // The script goes in front of the first closing body tag, or at the very end when the page has
    // none.
    const int at = page.indexOf("</body>", 0, Qt::CaseInsensitive);
    if (at >= 0) {
      page.insert(at, script);
    } else {
      page.append(script);
    }
  }
  return page.toStdString();
}

std::string print_folder_name() { return os::per_user_name(PRINT_FOLDER); }

std::string print_folder() {
  const QString folder =
      QDir(QDir::tempPath()).filePath(QString::fromStdString(print_folder_name()));
  (void)os::ensure_private_folder(
      folder.toStdString());  // a failure shows when the file is written
  return folder.toStdString();
}

// Asking for a path also creates the print folder when it is missing. A name such as "A/12" gives
// invoice_A-12.html.
std::string print_file_path(const std::string& name) {
  std::string safe = name;
  std::replace(safe.begin(), safe.end(), '/', '-');
  std::replace(safe.begin(), safe.end(), '\\', '-');
  return QDir(QString::fromStdString(print_folder()))
      .filePath(QString::fromStdString("invoice_" + safe + ".html"))
      .toStdString();
}

void write_page_file(const std::string& path, const std::string& text) {
  // The folder is checked again at the moment of writing: it must still be this user's
  // own, and the file is replaced whole through a fresh private file, so a link planted
  // under the file's name is replaced, never followed.
  const std::string folder = QFileInfo(QString::fromStdString(path)).absolutePath().toStdString();
  // Both steps report failure as a text, and an empty one means success. The file is not touched
  // when the folder check fails.
  std::string reason = os::ensure_private_folder(folder);
  if (reason.empty()) {
    AtomicWriteOptions options;
    options.owner_only = true;
    reason = write_file_atomically_or_reason(path, text, options);
  }
  if (!reason.empty()) throw std::runtime_error(reason);
}

}  // namespace kova
