#include "capture/alsa/CardPcm.h"

#include <array>
#include <charconv>

namespace tonehark {

namespace {

std::string_view Unquoted(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

std::optional<int> Number(std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<CardPcm> ParseCardPcm(std::string_view pcm)
{
    std::string_view arguments;
    for (const std::string_view plugin : {std::string_view("hw:"), std::string_view("plughw:")}) {
        if (pcm.substr(0, plugin.size()) == plugin) {
            arguments = pcm.substr(plugin.size());
        }
    }
    if (arguments.empty()) {
        return std::nullopt;
    }
    // The values by place (CARD, DEV, SUBDEV) or by name.
    static constexpr std::array<std::string_view, 3> Keys{"CARD", "DEV", "SUBDEV"};
    std::array<std::optional<std::string_view>, 3> values;
    std::size_t place = 0;
    while (!arguments.empty()) {
        const std::size_t comma = arguments.find(',');
        std::string_view argument = arguments.substr(0, comma);
        arguments = comma == std::string_view::npos ? std::string_view() : arguments.substr(comma + 1);
        if (comma != std::string_view::npos && arguments.empty()) {
            return std::nullopt;  // a trailing comma
        }
        std::size_t key = place++;
        if (const std::size_t equals = argument.find('='); equals != std::string_view::npos) {
            const std::string_view name = argument.substr(0, equals);
            key = Keys.size();
            for (std::size_t k = 0; k < Keys.size(); ++k) {
                key = name == Keys[k] ? k : key;
            }
            argument = argument.substr(equals + 1);
        }
        argument = Unquoted(argument);
        if (key >= Keys.size() || values[key] || argument.empty()) {
            return std::nullopt;
        }
        values[key] = argument;
    }
    if (!values[0]) {
        return std::nullopt;
    }
    CardPcm result{std::string(*values[0]), 0};
    for (std::size_t k = 1; k < values.size(); ++k) {
        const std::optional<int> number = values[k] ? Number(*values[k]) : std::optional<int>(0);
        if (!number) {
            return std::nullopt;
        }
        if (k == 1) {
            result.device = *number;
        }
    }
    return result;
}

std::string CardPcmTag(int card, int device)
{
    return "hw:" + std::to_string(card) + "," + std::to_string(device);
}

}  // namespace tonehark
