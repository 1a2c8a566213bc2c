#include "App/script_registration.h"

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

// The engine keeps script values on its own stack at 4-byte alignment, string objects too, and its string
// functions use them there; the object is read in place (a copy of its bytes may hold a short text inside
// the copy, which would be gone when this returns).
__attribute__((no_sanitize("alignment"))) std::string_view script_string_arg(asIScriptGeneric* g, unsigned arg) {
    const auto* s = static_cast<const std::string*>(g->GetArgObject(arg));
    if (!s)
        return {};
    return {s->data(), s->size()};
}

void script_return_string(asIScriptGeneric* g, std::string_view text) {
    std::string s(text);
    g->SetReturnObject(&s);
}
