/*
 * Turns the platform's callbacks into result codes that polling code can read. The retrieve
 * callbacks go through one helper that drops an answer unless its record is awaited, while the
 * store callbacks write theirs unconditionally.
 */
#include "Frontend/profile_listeners.h"

namespace online = platform::online;

profile_platform_answer_t friend_list_answer;
profile_platform_answer_t stats_retrieve_answer;
profile_platform_answer_t stats_store_answer;

namespace {

void answer(profile_platform_answer_t& a, int32_t result) {
    // request_and_wait reads result once more after it has cleared awaited, so an answer that
    // comes after the wait has ended must not change it.
    if (a.awaited)
        a.result = result;
}

} // namespace

void FriendListListener::on_friend_list_retrieve_success() { answer(friend_list_answer, 1); }

void FriendListListener::on_friend_list_retrieve_failure(online::failure_reason) { answer(friend_list_answer, -1); }

void UserStatsAndAchievementsRetrieveListener::on_user_stats_and_achievements_retrieve_success(uint64_t) {
    answer(stats_retrieve_answer, 1);
}

void UserStatsAndAchievementsRetrieveListener::on_user_stats_and_achievements_retrieve_failure(
    uint64_t, online::failure_reason) {
    answer(stats_retrieve_answer, -1);
}

// Nothing waits for a store: its answer is only noted.
void StatsAndAchievementsStoreListener::on_user_stats_and_achievements_store_success() {
    stats_store_answer.result = 1;
}

void StatsAndAchievementsStoreListener::on_user_stats_and_achievements_store_failure(online::failure_reason) {
    stats_store_answer.result = -1;
}
