/*
 * Turns a random Qt UUID into plain text without braces.
 */
#include "core/uuid.h"

#include <QUuid>

namespace kova {

std::string new_uuid() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString();
}

}  // namespace kova
