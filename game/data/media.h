// The built-in media manifest and its loading into the six media lists of
// TSetup. Every picture, font, sound, tune and model of the game is named
// here; the rest of the game reaches them by their position in their list,
// so the manifest's order fixes what each position holds.
#pragma once

#include "game/data/setup.h"
#include "game/data/sprite_ids.h"
#include "runtime/core/datalist.h"

namespace quarx {

struct TLocalisation;

// The game's manifest: pairs of kind and value, ended by an empty kind.
extern const vxl::DataList kMediaManifest;

// Positions in the sprite list that other modules name. media.cpp checks at
// compile time that the manifest's sprite entries stand in this order.
enum SpritePosition : int {
  kSpriteTile = 0,
  kSpriteFirstBall = 1,              // seat s (0-based), count k (1..3): 1 + 3 s + k - 1
  kSpriteFirstPointer = 13,          // + seat - 1
  kSpriteFirstProtector = 17,        // + seat - 1
  kSpriteFirstWeaponSelection = 21,  // + seat - 1
  kSpriteDisintegrator = 25,
  kSpriteExploder = 26,
  kSpriteProtector = 27,
  kSpritePodium = 28,
  kSpriteTitle = 29,
  kSpriteGameOptions = 30,
  kSprite3DTitleTexture = 31,
  kSpriteGeneralPointer = 32,
  kSpriteCount = 33,
};

// The ball picture of seat `seat` (1..4) holding `count` balls (1..3); none
// (position -1) for another seat.
constexpr SpritePos SeatBallSprite(int seat, int count) {
  return seat >= 1 && seat <= 4 ? SpritePos(kSpriteFirstBall + 3 * (seat - 1) + count - 1)
                                : SpritePos();
}

// Positions in the music list, checked against the manifest like the sprites.
enum MusicTrack : int {
  kMusicTitle = 0,        // the main menu, looping
  kMusicPlayerSetup = 1,  // who is playing, looping
  kMusicLeague = 2,       // the league standings between games
  kMusicSeries = 3,       // the series standings between games
  kMusicPodium = 4,       // the results
  kMusicCount = 5,
};

// Positions in the sound-effect list, checked against the manifest too.
enum SoundEffect : int {
  kEffectFirstBall = 0,  // a cell's n-th ball (1..3): kEffectFirstBall + n - 1
  kEffectSecondBall = 1,
  kEffectThirdBall = 2,
  kEffectBurst = 3,    // a full cell bursts into its neighbours
  kEffectRefused = 4,  // the soft "no" of a refused click
  kEffectCount = 5,
};

// Opens the media archive (a missing one is an error), walks the manifest,
// closes the archive. On success returns 1 and the screen size; on failure 0
// with the error text in *error (the entries before the failing one stay
// loaded). Without any archive name the walk reads loose files.
int LoadMedia(TSetup& setup, int* width, int* height, vxl::StringValue* error,
              const vxl::DataList& manifest = kMediaManifest);
// The walk itself over `manifest`; returns the error text, empty on success.
// Advances the busy indicator after every entry but colour changes, stops it
// at the end and sets the transparency colour back to black.
vxl::StringValue WalkManifest(TSetup& setup, int fromArchive,
                              const vxl::DataList& manifest = kMediaManifest);
// "Media/" + folder + "/" + value; a value starting with "!" lies in the
// language's own copy: "Media/" + language code + "/Media/" + folder + "/" + rest.
vxl::StringValue MediaPath(const TSetup& setup, const vxl::StringValue& value,
                           const vxl::StringValue& folder);
// Frees every medium of the six lists (music stopped; sprites, fonts, sounds,
// proportional fonts and models) and empties the lists. Other sprites, such as
// the flags, are left alone.
void ReleaseMediaTables(TSetup& setup);
// The loader's error texts in the loaded language; called whenever a
// language is loaded.
void FetchMediaErrorTexts(TSetup& setup, TLocalisation& localisation);

}  // namespace quarx
