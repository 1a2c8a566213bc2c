/*
 * Keeps current_locale from outliving its record.
 */
#include "Core/locale.h"

locale_record_t* current_locale = nullptr;

locale_record_t::~locale_record_t() {
    // Destroying a copy leaves the pointer alone.
    if (current_locale == this)
        current_locale = nullptr;
}
