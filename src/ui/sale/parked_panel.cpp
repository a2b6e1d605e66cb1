/*
 * Lays out a narrow column holding a title with a count, a read-only two-column table, a status
 * line and a Refresh button. No signal is connected and no row is filled here, so the owner does
 * both through the public pointers, which stay valid as long as the panel because Qt's parent owns
 * them.
 */
#include "ui/sale/parked_panel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kova {

ParkedPanel::ParkedPanel(QWidget* parent) : QFrame(parent) {
  setObjectName("parkedBar");
  setMinimumWidth(220);
  setMaximumWidth(270);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(6);
  auto* top = new QHBoxLayout;
  auto* title = new QLabel("Parked Invoices", this);
  title->setObjectName("parkedTitle");
  count = new QLabel("0", this);
  count->setObjectName("parkedCount");
  count->setAlignment(Qt::AlignCenter);
  top->addWidget(title);
  top->addStretch(1);
  top->addWidget(count);
  layout->addLayout(top);

  table = new QTableWidget(0, 2, this);
  table->setObjectName("parkedTable");
  table->setHorizontalHeaderLabels({"Customer", "Amount"});
  table->verticalHeader()->setVisible(false);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setAlternatingRowColors(true);
  // The customer name takes whatever width is left, while the amount column grows to fit its
  // contents.
  table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  // Neither the table nor the Refresh button accepts focus, so a click here leaves the keyboard
  // with the widget that had it.
  table->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(table, 1);

  status = new QLabel(QString::fromUtf8("Loading\xE2\x80\xA6"), this);
  status->setObjectName("parkedStatus");
  status->setWordWrap(true);
  layout->addWidget(status);
  refresh = new QPushButton("Refresh", this);
  refresh->setObjectName("tiny");
  refresh->setAutoDefault(false);
  refresh->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(refresh);
}

}  // namespace kova
