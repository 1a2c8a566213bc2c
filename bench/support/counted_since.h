#pragma once
// What a record of counters counted between two readings of it.

// `after` less `before` in each of the fields named; every other field as `after` holds it.
template <class counters_t, class... fields_t>
counters_t counted_since(const counters_t& before, const counters_t& after, fields_t counters_t::*... fields) {
    counters_t counted = after;
    ((counted.*fields = after.*fields - before.*fields), ...);
    return counted;
}
