#include "Frontend/leaderboard.h"

bool Leaderboard_Update() { return false; }
