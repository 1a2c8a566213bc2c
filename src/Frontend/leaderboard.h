#pragma once
// The leaderboards' per-update work: a pending score post and a pending query. Temporary: there
// are no leaderboards yet.

// False when there are no leaderboards.
bool Leaderboard_Update();
