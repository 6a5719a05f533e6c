// quarx-hiscored: the two pictures the web page needs beside the country
// flags, kept inside the executable so the page works without any file.
#pragma once

#include <string_view>

namespace hiscored {

// 48 x 36, the size of the game's flags: a plain grey flag for a country the
// service has no picture of.
std::string_view NeutralFlagPng();

// 32 x 32: four balls in the seat colours, the page's icon.
std::string_view PageIconPng();

// 1200 x 630, the size link previews show: the game's board on its dark
// ground with balls in the four seat colours. Drawn once, on first use.
constexpr int kCardWidth = 1200;
constexpr int kCardHeight = 630;
std::string_view SharingCardPng();

}  // namespace hiscored
