/*
 * Registers five short scripts, from well-formed lines with comments and a CRLF ending to an
 * unlisted button letter, falling leading numbers and unusual field counts.
 */
#include "seeds/seed_registry.h"

KD_FUZZ_SEEDS(pad_script) {
    sink.add("menus.txt", "# press start, then down and fire\n0 -\n30 start\n32 -   # let go\n"
                          "60 down 0 0 0 -32768\r\n61 a+rb 255 0 1200 -5 32767 0\n90 -\n");
    sink.add("faults.txt", "0 -\n5 a+q\n");
    sink.add("falling.txt", "5 -\n4 -\n");
    sink.add("demo.txt", "# a demo\n28 a 0 0 -6000 14000 0 0\n528 a+b+start 0 255 0 0 0 0\n60000 -\n");
    sink.add("fields.txt", "1 a 0\n2 - 0 0 0\n3 - 256 0\n4 - 0 0 0 0 0 0 9\n");
}
