#include "App/script_registration.h"

#include <cstring>
#include <new>
#include <string>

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

std::string_view script_string_arg(asIScriptGeneric* g, unsigned arg) {
    // Read through an aligned copy of the object's bytes; the text it points to stays where the
    // engine's string keeps it (inside that object, or on the heap), so nothing is owned here.
    alignas(std::string) unsigned char copy[sizeof(std::string)];
    std::memcpy(copy, g->GetArgObject(arg), sizeof copy);
    const std::string* s = std::launder(reinterpret_cast<const std::string*>(copy));
    return {s->data(), s->size()};
}

void script_return_string(asIScriptGeneric* g, std::string_view text) {
    std::string s(text);
    g->SetReturnObject(&s);
}
