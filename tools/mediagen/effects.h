// The sound effects: the pops of a cell taking its first, second and third ball (rising in
// pitch, so a filling board is heard), the explosion of a full cell, and a soft "no"
// for a click the rules refuse.
#pragma once

#include <vector>

namespace mediagen {

std::vector<float> MakePop(int balls);  // balls 1..3
std::vector<float> MakeExplosion();
// The soft "no" of a click the rules refuse.
std::vector<float> MakeRefusal();

}  // namespace mediagen
