// The two ways the game names a sprite, as two types so that one cannot pass
// for the other: its position in the sprite list of TSetup (what the media
// manifest's order fixes, named in media.h) and the runtime slot it was loaded
// into (what vxl's sprite calls and the pointer take). The media-access
// routines turn a position into its slot.
#pragma once

namespace quarx {

enum SpritePosition : int;  // the named positions, in media.h

struct SpritePos {
  int value = -1;
  constexpr SpritePos() = default;
  constexpr explicit SpritePos(int position) : value(position) {}
  constexpr SpritePos(SpritePosition position)  // NOLINT: a named position is a position
      : value(static_cast<int>(position)) {}
  constexpr bool operator==(const SpritePos&) const = default;
};

// -1 for none.
struct SpriteSlotId {
  int value = -1;
  constexpr SpriteSlotId() = default;
  constexpr explicit SpriteSlotId(int slot) : value(slot) {}
  constexpr bool operator==(const SpriteSlotId&) const = default;
  constexpr bool valid() const { return value >= 0; }
};

}  // namespace quarx
