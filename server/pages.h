// The web pages below the service address: account confirmation, password
// reset, and the legal pages whose texts the operator can replace.
#pragma once

#include <string>
#include <string_view>

namespace kantholz::server {

std::string escapeHtml(std::string_view text);
// A complete German HTML page around `bodyHtml`.
std::string pageHtml(std::string_view title, std::string_view bodyHtml);

// "datenschutz", "impressum" or "nutzungsbedingungen": the operator's file
// PAGES/{name}.html when there is one, else the built-in text.
std::string legalPageBody(const std::string& pagesDir, const std::string& name);
std::string legalPageTitle(const std::string& name);

}  // namespace kantholz::server
