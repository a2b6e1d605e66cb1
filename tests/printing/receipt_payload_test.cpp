// What the receipt tool accepts: a sale payload or a logged request body around one;
// a payload that would print an empty or misnumbered receipt is refused with a reason.
#include "printing/receipt_payload.h"

#include <gtest/gtest.h>

namespace kova {
namespace {

TEST(ReceiptPayload, RequestBodyIsUnwrapped) {
  const Json sale = {
      {"invoice_no", "INV-1"}, {"products", Json::array({{{"name", "Tea"}}})}, {"grand_total", 90}};
  EXPECT_EQ(unwrap_sale_payload(Json{{"sale", sale}}), sale);
  EXPECT_EQ(unwrap_sale_payload(sale), sale);
  EXPECT_EQ(sale_payload_problem(unwrap_sale_payload(Json{{"sale", sale}})), "");
}

TEST(ReceiptPayload, RefusesWhatWouldPrintNothingOrWrongDigits) {
  struct Case {
    Json payload;
    const char* says;  // part of the reason; empty: accepted
  } cases[] = {
      {Json::object(), "no lines"},
      {Json{{"sale", Json::object()}}, "no lines"},
      {Json{{"products", Json::array()}}, "no lines"},
      {Json{{"grand_total", 0}}, ""},
      {Json{{"products", Json::array({{{"name", "Tea"}}})}}, ""},
      {Json{{"grand_total", 5}, {"invoice_no", 1e25}}, "cannot be printed as digits"},
      {Json{{"grand_total", 5}, {"invoice_no", 12.5}}, "cannot be printed as digits"},
      {Json{{"grand_total", 5}, {"invoice_no", 1057.0}}, ""},
      {Json{{"grand_total", 5}, {"invoice_no", 9007199254740993ULL}}, ""},
      {Json::array(), "not a JSON object"},
  };
  for (const auto& c : cases) {
    const std::string problem = sale_payload_problem(unwrap_sale_payload(c.payload));
    if (std::string(c.says).empty())
      EXPECT_EQ(problem, "") << c.payload.dump();
    else
      EXPECT_NE(problem.find(c.says), std::string::npos) << c.payload.dump() << ": " << problem;
  }
  EXPECT_NE(order_payload_problem(Json::object()).find("no lines"), std::string::npos);
  EXPECT_EQ(order_payload_problem(Json{{"items", Json::array({{{"name", "Tea"}}})}}), "");
}

}  // namespace
}  // namespace kova
