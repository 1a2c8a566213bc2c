// The prologue's script. Early on it offers the two routes ("route_prompt" activates "route_choice");
// the route that shows the controls activates the folder "lessons", whose triggers bring up one
// instruction after another, the other switches every panel and weapon on at once. Near the end of the
// path "prologue_over" activates "prologue_end", and the story moves on to its first chapter.
void prologue_offer_route(int self, map &in state, map &in param) {
    show_prologue_route_selector(self);
}

// The route selector's answer: 0 learns the controls one by one, 1 flies with everything on.
void prologue_route_selector_choice(int index, int owner) {
    activate(get_entity(index == 0 ? "lessons" : "no_lessons"));
}

void prologue_lesson(int self, map &in state, map &in param) {
    show_prologue_instruction(param.at("index").get_i());
}

void prologue_skip_lessons(int self, map &in state, map &in param) {
    fake_prologue_instruction(4);
}

void prologue_completed(int self, map &in state, map &in param) {
    stage_completed();
}
