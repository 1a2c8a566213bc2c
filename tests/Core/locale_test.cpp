#include <gtest/gtest.h>

#include <memory>

#include "Core/locale.h"

namespace {

// The record is the game's; Core only reads it through current_locale, which a record that goes takes
// with it (a copy never stands in for the original).
TEST(Locale, ARecordThatGoesTakesThePointerWithIt) {
    auto record = std::make_unique<locale_record_t>();
    current_locale = record.get();
    {
        locale_record_t copy = *record;
        EXPECT_EQ(copy.language_index, 0);
        EXPECT_EQ(copy.last_input_device, 3);
        EXPECT_EQ(copy.credits_text_mode, 0);
    }
    EXPECT_EQ(current_locale, record.get());
    record.reset();
    EXPECT_EQ(current_locale, nullptr);
}

} // namespace
