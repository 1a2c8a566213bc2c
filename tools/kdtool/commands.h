#pragma once
// kdtool commands: each takes its own arguments (after the command name) and returns the exit status.
#include <string>
#include <vector>

using kdtool_args = std::vector<std::string>;

int cmd_hash(const kdtool_args& args);
int cmd_json2bson(const kdtool_args& args);
int cmd_bson2json(const kdtool_args& args);
int cmd_memfile(const kdtool_args& args);
int cmd_pack(const kdtool_args& args);
int cmd_list(const kdtool_args& args);
int cmd_unpack(const kdtool_args& args);
int cmd_scene(const kdtool_args& args);
int cmd_dds(const kdtool_args& args);
int cmd_shader(const kdtool_args& args);
int cmd_model(const kdtool_args& args);
int cmd_mp3(const kdtool_args& args);
int cmd_font(const kdtool_args& args);
int cmd_sub(const kdtool_args& args);
int cmd_progress(const kdtool_args& args);
int cmd_profile(const kdtool_args& args);
int cmd_chapters(const kdtool_args& args);
int cmd_restore(const kdtool_args& args);

// memfile and pack: every file below DIR as one entry of a package file; `command` names the
// command in error messages.
int kdtool_write_package(const std::string& command, const kdtool_args& args);

// One clear line on stderr; returns the failure status.
int kdtool_fail(const std::string& message);
