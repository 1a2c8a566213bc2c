#pragma once
// Building entity trees from scene documents. The document's first member is the root: its key is
// the class hash, its value the property object. A property object's first "child" member holds the
// children in order, keyed by class hash. Nodes of classes that no factory knows are skipped with
// their subtrees. Built trees are inactive, not attached, and owned by the caller.
#include <functional>
#include <string_view>

#include "Core/entity.h"
#include "Json/json_value.h"

// Reads name + ".bson" (the in-memory file table first, then the disk). Null when the file cannot be
// read or is damaged, when it has no member, or when no factory knows the root's class.
entity_t* load_scene(const char* name);
// Whether load_scene would find name + ".bson" to read (whether it builds is the load's business).
bool scene_document_exists(const char* name);
// The same for a document given as text JSON; null when it does not parse.
entity_t* create_from_text(std::string_view text);
// Called for every document node in build order, with the new entity, or with null for a node whose
// class no factory knows (its subtree is not visited). The root has depth 0.
using scene_build_visitor_t = std::function<void(entity_t* built, const json_member_t& node, int depth)>;

// Documents are built inside one another (a merge entity loads its document while its own is being
// built). The outermost build in progress on this thread has a number of its own, so that a budget
// can be kept per load; 0 while this thread builds nothing.
uint64_t scene_build_serial();

// Builds the root of a document object; null as for load_scene.
entity_t* create_from_document(const json_object_t& document, const scene_build_visitor_t& visit = {});
// A new entity of the member's class with the properties applied (no post-load); null when no
// factory knows the class.
entity_t* create_from_member(const json_object_t* properties, const json_member_t* member);
// Creates, applies, post-loads and attaches every child described, then builds its own children.
void build_children(entity_t* parent, const json_object_t* children, const scene_build_visitor_t& visit = {},
                    int depth = 1);
