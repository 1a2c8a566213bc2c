// The default stage's script: its end, once the boss is down (the watcher "boss_down" activates the
// script entity "stage_end").
void stage_reef_completed(int self, map &in state, map &in param) {
    stage_completed();
}
