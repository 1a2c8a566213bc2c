// The versus arenas' referee. The second ship faces the first; once a ship has lost its last life,
// the round is over and the other player has won it.
void versus_round_begins(int self, map &in state, map &in param) {
    set_player_reverse_direction(1);
}

void versus_referee(int self, map &in state, map &in param) {
    if (is_versus_player_dead(0))
        kill_player(0);
    else if (is_versus_player_dead(1))
        kill_player(1);
}
