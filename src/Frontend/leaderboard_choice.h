#pragma once
// Which of the twenty leaderboards a run posts to, and the text keys a leaderboard failure is shown
// with (an OK dialog with the label key as title and "<k/" text key ">" as message).
#include <cstdint>

// difficulty: 0 easy, 1 normal, 2 hard, 3 insane; stage counted from 1. Story runs on easy and normal
// have their boards (co-op apart), other story runs share the easy one; score attack on hard and
// insane has a board per stage, other score-attack runs post to the first hard one; arcade on normal
// has its board, every other arcade run the hard one. -1 for a score-attack stage outside 1-7 on hard
// or insane, which names no board of that mode.
int32_t SelectLeaderboardBoard(bool story, bool coop, bool score_attack, int32_t difficulty, int32_t stage);

// By the service's failure code: 12 offline, 13 age rating, any other the general texts.
const char* LeaderboardErrorLabel(int32_t code);
const char* LeaderboardErrorText(int32_t code);
