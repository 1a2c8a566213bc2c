#include "Frontend/profile_data.h"

namespace {
cPlayerProfileData* active_data = nullptr;
} // namespace

cPlayerProfileData* GetActiveProfileData() { return active_data; }

void SetActiveProfileData(cPlayerProfileData* data) {
    active_data = data;
    if (!data) {
        active_profile_records = {};
        return;
    }
    active_profile_records = {&data->settings, &data->unlock_state, &data->saved_run, &data->progress, &data->run_tracker};
}
