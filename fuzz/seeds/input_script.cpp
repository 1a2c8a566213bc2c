/*
 * Registers small text scripts of key, pad and mouse events, from a plausible menu walk to
 * malformed lines.
 */
#include "seeds/seed_registry.h"

KD_FUZZ_SEEDS(input_script) {
    sink.add("exit.txt", "# open the menu, go to the exit and leave\n10 key 28 tap\n40 key 208 tap\n50 key 208 tap\n"
                         "60 key 28 tap\n90 key 28 tap\n");
    sink.add("devices.txt", "0 pad 0 connect\n0 pad 0 stick lx -32768\n1 pad 0 button 10 tap\n2 mouse move 5 -5\r\n"
                            "2 cursor 16383 0\n3 wheel -100\n3 mouse 1 down\n4 mouse 1 up\n5 pad 3 disconnect\n");
    sink.add("faults.txt", "5 key 256 tap\n");
    // The leading number falls from 5 to 4 here; in the other seeds it never falls.
    sink.add("falling.txt", "5 key 1 tap\n4 key 1 tap\n");
    sink.add("words.txt", "1 pad 0 stick lz 1\n\n   \n#\n1 joystick\n");
}
