/*
 * Shows the till's behaviour settings as check boxes, two pairs of radio buttons and a list of
 * sync intervals. load copies the form values into the widgets and store reads them back; between
 * the two, the widgets alone hold the state. Whenever a choice that affects others is toggled,
 * _update_enabling works out from the current state which controls can be used. The rules for that
 * are in form_enabling, not here.
 */
#include "ui/settings/behaviour_card.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kova {
namespace {

QCheckBox* check(const QString& text, const char* name, QWidget* parent) {
  auto* box = new QCheckBox(text, parent);
  box->setObjectName(name);
  return box;
}

QRadioButton* radio(const QString& text, const char* name, QWidget* parent) {
  auto* button = new QRadioButton(text, parent);
  button->setObjectName(name);
  return button;
}

}  // namespace

BehaviourCard::BehaviourCard(QWidget* parent) : SettingsCard("Behaviour", parent) {
  _auto_print = check("Print automatically after saving", "autoPrint", this);
  _allow_offline = check("Keep selling when the server is unreachable", "allowOffline", this);
  _use_cache =
      check("Keep a local copy of products and customers for fast search", "useCache", this);
  _trust_cache = check("Answer barcode scans from the local copy without asking the server",
                       "trustCache", this);
  _trust_cache->setToolTip(
      "Faster, but a price changed on the web will not reach this till until the next sync.");
  for (QCheckBox* box : {_auto_print, _allow_offline, _use_cache, _trust_cache})
    column()->addWidget(box);

  auto* caption = new QLabel("Default mode for this till", this);
  caption->setObjectName("faint");
  column()->addSpacing(4);
  column()->addWidget(caption);
  _online = radio(QString::fromUtf8("Online Mode — follow the connection automatically"),
                  "onlineMode", this);
  _offline = radio(QString::fromUtf8("Offline Mode — always queue sales here, sync separately"),
                   "offlineMode", this);
  // Radio buttons with the same parent exclude one another by default. Without a group for each
  // pair, choosing a sync option would clear the chosen mode.
  auto* modes = new QButtonGroup(this);
  modes->addButton(_online);
  modes->addButton(_offline);
  column()->addWidget(_online);
  column()->addWidget(_offline);

  _manual = radio("Sync manually", "syncManual", this);
  _interval = radio("Auto-sync every", "syncInterval", this);
  auto* sync = new QButtonGroup(this);
  sync->addButton(_manual);
  sync->addButton(_interval);
  _minutes = new QComboBox(this);
  _minutes->setObjectName("syncMinutes");
  // The number is stored as item data beside its label, so load can find an entry by its minutes
  // and store can read them without parsing the text.
  for (int m : SYNC_MINUTES_CHOICES) _minutes->addItem(QString("%1 min").arg(m), m);
  auto* sync_row = new QHBoxLayout;
  sync_row->setContentsMargins(24, 0, 0, 0);
  sync_row->setSpacing(12);
  sync_row->addWidget(_manual);
  sync_row->addWidget(_interval);
  sync_row->addWidget(_minutes);
  sync_row->addStretch(1);
  column()->addLayout(sync_row);

  for (QAbstractButton* b :
       std::initializer_list<QAbstractButton*>{_use_cache, _offline, _online, _interval, _manual}) {
    // Switching a pair toggles both of its buttons and so calls this twice; the result is the
    // same, as it depends only on what is checked now.
    connect(b, &QAbstractButton::toggled, this, [this] { _update_enabling(); });
  }
  // Sets the enabled state for a form that hasn't been loaded, where nothing has been toggled yet.
  _update_enabling();
}

// For each radio pair only the chosen button is checked; its group clears the other.
void BehaviourCard::load(const SettingsFormValues& v) {
  _auto_print->setChecked(v.auto_print);
  _allow_offline->setChecked(v.allow_offline);
  _use_cache->setChecked(v.use_cache);
  _trust_cache->setChecked(v.trust_cache);
  (v.offline_first ? _offline : _online)->setChecked(true);
  (v.auto_sync ? _interval : _manual)->setChecked(true);
  // Minutes that aren't among the choices select the first entry, and a later store then writes
  // that entry's value.
  const int minutes = _minutes->findData(v.sync_minutes);
  _minutes->setCurrentIndex(minutes < 0 ? 0 : minutes);
  // toggled is sent only on a change, so values equal to what the widgets already show would not
  // trigger an update by themselves.
  _update_enabling();
}

void BehaviourCard::store(SettingsFormValues& v) const {
  v.auto_print = _auto_print->isChecked();
  v.allow_offline = _allow_offline->isChecked();
  v.use_cache = _use_cache->isChecked();
  v.trust_cache = _trust_cache->isChecked();
  // One button of each pair is enough: if neither is checked, the result is online mode and manual
  // sync.
  v.offline_first = _offline->isChecked();
  v.auto_sync = _interval->isChecked();
  // 30 applies only when the list has no current entry.
  v.sync_minutes = _minutes->currentIndex() < 0 ? 30 : _minutes->currentData().toInt();
}

// Disabling a control doesn't clear it, and store reads disabled controls too, so a choice that is
// greyed out for now is still saved and returns when its condition is met again.
void BehaviourCard::_update_enabling() {
  const FormEnabling e =
      form_enabling(_offline->isChecked(), _interval->isChecked(), _use_cache->isChecked(), true);
  _trust_cache->setEnabled(e.trust_cache);
  _manual->setEnabled(e.sync_choice);
  _interval->setEnabled(e.sync_choice);
  _minutes->setEnabled(e.sync_minutes);
}

}  // namespace kova
