#pragma once
// kdr_aaramlatos_szemeet_t ("drifting rubbish"): fills a tube around its parent path with pieces of
// debris that drift along the path, each spinning, until the whole stream has passed the path's end.
// The pieces are the nodes with geometry of one mesh, repeated over copies of that mesh; each gets a
// place in the tube's cross-section, a spin rate and a start delay. When the camera passes the spawn
// time the copies join the render list; when every piece is through, the stream switches its parent
// path off. Only under a path entity of exactly that class does it show anything.
//
// Its run-time fields change only inside the stage update (the rewind copies them on a worker while
// the main thread renders).
#include <array>
#include <cstdint>

#include "Core/entity.h"
#include "Core/entity_metaobject.h"
#include "Render/model_data.h"

class qor_path_t;

class kdr_aaramlatos_szemeet_t : public entity_t {
    KD_ENTITY_CLASS(kdr_aaramlatos_szemeet_t)
public:
    static constexpr int32_t parameter_count = 512;
    static constexpr int32_t max_pieces = 512;
    static constexpr int32_t max_copies = 30;
    static constexpr int32_t max_kinds = 100;    // geometric nodes of the mesh that become pieces
    static constexpr int32_t wanted_pieces = 100; // the copies are enough to give at least this many

    enum state_t : int32_t { waiting = 0, running = 1, finished = 2 };

    // Per piece: its place in the tube's cross-section and how fast it spins.
    struct parameter_t {
        float radial_offset = 0.0f;
        float polar_angle = 0.0f;
        float spin_rate = 0.0f; // radians per second
    };
    // A piece drives one geometric node of one copy.
    struct piece_t {
        float path_time = 0.0f;
        float spin_angle = 0.0f;
        uint32_t copy = 0;
        uint32_t node = 0; // index into the copy's nodes
    };

    // Binds the default mesh.
    kdr_aaramlatos_szemeet_t();
    // Leaves the render list when a copy is still in it.
    ~kdr_aaramlatos_szemeet_t() override;

    // The piece count becomes 100 and the shared generator is reset to 1 before the parameter table
    // is drawn, so every stream of a scene has the same table (and the generator restarts for all
    // that draws after it).
    void post_load() override;
    // Binds the mesh again and, under a path, makes the copies and the pieces with their spin and start
    // delay; waiting.
    void on_activated() override;
    // Waits for the camera to pass the spawn time (-1: at once), then moves the pieces; when all are
    // through, the copies leave the render list and the parent path is deactivated.
    void update() override;
    // The copies leave the render list.
    void on_deactivated() override;

    // The parent, when it is a path entity of exactly that class; null otherwise.
    qor_path_t* parent_path() const;
    // Whether the stream shows anything: a mesh with nodes, a path parent and at least one piece.
    bool usable() const;

    // Reflected.
    float spawn_time = 9999.0f;
    int32_t szemet_darabszam = 40;
    float cso_atmero = 10.0f;              // half-width of the tube
    float idoeltolodas = 1.0f;             // start-delay range in path time, and the margin before the end
    float pathonmozgas_sebessege = 1.0f;   // world units per second along the path
    float rot_speed_min = 1.5707964f;      // radians per second
    float rot_speed_max = 1.5707964f;
    model_data_t szemet_egy_objektum;

    // Run state (saved: state and the pieces).
    int32_t state = waiting;
    int32_t piece_count = 0;
    int32_t copy_count = 0;
    int32_t kind_count = 0;
    std::array<parameter_t, parameter_count> parameters{};
    std::array<piece_t, max_pieces> pieces{};
    std::array<model_data_t, max_copies> copies;
    // The geometric nodes of the mesh, in node order.
    std::array<uint32_t, max_kinds> kinds{};

private:
    void start();
    void run(qor_path_t& path);
    void leave_render_list();
};
