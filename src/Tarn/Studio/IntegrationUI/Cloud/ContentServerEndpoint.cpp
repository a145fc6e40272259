/*
 * Builds server addresses from the configured one, the second overload extending what the first
 * returns.
 */
#include "Tarn/Studio/IntegrationUI/Cloud/ContentServerEndpoint.h"

#include "Tarn/Http/UrlEncode.h"
#include "Tarn/Studio/IntegrationUI/Cloud/CloudServices.h"

namespace Tarn::Studio::IntegrationUI {

std::string ContentServerEndpoint(const CloudServices& services, std::string_view path) {
    // An unset function counts as no address.
    std::string address = services.serverAddress ? services.serverAddress() : std::string();
    while (!address.empty() && address.back() == '/') address.pop_back();
    if (address.empty()) return {};
    return address + "/tessary-server" + std::string(path);
}

std::string ContentServerEndpoint(const CloudServices& services, std::string_view path,
                                  std::string_view id) {
    std::string base = ContentServerEndpoint(services, path);
    // Without this check a missing server would give "/" and the id, which a caller testing for
    // empty would take for an address.
    if (base.empty()) return {};
    return base + "/" + Http::UrlEncode(id);
}

} // namespace Tarn::Studio::IntegrationUI
