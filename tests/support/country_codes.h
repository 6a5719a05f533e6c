// Test support: the two-letter codes of every country the game has a flag
// and a name for, space-separated, as the game's rules list them (272 codes).
// Header-only; shared by the tests of the country tables and of the flags.
#pragma once

namespace quarx_test {

inline constexpr const char* kCountryCodes =
    "AC AD AE AF AG AI AL AM AN AO AP AQ AR AS AT AU AW AX AZ BA BB BD BE BF BG BH BI BJ BL BM "
    "BN BO BR BS BT BV BW BY BZ CA CB CC CD CF CG CH CI CK CL CM CN CO CP CR CS CU CV CX CY CZ "
    "DE DG DJ DK DM DO DZ EA EC EE EG EH ER ES ET EU FI FJ FK FM FO FR FS FX GA GB GD GE GF GG "
    "GH GI GL GM GN GP GQ GR GS GT GU GW GY HK HM HN HR HT HU HW IC ID IE IL IM IN IO IQ IR IS "
    "IT JE JI JM JO JP KE KG KH KI KM KN KP KR KS KW KY KZ LA LB LC LI LK LR LS LT LU LV LY MA "
    "MB MC MD MF MG MH MI MK ML MM MN MO MP MQ MR MS MT MU MV MW MX MY MZ NA NC NE NF NG NI NK "
    "NL NO NP NR NT NU NZ OM PA PE PF PG PH PK PL PM PN PR PS PT PW PY QA RE RO RS RU RW SA SB "
    "SC SD SE SG SH SI SJ SK SL SM SN SO SR ST SU SV SY SZ TA TC TD TF TG TH TJ TK TL TM TN TO "
    "TP TR TT TV TW TZ UA UG UK UM US UY UZ VA VC VE VG VI VN VS VU WF WK WS XK YE YT YU ZA ZM "
    "ZR ZW";

}  // namespace quarx_test
