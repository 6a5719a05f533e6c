// The results screen: entries handed to the hiscore table by match score,
// ordered as the match ranked them (winner first), the best three placed on
// the podium, and the frame loop that shows them until a click.
#include "game/play/results.h"

#include <algorithm>
#include <cstdio>

#include "game/data/hiscore.h"
#include "game/data/media.h"
#include "game/data/media_access.h"
#include "game/ui/pointer.h"
#include "game/play/match_modes.h"
#include "game/play/play_match.h"
#include "game/play/player.h"
#include "game/ui/frame_timer.h"
#include "runtime/app/app.h"
#include "runtime/core/text.h"
#include "runtime/gfx/draw_state.h"

namespace quarx {
namespace {

constexpr int kWhite = vxl::ColourValue(255, 255, 255);
constexpr int kYellow = vxl::ColourValue(255, 255, 0);

// Block of the k-th best (winner in the middle, second left, third right).
constexpr int kBlockOfPlace[3] = {1, 0, 2};
// The podium picture's frames: the second place's block, the winner's, the
// third's; the first row of each block's top face in the picture's 150 rows.
// Texts stand on these tops, so they never cover a block at any scale.
constexpr int kFrameOfPlace[3] = {1, 0, 2};
constexpr int kBlockTopRow[3] = {46, 4, 74};
constexpr int kPictureRows = 150;
constexpr int kGapAboveBlock = 4;

int FontOfClass(const TSetup& setup) {
  const int screenClass = ScreenClass(setup);
  return screenClass < 0 ? 0 : (screenClass == 0 ? 1 : 2);
}

void Colour(TextItem& item, int top, int bottom) {
  item.colours = {top, top, bottom, bottom};
}

vxl::StringValue Padded(int value, int digits) {
  const vxl::StringValue text = vxl::StringValue("000000") + value;
  return vxl::Mid(text, text.length() - digits, digits);
}

int DigitsOf(int n) {
  int digits = 1;
  while (n >= 10) {
    n /= 10;
    ++digits;
  }
  return digits;
}

// The hiscore position padded to the digits of the table's row count, or as
// many dashes when the entry did not enter.
vxl::StringValue RankText(const vxl::StringValue& prefix, int position, int rowCount) {
  const int digits = DigitsOf(rowCount > 0 ? rowCount : 1);
  vxl::StringValue number;
  if (position < 0) {
    for (int i = 0; i < digits; ++i) number = number + "-";
  } else {
    number = vxl::StringValue() + position;
    while (number.length() < digits) number = vxl::StringValue("0") + number;
  }
  return prefix + number;
}

// The frame of the block a shared or sole place stands on: tied players stand
// equally high.
int FrameOfPlace(int place) {
  return place >= 1 && place <= 3 ? kFrameOfPlace[place - 1] : -1;
}

// The y of the top of a frame's block on the screen.
double BlockTop(const TPodium& podium, const TSetup& setup, int frame) {
  const int height = ScaledSpriteHeight(setup, kSpritePodium, 1);
  return podium.podiumY - height / 2 + kBlockTopRow[frame] * height / double(kPictureRows);
}

void PlaceEntry(const TPodium& podium, const TSetup& setup, PodiumEntry& e, int block) {
  const int left = podium.podiumX + block * podium.step;
  const int frame = FrameOfPlace(e.place) >= 0 ? FrameOfPlace(e.place) : block;
  for (TextItem* item : {&e.rankItem, &e.scoreItem}) {
    item->x = left + (podium.step - item->width) / 2;
  }
  // The place and the name read as one line: "1. NAME".
  const int gap = e.placeItem.width > 0 ? e.placeItem.height / 4 : 0;
  e.placeItem.x = left + (podium.step - e.placeItem.width - gap - e.nameItem.width) / 2;
  e.nameItem.x = e.placeItem.x + e.placeItem.width + gap;
  e.rankItem.y = static_cast<int>(BlockTop(podium, setup, frame)) -
                 kGapAboveBlock * setup.screenScale - e.rankItem.height;
  e.scoreItem.y = e.rankItem.y - e.scoreItem.height;
  e.nameItem.y = e.scoreItem.y - e.nameItem.height;
  e.placeItem.y = e.nameItem.y + e.nameItem.height - e.placeItem.height;
  const SpritePos seatBall = SeatBallSprite(e.seat, 3);
  e.ballX = left + podium.step / 2;
  e.ballY = std::min(e.nameItem.y, e.placeItem.y) - ScaledSpriteHeight(setup, seatBall, 1) / 2 - 14;
}

// Standard competition places over the sorted entries: equal standing and
// scores share the better place and the next skips the shared ones ("1.",
// "1.", "3.").
void SharePlaces(TPodium& podium) {
  for (int k = 0; k < podium.entries.Count(); ++k) {
    PodiumEntry& e = podium.entries[k];
    const PodiumEntry* before = k > 0 ? &podium.entries[k - 1] : nullptr;
    const bool tied =
        before && before->matchRank == e.matchRank && before->matchScore == e.matchScore;
    e.place = tied ? podium.entries[k - 1].place : k + 1;
    e.placeItem.text = vxl::StringValue() + e.place + ".";
  }
}

// Best score first, equal scores in seat order: the standings' rule, and the
// order the hiscore tables have always been handed the results in.
int ByScore(const PodiumEntry& a, const PodiumEntry& b) {
  if (a.matchScore != b.matchScore) return a.matchScore > b.matchScore ? -1 : 1;
  return a.seat < b.seat ? -1 : (a.seat > b.seat ? 1 : 0);
}

// How the match itself ranked the seat (smaller is better). Points alone can
// crown a player who lost: the last one standing of a single game, the first
// to three wins and the league's table decide who won; points only order the
// rest.
int MatchRankOf(const ResultsRecords& r, int mode, const TPlayer& player) {
  if (mode == kModeSeries && r.series) {
    for (int k = 0; k < r.series->rows.Count(); ++k) {
      if (r.series->rows[k].seat == player.seat) return -r.series->rows[k].wins;
    }
    return 0;
  }
  if (mode == kModeLeague && r.league) {
    for (int k = 0; k < r.league->rows.Count(); ++k) {
      if (r.league->rows[k].seat == player.seat) return r.league->rows[k].place;
    }
    return r.league->rows.Count() + 1;
  }
  if (mode == kModeSingle) {
    // The winner is the only one still in the game; without a sole survivor
    // nobody is set apart.
    int living = 0;
    for (int k = 0; k < r.players.Count(); ++k) living += r.players[k].alive != 0;
    return living == 1 && player.alive == 0 ? 1 : 0;
  }
  return 0;
}

int ByMatchRank(const PodiumEntry& a, const PodiumEntry& b) {
  if (a.matchRank != b.matchRank) return a.matchRank < b.matchRank ? -1 : 1;
  return ByScore(a, b);
}

}  // namespace

namespace {

// The title centred on the top edge in its font, once the podium knows the
// screen.
void PlacePodiumTitle(TPodium& podium, const TSetup& setup) {
  MeasureTextItem(setup, podium.titleItem);
  podium.titleItem.x = (podium.screenWidth - podium.titleItem.width) / 2;
  podium.titleItem.y = 4;
}

}  // namespace

int InitPodium(TPodium& podium, const TSetup& setup) {
  // The texts are fetched once when the language is chosen, which is before
  // the first layout and not repeated after a screen-mode change: only the
  // layout starts afresh here, the texts stay and are laid out again.
  const vxl::StringValue rankPrefix = podium.rankPrefix;
  const vxl::StringValue title = podium.titleItem.text;
  podium = TPodium{};
  podium.rankPrefix = rankPrefix;
  podium.titleItem.text = title;
  podium.screenWidth = setup.screenWidth;
  podium.screenHeight = setup.screenHeight;
  podium.places = 3;
  const int frameWidth = ScaledSpriteWidth(setup, kSpritePodium, 0);
  if (frameWidth % podium.places != 0) return 0;
  podium.step = ScaledSpriteWidth(setup, kSpritePodium, 1);
  podium.podiumX = (podium.screenWidth - podium.step * podium.places) / 2;
  podium.podiumY = podium.screenHeight - ScaledSpriteHeight(setup, kSpritePodium, 1) / 2 - 2;

  PodiumEntry& t = podium.entryTemplate;
  t.flag = 1;
  t.nameItem.font = FontOfClass(setup);
  t.scoreItem.font = 2;
  Colour(t.scoreItem, kYellow, kYellow);
  t.rankItem.font = FontOfClass(setup);
  Colour(t.rankItem, kWhite, kWhite);
  t.placeItem.font = FontOfClass(setup);
  Colour(t.placeItem, kWhite, kWhite);
  t.hiscorePosition = -1;

  podium.titleItem.font = 2;
  Colour(podium.titleItem, vxl::ColourValue(255, 0, 0), kYellow);
  PlacePodiumTitle(podium, setup);
  return 1;
}

void LoadPodiumTexts(TPodium& podium, const TSetup& setup, TLocalisation& loc) {
  podium.rankPrefix = Localise(loc, "{{rank}} : ");
  podium.titleItem.text = Localise(loc, "{{thewinners}}");
  PlacePodiumTitle(podium, setup);
}

void PrepareResults(TPodium& podium, const ResultsRecords& r, int mode) {
  const TSetup& setup = r.setup;
  podium.entries = vxl::ArrayValue<PodiumEntry>();
  for (int i = 0; i < r.players.Count(); ++i) {
    const TPlayer& player = r.players[i];
    PodiumEntry e = podium.entryTemplate;
    e.seat = player.seat;
    e.matchScore = player.matchScore;
    e.computer = player.computer;
    e.nameItem.text = player.nameItem.text;
    const SeatColours c = SeatColoursOf(player.seat);
    Colour(e.nameItem, c.top, c.bottom);
    e.scoreItem.text = Padded(player.matchScore, 6);
    e.matchRank = MatchRankOf(r, mode, player);
    podium.entries.Push(e);
  }
  // By the score itself: the shown six digits lose the millions. The hiscore
  // tables get the results in this order, as they always did (equal scores
  // enter in it); the podium's own order comes after.
  podium.entries.SortWith(ByScore);

  // Only the humans' results are the players' own: a computer's never enters
  // the local or the internet table, though it takes its place on the podium.
  vxl::ArrayValue<HiscoreResult> results;
  vxl::ArrayValue<int> entryOfResult;
  for (int k = 0; k < podium.entries.Count(); ++k) {
    if (podium.entries[k].computer != 0) continue;
    HiscoreResult result;
    result.seatKind = 1;
    result.name = podium.entries[k].nameItem.text;
    result.score = podium.entries[k].matchScore;
    results.Push(result);
    entryOfResult.Push(k);
  }
  const bool upload = r.movesTakenBack == 0 && !r.refereed;
  if (r.refereed && results.Count() > 0) {
    std::printf("results: local only, the service entered them\n");
    std::fflush(stdout);
  } else if (!upload && results.Count() > 0) {
    std::printf("results: local only, %d moves were taken back\n", r.movesTakenBack);
    std::fflush(stdout);
  }
  if (results.Count() > 0) AddResults(r.hiscore, setup, mode, results, upload);
  for (int k = 0; k < podium.entries.Count(); ++k) podium.entries[k].hiscorePosition = -1;
  for (int i = 0; i < results.Count() && i < entryOfResult.Count(); ++i) {
    podium.entries[entryOfResult[i]].hiscorePosition = results[i].rank;
  }
  podium.entries.SortWith(ByMatchRank);
  SharePlaces(podium);

  for (int k = 0; k < podium.entries.Count(); ++k) {
    PodiumEntry& e = podium.entries[k];
    e.rankItem.text = RankText(podium.rankPrefix, e.hiscorePosition, r.hiscore.rowCount);
    for (TextItem* item : {&e.rankItem, &e.scoreItem, &e.nameItem, &e.placeItem}) {
      MeasureTextItem(setup, *item);
    }
    if (k < podium.places) PlaceEntry(podium, setup, e, kBlockOfPlace[k]);
  }
}

void DrawResults(TPodium& podium, const ResultsRecords& r) {
  const TSetup& setup = r.setup;
  vxl::SetSmoothing(0);
  vxl::SetAlphaMode(0);
  GradientRect(0, 0, setup.screenWidth, setup.screenHeight, vxl::ColourValue(0, 0, 255),
               vxl::ColourValue(0, 0, 255), vxl::ColourValue(0, 0, 32), vxl::ColourValue(0, 0, 32));
  TextsPaintedOver();
  DrawTextItem(r.setup, podium.titleItem, 0, 0);
  for (int i = 0; i < podium.places && i < 3; ++i) {
    const int block = kBlockOfPlace[i];
    const PodiumEntry* e = i < podium.entries.Count() ? &podium.entries[i] : nullptr;
    const int frame = e && FrameOfPlace(e->place) >= 0 ? FrameOfPlace(e->place) : block;
    DrawSpriteAt(setup, kSpritePodium, frame,
                 podium.podiumX + block * podium.step + podium.step / 2, podium.podiumY, 0, 1.0, 1);
  }
  for (int i = 0; i < podium.places && i < 3 && i < podium.entries.Count(); ++i) {
    const PodiumEntry& e = podium.entries[i];
    if (e.seat >= 1 && e.seat <= 4) {
      DrawSpriteAt(setup, SeatBallSprite(e.seat, 3), -1, e.ballX, e.ballY, 0, 1.0, 0);
    }
    DrawTextItem(r.setup, e.rankItem, 0, 0);
    DrawTextItem(r.setup, e.scoreItem, 0, 0);
    DrawTextItem(r.setup, e.placeItem, 0, 0);
    DrawTextItem(r.setup, e.nameItem, 0, 0);
  }
}

int ResultsFrame(TPodium& podium, const ResultsRecords& r) {
  DrawResults(podium, r);
  DrawPointer(r.pointer);
  vxl::ShowScreen();
  TickFrameTimer(FrameTimer());
  UpdatePointer(r.pointer);
  return PointerClicked(r.pointer, 0);
}

void ShowResults(TPodium& podium, const ResultsRecords& r, int mode) {
  PrepareResults(podium, r, mode);
  PlayMusic(r.setup, kMusicPodium, 0);
  ResetPointer(r.pointer, -1, -1, 1);
  // Clicks count from here on: the reset forgot the earlier ones.
  std::printf("podium: open\n");
  std::fflush(stdout);
  while (ResultsFrame(podium, r) == 0) {
  }
  FadeOutMusic(r.setup, FrameTimer());
}

}  // namespace quarx
