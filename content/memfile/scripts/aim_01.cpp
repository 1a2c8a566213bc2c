// The first aim challenge: its goal is met once the eight drones are down (the watcher "all_down"
// activates the script entity "challenge_end"); the clock running out first ends it unmet.
void aim_01_completed(int self, map &in state, map &in param) {
    stage_completed();
}
