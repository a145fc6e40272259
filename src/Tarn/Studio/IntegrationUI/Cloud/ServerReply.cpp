/*
 * Turns replies of the content server into short texts for the log and the author, and reads the
 * wait a refusal asks for; a malformed body or field gives an empty text or 0, not an exception.
 */
#include "Tarn/Studio/IntegrationUI/Cloud/ServerReply.h"

#include "Tarn/Http/Response.h"

#include <nlohmann/json.hpp>

#include <charconv>

namespace Tarn::Studio::IntegrationUI {

std::string ServerMessage(const Tarn::Http::Response& response) {
    const nlohmann::json body = nlohmann::json::parse(response.text, nullptr, false);
    if (!body.is_object()) return {};
    const auto found = body.find("error");
    if (found == body.end() || !found->is_string()) return {};
    // A message of the server's is shown as one line of plain text, and not a novel.
    std::string message = found->get<std::string>().substr(0, 300);
    for (char& c : message) {
        // The cast matters where char is signed: the bytes of a UTF-8 letter would be negative
        // there, and so be taken for control characters and blanked.
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    }
    return message;
}

int RetryAfterSeconds(const Tarn::Http::Response& response) {
    const std::string text = response.header("retry-after");
    int seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // The whole field must be one number: "120" gives 120, while a date, "12s", a negative or an
    // overflowing value gives 0.
    if (error != std::errc() || end != text.data() + text.size() || seconds < 0) return 0;
    return seconds;
}

std::string DescribeFailure(const Tarn::Http::Response& response) {
    if (response.status == 0) {
        return response.errorMessage.empty() ? std::string("no answer")
                                             : "no answer: " + response.errorMessage;
    }
    std::string text = "the server answered " + std::to_string(response.status);
    const std::string message = ServerMessage(response);
    if (!message.empty()) text += ": " + message;
    return text;
}

} // namespace Tarn::Studio::IntegrationUI
