/*
 * Matches a hundred generated ids against the canonical pattern, where the fixed 4 is the version
 * and 8, 9, a or b the variant, and requires them to differ.
 */
#include "core/uuid.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>
#include <set>

namespace kova {
namespace {

TEST(Uuid, IsARandomVersionFourUuidInCanonicalLowerCase) {
  const QRegularExpression canonical(
      "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string id = new_uuid();
    EXPECT_TRUE(canonical.match(QString::fromStdString(id)).hasMatch()) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
}  // namespace kova
