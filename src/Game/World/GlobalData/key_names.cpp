/*
 * Holds four constant tables that turn an input code into its label by plain indexing, with no
 * search and no bounds check. An entry's position is therefore its meaning: inserting, removing or
 * reordering one renames the codes after it. Codes without a name keep a filler string in the
 * keyboard table, so that later names stay at their own index and the list does not end early. The
 * closing null is what a reader walking a table without its size stops at.
 */
#include "Game/World/GlobalData/key_names.h"

// Scan codes without a name of their own read "don't use - 0x" and the code in two hex digits.
const char* const key_names[257] = {
    "don't use - 0x00", "ESC", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "- (MINUS)", "=", "BACKSPACE", "TAB",
    "Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "[", "]", "ENTER", "LEFT CONTROL", "A", "S", "D", "F", "G", "H",
    "J", "K", "L", ";", "' (APOSTROPHE)", "` (GRAVE)", "LEFT SHIFT", "\\", "Z", "X", "C", "V", "B",
    "N", "M", ",", ".", "/", "RIGHT SHIFT", "NUMPAD *", "LEFT ALT", "SPACE", "CAPSLOCK", "F1", "F2", "F3", "F4", "F5",
    "F6", "F7", "F8", "F9", "F10", "NUM LOCK", "SCROLL LOCK", "NUMPAD 7", "NUMPAD 8", "NUMPAD 9", "NUMPAD -",
    "NUMPAD 4", "NUMPAD 5", "NUMPAD 6", "NUMPAD +", "NUMPAD 1", "NUMPAD 2", "NUMPAD 3", "NUMPAD 0", "NUMPAD .",
    "don't use - 0x54", "don't use - 0x55", "OEM_102", "F11", "F12", "don't use - 0x59", "don't use - 0x5A",
    "don't use - 0x5B", "don't use - 0x5C", "don't use - 0x5D", "don't use - 0x5E", "don't use - 0x5F",
    "don't use - 0x60", "don't use - 0x61", "don't use - 0x62", "don't use - 0x63", "F13", "F14", "F15",
    "don't use - 0x67", "don't use - 0x68", "don't use - 0x69", "don't use - 0x6A", "don't use - 0x6B",
    "don't use - 0x6C", "don't use - 0x6D", "don't use - 0x6E", "don't use - 0x6F", "KANA", "don't use - 0x71",
    "don't use - 0x72", "ABNT_C1", "don't use - 0x74", "don't use - 0x75", "don't use - 0x76", "don't use - 0x77",
    "don't use - 0x78", "CONVERT", "don't use - 0x7A", "NOCONVERT", "don't use - 0x7C", "YEN", "ABNT_C2",
    "don't use - 0x7F", "don't use - 0x80", "don't use - 0x81", "don't use - 0x82", "don't use - 0x83",
    "don't use - 0x84", "don't use - 0x85", "don't use - 0x86", "don't use - 0x87", "don't use - 0x88",
    "don't use - 0x89", "don't use - 0x8A", "don't use - 0x8B", "don't use - 0x8C", "NUMPAD =", "don't use - 0x8E",
    "don't use - 0x8F", "PREV TRACK", "AT", ":", "_ (UNDERLINE)", "KANJI", "STOP", "AX", "UNLABELED",
    "don't use - 0x98", "NEXT TRACK", "don't use - 0x9A", "don't use - 0x9B", "NUMPAD ENTER", "RIGHT CONTROL",
    "don't use - 0x9E", "don't use - 0x9F", "MUTE", "CALCULATOR", "PLAY/PAUSE", "don't use - 0xA3", "MEDIA STOP",
    "don't use - 0xA5", "don't use - 0xA6", "don't use - 0xA7", "don't use - 0xA8", "don't use - 0xA9",
    "don't use - 0xAA", "don't use - 0xAB", "don't use - 0xAC", "don't use - 0xAD", "VOLUME DOWN", "don't use - 0xAF",
    "VOLUME UP", "don't use - 0xB1", "WEB HOME", "NUMPAD ,", "don't use - 0xB4", "NUMPAD /", "don't use - 0xB6",
    "SYS RQ", "RIGHT ALT", "don't use - 0xB9", "don't use - 0xBA", "don't use - 0xBB", "don't use - 0xBC",
    "don't use - 0xBD", "don't use - 0xBE", "don't use - 0xBF", "don't use - 0xC0", "don't use - 0xC1",
    "don't use - 0xC2", "don't use - 0xC3", "don't use - 0xC4", "PAUSE", "don't use - 0xC6", "HOME", "UP ARROW",
    "PAGE UP", "don't use - 0xCA", "LEFT ARROW", "don't use - 0xCC", "RIGHT ARROW", "don't use - 0xCE", "END",
    "DOWN ARROW", "PAGE DOWN", "INSERT", "DELETE", "don't use - 0xD4", "don't use - 0xD5", "don't use - 0xD6",
    "don't use - 0xD7", "don't use - 0xD8", "don't use - 0xD9", "don't use - 0xDA", "LEFT WINDOWS", "RIGHT WINDOWS",
    "APPS", "POWER", "SLEEP", "don't use - 0xE0", "don't use - 0xE1", "don't use - 0xE2", "WAKE", "don't use - 0xE4",
    "WEB SEARCH", "WEB FAVORITES", "WEB REFRESH", "WEB STOP", "WEB FORWARD", "WEB BACK", "MY COMPUTER", "MAIL",
    "MEDIA SELECT", "don't use - 0xEE", "don't use - 0xEF", "don't use - 0xF0", "don't use - 0xF1",
    "don't use - 0xF2", "don't use - 0xF3", "don't use - 0xF4", "don't use - 0xF5", "don't use - 0xF6",
    "don't use - 0xF7", "don't use - 0xF8", "don't use - 0xF9", "don't use - 0xFA", "don't use - 0xFB",
    "don't use - 0xFC", "don't use - 0xFD", "don't use - 0xFE", "don't use - 0xFF",
    nullptr,
};

// The index is a bit number, not a mask: "A" at index 12 belongs to the button whose mask is 1 <<
// 12, or 0x1000. The triggers are listed here as buttons 10 and 11, and again in pad_axis_names as
// axes 4 and 5, so a stored code means something only together with the kind of input it was
// stored for.
const char* const pad_button_names[17] = {
    "DPad Up", "DPad Down", "DPad Left", "DPad Right", "Start", "Back", "Left Stick", "Right Stick", "Left Bumber",
    "Right Bumber", "Left Trigger", "Right Trigger", "A", "B", "X", "Y", nullptr,
};

// Six axes at 0 to 5, with the null at 6. Each stick takes two neighbouring entries, horizontal
// first, so the right stick starts at 2.
const char* const pad_axis_names[7] = {
    "Left Stick: Horizontal", "Left Stick: Vertical", "Right Stick: Horizontal", "Right Stick: Vertical",
    "Left Trigger", "Right Trigger", nullptr,
};

// The null at index 3 does two jobs: it ends the list, and it is what the code for no button
// finds. A fourth button name put there would give that code a label, so code that prints a name
// must test for null first.
const char* const mouse_button_names[4] = {"Left", "Right", "Middle", nullptr};
