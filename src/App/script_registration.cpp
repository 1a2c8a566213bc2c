#include "App/script_registration.h"

script_function_entry_t script_function_table[script_function_capacity];
int32_t script_function_count;
int32_t script_function_overflow;
const char* script_function_group;

void queue_script_function(const char* declaration, asGENFUNC_t function) {
    if (script_function_count >= script_function_capacity) {
        ++script_function_overflow;
        return;
    }
    script_function_table[script_function_count++] = {declaration, script_function_group, function};
}
