/*
 * Registers each probe class under its parent class, so stages can create it.
 */
#include "trigger_probes.h"

KD_ENTITY_FACTORY(counting_trigger_t, kdr_trigger_t, "") {}
KD_ENTITY_FACTORY(recording_keyframe_t, kdr_keyframe_trigger_t, "") {}
KD_ENTITY_FACTORY(other_recording_keyframe_t, recording_keyframe_t, "") {}
KD_ENTITY_FACTORY(message_probe_t, entity_t, "") {}
