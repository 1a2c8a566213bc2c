// The default stage's script: its end, once the boss is down (the watcher "boss_down" activates the
// script entity "stage_end"). The boss beaten is the stage's boss, and boss training offers it from now on.
void stage_reef_completed(int self, map &in state, map &in param) {
    unlock_boss("Acridoidea");
    stage_completed();
}
