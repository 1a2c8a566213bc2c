/*
 * Passes its arguments on unchanged and returns the package writer's result.
 */
#include "commands.h"

int cmd_pack(const kdtool_args& args) { return kdtool_write_package("pack", args); }
