#include "Frontend/profile_data.h"

namespace {
cProfileSettings default_settings;
}

// Temporary: no profile data is loaded yet, so there is never an active user's record.
cProfileSettings* GetActiveSettings() { return &default_settings; }
