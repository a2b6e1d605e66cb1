#pragma once
// Stands where the sale or restaurant screen opens until those screens are built: shows
// who signed in, to which shop and terminal, and whether the till is online.
#include <QWidget>
#include <string>

#include "rules/json.h"

namespace kova {

class OfflineController;
class Repository;

class ScreenPlaceholder : public QWidget {
  Q_OBJECT
 public:
  ScreenPlaceholder(const std::string& app_mode, Repository& repository, const Json& session,
                    OfflineController* controller, QWidget* parent = nullptr);
};

}  // namespace kova
