#pragma once

#include <string>
#include <string_view>

namespace Tarn::Studio::IntegrationUI {

struct CloudServices;

/// The address of an endpoint: the server address (without a trailing "/"), "/tessary-server"
/// and the endpoint path ("/auth/login"). Empty when no server address is set.
std::string ContentServerEndpoint(const CloudServices& services, std::string_view path);

/// The address of an endpoint followed by "/" and an id from a server reply, percent-encoded as
/// one path segment so that it cannot reach another path.
std::string ContentServerEndpoint(const CloudServices& services, std::string_view path,
                                  std::string_view id);

} // namespace Tarn::Studio::IntegrationUI
