#pragma once
// kdr_bullet_system_t: a bullet pool, the records of one side. Once per frame its pass steps every bullet
// (running its pattern), tests enemy bullets against the ships (hit and graze), lets bullets die on the
// stage's level geometry and removes the dead and the off-screen ones; it draws its bullets as
// camera-facing sprites in at most two draws per layer. The bullet controller owns both pools.
#include <array>
#include <cstdint>
#include <vector>

#include "Core/Math/aabb.h"
#include "Core/Math/vector.h"
#include "Game/Actors/Bullets/bullet.h"
#include "Game/Actors/Bullets/wall_probes.h"
#include "Game/World/Collision/box_grid.h"
#include "Game/World/Collision/trimesh_part.h"
#include "Render/indexbuffer.h"
#include "Render/render_world.h"
#include "Render/resources.h"
#include "Render/vertexbuffer.h"

class kdr_bullet_controller_t;
class kdr_bullet_descriptor_t;
class kelodrav_camera_t;
class kelodrav_scene_t;
namespace qor3d {
struct material_t;
}

// One corner of a bullet's quad as the bullet shaders read it.
struct kdr_bullet_vertex_t {
    float position[4];   // effective x, y, then 0, then the direction of flight
    float shape[4];      // size.x, size.x again, fade, blend toward the next frame
    int16_t frame_uv[4]; // this corner of the frame: u, v of the frame, u, v of the next
    uint8_t corner[4];   // along the flight (0 or 255), across it (128 -+ c), 0, 0
    uint8_t color[4];    // blue, green, red, alpha: 0x00FFFFFF live, 0xFF7F7F7F dying
};
static_assert(sizeof(kdr_bullet_vertex_t) == 48);

// POSITION FLOAT4, TEXCOORD0 FLOAT4, TEXCOORD1 SHORT4N, TEXCOORD2 UBYTE4N, COLOR0 UBYTE4N: 48 bytes.
constexpr vertex_format_t bullet_vertex_format = 0x79494B4404ull;

// The pools' passes so far, counted so that a reader of a pass's paths can tell whether the pass came
// after a point in the frame.
inline uint32_t kdr_bullet_passes = 0;

// A player bullet's path this step as the stage's fire tests place it: {previous x, y, current x, y},
// each plus 0 (a -0 reads as 0), or four NaNs for a path they cannot place on the playfield (anchored
// to the world, or with an end that is no number).
std::array<float, 4> kdr_fire_path(const kdr_bullet_t& b);

// Whether a circle of radius r swept from `start` by `d` touches the point `centre` (equally, whether the
// point moving by d from start meets the still circle): start inside (strictly), or the sweep enters the
// circle within the step, a tangent sweep included.
bool swept_circle_hits(const float2& start, const float2& d, const float2& centre, float r);

class kdr_bullet_system_t : public qor3d::renderobject_t {
public:
    // Room the pool keeps, so a steady frame never grows it.
    static constexpr size_t reserved_bullets = 5000;
    // The bullets a draw takes, and so the quads of the index buffer.
    static constexpr uint32_t max_drawn = 5000;
    // Room for what one bullet's step fires while its pool's pass runs.
    static constexpr size_t reserved_incoming = 512;
    // Room for the mesh parts of a stage's level geometry that the wall test meets in a frame.
    static constexpr size_t reserved_parts = 1024;

    kdr_bullet_system_t() = default;
    // A copy is not listed anywhere and shares the controller's descriptors until it is initialised.
    kdr_bullet_system_t(const kdr_bullet_system_t& other) = default;
    kdr_bullet_system_t& operator=(const kdr_bullet_system_t& other) = default;
    // Leaves the render world when it is still listed there.
    ~kdr_bullet_system_t() override;

    // Start-up by the controller's activation: no bullets (room reserved) and no descriptors; the
    // vertex stream and the index buffer of 5,000 quads, the material "kdrbullet.mtl" with its layer
    // mask, the stage's bullet atlas, sort depth -10000, and a place in the render world.
    void init(bool is_player);
    // Leaves the render world.
    void shut_down();
    // The per-frame pass (dt 1 for the player pool, the stage's world time scale for the enemy pool);
    // bullets appended during it run in it. Then the walls.
    void update(bool is_player);
    // Marks dead every bullet whose effective position lies strictly inside the playfield circle.
    void kill_in_circle(const float2& centre, float radius);
    // Marks dead every bullet within the rectangle (edges included) and starts its ribbon's fade.
    void kill_in_rect(const float2& min, const float2& max);
    // Marks dead every bullet that a circle of the radius, swept from `from` to `to`, touches.
    void kill_along_sweep(const float2& from, const float2& to, float radius);
    // Draws the first 5,000 bullets: the plain batch, then the additive one.
    void draw(uint32_t layer) override;

    // Switches the material (a file name that lives as long as the program, as a literal does); the
    // layer mask follows it (0 without one).
    void set_material(const char* name);

    // Removes the bullet at i for good: its ribbon is let go (it fades out by itself and the
    // controller frees its slot). The last record moves into slot i, which the caller examines again.
    // Every removal of a bullet goes through here.
    void remove_at(size_t i);
    // Takes the record at i out as it is, ribbon and all, to go into a pool again (the shields move
    // bullets between the pools); the last record moves into slot i.
    kdr_bullet_t take_at(size_t i);
    // The records the pool holds, those waiting for the step of its pass that fired them included.
    size_t held() const { return bullets.size() + incoming.size(); }
    // Appends the record as a bullet of this pool. During the pool's own pass it waits in a side list
    // until the record being stepped is done, so no record moves under the step that fired it.
    void append(const kdr_bullet_t& bullet);

    std::vector<kdr_bullet_t> bullets;
    // The player pool's paths (kdr_fire_path) made by its last pass at each record's index, so that the
    // stage's fire tests need not read the records again; true to the records while the revision
    // stays where that pass left it.
    std::vector<std::array<float, 4>> fire_paths;
    uint32_t fire_paths_revision = 0;
    uint32_t fire_paths_pass = 0; // kdr_bullet_passes when they were made
    bool fire_paths_current() const { return fire_paths_revision == revision && fire_paths.size() == bullets.size(); }
    // Counts the changes of where records sit or lie: appends, removals, takes, each pass and its
    // start-up. What keeps an index of the records (the stage's grid of player fire) builds it again once
    // this has moved; whoever writes records in place otherwise (a restore) calls touch().
    uint32_t revision = 0;
    void touch() { ++revision; }
    // The bullet kinds, the controller's descriptor children in order (the same list in both pools); a
    // fire action's bullet index counts in it. The controller owns them.
    std::vector<kdr_bullet_descriptor_t*> descriptors;
    // The owner, whose tracer slots the pool's bullets take.
    kdr_bullet_controller_t* controller = nullptr;

    vertexbuffer_t stream{0, bullet_vertex_format}; // reserves in the shared dynamic buffer
    indexbuffer_t indices;
    qor3d::material_t* material = nullptr; // materials live until the resources shut down
    const char* material_name = "";        // the device's event of the pool's draws is named after it
    qor3d::texture_ref_t texture;          // the stage's bullet atlas; null once its level is released

private:
    // Moves what the step appended into the array.
    void take_incoming();
    // One record after its step: world positions, the ships, the animation; false when it goes.
    // The camera and the stage are the pass's: nothing a step does changes them.
    bool after_step(kdr_bullet_t& b, const float2& old, bool is_player, float dt, const kelodrav_camera_t* camera,
                    kelodrav_scene_t* stage);

    // Bullets with a live (not dying) record against the stage's level geometry: the first part their
    // last two steps' path crosses kills them with one hit effect. `box` holds the bullets' world
    // positions, `reach` both ends of their paths, as the pass makes them with the probes.
    void collide_with_meshes(const aabb_t& box, const aabb_t& reach);

    std::vector<kdr_bullet_t> incoming; // appended during the pass, waiting for the current step to end
    // A kept record's wall path, made by the pass at the record's own index: the mesh test walks these
    // instead of the records, most of which it reads nothing more of.
    std::vector<wall_probe_t> probes;
    std::vector<uint8_t> wall_may;         // per probe: the sift leaves it in against some part
    std::vector<uint32_t> wall_candidates; // the probes the sift left in, in order
    bool passing = false;
    std::vector<trimesh_part_t*> parts; // the mesh parts of the wall test, kept from frame to frame
    std::vector<aabb_t> part_boxes;     // their world boxes
    std::vector<float4x4> part_worlds;  // their mesh-to-world matrices
    std::vector<trimesh_world_grid_t> part_cells; // their grids of occupied cells, seen from the world
    box_grid_t part_grid;               // over part_boxes: the parts a bullet's reach may touch
};
