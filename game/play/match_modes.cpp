// The league and series standings: building the tables, the bookkeeping after
// each game and the drawing of the screen between the games.
#include "game/play/match_modes.h"

#include <cmath>
#include <initializer_list>

#include "game/data/localisation.h"
#include "game/data/media.h"
#include "game/data/media_access.h"
#include "game/play/player.h"
#include "game/ui/pointer.h"
#include "runtime/core/text.h"
#include "runtime/gfx/draw_state.h"

namespace quarx {
namespace {

constexpr int kWhite = vxl::ColourValue(255, 255, 255);
// The standings' rows keep this distance from the screen's left edge.
constexpr int kLeftMargin = 8;

// The last `digits` characters of zeros followed by the number.
vxl::StringValue Padded(int value, int digits) {
  const vxl::StringValue text = vxl::StringValue("000000") + value;
  return vxl::Mid(text, text.length() - digits, digits);
}

int FontOfClass(const TSetup& setup) {
  const int screenClass = ScreenClass(setup);
  return screenClass < 0 ? 0 : (screenClass == 0 ? 1 : 2);
}

void Colour(TextItem& item, int top, int bottom) {
  item.colours = {top, top, bottom, bottom};
}

void CentreOnScreen(TextItem& item, const TSetup& setup) {
  MeasureTextItem(setup, item);
  item.x = (setup.screenWidth - item.width) / 2;
}

void SetSeatColours(TextItem& item, int seat) {
  const SeatColours c = SeatColoursOf(seat);
  Colour(item, c.top, c.bottom);
}

// The three-ball picture of a seat; only seats 1-4 have one.
SpritePos ThreeBallSprite(int seat) {
  return SeatBallSprite(seat, 3);
}

// One frame of a standings screen, league or series: the texts above the
// table (a null entry is skipped), each row's three-ball picture (scaled by
// the screen when scaledBalls is 1) and then its own texts, drawn by
// drawRowTexts, and the texts below the table. Returns 1 when the pointer's
// latest update saw a left click.
template <typename Row, typename DrawRowTexts>
int StandingsStep(const StandingsRecords& r, std::initializer_list<const TextItem*> above,
                  vxl::ArrayValue<Row>& rows, int scaledBalls, DrawRowTexts drawRowTexts,
                  std::initializer_list<const TextItem*> below) {
  vxl::SetAlphaMode(0);
  for (const TextItem* item : above) {
    if (item) DrawTextItem(r.setup, *item, 0, 0);
  }
  for (int k = 0; k < rows.Count(); ++k) {
    Row& row = rows[k];
    const SpritePos sprite = ThreeBallSprite(row.seat);
    if (sprite.value >= 0) {
      DrawSpriteAt(r.setup, sprite, -1, row.ballX, row.ballY, 0, 1.0, scaledBalls);
    }
    drawRowTexts(row);
  }
  for (const TextItem* item : below) DrawTextItem(r.setup, *item, 0, 0);
  return PointerClicked(r.pointer, 0);
}

// Title, rounds label and count stacked from the top; the table below them.
void LayOutLeague(TLeague& league, const StandingsRecords& r) {
  const TSetup& setup = r.setup;
  CentreOnScreen(league.titleItem, setup);
  league.titleItem.y = 2;
  CentreOnScreen(league.roundsItem, setup);
  league.roundsItem.y = league.titleItem.y + league.titleItem.height;
  CentreOnScreen(league.countItem, setup);
  league.countItem.y = league.roundsItem.y + league.roundsItem.height;
  league.tableTop = static_cast<int>(league.countItem.y) + league.countItem.height + 8;
  league.tableBottom = league.screenHeight - 16;
}

// Name above and wins below the ball, both centred in the row's column.
void PlaceSeriesRow(const TUpTo3& series, SeriesRow& row, int column, int columnWidth) {
  row.ballX = column * columnWidth + columnWidth / 2;
  row.nameItem.x = column * columnWidth + (columnWidth - row.nameItem.width) / 2;
  row.nameItem.y = row.ballY - series.ballHeight / 2 - 4 - row.nameItem.height;
  row.winsItem.x = column * columnWidth + (columnWidth - row.winsItem.width) / 2;
  row.winsItem.y = row.ballY + series.ballHeight / 2 + 4;
}

}  // namespace

void PlacePressButtonPrompt(TextItem& prompt, const TSetup& setup) {
  prompt.font = FontOfClass(setup);
  prompt.shadowOffset = 0;
  prompt.alpha = 0;
  Colour(prompt, vxl::ColourValue(255, 255, 0), kWhite);
  CentreOnScreen(prompt, setup);
  prompt.y = setup.screenHeight - prompt.height;
}

TextItem PressButtonPrompt(const StandingsRecords& r) {
  TextItem prompt;
  prompt.text = Localise(r.localisation, "{{pressbutton}}");
  PlacePressButtonPrompt(prompt, r.setup);
  return prompt;
}

// ---- league ---------------------------------------------------------------------------------

int InitLeague(TLeague& league, const StandingsRecords& r) {
  // The texts are fetched once when the language is chosen, which is before
  // the first layout and not repeated after a screen-mode change: only the
  // layout and the table start afresh here, the texts stay.
  TLeague fresh;
  fresh.leagueTitle = league.leagueTitle;
  fresh.roundsLabel = league.roundsLabel;
  fresh.finalResults = league.finalResults;
  fresh.titleItem.text = league.titleItem.text;
  fresh.roundsItem.text = league.roundsItem.text;
  fresh.prompt.text = league.prompt.text;
  league = fresh;
  league.screenWidth = r.setup.screenWidth;
  league.screenHeight = r.setup.screenHeight;
  league.titleItem.font = 2;
  league.roundsItem.font = 1;
  league.countItem.font = 1;
  for (TextItem* item : {&league.titleItem, &league.roundsItem, &league.countItem}) {
    Colour(*item, kWhite, kWhite);
  }
  league.countItem.text = "00";
  PlacePressButtonPrompt(league.prompt, r.setup);
  LayOutLeague(league, r);
  return 1;
}

void LoadLeagueTexts(TLeague& league, const StandingsRecords& r) {
  league.leagueTitle = Localise(r.localisation, "{{leaguegame}}");
  league.roundsLabel = Localise(r.localisation, "{{roundstogo}} :");
  league.finalResults = Localise(r.localisation, "{{finalresults}}");
  league.titleItem.text = vxl::Upper(league.leagueTitle);
  league.roundsItem.text = league.roundsLabel;
  league.prompt.text = Localise(r.localisation, "{{pressbutton}}");
  PlacePressButtonPrompt(league.prompt, r.setup);
  LayOutLeague(league, r);
}

void PrepareLeague(TLeague& league, const StandingsRecords& r, int games) {
  const TSetup& setup = r.setup;
  league.rows = vxl::ArrayValue<LeagueRow>();
  for (int i = 0; i < r.players.Count(); ++i) {
    const TPlayer& player = r.players[i];
    LeagueRow row;
    row.points = 0;
    row.seat = player.seat;
    const SpritePos sprite = ThreeBallSprite(player.seat);
    const int ballWidth = ScaledSpriteWidth(setup, sprite, 1);
    row.ballHeight = ScaledSpriteHeight(setup, sprite, 1);
    // The place stands right-aligned in a column as wide as "8.", then a
    // gap, the ball and the name.
    row.placeItem.font = 1;
    Colour(row.placeItem, kWhite, kWhite);
    row.placeItem.text = "8.";
    MeasureTextItem(setup, row.placeItem);
    row.placeRight = kLeftMargin + row.placeItem.width;
    const int ballLeft = row.placeRight + row.placeItem.height / 2;
    row.placeItem.text = "";
    row.ballX = ballLeft + ballWidth / 2;
    row.nameItem.font = 1;
    row.nameItem.text = player.nameItem.text;
    SetSeatColours(row.nameItem, player.seat);
    MeasureTextItem(setup, row.nameItem);
    row.nameItem.x = ballLeft + ballWidth * 1.5;
    row.pointsItem.font = 1;
    row.pointsItem.text = "000000";
    SetSeatColours(row.pointsItem, player.seat);
    CentreOnScreen(row.pointsItem, setup);
    league.rows.Push(row);
  }
  PlaceLeagueRows(league);
  league.gamesLeft = games + 1;
  CountDownLeague(league, r);
  RankLeague(league);
}

void PlaceLeagueRows(TLeague& league) {
  const int n = league.rows.Count();
  league.rowY = vxl::ArrayValue<double>();
  if (n == 0) return;
  const int band = (league.tableBottom - league.tableTop) / n;
  for (int k = 0; k < n; ++k) {
    const int nameHeight = league.rows[k].nameItem.height;
    league.rowY.Push(league.tableTop + k * band + (band - nameHeight) / 2.0);
  }
}

void RecordLeagueResult(TLeague& league, const StandingsRecords& r, int seat, int score) {
  for (int k = 0; k < league.rows.Count(); ++k) {
    LeagueRow& row = league.rows[k];
    if (row.seat != seat) continue;
    row.points += score;
    row.pointsItem.text = Padded(row.points, 6);
    CentreOnScreen(row.pointsItem, r.setup);
    return;
  }
}

void RankLeague(TLeague& league) {
  // Equal points keep the seat order, whatever the order before.
  league.rows.SortWith([](const LeagueRow& a, const LeagueRow& b) {
    if (a.points != b.points) return a.points > b.points ? -1 : 1;
    return a.seat < b.seat ? -1 : (a.seat > b.seat ? 1 : 0);
  });
  if (league.rowY.Count() != league.rows.Count()) PlaceLeagueRows(league);
  for (int k = 0; k < league.rows.Count(); ++k) {
    LeagueRow& row = league.rows[k];
    const double y = league.rowY[k];
    const int nameHeight = row.nameItem.height;
    row.nameItem.y = y;
    row.pointsItem.y = y;
    // Equal points share the better place; the next skips the shared ones.
    const bool tied = k > 0 && league.rows[k - 1].points == row.points;
    row.place = tied ? league.rows[k - 1].place : k + 1;
    row.placeItem.text = vxl::StringValue() + row.place + ".";
    row.placeItem.y = y;
    // A ball taller than the text is centred on it.
    row.ballY =
        static_cast<int>(y + row.ballHeight / 2.0 - std::abs(row.ballHeight - nameHeight) / 2.0);
  }
}

void CountDownLeague(TLeague& league, const StandingsRecords& r) {
  league.gamesLeft -= 1;
  league.countItem.text = league.gamesLeft > 0 ? Padded(league.gamesLeft, 2) : league.finalResults;
  CentreOnScreen(league.countItem, r.setup);
}

int LeagueStep(TLeague& league, const StandingsRecords& r) {
  const TextItem* rounds = league.gamesLeft > 0 ? &league.roundsItem : nullptr;
  return StandingsStep(r, {&league.titleItem, rounds, &league.countItem}, league.rows, 1,
                       [&r](LeagueRow& row) {
                         // Right-aligned in its column: measured here, where the fonts are known.
                         MeasureTextItem(r.setup, row.placeItem);
                         row.placeItem.x = row.placeRight - row.placeItem.width;
                         DrawTextItem(r.setup, row.placeItem, 0, 0);
                         DrawTextItem(r.setup, row.nameItem, 0, 0);
                         DrawTextItem(r.setup, row.pointsItem, 0, 0);
                       },
                       {&league.prompt});
}

// ---- first to three wins ----------------------------------------------------------------------

int InitUpTo3(TUpTo3& series, const StandingsRecords& r) {
  const TSetup& setup = r.setup;
  // As the league: the texts outlive a new layout.
  TUpTo3 fresh;
  fresh.titleItem.text = series.titleItem.text;
  fresh.prompt.text = series.prompt.text;
  series = fresh;
  series.titleItem.font = 2;
  Colour(series.titleItem, vxl::ColourValue(0, 0, 255), vxl::ColourValue(128, 128, 255));
  CentreOnScreen(series.titleItem, setup);
  series.titleItem.y = 4;
  PlacePressButtonPrompt(series.prompt, setup);
  series.nameFont = FontOfClass(setup);
  series.rowTemplate.nameItem.font = series.nameFont;
  series.rowTemplate.winsItem.font = 2;
  Colour(series.rowTemplate.winsItem, kWhite, kWhite);
  series.ballHeight = ScaledSpriteHeight(setup, ThreeBallSprite(1), 0);
  return 1;
}

void LoadUpTo3Texts(TUpTo3& series, const StandingsRecords& r) {
  series.titleItem.text = Localise(r.localisation, "{{upto3wins}}");
  CentreOnScreen(series.titleItem, r.setup);
  series.titleItem.y = 4;
  series.prompt.text = Localise(r.localisation, "{{pressbutton}}");
  PlacePressButtonPrompt(series.prompt, r.setup);
}

void PrepareUpTo3(TUpTo3& series, const StandingsRecords& r) {
  const TSetup& setup = r.setup;
  CentreOnScreen(series.titleItem, setup);
  series.titleItem.y = 4;
  series.rows = vxl::ArrayValue<SeriesRow>();
  const int n = r.players.Count();
  if (n == 0) return;
  const int columnWidth = setup.screenWidth / n;
  for (int k = 0; k < n; ++k) {
    const TPlayer& player = r.players[k];
    SeriesRow row = series.rowTemplate;
    row.seat = player.seat;
    row.wins = 0;
    row.nameItem.text = player.nameItem.text;
    // Left black on black otherwise: the names take their seat's colours.
    SetSeatColours(row.nameItem, player.seat);
    MeasureTextItem(setup, row.nameItem);
    row.winsItem.text = "00";
    MeasureTextItem(setup, row.winsItem);
    row.ballY = setup.screenHeight / 2;
    PlaceSeriesRow(series, row, k, columnWidth);
    series.rows.Push(row);
  }
}

void RecordWin(TUpTo3& series, const StandingsRecords& r, int seat) {
  const int n = series.rows.Count();
  for (int k = 0; k < n; ++k) {
    SeriesRow& row = series.rows[k];
    if (row.seat != seat) continue;
    row.wins += 1;
    row.winsItem.text = Padded(row.wins, 2);
    MeasureTextItem(r.setup, row.winsItem);
    PlaceSeriesRow(series, row, k, r.setup.screenWidth / n);
    return;
  }
}

int SeriesDecided(const TUpTo3& series) {
  for (int k = 0; k < series.rows.Count(); ++k) {
    if (series.rows[k].wins >= 3) return 1;
  }
  return 0;
}

int UpTo3Step(TUpTo3& series, const StandingsRecords& r) {
  return StandingsStep(r, {&series.titleItem, &series.prompt}, series.rows, 0,
                       [&r](const SeriesRow& row) {
                         DrawTextItem(r.setup, row.nameItem, 0, 0);
                         DrawTextItem(r.setup, row.winsItem, 0, 0);
                       },
                       {});
}

}  // namespace quarx
