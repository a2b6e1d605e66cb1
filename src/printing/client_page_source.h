#pragma once
// Template pages through the signed-in server client; the bootstrap from whoever holds
// it (the Repository), passed as a function so printing does not own it.
#include <functional>

#include "printing/invoice_page_source.h"

namespace kova {

class ApiClient;

class ClientPageSource : public InvoicePageSource {
 public:
  ClientPageSource(ApiClient& client, std::function<Json()> bootstrap);
  std::string fetch_page(const std::string& path) override;
  std::string server_url() const override;
  Json bootstrap() override;

 private:
  ApiClient& _client;
  std::function<Json()> _bootstrap;
};

}  // namespace kova
